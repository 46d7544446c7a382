// Bezier estimates of missing or all values of a small block: the known
// cells are the control points of one Bezier curve (in the order of a
// fixed scan), the curve is sampled at fixed parameter steps, and a cell
// takes the value of the sample nearest to its position.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <vector>

#include "Fits.h"
#include "txOutput.h"

namespace {

constexpr int maximumPoints = 1000;

// C(d, i) for i = 0 .. d, each built as d multiplications by d, d - 1, ..,
// 2 interleaved with the divisions by i, i - 1, .., 2 and by d - i, .., 2,
// which keeps the intermediate values moderate.
std::vector<double> binomials(int d) {
    std::vector<double> c(static_cast<size_t>(d < 0 ? 0 : d + 1));
    for (int i = 0; i <= d; ++i) {
        double b = 1.0;
        int a = d, p = i, q = d - i;
        while (a > 1 || p > 1 || q > 1) {
            if (a > 1) b *= a--;
            if (p > 1) b /= p--;
            if (q > 1) b /= q--;
        }
        c[static_cast<size_t>(i)] = b;
    }
    return c;
}

// The curve point at t with s = (1 - t)^d, the binomials given.
void curvePoint(const BezierPoint *p, int d, double t, double s, const double *binomial,
                BezierPoint &out) {
    double ti = 1.0, si = s;
    const double u = 1.0 - t;
    for (int i = 0; i <= d; ++i) {
        const double w = ti * si * binomial[i];
        out.x += w * p[i].x;
        out.y += w * p[i].y;
        out.z += w * p[i].z;
        out.value += w * p[i].value;
        ti *= t;
        si /= u;
    }
}

float distanceTo(const BezierPoint &a, const BezierPoint &b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// The value of the sample nearest to p: strictly nearer than 1000 and than
// every earlier sample; `fallback` when none is.
double nearestSampleValue(const std::vector<BezierPoint> &samples, const BezierPoint &p,
                          double fallback) {
    float best = 1000.0f;
    double value = fallback;
    for (const BezierPoint &s : samples) {
        const float d = distanceTo(s, p);
        if (d < best) {
            best = d;
            value = s.value;
        }
    }
    return value;
}

} // namespace

void bezierPoint(const BezierPoint *points, int d, double t, double s, BezierPoint &out) {
    if (d < 0) return;
    const std::vector<double> c = binomials(d);
    curvePoint(points, d, t, s, c.data(), out);
}

namespace {

// How a block's wanted cell is estimated: the curve through the control
// points depends on their positions and values, but which sample lies
// nearest to the wanted cell depends on the positions alone, and that
// sample's value is a fixed weighted sum of the control values. The plan
// holds, for one pattern of codes, the cells of the control points in scan
// order and the weights of the nearest sample (none when no sample is
// nearer than 1000: the estimate is then 0).
struct bezierPlan {
    std::vector<txint64> cells;
    std::vector<double> weights;
    txint64 wanted = -1;
};

bezierPlan planBezier(const int16_t *codes, BezierDims dims) {
    bezierPlan plan;
    std::vector<BezierPoint> points;
    BezierPoint wanted{};
    txint64 index = 0;
    for (int z = 0; z < dims.nz; ++z)
        for (int y = 0; y < dims.ny; ++y)
            for (int x = 0; x < dims.nx; ++x, ++index) {
                if (codes[index] == 0) {
                    // Beyond the table's 1000 points the block is limited.
                    if (static_cast<int>(points.size()) < maximumPoints) {
                        points.push_back({double(x), double(y), double(z), 0.0});
                        plan.cells.push_back(index);
                    }
                } else if (codes[index] == 1) {
                    wanted = {double(x), double(y), double(z), 0.0};
                    plan.wanted = index;
                }
            }
    if (plan.wanted < 0) return plan;
    const int d = static_cast<int>(points.size()) - 1;
    const std::vector<double> c = binomials(d);
    float best = 1000.0f;
    bool found = false;
    float bestT = 0.0f;
    double bestS = 0.0;
    float t = 0.0f;
    for (int k = 0; k < 100; ++k, t += 0.01f) {
        const double s = std::pow(1.0 - static_cast<double>(t), d);
        if (s == 0.0) break;
        BezierPoint sample{};
        if (d >= 0) curvePoint(points.data(), d, t, s, c.data(), sample);
        const float dist = distanceTo(sample, wanted);
        if (dist < best) {
            best = dist;
            found = true;
            bestT = t;
            bestS = s;
        }
    }
    if (!found) {
        plan.cells.clear();
        return plan;
    }
    // The weights exactly as curvePoint forms them for the best sample.
    double ti = 1.0, si = bestS;
    const double u = 1.0 - bestT;
    for (int i = 0; i <= d; ++i) {
        plan.weights.push_back(ti * si * c[static_cast<size_t>(i)]);
        ti *= bestT;
        si /= u;
    }
    return plan;
}

// The estimate of a plan for the control values that value(cell) gives,
// summed in the order curvePoint sums them.
template <typename Value> double planEstimate(const bezierPlan &plan, Value value) {
    double estimate = 0.0;
    for (size_t i = 0; i < plan.cells.size(); ++i)
        estimate += plan.weights[i] * static_cast<double>(value(plan.cells[i]));
    return estimate;
}

} // namespace

float bezierInterpolate(float *values, const int16_t *codes, BezierDims dims) {
    const bezierPlan plan = planBezier(codes, dims);
    // Nothing is wanted: the block stays as it is.
    if (plan.wanted < 0) return NAN;
    const double estimate = planEstimate(plan, [values](txint64 i) { return values[i]; });
    values[plan.wanted] = static_cast<float>(estimate);
    return static_cast<float>(estimate);
}

bool bezier1d(float *values, const uint16_t *codes, BezierDims dims, int sampleCount) {
    std::vector<BezierPoint> control, wanted;
    std::vector<txint64> controlIndex, wantedIndex;
    // Points in x-outer order.
    for (int x = 0; x < dims.nx; ++x)
        for (int y = 0; y < dims.ny; ++y)
            for (int z = 0; z < dims.nz; ++z) {
                const txint64 i = x + static_cast<txint64>(dims.nx) * (y + dims.ny * z);
                const BezierPoint p{double(x), double(y), double(z), values[i]};
                // A blank (NaN) known point is missing: it is no control
                // point of the curve and stays blank.
                if (codes[i] <= 1 && values[i] != values[i]) continue;
                if (codes[i] <= 1) {
                    control.push_back(p);
                    controlIndex.push_back(i);
                } else {
                    wanted.push_back(p);
                    wantedIndex.push_back(i);
                }
            }
    if (control.size() > maximumPoints || wanted.size() > maximumPoints) {
        tx_output("bezier1d: more than 1000 points\n");
        return false;
    }
    if (sampleCount < 1) return true;
    // Samples the early stop leaves out stay at (0, 0, 0) with value 0.
    std::vector<BezierPoint> samples(static_cast<size_t>(sampleCount), BezierPoint{});
    const int d = static_cast<int>(control.size()) - 1;
    const std::vector<double> c = binomials(d);
    const double step = 1.0 / sampleCount;
    double t = 0.0;
    for (int k = 0; k < sampleCount; ++k, t += step) {
        const double s = std::pow(1.0 - t, d);
        if (s == 0.0) break;
        if (d >= 0) curvePoint(control.data(), d, t, s, c.data(), samples[static_cast<size_t>(k)]);
    }
    // Every point is read before any is written: the known points are
    // smoothed, the wanted ones filled.
    std::vector<float> smoothed(control.size()), filled(wanted.size());
    for (size_t i = 0; i < control.size(); ++i)
        smoothed[i] = static_cast<float>(nearestSampleValue(samples, control[i], control[i].value));
    for (size_t i = 0; i < wanted.size(); ++i)
        filled[i] = static_cast<float>(nearestSampleValue(samples, wanted[i], wanted[i].value));
    for (size_t i = 0; i < control.size(); ++i) values[controlIndex[i]] = smoothed[i];
    for (size_t i = 0; i < wanted.size(); ++i) values[wantedIndex[i]] = filled[i];
    return true;
}

bool bezier1dMasked(Fits &result, const Fits &data, const Fits &mask) {
    const txint64 n = data.axisLength(1);
    if (mask.elementCount < n) {
        tx_output("bezier1d: mask too short\n");
        return false;
    }
    // The block's length is a 16-bit count; more than 2000 cells always
    // hold more than 1000 points of one kind.
    if (n > 2000) {
        tx_output("bezier1d: more than 1000 points\n");
        return false;
    }
    Fits codes;
    if (!codes.copy(mask) || !codes.setType(Fits::I2, 1.0, 0.0)) return false;
    if (!result.copy(data) || !result.setType(Fits::R4, 1.0, 0.0)) return false;
    const BezierDims dims{static_cast<uint16_t>(n), 1, 1};
    return bezier1d(result.r4data, reinterpret_cast<const uint16_t *>(codes.i2data), dims, 100);
}

bool Fits::bezier(Fits &result, int n) const {
    if (n < 0) {
        tx_named("bezier", "half-width must not be negative\n");
        return false;
    }
    if (n > 4) {
        tx_named("bezier", "half-width must be at most 4\n");
        return false;
    }
    const int c = 2 * n + 1;
    const BezierDims dims{static_cast<uint16_t>(c), static_cast<uint16_t>(c),
                          static_cast<uint16_t>(c)};
    if (!result.copy(*this) || !result.setType(R4, 1.0, 0.0)) return false;
    const txint64 n1 = axisLength(1), n2 = axisLength(2), n3 = axisLength(3);
    // A pixel's cube differs from its neighbours' only by where the array's
    // edges cut it: the plan of each cut (how far each axis is cut at
    // either end) is made once.
    std::map<std::array<int, 6>, bezierPlan> plans;
    std::vector<int16_t> codes(static_cast<size_t>(c * c * c));
    auto cut = [n](txint64 at, txint64 length) {
        return std::array<int, 2>{static_cast<int>(std::max<txint64>(0, n - at)),
                                  static_cast<int>(std::max<txint64>(0, at + n - (length - 1)))};
    };
    long counted = 0;
    for (txint64 x = 0; x < n1; ++x)
        for (txint64 y = 0; y < n2; ++y)
            for (txint64 z = 0; z < n3; ++z) {
                // A long call: stopped by the interrupt, it fails.
                if (operationInterruptFlag.load(std::memory_order_relaxed) != 0) return false;
                const std::array<int, 2> cx = cut(x, n1), cy = cut(y, n2), cz = cut(z, n3);
                const std::array<int, 6> key{cx[0], cx[1], cy[0], cy[1], cz[0], cz[1]};
                auto found = plans.find(key);
                if (found == plans.end()) {
                    size_t cell = 0;
                    for (int dz = -n; dz <= n; ++dz)
                        for (int dy = -n; dy <= n; ++dy)
                            for (int dx = -n; dx <= n; ++dx, ++cell) {
                                const txint64 xx = x + dx, yy = y + dy, zz = z + dz;
                                codes[cell] = xx < 0 || yy < 0 || zz < 0 || xx >= n1 ||
                                                      yy >= n2 || zz >= n3
                                                  ? -1
                                                  : 0;
                            }
                    codes[codes.size() / 2] = 1;
                    found = plans.emplace(key, planBezier(codes.data(), dims)).first;
                }
                // A cube cell's value is the array's physical value there,
                // as a single-precision number.
                const double estimate = planEstimate(found->second, [&](txint64 cell) {
                    const txint64 dx = cell % c - n, dy = (cell / c) % c - n, dz = cell / (c * c) - n;
                    return static_cast<float>(valueAt(x + dx + n1 * (y + dy + n2 * (z + dz))));
                });
                result.r4data[x + n1 * (y + n2 * z)] = static_cast<float>(estimate);
                if (++counted % 1000 == 0) tx_output("%i\n", static_cast<int>(counted));
            }
    return true;
}
