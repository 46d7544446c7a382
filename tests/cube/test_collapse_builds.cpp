// The collapse sums and means give the same bits in each of their builds
// (baseline, AVX2, AVX-512), every build pinned in turn, on data that holds
// NaN, +Inf, -Inf and the ignore value, on shapes whose rows end in partial
// blocks and whose planes span several tiles; and each build agrees with a
// plain loop over the finite values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Fits.h"
#include "collapse.h"
#include "collapseSums.h"

namespace {

using collapseSums::Isa;

// Puts the automatic choice back whatever a test pinned.
struct PinnedIsa {
    ~PinnedIsa() { collapseSums::forceIsa(Isa::automatic); }
};

struct Shape {
    txint64 n1, n2, n3;
};

// A cube of the type filled with values of a few ranges, with non-finite
// values (floating types) and ignore values (7) sprinkled in, and one whole
// line of each axis non-finite.
Fits makeInput(int bitpix, Shape s, unsigned seed) {
    Fits f;
    EXPECT_TRUE(f.create(s.n1, s.n2, s.n3, bitpix));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_real_distribution<double> u(-1e3, 1e3);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (txint64 i = 0; i < f.elementCount; ++i) {
        const int p = pick(rng);
        const txint64 x = i % s.n1, y = (i / s.n1) % s.n2, z = i / (s.n1 * s.n2);
        const bool line = (y == 1 && z == 0) || (x == 2 && z == 1) || (x == 3 && y == 0);
        double v = u(rng);
        if (p < 3) v = 7.0;
        switch (bitpix) {
        case Fits::I1:
            f.i1data[i] = static_cast<uint8_t>(p < 3 ? 7 : pick(rng) * 2);
            break;
        case Fits::I2:
            f.i2data[i] = static_cast<int16_t>(p < 3 ? 7 : v * 30);
            break;
        case Fits::I4:
            f.i4data[i] = static_cast<int32_t>(p < 3 ? 7 : v * 1e5);
            break;
        case Fits::R4:
        case Fits::R8:
            if (line || p == 3)
                v = nan;
            else if (p == 4)
                v = inf;
            else if (p == 5)
                v = -inf;
            if (bitpix == Fits::R4)
                f.r4data[i] = static_cast<float>(v);
            else
                f.r8data[i] = v;
            break;
        }
    }
    if (bitpix == Fits::I2) {
        f.bscale = 0.5;
        f.bzero = 3.0; // stored 8 is the value 7
    }
    return f;
}

// A plain loop: the counted values of each line summed in double precision,
// and the mean over their count.
std::vector<double> plainResult(const Fits &in, int code, bool mean, bool ignoring, double ignore) {
    const txint64 n1 = in.axisLength(1), n2 = in.axisLength(2), n3 = in.axisLength(3);
    const txint64 out1 = code == 1 || code == 12 || code == 13 ? (code == 1 ? n2 : (code == 12 ? n3 : n2)) : n1;
    const txint64 out2 = code == 1 ? n3 : (code == 2 ? n3 : (code == 3 ? n2 : 1));
    std::vector<double> sum(static_cast<size_t>(out1 * out2), 0.0);
    std::vector<long> count(sum.size(), 0);
    const bool floating = in.bitpix == Fits::R4 || in.bitpix == Fits::R8;
    for (txint64 z = 0; z < n3; ++z)
        for (txint64 y = 0; y < n2; ++y)
            for (txint64 x = 0; x < n1; ++x) {
                const txint64 i = x + n1 * (y + n2 * z);
                const double v = in.valueAt(i);
                if (floating && !std::isfinite(v)) continue;
                if (ignoring && v == ignore) continue;
                txint64 r = 0;
                switch (code) {
                case 1: r = y + n2 * z; break;
                case 2: r = x + n1 * z; break;
                case 3: r = x + n1 * y; break;
                case 12: r = z; break;
                case 13: r = y; break;
                case 23: r = x; break;
                }
                sum[static_cast<size_t>(r)] += v;
                ++count[static_cast<size_t>(r)];
            }
    if (mean)
        for (size_t r = 0; r < sum.size(); ++r) sum[r] /= static_cast<double>(count[r]);
    return sum;
}

bool sameBits(const Fits &a, const Fits &b) {
    return a.elementCount == b.elementCount && a.bitpix == Fits::R8 && b.bitpix == Fits::R8 &&
           std::memcmp(a.r8data, b.r8data, static_cast<size_t>(a.elementCount) * sizeof(double)) == 0;
}

TEST(CollapseBuilds, EveryBuildGivesTheSameBitsAndThePlainLoopsValues) {
    PinnedIsa restore;
    ASSERT_TRUE(collapseSums::isaAvailable(Isa::baseline));
    std::vector<Isa> builds = {Isa::baseline};
    for (Isa i : {Isa::avx2, Isa::avx512})
        if (collapseSums::isaAvailable(i)) builds.push_back(i);
    if (builds.size() < 2) std::printf("only the baseline build runs on this processor\n");

    const Shape shapes[] = {{37, 21, 19}, {4100, 3, 2}, {70, 70, 5}, {16, 16, 16}, {5, 1, 1}};
    const int types[] = {Fits::I1, Fits::I2, Fits::I4, Fits::R4, Fits::R8};
    const int codes[] = {1, 2, 3, 12, 13, 23};
    unsigned seed = 1;
    int compared = 0;
    for (const Shape &s : shapes)
        for (int type : types) {
            const Fits in = makeInput(type, s, seed++);
            for (int code : codes)
                for (int member = 0; member < 4; ++member) {
                    const bool mean = member & 1, ignoring = member & 2;
                    const std::string what = "type " + std::to_string(type) + " code " +
                                             std::to_string(code) + (mean ? " avg" : " total") +
                                             (ignoring ? " ignoring" : "") + " shape " +
                                             std::to_string(s.n1) + "x" + std::to_string(s.n2) +
                                             "x" + std::to_string(s.n3);
                    Fits first;
                    for (size_t b = 0; b < builds.size(); ++b) {
                        ASSERT_TRUE(collapseSums::forceIsa(builds[b]));
                        ASSERT_EQ(collapseSums::isaInUse(), builds[b]);
                        Fits r;
                        const bool ok = mean ? (ignoring ? collapse_avg_ignore(r, in, code, 7.0)
                                                         : collapse_avg(r, in, code))
                                             : (ignoring ? collapse_total_ignore(r, in, code, 7.0)
                                                         : collapse_total(r, in, code));
                        ASSERT_TRUE(ok) << what;
                        if (b == 0) {
                            const std::vector<double> plain = plainResult(in, code, mean, ignoring, 7.0);
                            ASSERT_EQ(r.elementCount, static_cast<txint64>(plain.size())) << what;
                            for (txint64 k = 0; k < r.elementCount; ++k) {
                                const double want = plain[static_cast<size_t>(k)];
                                const double got = r.r8data[k];
                                if (std::isnan(want)) {
                                    EXPECT_TRUE(std::isnan(got)) << what << " element " << k;
                                } else {
                                    EXPECT_NEAR(got, want, 1e-12 * (1 + std::fabs(want)) * 1e3)
                                        << what << " element " << k;
                                }
                            }
                            first.copy(r);
                        } else {
                            EXPECT_TRUE(sameBits(first, r)) << what << " build " << static_cast<int>(builds[b]);
                            ++compared;
                        }
                    }
                }
        }
    if (builds.size() > 1) {
        EXPECT_GT(compared, 0);
    }
}

TEST(CollapseBuilds, LinesOfNonFiniteValuesOnly) {
    PinnedIsa restore;
    // A 20 x 2 R4 image: row 0 all NaN and infinities, row 1 finite but for
    // one NaN in its first block and one +Inf in its tail.
    Fits in;
    ASSERT_TRUE(in.create(20, 2, Fits::R4));
    const float inf = std::numeric_limits<float>::infinity();
    for (int x = 0; x < 20; ++x) {
        in.r4data[x] = x % 3 == 0 ? inf : (x % 3 == 1 ? -inf : std::nanf(""));
        in.r4data[20 + x] = static_cast<float>(x);
    }
    in.r4data[20 + 5] = std::nanf("");
    in.r4data[20 + 18] = inf;
    for (Isa isa : {Isa::baseline, Isa::avx2, Isa::avx512}) {
        if (!collapseSums::forceIsa(isa)) continue;
        Fits total, avg, column;
        ASSERT_TRUE(collapse_total(total, in, 1));
        ASSERT_TRUE(collapse_avg(avg, in, 1));
        ASSERT_TRUE(collapse_avg(column, in, 2));
        EXPECT_EQ(total.r8data[0], 0.0);
        EXPECT_TRUE(std::isnan(avg.r8data[0]));
        const double sum = 190.0 - 5.0 - 18.0;
        EXPECT_EQ(total.r8data[1], sum);
        EXPECT_EQ(avg.r8data[1], sum / 18.0);
        // Along the second axis row 0 never counts: each column's mean is
        // its row-1 value, and NaN where that fails too (columns 5 and 18).
        EXPECT_EQ(column.r8data[0], 0.0);
        EXPECT_TRUE(std::isnan(column.r8data[5]));
        EXPECT_TRUE(std::isnan(column.r8data[18]));
        EXPECT_EQ(column.r8data[19], 19.0);
    }
}

} // namespace
