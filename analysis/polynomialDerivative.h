// The d-th derivative of a polynomial held as its coefficients, lowest
// order first.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

// Replaces a[0] ... a[n - 1] by the n - d coefficients of the d-th
// derivative: a[j] becomes (j + 1) (j + 2) ... (j + d) a[j + d], multiplied
// from the factor j + d down, which gives the bits that d passes of
// a[k - 1] = k a[k] give. A product stops once it is 0, infinite or NaN,
// which no further factor (a whole number of at least 1) changes, so a
// derivative of high order costs no more than the few factors that take a
// coefficient out of range, not d steps per coefficient. d must not exceed
// n.
inline void differentiatePolynomial(std::vector<double> &a, size_t d) {
    if (d == 0) return;
    const size_t n = a.size() - d;
    for (size_t j = 0; j < n; ++j) {
        double v = a[j + d];
        for (size_t i = d; i >= 1 && v != 0.0 && std::isfinite(v); --i)
            v = static_cast<double>(j + i) * v;
        a[j] = v;
    }
    a.resize(n);
}
