#pragma once
// Fixture builders of the index tests, defined in test_ranges.cpp.
#include <functional>
#include <vector>

#include "Fits.h"

namespace indexfixtures {

using Formula = std::function<double(txint64, txint64, txint64)>;

// n1 x n2 x n3 of `type`; element (x, y, z), 0-based, holds f(x, y, z)
// (integer types store (value - zero) / scale truncated, as setType does).
void makeArray(Fits &f, int type, txint64 n1, txint64 n2, txint64 n3, const Formula &value,
               double scale = 1.0, double zero = 0.0);
// A one-axis list of `type` holding `values`.
void makeList(Fits &f, int type, const std::vector<double> &values, double scale = 1.0,
              double zero = 0.0);
std::vector<double> valuesOf(const Fits &f);

} // namespace indexfixtures
