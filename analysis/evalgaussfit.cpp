// Evaluation of one-dimensional Gaussian fit vectors.
#include "evalgaussfit.h"

#include <cmath>
#include <vector>

#include "Fits.h"

namespace {

// 4 ln 2: the exponent's factor for a width given as FWHM.
constexpr double fourLn2 = 2.772588722239781;

struct gaussParameters {
    double offset, height, centre, fwhmSquared;
    explicit gaussParameters(const Fits &fit)
        : offset(fit.valueAt(0)), height(fit.valueAt(1)), centre(fit.valueAt(2)),
          fwhmSquared(fit.valueAt(3) * fit.valueAt(3)) {}
    double at(double x) const {
        const double d = x - centre;
        return offset + height * std::exp(-fourLn2 * d * d / fwhmSquared);
    }
};

} // namespace

double evalgaussfit_at(double x, const Fits &fit) { return gaussParameters(fit).at(x); }

void evalgaussfit(Fits &result, const Fits &x, const Fits &fit) {
    const gaussParameters g(fit);
    const txint64 n = x.naxis[0] >= 1 ? x.naxis[1] : 0;
    // Read before result is re-created: it may be x itself.
    std::vector<double> values;
    values.reserve(static_cast<size_t>(n));
    x.forEachValue([&](double v) { values.push_back(g.at(v)); }, n);
    if (!result.create(static_cast<txint64>(values.size()), 1, Fits::R8)) return;
    for (size_t i = 0; i < values.size(); ++i) result.r8data[i] = values[i];
}
