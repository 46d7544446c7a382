// The bounds of the PGPLOT routines: what giza would not end on, or would
// take without bound, refused before it is called.
#include "pgplotBounds.h"

#include <cpgplot.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "integerArguments.h"
#include "txNumeric.h"

namespace {

// giza draws every major tick the step asks for, each with its label: a
// step that is a tiny part of the axis (1e-9 of it) never ends.
constexpr double mostMajorTicks = 2000.0;

// giza's PGAXIS draws NSUB minor ticks in every major interval the step
// gives (one more than the major ticks), each a line of its own, and never
// ends at the largest NSUB. With a step of 0 it chooses NSUB itself.
constexpr double mostMinorTicks = 100000.0;

std::string tickStepRefusal(int stepPosition, double step, double from, double to) {
    if (step == 0.0 || std::fabs(to - from) / std::fabs(step) <= mostMajorTicks) return {};
    char text[96];
    std::snprintf(text, sizeof text, "Argument %i asks for more than %.0f major ticks",
                  stepPosition, mostMajorTicks);
    return text;
}

} // namespace

std::string pgNumberRefusal(int position, bool isReal, double value) {
    if (!isReal || std::isfinite(static_cast<float>(value))) return {};
    return "Argument " + std::to_string(position) + " is not a finite number";
}

std::string pgAxisTicksRefusal(int stepPosition, int subPosition, double step, double nsub,
                               double from, double to) {
    std::string refusal = tickStepRefusal(stepPosition, step, from, to);
    if (!refusal.empty()) return refusal;
    const double intervals =
        step == 0.0 ? 0.0 : std::floor(std::fabs(to - from) / std::fabs(step)) + 1.0;
    if (intervals * std::fabs(nsub) <= mostMinorTicks) return {};
    char text[96];
    std::snprintf(text, sizeof text, "Argument %i asks for more than %.0f minor ticks", subPosition,
                  mostMinorTicks);
    return text;
}

std::string pgBoxTicksRefusal(double xtick, double ytick) {
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    cpgqwin(&x1, &x2, &y1, &y2);
    std::string refusal = tickStepRefusal(2, xtick, x1, x2);
    return refusal.empty() ? tickStepRefusal(5, ytick, y1, y2) : refusal;
}

std::string pgCircleRefusal(double radius) {
    // giza's circle takes longer the larger the radius is against the
    // window (seconds from 1e15 of it on, without end at 1e30).
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    cpgqwin(&x1, &x2, &y1, &y2);
    const double extent =
        std::max(std::fabs(static_cast<double>(x2) - x1), std::fabs(static_cast<double>(y2) - y1));
    if (std::fabs(radius) > 1e9 * extent) return "Argument 3 is too large a radius for the window";
    return {};
}

std::string pgCharacterHeightRefusal(double height) {
    if (std::fabs(height) > 100.0) return "Argument 1 is too large a character height";
    return {};
}

std::string pgHistogramRefusal(long n, long nbin) {
    // giza keeps the bins on its stack (2^31 - 1 of them overflow it) and
    // takes seconds from 10^5 on: at least 1, at most one a data value (up
    // to 10000) or PGPLOT's 200, whichever is more.
    const long mostBins = std::max(200L, std::min(10000L, n));
    if (nbin >= 1 && nbin <= mostBins) return {};
    return "Argument 5 must be between 1 and " + std::to_string(mostBins);
}

std::string pgPixelCells(int position, const float *values, long available, long idim, long jdim,
                         long i1, long i2, long j1, long j2, std::vector<int> &cells) {
    // The colours the array gives (no more than the idim x jdim array
    // holds), each taken as an integer.
    const long count = values ? std::min(available, idim * jdim) : 0;
    std::vector<int> given;
    const std::string refusal = integerElementsRefusal(position, values, count, count, given);
    if (!refusal.empty()) return refusal;
    const long ni = i2 - i1 + 1, nj = j2 - j1 + 1;
    const long mostCells = std::max(static_cast<long>(given.size()), 1L << 24);
    if (ni > mostCells / nj)
        return "Index range of " + std::to_string(ni) + " x " + std::to_string(nj) +
               " cells beyond the " + std::to_string(given.size()) + " colours given";
    cells.assign(static_cast<size_t>(ni * nj), 0);
    for (long j = 0; j < nj; ++j)
        for (long i = 0; i < ni; ++i) {
            const long at = (j1 - 1 + j) * idim + (i1 - 1 + i);
            if (at < static_cast<long>(given.size()))
                cells[static_cast<size_t>(j * ni + i)] = given[static_cast<size_t>(at)];
        }
    return {};
}
