// Statistics of Fits arrays: summaries, order statistics against GSL's
// sort-based definitions, normalising, display scaling and histograms.
#include "test_dir.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gsl/gsl_sort_float.h>
#include <gsl/gsl_statistics_float.h>

#include <unistd.h>

#include "Fits.h"
#include "python_runner.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A one-axis array (or nx columns) of the type holding the stored values.
void makeArray(Fits &f, int type, const std::vector<double> &v, double bscale = 1,
               double bzero = 0) {
    // The function returns void because ASSERT_TRUE leaves it with a bare return. A failed create
    // is recorded, but the caller carries on with whatever the array then holds. An empty list
    // asks for a length of zero, which must succeed too.
    const txint64 n = static_cast<txint64>(v.size());
    ASSERT_TRUE(f.create(n, 1, type));
    // The values are stored raw and the scaling is attached afterwards, so callers pass stored
    // numbers, not physical ones. Stored 1 and 3 with bscale -1 read back as -1 and -3.
    for (txint64 i = 0; i < n; ++i) {
        switch (type) {
        case Fits::I1:
            f.i1data[i] = static_cast<uint8_t>(v[i]);
            break;
        case Fits::I2:
            f.i2data[i] = static_cast<int16_t>(v[i]);
            break;
        case Fits::I4:
            f.i4data[i] = static_cast<int32_t>(v[i]);
            break;
        case Fits::R4:
            f.r4data[i] = static_cast<float>(v[i]);
            break;
        case Fits::R8:
            f.r8data[i] = v[i];
            break;
        case Fits::C16:
            f.cdata[i].set(v[i], 0);
            break;
        }
    }
    f.bscale = bscale;
    f.bzero = bzero;
}

// Arrays that live to the end of the program, for tables of calls.
Fits *kept(int type, std::initializer_list<double> v) {
    // Holding pointers rather than Fits objects keeps earlier results valid: when the vector grows
    // it moves the pointers, while the arrays stay at their addresses.
    static std::vector<std::unique_ptr<Fits>> keep;
    keep.emplace_back(new Fits);
    makeArray(*keep.back(), type, v);
    return keep.back().get();
}
Fits *r4(std::initializer_list<double> v) { return kept(Fits::R4, v); }
Fits *r8(std::initializer_list<double> v) { return kept(Fits::R8, v); }

// Equality for expected values that may be NaN, which == would reject even against itself. Zeros
// of either sign count as equal here, so tests that care about the sign compare bits instead.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

} // namespace

// getMax and getMin over all elements give, bit for bit, what the running
// scan gives that also serves the forms ignoring a value (here a value no
// element holds): the extreme of the finite elements, 0 when there is none,
// and among zeros the first one with its sign, for arrays long enough for
// the vector loops and their tails, with NaN and infinities anywhere.
TEST(FitsStats, ExtremesEqualTheRunningScan) {
    // The fixed seed makes a failing trial number reproducible.
    std::mt19937 random(7);
    const double specials[] = {kNaN, kInf, -kInf, 0.0, -0.0};
    // The generated values lie between -100 and 99 before scaling, apart from the specials, so
    // nothing equals this number and the ignoring scan drops no element because of it.
    const double absent = 123456.75;
    // Compares representations rather than values: 0.0 and -0.0 become different, which == would
    // hide.
    auto bits = [](double v) {
        uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    for (int type : {Fits::R4, Fits::R8, Fits::I2, Fits::I4}) {
        for (int trial = 0; trial < 300; ++trial) {
            // Lengths run from 1 to 41, so short arrays and various remainders after a vector loop
            // both occur.
            const int n = 1 + static_cast<int>(random() % 41);
            std::vector<double> v(static_cast<size_t>(n));
            const int mode = trial % 4; // mixed, all special, zeros, plain
            for (double &x : v) {
                const unsigned r = random() % 8;
                // Infinities and NaN go into the floating types alone, recognised by their
                // negative type code. An integer array in mode 1 therefore falls through to the
                // plain values, and in mode 0 a floating array gets specials in about three of
                // eight places.
                if (type < 0 && (mode == 1 || (mode == 0 && r < 3)))
                    x = specials[random() % 5];
                else if (mode == 2)
                    x = (random() % 2) ? 0.0 : -0.0;
                else
                    x = static_cast<double>(static_cast<int>(random() % 200) - 100);
            }
            Fits f;
            // A negative scale reverses the order of the stored integers, so the maximum must come
            // from the smallest stored one. With -0.5 and an offset of 3, stored -100 reads as 53
            // and stored 99 as -46.5.
            const double scale = type > 0 && trial % 3 == 0 ? -0.5 : 1.0;
            makeArray(f, type, v, scale, type > 0 ? 3.0 : 0.0);
            for (bool finiteOnly : {false, true}) {
                // The reference is the ignoring form of the same class, so this test shows that
                // the two paths agree. The literal expectations are in the Summaries test.
                const double wantMax = f.getMaxIgnoring(absent, finiteOnly);
                const double wantMin = f.getMinIgnoring(absent, finiteOnly);
                EXPECT_EQ(bits(f.getMax(finiteOnly)), bits(wantMax))
                    << "type " << type << " trial " << trial << " max " << f.getMax(finiteOnly)
                    << " want " << wantMax;
                EXPECT_EQ(bits(f.getMin(finiteOnly)), bits(wantMin))
                    << "type " << type << " trial " << trial << " min " << f.getMin(finiteOnly)
                    << " want " << wantMin;
            }
        }
    }
}

// A table of calls on small arrays, each with a result worked out by hand. The lambdas build their
// array when called, and those that capture use the locals declared at the top, which outlive the
// loop.
TEST(FitsStats, Summaries) {
    Fits i2neg, i2scaled, empty, c16;
    makeArray(i2neg, Fits::I2, {1, 3}, -1);
    // Reads as 2 * v + 10, that is 12, 14 and 16, which gives the sum 42 and the maximum 16
    // expected below.
    makeArray(i2scaled, Fits::I2, {1, 2, 3}, 2, 10);
    ASSERT_TRUE(c16.create(1, 1, Fits::C16));
    // 3 + 4i has modulus 5 and real part 3, so the expected result shows which of the two a
    // statistic works on.
    c16.cdata[0].set(3, 4);
    struct Case {
        const char *what;
        // std::function gives capturing and non-capturing lambdas one common type, so they can
        // share a table.
        std::function<double()> f;
        double want;
    } cases[] = {
        {"max [NaN,-3,-1]",
         [] {
             // With only negative finite values the answer must be -1, which a scan starting from
             // 0 would miss.
             return r4({kNaN, -3, -1})->getMax();
         },
         -1},
        {"max [NaN,NaN]",
         [] {
             return r4({kNaN, kNaN})->getMax();
         },
         0},
        {"max [inf,1]",
         [] {
             // Infinity is passed over like NaN, although it is the larger value.
             return r4({kInf, 1})->getMax();
         },
         1},
        {"min [-inf,2,1]",
         [] {
             return r4({-kInf, 2, 1})->getMin();
         },
         1},
        {"max finite-only",
         [] {
             return r4({kNaN, 5, 2})->getMax(true);
         },
         5},
        {"finite max [NaN,inf]",
         [] {
             // Here infinity is the expected answer: this form skips NaN but lets infinities
             // through, unlike getMax above.
             return r4({kNaN, kInf})->getFiniteMax();
         },
         kInf},
        {"finite min [1,NaN,-2]",
         [] {
             return r4({1, kNaN, -2})->getFiniteMin();
         },
         -2},
        {"max ignoring 5",
         [] {
             return r4({5, 1, 2})->getMaxIgnoring(5);
         },
         2},
        {"max ignoring all",
         [] {
             // Once each element is ignored there is nothing left to compare, and the result falls
             // back to 0.
             return r4({5, 5})->getMaxIgnoring(5);
         },
         0},
        {"min ignoring 1",
         [] {
             return r4({1, 7, 3})->getMinIgnoring(1);
         },
         3},
        {"total [1,NaN,2]",
         [] {
             return r4({1, kNaN, 2})->getTotal();
         },
         3},
        {"total overflow",
         [] {
             // The sum exceeds the largest double, and getTotal answers 0 for that. getSum,
             // further down, returns the infinity for the same input.
             return r8({1e308, 1e308})->getTotal();
         },
         0},
        {"total ignoring",
         [] {
             return r4({1, 9, 2})->getTotalIgnoring(9);
         },
         3},
        {"avg [1,NaN,2]",
         [] {
             // The divisor is the number of finite elements: 3 / 2, not 3 / 3.
             return r4({1, kNaN, 2})->getAvg();
         },
         1.5},
        {"avg [NaN]", [] { return r4({kNaN})->getAvg(); }, 0},
        {"avg ignoring",
         [] {
             return r4({5, 1, 3})->getAvgIgnoring(5);
         },
         2},
        {"sum [1,NaN,2]",
         [] {
             return r4({1, kNaN, 2})->getSum();
         },
         3},
        {"sum overflow stays",
         [] {
             return r8({1e308, 1e308})->getSum();
         },
         kInf},
        {"mean [7]", [] { return r4({7})->getMean(); }, 7},
        {"mean []", [] { return r4({})->getMean(); }, 0},
        {"mean ignoring",
         [] {
             // Both the NaN and the ignored 9 leave the count, so the mean is (2 + 4) / 2.
             return r4({2, kNaN, 4, 9})->getMeanIgnoring(9);
         },
         3},
        {"variance [1,2,3,4]",
         [] {
             // The mean is 2.5 and the squared deviations 2.25, 0.25, 0.25 and 2.25 add up to 5.
             // Dividing by the count less one gives 5 / 3.
             return r4({1, 2, 3, 4})->getVariance();
         },
         5.0 / 3},
        {"variance [1,NaN]",
         [] {
             // One finite value has no spread to estimate, and the result is 0 rather than a
             // division by zero.
             return r4({1, kNaN})->getVariance();
         },
         0},
        {"variance ignoring",
         [] {
             return r4({1, 2, 3, 4, 9})->getVarianceIgnoring(9);
         },
         5.0 / 3},
        {"stddev",
         [] {
             return r4({1, 2, 3, 4})->getStdDev();
         },
         std::sqrt(5.0 / 3)},
        {"meandev",
         [] {
             // The expected value is the standard deviation sqrt(5 / 3) divided by sqrt(3), the
             // root of the count less one and not of the count 4. With one value this formula is 0
             // / 0, in line with the NaN expected in the next cases.
             return r4({1, 2, 3, 4})->getMeanDev();
         },
         std::sqrt(5.0) / 3},
        {"meandev [1,NaN]",
         [] {
             return r4({1, kNaN})->getMeanDev();
         },
         kNaN},
        {"meandev [5]", [] { return r4({5})->getMeanDev(); }, kNaN},
        {"meandev ignoring",
         [] {
             return r4({1, 2, 3, 4, 8})->getMeanDevIgnoring(8);
         },
         std::sqrt(5.0) / 3},
        {"median [3,NaN,1,2]",
         [] {
             return r4({3, kNaN, 1, 2})->getMedian();
         },
         2},
        {"median [4,1,3,2]",
         [] {
             // An even count averages the two middle values, 2 and 3.
             return r4({4, 1, 3, 2})->getMedian();
         },
         2.5},
        {"median []", [] { return r4({kNaN})->getMedian(); }, 0},
        // The two middle values are added in single precision, as the
        // sorted definition does, but a sum that overflows is formed in
        // double: the median lies between them.
        {"median single-precision sum",
         [] {
             // The stored floats add up to about 6.2e38, past the float limit of about 3.4e38,
             // while their half, about 3.1e38, fits.
             return r4({3e38, 3.2e38})->getMedian();
         },
         static_cast<double>(static_cast<float>((static_cast<double>(3e38f) + 3.2e38f) / 2))},
        {"median ignoring",
         [] {
             return r4({4, 1, 3, 100})->getMedianIgnoring(100);
         },
         3},
        {"meddev [5]", [] { return r4({5})->getMedDev(); }, 0},
        {"meddev [1,2,3,4,100]",
         [] {
             // The median is 3 and the absolute deviations are 2, 1, 0, 1 and 97. Their own median
             // is 1, so the outlier 100 has no pull on the result.
             return r4({1, 2, 3, 4, 100})->getMedDev();
         },
         1},
        {"quantile 1.5",
         [] {
             // Fractions beyond 1 are treated as 1. The largest value that counts is then 9,
             // because the infinity is left out first.
             return r4({3, kInf, 9, 1})->getQuantile(1.5);
         },
         9},
        {"quantile -1",
         [] {
             // Fractions below 0 are treated as 0, which selects the minimum.
             return r4({3, 9, 1})->getQuantile(-1);
         },
         1},
        {"I2 sum scaled", [&] { return i2scaled.getSum(); }, 42},
        {"I2 max scaled", [&] { return i2scaled.getMax(); }, 16},
        {"C16 sum", [&] { return c16.getSum(); }, 0},
        {"C16 total is modulus", [&] { return c16.getTotal(); }, 5},
        {"C16 quantile is modulus", [&] { return c16.getQuantile(0.5); }, 5},
        {"C16 median is real part", [&] { return c16.getMedian(); }, 3},
        {"empty max", [&] { return empty.getMax(); }, 0},
        {"empty meandev", [&] { return empty.getMeanDev(); }, 0},
    };
    for (const Case &c : cases) {
        const double got = c.f();
        EXPECT_TRUE(same(got, c.want)) << c.what << ": got " << got << ", want " << c.want;
    }

    // Starts at a number no call can return as a count, so an output that is not written shows up.
    txint64 count = -1;
    EXPECT_EQ(r4({1, kNaN, 2})->getSum(false, &count), 3);
    // The count covers the elements that entered the sum, so the NaN is missing from it.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(i2scaled.getSum(false, &count), 42);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(c16.getSum(false, &count), 0);
    // A complex array contributes nothing to getSum: both the sum and the count are 0, although
    // getTotal above gives 5 for the same array.
    EXPECT_EQ(count, 0);
}

TEST(FitsStats, MinMaxForms) {
    // The results differ from getMax and getMin when nothing is finite: the last element is
    // returned instead of 0, so {NaN, inf} gives infinity twice and {NaN, NaN} gives NaN. If the
    // ignored value removes everything, both outputs are 0. Ignoring NaN drops nothing further,
    // since NaN equals no element.
    struct Case {
        const char *what;
        int type;
        std::vector<double> v;
        double bscale, ignore;
        bool useIgnore;
        double min, max;
    } cases[] = {
        {"I2 negative bscale", Fits::I2, {1, 3}, -1, 0, false, -3, -1},
        {"R4 [NaN,NaN]", Fits::R4, {kNaN, kNaN}, 1, 0, false, kNaN, kNaN},
        {"R4 last element when none finite", Fits::R4, {kNaN, kInf}, 1, 0, false, kInf, kInf},
        {"R4 finite only", Fits::R4, {kNaN, 4, -kInf, 2}, 1, 0, false, 2, 4},
        {"ignoring", Fits::R4, {0, 5, 3, 0}, 1, 0, true, 3, 5},
        {"ignoring all", Fits::R4, {0, 0}, 1, 0, true, 0, 0},
        {"ignoring NaN is plain", Fits::R4, {1, kNaN, 3}, 1, kNaN, true, 1, 3},
        {"empty", Fits::R4, {}, 1, 0, false, 0, 0},
    };
    for (const Case &c : cases) {
        Fits f;
        makeArray(f, c.type, c.v, c.bscale);
        // No case expects -99, so an output the call leaves untouched fails the comparison.
        double mn = -99, mx = -99;
        if (c.useIgnore)
            f.getMinMaxIgnoring(&mn, &mx, c.ignore);
        else
            f.getMinMax(&mn, &mx);
        EXPECT_TRUE(same(mn, c.min) && same(mx, c.max)) << c.what << ": " << mn << ", " << mx;
    }
}

TEST(FitsStats, StatisticsAndOnePassSummary) {
    double mn, mx, total, avg;
    Fits empty;
    // An empty array counts as success: the total is 0 and the average NaN, as there is no element
    // to divide by.
    EXPECT_TRUE(empty.getStatistics(&mn, &mx, &total, &avg));
    EXPECT_TRUE(std::isnan(avg));
    EXPECT_EQ(total, 0);

    struct Case {
        std::vector<double> v;
        bool ok;
        double mn, mx, total, avg;
    } cases[] = {
        {{1, 2, 3, 6}, true, 1, 6, 12, 3},
        {{kNaN, 4, 1, kInf}, true, 1, 4, 5, 2.5},
        {{2, kNaN, -1}, true, -1, 2, 1, 0.5},
        {{1e308, 1e308}, false, 0, 0, 0, 0},
    };
    // Non-finite elements are left out whichever flag is passed: {NaN, 4, 1, inf} gives total 5
    // and average 5 / 2. If the total overflows, the call returns false and sets all four outputs
    // to 0, even the minimum and maximum.
    for (const Case &c : cases) {
        Fits f;
        makeArray(f, Fits::R8, c.v);
        for (bool finiteOnly : {false, true}) {
            EXPECT_EQ(f.getStatistics(&mn, &mx, &total, &avg, finiteOnly), c.ok);
            EXPECT_EQ(mn, c.mn);
            EXPECT_EQ(mx, c.mx);
            EXPECT_EQ(total, c.total);
            EXPECT_EQ(avg, c.avg);
        }
    }

    Fits g;
    makeArray(g, Fits::R8, {kNaN, 1, 2});
    // This summary does not filter: a single NaN reaches all four outputs, where getStatistics
    // would report on 1 and 2.
    g.getMinMaxTotalAvg(&mn, &mx, &total, &avg);
    EXPECT_TRUE(std::isnan(mn) && std::isnan(mx) && std::isnan(total) && std::isnan(avg));
    Fits i;
    // Reads as -2 * v + 1, that is -1, -3 and -11, so the largest stored number supplies the
    // minimum.
    makeArray(i, Fits::I2, {1, 2, 6}, -2, 1);
    ASSERT_TRUE(i.getStatistics(&mn, &mx, &total, &avg));
    EXPECT_EQ(mn, -11);
    EXPECT_EQ(mx, -1);
    EXPECT_EQ(total, -15);
    EXPECT_EQ(avg, -5);
}

// ---- Order statistics against the sorted definition -------------------------------

namespace {

// Reference results for one array, already rounded to single precision although held as double.
// The quantiles stand in the order of kQuantiles, so both can be walked with one index.
struct Oracle {
    double median, medianIgnoring, medDev;
    std::vector<double> quantiles;
};

// The first and last entries lie outside 0 to 1 on purpose, to cover the clamping along with the
// interpolation between elements.
const double kQuantiles[] = {-0.5, 0, 0.1, 0.5, 0.995, 1, 1.5};

// The finite single-precision values sorted by GSL, and the statistics GSL
// computes from them.
Oracle gslOracle(std::vector<float> values, float ignore, std::vector<float> moduli) {
    Oracle o{};
    // Filters first and sorts afterwards, because a NaN has no place in an ordering. The ignored
    // value is compared in single precision, after the conversion of the elements.
    const auto compact = [](std::vector<float> v, bool useIgnore, float x) {
        std::vector<float> out;
        for (float f : v)
            if (std::isfinite(f) && (!useIgnore || f != x)) out.push_back(f);
        gsl_sort_float(out.data(), 1, out.size());
        return out;
    };
    const auto medianOf = [](const std::vector<float> &s) {
        // GSL's median is called here for two or more values. It adds the middle pair in single
        // precision, so medians near the float limit are left to MediansNearTheFloatLimit, which
        // compares with numpy.
        return s.empty()       ? 0.0
               : s.size() == 1 ? s[0]
                               : gsl_stats_float_median_from_sorted_data(s.data(), 1, s.size());
    };
    std::vector<float> s = compact(values, false, 0);
    o.median = static_cast<float>(medianOf(s));
    o.medianIgnoring = static_cast<float>(medianOf(compact(values, true, ignore)));
    // With one value the deviation from the median is zero, and with none there is no median to
    // deviate from.
    if (s.size() <= 1) {
        o.medDev = 0;
    } else {
        const double m = gsl_stats_float_median_from_sorted_data(s.data(), 1, s.size());
        // The median is rounded to float before the subtraction, so the deviations are
        // single-precision ones. They overwrite the sorted values, which is why o.median is taken
        // earlier and why a second sort has to follow.
        for (float &f : s) f = std::fabs(f - static_cast<float>(m));
        gsl_sort_float(s.data(), 1, s.size());
        o.medDev =
            static_cast<float>(gsl_stats_float_median_from_sorted_data(s.data(), 1, s.size()));
    }
    // Quantiles have their own input because complex arrays rank by modulus there, while the
    // medians above use the real part.
    std::vector<float> q = compact(moduli, false, 0);
    for (double p : kQuantiles) {
        // GSL takes a fraction from 0 to 1. Clamping here mirrors what getQuantile is expected to
        // do with -0.5 and 1.5.
        const double clamped = std::min(1.0, std::max(0.0, p));
        o.quantiles.push_back(q.empty()
                                  ? 0.0
                                  : static_cast<float>(gsl_stats_float_quantile_from_sorted_data(
                                        q.data(), 1, q.size(), clamped)));
    }
    return o;
}

// Narrows to float before taking the bits, so doubles that round to the same float compare equal,
// while neighbouring floats and zeros of opposite sign do not.
uint32_t bitsOf(double v) {
    const float f = static_cast<float>(v);
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Checks every order statistic of f against the oracle, bit for bit.
void expectOracle(const Fits &f, const std::string &what) {
    std::vector<float> values, moduli;
    for (txint64 i = 0; i < f.elementCount; ++i) {
        // Complex elements are split into the real part for the medians and the modulus for the
        // quantiles. A NaN or infinite real part makes the modulus non-finite as well, so the
        // element drops out of both lists.
        if (f.bitpix == Fits::C16) {
            const double re = f.cdata[i].real(), im = f.cdata[i].imag();
            values.push_back(static_cast<float>(re));
            moduli.push_back(static_cast<float>(std::sqrt(re * re + im * im)));
        } else {
            // valueAt applies bscale and bzero, so the oracle sorts physical values and then sees
            // the same rounding to float for each real type.
            values.push_back(static_cast<float>(f.valueAt(i)));
            moduli.push_back(values.back());
        }
    }
    // Taking an element of the array makes sure that something is usually ignored. In a constant
    // array that is everything, which must give 0; if the element is NaN or infinite, the result
    // equals the plain median.
    const float ignore = values.empty() ? 0.0f : values[values.size() / 2];
    const Oracle o = gslOracle(values, ignore, moduli);
    EXPECT_EQ(bitsOf(f.getMedian()), bitsOf(o.median)) << what << " median";
    EXPECT_EQ(bitsOf(f.getMedianIgnoring(ignore)), bitsOf(o.medianIgnoring))
        << what << " median ignoring";
    EXPECT_EQ(bitsOf(f.getMedDev()), bitsOf(o.medDev)) << what << " meddev";
    for (size_t k = 0; k < o.quantiles.size(); ++k)
        EXPECT_EQ(bitsOf(f.getQuantile(kQuantiles[k])), bitsOf(o.quantiles[k]))
            << what << " quantile " << kQuantiles[k];
}

// Random float32 values with many duplicates, and some infinities and NaN.
double randomValue(std::mt19937_64 &rng) {
    // Out of 100 draws on average one is NaN, one inf and one -inf, 37 are whole numbers from 0 to
    // 6 that create the ties, and the remaining 60 are split evenly between the two wider ranges
    // below.
    const unsigned r = static_cast<unsigned>(rng() % 100);
    if (r == 0) return kNaN;
    if (r == 1) return kInf;
    if (r == 2) return -kInf;
    if (r < 40) return static_cast<double>(rng() % 7);
    // Full 24-bit mantissas over a range of exponents: sums of two such
    // values round differently in single and double precision.
    if (r < 70)
        return std::ldexp(static_cast<double>(rng() % (1u << 24)),
                          static_cast<int>(rng() % 16) - 20);
    // Multiples of 1 / 1024 between about -976.6 and 976.6, which brings in negative values.
    return std::ldexp(static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000), -10);
}

} // namespace

TEST(FitsStats, OrderStatisticsMatchTheSortedDefinition) {
    std::mt19937_64 rng(11);
    std::vector<txint64> lengths;
    // Every short length up to 40 is tried, so odd and even counts and the smallest arrays are
    // covered; the two long ones are again one even and one odd.
    for (txint64 n = 1; n <= 40; ++n) lengths.push_back(n);
    lengths.push_back(100000);
    lengths.push_back(1000001);
    for (txint64 n : lengths) {
        Fits f;
        ASSERT_TRUE(f.create(n, 1, Fits::R4));
        for (txint64 i = 0; i < n; ++i) f.r4data[i] = static_cast<float>(randomValue(rng));
        expectOracle(f, "R4 n=" + std::to_string(n));
    }
    for (int type : {Fits::I2, Fits::R8, Fits::C16}) {
        for (txint64 n : {1, 2, 7, 30, 1001}) {
            Fits f;
            ASSERT_TRUE(f.create(n, 1, type));
            for (txint64 i = 0; i < n; ++i) {
                const double v = randomValue(rng);
                // Stored -25 to 24 with the scale 0.5 set below reads as -12.5 to 12, with many
                // ties in the longer arrays.
                if (type == Fits::I2) f.i2data[i] = static_cast<int16_t>(rng() % 50) - 25;
                // The offset survives in a double but often not in a float: 1 + 1e-9 becomes 1.0f.
                // The statistics must therefore agree with values that were narrowed first.
                if (type == Fits::R8) f.r8data[i] = v + 1e-9;
                if (type == Fits::C16) f.cdata[i].set(v, static_cast<double>(rng() % 5) - 2);
            }
            if (type == Fits::I2) f.bscale = 0.5;
            expectOracle(f, "type " + std::to_string(type) + " n=" + std::to_string(n));
        }
    }
}

// ---- Normalising ---------------------------------------------------------------------

// Large arrays select through a sampled bracket; whatever the order and the
// share of values that do not count, the result is the sorted definition's.
TEST(FitsStats, OrderStatisticsOfLargeArraysInEveryLayout) {
    std::mt19937_64 rng(5);
    struct Layout {
        const char *name;
        // Gives the value at position i of n. The random and outlier layouts draw from the shared
        // generator, so the numbers they produce depend on the order of the loops below.
        std::function<double(txint64 i, txint64 n)> value;
    };
    const Layout layouts[] = {
        {"random", [&](txint64, txint64) { return randomValue(rng); }},
        {"ascending", [](txint64 i, txint64) { return static_cast<double>(i) * 0.25; }},
        {"descending", [](txint64 i, txint64 n) { return static_cast<double>(n - i); }},
        {"constant", [](txint64, txint64) { return 3.5; }},
        {"two values", [](txint64 i, txint64) { return i % 2 ? 1.0 : 2.0; }},
        {"sawtooth", [](txint64 i, txint64) { return static_cast<double>(i % 4099); }},
        {"first half NaN", [](txint64 i, txint64 n) { return i < n / 2 ? kNaN : static_cast<double>(i % 977); }},
        {"nearly all NaN", [](txint64 i, txint64) { return i % 9973 == 5 ? static_cast<double>(i) : kNaN; }},
        {"all infinite", [](txint64 i, txint64) { return i % 2 ? kInf : -kInf; }},
        {"outliers", [&](txint64 i, txint64) {
             // One element in 50 is huge but still finite as a float, so it belongs to the result
             // and stretches the range far beyond the bulk of values below 143.
             return i % 50 == 0 ? (rng() % 2 ? 1e30 : -1e30) : static_cast<double>(rng() % 1000) / 7.0;
         }},
    };
    // The lengths lie on either side of 32768 and just past 65536, with one clearly larger. At
    // 32767 the layout with nearly all NaN keeps just four values, at positions 5, 9978, 19951 and
    // 29924.
    for (txint64 n : {txint64(32767), txint64(32768), txint64(65537), txint64(200000)})
        for (const Layout &l : layouts) {
            Fits f;
            ASSERT_TRUE(f.create(n, 1, Fits::R4));
            for (txint64 i = 0; i < n; ++i) f.r4data[i] = static_cast<float>(l.value(i, n));
            expectOracle(f, std::string("R4 ") + l.name + " n=" + std::to_string(n));
        }
    // Other element types through the band: integers with ties and scaling,
    // doubles beyond single precision (infinite once converted), complex
    // values (real parts, moduli for the quantile).
    const txint64 n = 70001;
    for (int type : {Fits::I1, Fits::I2, Fits::I4, Fits::R8, Fits::C16}) {
        Fits f;
        ASSERT_TRUE(f.create(n, 1, type));
        for (txint64 i = 0; i < n; ++i) {
            const double v = randomValue(rng);
            // Nine distinct values over 70001 elements: long runs of ties surround any order
            // statistic.
            if (type == Fits::I1) f.i1data[i] = static_cast<uint8_t>(rng() % 9);
            if (type == Fits::I2) f.i2data[i] = static_cast<int16_t>(static_cast<int>(rng() % 200) - 100);
            if (type == Fits::I4) f.i4data[i] = static_cast<int32_t>(rng() % 3000001) - 1500000;
            if (type == Fits::R8) f.r8data[i] = i % 10 == 0 ? 1e300 : v + 1e-9;
            if (type == Fits::C16) f.cdata[i].set(v, static_cast<double>(rng() % 5) - 2);
        }
        // The offset joins the scale here, so stored -100 to 99 reads as -53 to 46.5.
        if (type == Fits::I2) {
            f.bscale = 0.5;
            f.bzero = -3;
        }
        // The factor 1e-3 has no exact binary form, so the scaled values need rounding before they
        // are compared as floats.
        if (type == Fits::I4) f.bscale = 1e-3;
        expectOracle(f, "type " + std::to_string(type) + " n=" + std::to_string(n));
    }
}

// numpy's median and quantiles of the finite values, on even and odd counts
// with NaN, infinities and ties.
TEST(FitsStats, OrderStatisticsAgreeWithNumpy) {
    const std::string dir = zz::newTestDir("select");
    ASSERT_FALSE(dir.empty());
    const std::string raw = std::string(dir) + "/values.raw";
    std::mt19937_64 rng(8);
    // The script grows by one block per array and runs once after the loop. Its output lines come
    // in the order of the arrays, and that order alone links a line to its array.
    std::string program = "import numpy as np\n";
    std::vector<Fits> arrays;
    int index = 0;
    for (txint64 n : {txint64(100000), txint64(100001), txint64(1 << 20), txint64(1000003)}) {
        Fits f;
        ASSERT_TRUE(f.create(n, 1, Fits::R4));
        for (txint64 i = 0; i < n; ++i) f.r4data[i] = static_cast<float>(randomValue(rng));
        const std::string path = raw + std::to_string(index++);
        FILE *out = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(out);
        // Bare floats in the machine's own byte order, which is the layout np.fromfile expects
        // when given just a dtype.
        ASSERT_EQ(std::fwrite(f.r4data, 4, static_cast<size_t>(n), out), static_cast<size_t>(n));
        std::fclose(out);
        // The median is printed as the integer of its bit pattern, so it can be compared exactly,
        // and the quantiles through repr, which loses no digits of a double.
        program += "a = np.fromfile('" + path + "', dtype=np.float32)\n"
                   "a = a[np.isfinite(a)]\n"
                   "print(np.float32(np.median(a)).view(np.uint32), "
                   "' '.join(repr(float(np.quantile(a, q))) for q in (0.01, 0.25, 0.9)))\n";
        // Moving hands the array over without keeping a second copy, so the file has to be written
        // from f before this point.
        arrays.push_back(std::move(f));
    }
    const std::string printed = runPython(program);
    std::istringstream lines(printed);
    for (const Fits &f : arrays) {
        unsigned long median = 0;
        double q01 = 0, q25 = 0, q90 = 0;
        // If Python fails or prints too little, the extraction fails and the message shows what it
        // did print.
        ASSERT_TRUE(lines >> median >> q01 >> q25 >> q90) << printed;
        const std::string what = "n=" + std::to_string(f.elementCount);
        EXPECT_EQ(bitsOf(f.getMedian()), median) << what;
        // numpy interpolates in double precision; ours rounds to single.
        EXPECT_FLOAT_EQ(static_cast<float>(f.getQuantile(0.01)), static_cast<float>(q01)) << what;
        EXPECT_FLOAT_EQ(static_cast<float>(f.getQuantile(0.25)), static_cast<float>(q25)) << what;
        EXPECT_FLOAT_EQ(static_cast<float>(f.getQuantile(0.9)), static_cast<float>(q90)) << what;
    }
    // rmdir removes a directory only when it is empty, so the files go first. An ASSERT that fails
    // earlier returns before this and leaves them in place.
    for (int k = 0; k < index; ++k) unlink((raw + std::to_string(k)).c_str());
    rmdir(dir.c_str());
}

// Medians of an even count whose two middle values are beyond half the
// largest float: their single-precision sum overflows, the median does not
// (numpy's median of the values in double, rounded to single). Small arrays
// and one large enough for the selection by bands.
TEST(FitsStats, MediansNearTheFloatLimit) {
    // In the second list the finite values are 1, 3e38, 3.3e38 and 3.4e38, with the median
    // 3.15e38. The third covers overflow on the negative side, and the last has six finite values
    // whose middle pair is 3.1e38 and 3.2e38.
    const std::vector<std::vector<double>> cases = {
        {2e38, 3e38},
        {3e38, 3.4e38, NAN, 3.3e38, 1},
        {-3e38, -3.4e38},
        {3.4e38, 3.3e38, 3.2e38, -3.4e38, INFINITY, 3.1e38, 3.0e38, NAN},
    };
    std::vector<Fits> arrays;
    std::string program = "import numpy as np\n";
    for (const auto &v : cases) {
        arrays.emplace_back();
        makeArray(arrays.back(), Fits::R4, v);
        program += "a = np.array([";
        // Each number is rounded to float32 before it enters the float64 array, so numpy starts
        // from the same stored values as the Fits array but adds them without overflow.
        for (size_t i = 0; i < v.size(); ++i)
            program += (i ? ", " : "") + std::string("np.float32(float('") +
                       (std::isnan(v[i]) ? "nan" : std::to_string(v[i])) + "'))";
        program += "], dtype=np.float64)\n";
        program += "print(repr(float(np.float32(np.median(a[np.isfinite(a)])))))\n";
    }
    Fits large;
    const txint64 n = 400000;
    ASSERT_TRUE(large.create(n, 1, Fits::R4));
    // Half the elements are 3.0e38 and half 3.2e38, so the middle pair takes one of each and the
    // median is 3.1e38. That is why the script needs just these two values for its reference.
    for (txint64 i = 0; i < n; ++i) large.r4data[i] = i % 2 ? 3.0e38f : 3.2e38f;
    program += "print(repr(float(np.float32(np.median(np.array([3.0e38, 3.2e38], "
               "dtype=np.float32).astype(np.float64))))))\n";
    const std::string printed = runPython(program);
    std::istringstream lines(printed);
    for (const Fits &f : arrays) {
        double want = 0;
        ASSERT_TRUE(lines >> want) << printed;
        EXPECT_FLOAT_EQ(static_cast<float>(f.getMedian()), static_cast<float>(want));
    }
    // The line for the large array was appended to the script last, so it is read once the loop
    // has consumed the others.
    double want = 0;
    ASSERT_TRUE(lines >> want) << printed;
    EXPECT_FLOAT_EQ(static_cast<float>(large.getMedian()), static_cast<float>(want));
    // The deviations from the median 2.5e38 of {2e38, 3e38} are 5e37 each.
    EXPECT_FLOAT_EQ(static_cast<float>(arrays[0].getMedDev()), 5e37f);
}

// Variance and standard deviation of R4 and R8 arrays against numpy's
// np.std(ddof=1) of the finite values in double precision, to 1e-12
// relative: counts on and off the block and lane lengths, NaN and
// infinities among the values, a large mean with a small spread, and
// one finite value in a block of NaN.
TEST(FitsStats, StandardDeviationAgreesWithNumpy) {
    const std::string dir = zz::newTestDir("stddev");
    ASSERT_FALSE(dir.empty());
    struct Case {
        int type;
        txint64 n;
        double mean, spread;
        int nonFinite; // every nonFinite-th value NaN or infinite (0: none)
    };
    // The hard case for precision is mean 1e4 with spread 1e-2: the squares are near 1e8 and the
    // variance near 1e-4, so subtracting a squared mean from a mean square would lose about twelve
    // digits. The last case leaves one finite value, for which the variance is 0.
    const Case cases[] = {
        {Fits::R4, 3, 1.0, 2.0, 0},           {Fits::R4, 32768, 5.0, 1.0, 0},
        {Fits::R4, 32771, -2.0, 3.0, 7},      {Fits::R4, 1000003, 1e4, 1e-2, 0},
        {Fits::R4, 100001, 0.0, 1.0, 2},      {Fits::R8, 5, 1.0, 2.0, 0},
        {Fits::R8, 65537, 1e3, 1e-3, 0},      {Fits::R8, 1000003, -3.0, 10.0, 13},
        {Fits::R4, 70000, 1.0, 1.0, 1},
    };
    std::mt19937_64 rng(21);
    // The standard does not fix the sequence this distribution produces, so values may differ
    // between libraries. The test does not depend on it, as numpy reads the very numbers written
    // here.
    std::normal_distribution<double> normal(0.0, 1.0);
    std::string program = "import numpy as np\n";
    std::vector<Fits> arrays;
    int index = 0;
    for (const Case &c : cases) {
        Fits f;
        ASSERT_TRUE(f.create(c.n, 1, c.type));
        const double specials[] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
        for (txint64 i = 0; i < c.n; ++i) {
            double v = c.mean + c.spread * normal(rng);
            // The three specials take turns: with nonFinite 7, element 0 is NaN, 7 is inf, 14 is
            // -inf and 21 is NaN again.
            if (c.nonFinite && i % c.nonFinite == 0) v = specials[(i / c.nonFinite) % 3];
            // All values non-finite but one.
            if (c.nonFinite == 1) v = i == c.n / 2 ? 4.0 : std::nan("");
            if (c.type == Fits::R4)
                f.r4data[i] = static_cast<float>(v);
            else
                f.r8data[i] = v;
        }
        const std::string path = dir + "/values" + std::to_string(index++);
        FILE *out = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(out);
        ASSERT_EQ(std::fwrite(f.dataBuffer, f.bytesPerPixel, static_cast<size_t>(c.n), out),
                  static_cast<size_t>(c.n));
        std::fclose(out);
        // Widening to float64 before var makes numpy accumulate in double for R4 input too. With
        // one value left, ddof=1 would divide by zero, so the script prints 0.0, the answer
        // expected of getVariance.
        program += std::string("a = np.fromfile('") + path + "', dtype=" +
                   (c.type == Fits::R4 ? "np.float32" : "np.float64") +
                   ").astype(np.float64)\n"
                   "a = a[np.isfinite(a)]\n"
                   "print(repr(float(a.var(ddof=1))) if a.size > 1 else '0.0')\n";
        arrays.push_back(std::move(f));
    }
    const std::string printed = runPython(program);
    std::istringstream lines(printed);
    for (const Fits &f : arrays) {
        double variance = 0;
        ASSERT_TRUE(lines >> variance) << printed;
        const std::string what = "type " + std::to_string(f.bitpix) + " n=" +
                                 std::to_string(f.elementCount);
        // The tolerance is relative to the reference. Where that is 0 the tolerance is 0 too, and
        // the result must be exactly 0.
        EXPECT_NEAR(f.getVariance(), variance, 1e-12 * variance) << what;
        EXPECT_NEAR(f.getStdDev(), std::sqrt(variance), 1e-12 * std::sqrt(variance)) << what;
    }
    for (int k = 0; k < index; ++k) unlink((dir + "/values" + std::to_string(k)).c_str());
    rmdir(dir.c_str());
}

TEST(FitsStats, Normalising) {
    Fits constant, c, i2, nan;
    makeArray(constant, Fits::R4, {3, 3, 3});
    // A constant array has no range to stretch, and the expected result is 1 throughout rather
    // than 0 or NaN.
    ASSERT_TRUE(constant.norm());
    for (txint64 i = 0; i < 3; ++i) EXPECT_EQ(constant.r4data[i], 1.0f);

    ASSERT_TRUE(c.create(2, 1, Fits::C16));
    c.cdata[0].set(3, 4);
    c.cdata[1].set(0, 0);
    // Complex elements are each divided by their own modulus: 3 + 4i becomes 0.6 + 0.8i. Zero has
    // no direction and stays zero instead of turning into NaN.
    ASSERT_TRUE(c.norm());
    EXPECT_NEAR(c.cdata[0].real(), 0.6, 1e-15);
    EXPECT_NEAR(c.cdata[0].imag(), 0.8, 1e-15);
    EXPECT_EQ(c.cdata[1].real(), 0);

    makeArray(i2, Fits::I2, {0, 5, 10});
    ASSERT_TRUE(i2.norm());
    // The fractions cannot be held in integers, so the array changes its type to R4 and has to be
    // read through r4data from here on.
    EXPECT_EQ(i2.bitpix, Fits::R4);
    EXPECT_EQ(std::vector<float>(i2.r4data, i2.r4data + 3), (std::vector<float>{0, 0.5f, 1}));

    makeArray(nan, Fits::R8, {kNaN, 2, 4});
    ASSERT_TRUE(nan.norm());
    // The NaN stays where it was and does not disturb the others: the largest finite value still
    // becomes 1.
    EXPECT_TRUE(std::isnan(nan.r8data[0]));
    EXPECT_EQ(nan.r8data[2], 1);

    struct Case {
        // Mode 0 makes the values add up to 1: {1, 3} is scaled by 1 / 4. Mode 1 makes their mean
        // 1, with the factor 2 / 4. A sum of 0 allows no such factor, yet the call still reports
        // success.
        int mode;
        std::vector<double> v;
        double bscale, bzero, value0, value1;
    } cases[] = {
        {0, {1, 3}, 0.25, 0, 0.25, 0.75},
        {1, {1, 3}, 0.5, 0, 0.5, 1.5},
        {0, {-1, 1}, 1, 0, -1, 1}, // sum 0: unchanged
    };
    for (const Case &k : cases) {
        Fits f;
        makeArray(f, Fits::I2, k.v);
        ASSERT_TRUE(f.normalizeBySum(k.mode));
        // An integer array keeps its type and stored numbers; the factor goes into bscale, and
        // valueAt shows the normalised values.
        EXPECT_EQ(f.bitpix, Fits::I2);
        EXPECT_EQ(f.bscale, k.bscale);
        EXPECT_EQ(f.bzero, k.bzero);
        EXPECT_EQ(f.valueAt(0), k.value0);
        EXPECT_EQ(f.valueAt(1), k.value1);
    }
    Fits r;
    makeArray(r, Fits::R4, {1, 3});
    ASSERT_TRUE(r.normalizeBySum(0));
    // A floating array has its elements rewritten instead, 3 / 4 here.
    EXPECT_EQ(r.r4data[1], 0.75f);
}

// ---- Display scaling ------------------------------------------------------------------

TEST(FitsStats, ScaleToBytes) {
    // Fractions are cut off, not rounded: 5 of 10 gives 127.5 and is stored as 127. Values outside
    // the limits are held at 0 or 255. If low is not below high, the data's own range is used, so
    // {2, 4, 6} spans 0 to 255. NaN limits and a mode not known to the function still succeed,
    // with bytes of 0.
    struct Case {
        const char *what;
        int mode;
        double low, high;
        std::vector<double> v;
        std::vector<int> bytes;
    } cases[] = {
        {"linear", 0, 0, 10, {5, 10, 11, -1}, {127, 255, 255, 0}},
        {"linear non-finite", 0, 0, 10, {kNaN, kInf, -kInf}, {0, 255, 0}},
        {"logarithmic", 1, 0, 10, {5, 0, 10, kNaN, kInf}, {229, 0, 255, 0, 255}},
        {"square root", 2, 0, 100, {25, -5, 200}, {127, 0, 255}},
        {"data range", 0, 1, 1, {2, 4, 6}, {0, 127, 255}},
        {"constant image", 0, 5, 0, {3, 3}, {0, 0}},
        {"all NaN image", 0, 0, 0, {kNaN, kNaN}, {0, 0}},
        {"NaN limits", 0, kNaN, 10, {1, 2}, {0, 0}},
        {"unknown mode", 7, 0, 10, {5, 10}, {0, 0}},
    };
    for (const Case &c : cases) {
        Fits src, out;
        makeArray(src, Fits::R4, c.v);
        ASSERT_TRUE(scaleToBytes(src, out, c.low, c.high, c.mode)) << c.what;
        EXPECT_EQ(out.bitpix, Fits::I1);
        EXPECT_EQ(std::vector<int>(out.i1data, out.i1data + out.elementCount), c.bytes) << c.what;
    }
    Fits cube, out;
    ASSERT_TRUE(cube.create(4, 3, 2, Fits::I2));
    ASSERT_TRUE(scaleToBytes(cube, out, 0, 1, 0));
    // naxis[0] holds the number of axes and the lengths start at index 1, so the 4 by 3 by 2 shape
    // must reappear in the next three entries.
    EXPECT_EQ(out.naxis[0], 3);
    EXPECT_EQ(out.naxis[1], 4);
    EXPECT_EQ(out.naxis[2], 3);
    EXPECT_EQ(out.naxis[3], 2);
    // Into its own source.
    Fits self;
    makeArray(self, Fits::R4, {0, 10});
    // Source and result are one object whose element type changes from R4 to I1, so the floats
    // must be read before their storage is given up.
    ASSERT_TRUE(scaleToBytes(self, self, 0, 10, 0));
    EXPECT_EQ(self.i1data[1], 255);
}

// ---- Histograms --------------------------------------------------------------------------

namespace {

// Reads the elements as 32-bit integers, so it is meant for I4 arrays such as the results of the
// histogram functions.
std::vector<int> contents(const Fits &f) {
    return std::vector<int>(f.i4data, f.i4data + f.elementCount);
}

// The reverse indices by the literal definition: one scan per bin.
std::vector<int> reverseByScan(const Fits &s, double low, double high, double b) {
    Fits h;
    // EXPECT is used because ASSERT cannot return from a function with a result. The bin counts
    // come from histogram itself, so just the placing of the indices is checked independently
    // here.
    EXPECT_TRUE(histogram(h, s, low, high, b));
    const txint64 m = h.elementCount, n = s.elementCount;
    // The layout is m + 1 offsets followed by n places for element numbers. Places that no element
    // claims keep the 0 set here.
    std::vector<int> r(static_cast<size_t>(m + n + 1), 0);
    // Offsets count from 1, so the first element number stands at m + 2. Each later offset adds
    // the size of the bin before it, and bin k occupies the positions from r[k] up to, but not
    // including, r[k + 1].
    r[0] = static_cast<int>(m + 2);
    for (txint64 k = 1; k <= m; ++k) r[k] = r[k - 1] + h.i4data[k - 1];
    txint64 pos = m + 1;
    double e = low;
    for (txint64 k = 0; k < m; ++k) {
        for (txint64 i = 0; i < n; ++i) {
            const double v = s.valueAt(i);
            // Bins include their lower edge and exclude the upper one, and NaN fails both
            // comparisons. Element numbers are stored counting from 1.
            if (e <= v && v < e + b) r[pos++] = static_cast<int>(i + 1);
        }
        // The edge is built by repeated addition, which can differ in the last bits from low + k *
        // b. For values lying exactly on an edge, as with step 0.05 below, that decides the bin,
        // so the two must not be swapped.
        e += b;
    }
    return r;
}

} // namespace

TEST(FitsStats, Histograms) {
    Fits src, h;
    makeArray(src, Fits::R8, {0, 1.9, 2, 9.9, 10, 12, 12.1, kNaN, -0.1});
    ASSERT_TRUE(histogram(h, src, 0, 10, 2));
    EXPECT_EQ(h.bitpix, Fits::I4);
    EXPECT_EQ(h.naxis[0], 1);
    // Six bins start at 0, 2, 4, 6, 8 and 10. The last one also takes its upper edge, so it counts
    // both 10 and 12, while 12.1, NaN and -0.1 are dropped.
    EXPECT_EQ(contents(h), (std::vector<int>{2, 1, 0, 0, 1, 2}));
    ASSERT_TRUE(histogram(h, src, 0, 3, 0)); // bin size 1
    EXPECT_EQ(contents(h), (std::vector<int>{1, 1, 1, 0}));

    Fits three, r;
    makeArray(three, Fits::R4, {0.5, 1.5, 0.7});
    ASSERT_TRUE(histogramReverseIndices(r, three, 0, 1, 1));
    // Two bins give the offsets 4, 6 and 7: elements 1 and 3 fall in the first bin and element 2
    // in the second.
    EXPECT_EQ(contents(r), (std::vector<int>{4, 6, 7, 1, 3, 2}));
    Fits four;
    makeArray(four, Fits::R4, {0.5, 1.5, 0.7, 2});
    ASSERT_TRUE(histogramReverseIndices(r, four, 0, 1, 1));
    // The value 2 lies on the upper edge of the last bin. It is counted, which moves the final
    // offset to 8, but it is not listed among the element numbers, so its place holds 0.
    EXPECT_EQ(contents(r), (std::vector<int>{4, 6, 8, 1, 3, 2, 0}));

    // 200 bins over random values, with values on and beyond the edges.
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(-0.5, 10.5);
    Fits many;
    ASSERT_TRUE(many.create(100000, 1, Fits::R8));
    // Every 97th element is a multiple of 0.05 from 0 to 10, aimed at the bin edges. The others
    // range from -0.5 to 10.5, so some fall outside on both sides.
    for (txint64 i = 0; i < many.elementCount; ++i)
        many.r8data[i] = i % 97 == 0 ? static_cast<double>(rng() % 201) * 0.05 : u(rng);
    ASSERT_TRUE(histogramReverseIndices(r, many, 0, 10, 0.05));
    // Compares offsets and element numbers together, so a value placed one bin off shows up even
    // if the totals agree.
    EXPECT_EQ(contents(r), reverseByScan(many, 0, 10, 0.05));
}

TEST(FitsStats, HistogramEqualize) {
    Fits ramp, out;
    ASSERT_TRUE(ramp.create(100, 50, Fits::R4));
    for (txint64 i = 0; i < ramp.elementCount; ++i) ramp.r4data[i] = static_cast<float>(i);
    // The ramp holds 0 to 4999 once each, so it is already evenly spread and should run from 0 to
    // 255 across the image.
    ASSERT_TRUE(histogramEqualize(out, ramp, 0, 5000));
    EXPECT_EQ(out.bitpix, Fits::I1);
    EXPECT_EQ(out.naxis[1], 100);
    EXPECT_EQ(out.naxis[2], 50);
    EXPECT_EQ(out.i1data[0], 0);
    EXPECT_EQ(out.i1data[4999], 255);
    // 5000 values share 256 levels, so neighbours may be equal; what equalising must not do is
    // reverse their order.
    for (txint64 i = 1; i < out.elementCount; ++i) EXPECT_LE(out.i1data[i - 1], out.i1data[i]) << i;

    // A cube is equalised in its first plane; NaN and a range without width
    // stay within the bins.
    Fits cube, eq;
    ASSERT_TRUE(cube.create(2, 2, 2, Fits::R4));
    cube.r4data[1] = static_cast<float>(kNaN);
    cube.r4data[2] = 3;
    // Equal limits leave no width to divide by, and one element is NaN. The call must still
    // succeed.
    ASSERT_TRUE(histogramEqualize(eq, cube, 1, 1));
    // Four elements are one 2 by 2 plane, half of the cube.
    EXPECT_EQ(eq.elementCount, 4);
}
