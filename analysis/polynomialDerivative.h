#pragma once
// The derivative of a polynomial held as its coefficients.
#include <vector>

// Differentiates the polynomial with coefficients a (lowest order first)
// `times` times, each pass shortening it by one term; false, a partly
// done, when the operation interrupt arrives first: many passes over a
// long polynomial take seconds.
bool differentiatePolynomial(std::vector<double> &a, int times);
