// Cube spectra against numpy: single pixels, apertures and sky annuli with
// the three combine codes, windows cut by the image edge, non-finite pixels
// left out, and integer cubes read through their scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Fits.h"
#include "python_runner.h"
#include "spectrum3d.h"

namespace {

// The three lengths differ, so a mix-up of axes shows as wrong values or a wrong length. The numpy
// script repeats them and has to be changed together with them.
constexpr int N1 = 9, N2 = 8, N3 = 6;

// The same cube on both sides: a smooth pattern with NaN holes and one
// infinity.
double element(int i, int j, int z) { // 1-based
    // This rule and the formula below are written out again in the numpy script; both must stay
    // equal. For example i = 3, j = 1, z = 1 gives 9 + 1 + 1 = 11 and so a hole.
    if ((i * 3 + j + z) % 11 == 0) return NAN;
    return std::sin(i * 1.3 + j * 0.7 + z * 0.4) * 10.0 + i;
}

// Reference for each case, one output line with a value per plane. A pixel belongs to the aperture
// when d2 <= r1^2 and to the sky when r1^2 < d2 <= r2^2: with radii 2 and 3, offset (2, 0) is
// aperture, (2, 1) with d2 = 5 is sky and (3, 1) with d2 = 10 is neither. The sky level is
// subtracted per pixel before code 0 multiplies by the number of finite aperture pixels. Codes
// other than 0 and 1 take the median, and an empty aperture counts as 0.
const char *const peer = R"(
import numpy as np
N1, N2, N3 = 9, 8, 6
c = np.zeros((N3, N2, N1), np.float32)
for z in range(1, N3 + 1):
    for j in range(1, N2 + 1):
        for i in range(1, N1 + 1):
            c[z - 1, j - 1, i - 1] = np.nan if (i * 3 + j + z) % 11 == 0 else np.sin(i * 1.3 + j * 0.7 + z * 0.4) * 10.0 + i
c[2, 3, 4] = np.inf
def spec(x, y, r1, r2, comb):
    out = np.zeros(N3)
    if r1 == 0 and r2 <= 0:
        if 1 <= x <= N1 and 1 <= y <= N2:
            v = c[:, y - 1, x - 1]
            out = np.where(np.isfinite(v), v, 0)
        return out
    m = max(r1, r2)
    for k in range(N3):
        ap, sky = [], []
        for i in range(x - m, x + m + 1):
            for j in range(y - m, y + m + 1):
                if not (1 <= i <= N1 and 1 <= j <= N2): continue
                v = c[k, j - 1, i - 1]
                if not np.isfinite(v): continue
                d2 = (i - x) ** 2 + (j - y) ** 2
                if d2 <= r1 * r1: ap.append(v)
                elif r2 > r1 and d2 <= r2 * r2: sky.append(v)
        f = np.mean if comb in (0, 1) else np.median
        val = f(np.array(ap, np.float64)) if ap else 0.0
        if sky: val -= f(np.array(sky, np.float64))
        if comb == 0: val *= len(ap)
        out[k] = val
    return out
cases = [(5, 4, 0, 0, 0), (5, 4, 0, 3, 1), (5, 4, 1, 0, 0), (2, 2, 2, 4, 2), (9, 8, 3, 5, 0), (5, 4, 2, 3, 7),
         (5, 4, 4, 1, 1), (20, 20, 0, 0, 0), (20, 20, 2, 0, 1), (5, 5, 2, 3, 0)]
for case in cases:
    print(' '.join('%.9g' % v for v in spec(*case)))
)";

struct Case {
    int x, y, r1, r2, combine;
};
// Same order as the list in the numpy script, since results are paired only by their position in
// its output. Radii 0, 3 are an aperture of one pixel with sky, not the plain single-pixel path;
// 4, 1 has an outer radius inside the aperture and so no sky; position 20, 20 lies beyond the
// image and yields zeros.
const Case cases[] = {{5, 4, 0, 0, 0}, {5, 4, 0, 3, 1}, {5, 4, 1, 0, 0}, {2, 2, 2, 4, 2}, {9, 8, 3, 5, 0},
                      {5, 4, 2, 3, 7}, {5, 4, 4, 1, 1}, {20, 20, 0, 0, 0}, {20, 20, 2, 0, 1}, {5, 5, 2, 3, 0}};

// Returns void because ASSERT_TRUE leaves the function with a plain return.
void makeCube(Fits &c) {
    ASSERT_TRUE(c.create(N1, N2, N3, Fits::R4));
    for (int z = 1; z <= N3; ++z)
        for (int j = 1; j <= N2; ++j)
            for (int i = 1; i <= N1; ++i)
                c.r4data[(i - 1) + N1 * ((j - 1) + N2 * (z - 1))] = static_cast<float>(element(i, j, z));
    // 0-based offset of pixel (5, 4) in plane 3, the script's c[2, 3, 4]. The pattern has a hole
    // there, 15 + 4 + 3 = 22, so the infinity replaces a NaN at the centre of several cases.
    c.r4data[4 + N1 * (3 + N2 * 2)] = INFINITY;
}

TEST(Spectrum3d, MatchesNumpyForEveryApertureKind) {
    Fits c;
    makeCube(c);
    // The script runs once and its numbers are then read in sequence, so the loops below must
    // consume exactly one per case and plane.
    std::istringstream in(runPython(peer));
    for (const Case &k : cases) {
        Fits s;
        ASSERT_TRUE(spectrum3d(s, c, k.x, k.y, k.r1, k.r2, k.combine));
        ASSERT_EQ(s.bitpix, Fits::R4);
        ASSERT_EQ(s.naxis[0], 1);
        ASSERT_EQ(s.naxis[1], N3);
        for (int z = 0; z < N3; ++z) {
            double want = NAN;
            ASSERT_TRUE(in >> want) << "peer output ended";
            // The tolerance is relative for large values and absolute near zero: 1e-5 for 0, about
            // 2e-3 for 200.
            EXPECT_NEAR(s.r4data[z], want, 1e-5 * (1 + std::fabs(want)))
                << k.x << "," << k.y << " r " << k.r1 << "," << k.r2 << " combine " << k.combine << " plane " << z + 1;
        }
    }
}

TEST(Spectrum3d, IntegerCubesAreReadAsPhysicalValues) {
    Fits r, i2;
    ASSERT_TRUE(r.create(7, 7, 4, Fits::R4) && i2.create(7, 7, 4, Fits::I2));
    i2.bscale = 0.5;
    i2.bzero = 3.0;
    // Raw values run from -50 to 50 and the physical ones are multiples of 0.5, exact in a float,
    // so both cubes hold identical numbers. For k = 1 the raw value is 37 - 50 = -13 and the
    // physical one -3.5.
    for (txint64 k = 0; k < r.elementCount; ++k) {
        i2.i2data[k] = static_cast<int16_t>((k * 37) % 101 - 50);
        r.r4data[k] = static_cast<float>(i2.i2data[k] * 0.5 + 3.0);
    }
    for (int combine : {0, 1, 2}) {
        Fits a, b;
        ASSERT_TRUE(spectrum3d(a, r, 4, 3, 2, 3, combine) && spectrum3d(b, i2, 4, 3, 2, 3, combine));
        for (int z = 0; z < 4; ++z) EXPECT_FLOAT_EQ(a.r4data[z], b.r4data[z]) << combine;
    }
}

// One spectrum array reused over cubes with other headers, as the panel
// does: every spectrum carries the axis of the cube it came from.
TEST(Spectrum3d, ReusedSpectrumFollowsEachCubesHeader) {
    // The pixels are never filled, as only headers are compared. s is deliberately kept across the
    // calls, so any key left over from the previous cube would show.
    Fits a, b, s;
    ASSERT_TRUE(a.create(5, 4, 6, Fits::R4) && b.create(5, 4, 6, Fits::R4));
    a.setFloatKey("CRVAL3", 5.0);
    a.setFloatKey("CDELT3", 2.0);
    a.setStringKey("CTYPE3", "WAVE");
    b.setFloatKey("CRVAL3", 7.0);
    b.setFloatKey("CDELT3", 0.5);
    std::string first;
    // The second round starts with s carrying b's axis; the header must then come out byte for
    // byte as in the first round, so nothing may pile up or change order.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(spectrum3d(s, a, 2, 2, 0, 0, 0));
        EXPECT_DOUBLE_EQ(s.getCRVAL(1), 5.0);
        EXPECT_DOUBLE_EQ(s.getCDELT(1), 2.0);
        txString type;
        EXPECT_TRUE(s.getStringKey("CTYPE1", type));
        EXPECT_EQ(type.substr(0, 4), "WAVE");
        const std::string header(s.getHeader(), static_cast<size_t>(s.headerLength));
        if (round == 0) first = header;
        else EXPECT_EQ(header, first);
        ASSERT_TRUE(spectrum3d(s, b, 2, 2, 1, 0, 1));
        EXPECT_DOUBLE_EQ(s.getCRVAL(1), 7.0);
        EXPECT_DOUBLE_EQ(s.getCDELT(1), 0.5);
        // b has no CTYPE3, so the WAVE copied from a must be gone, under the spectrum's key as
        // well as the cube's.
        EXPECT_FALSE(s.getStringKey("CTYPE1", type));
        EXPECT_FALSE(s.getStringKey("CTYPE3", type));
        // The same cube object with an altered header: the axis has to be read anew on each call.
        // The old value is put back below for the next round.
        b.setFloatKey("CRVAL3", 9.0);
        ASSERT_TRUE(spectrum3d(s, b, 2, 2, 0, 0, 0));
        EXPECT_DOUBLE_EQ(s.getCRVAL(1), 9.0);
        b.setFloatKey("CRVAL3", 7.0);
    }
}

// Apertures of every radius 0 to 20, with and without an annulus, at the
// corners, on the edges, inside and beyond the image: the sum and the mean
// are numpy's over the same finite pixels (in double) rounded once to a
// float; the single-pixel spectra equal the pixels.
const char *const edgePeer = R"(
import numpy as np
N1, N2, N3 = 30, 25, 4
k, j, i = np.mgrid[1:N3 + 1, 1:N2 + 1, 1:N1 + 1].astype(np.float64)
c = (((i * 7 + j * 13 + k * 29) % 97) * 0.37 - 11.0).astype(np.float32)
c[((i * 3 + j + k) % 11) == 0] = np.nan
c[1, 4, 6] = np.inf
c = c.astype(np.float64)
jj, ii = np.mgrid[1:N2 + 1, 1:N1 + 1]
for x, y in [(1, 1), (30, 25), (1, 25), (30, 1), (15, 1), (1, 12), (30, 13), (16, 25), (15, 12), (0, 0), (31, 26)]:
    for r1 in range(21):
        for r2 in (0, r1 + 2):
            d2 = (ii - x) ** 2 + (jj - y) ** 2
            ap = d2 <= r1 * r1
            sky = (d2 > r1 * r1) & (d2 <= r2 * r2) & (r2 > r1)
            for comb in (0, 1):
                out = []
                for z in range(N3):
                    p = c[z]
                    if r1 == 0 and r2 <= 0:
                        v = p[y - 1, x - 1] if 1 <= x <= N1 and 1 <= y <= N2 else 0.0
                        out.append(v if np.isfinite(v) else 0.0)
                        continue
                    a = p[ap]; a = a[np.isfinite(a)]
                    s = p[sky]; s = s[np.isfinite(s)]
                    m = s.sum() / len(s) if len(s) else 0.0
                    if comb == 0: out.append(a.sum() - len(a) * m)
                    else: out.append((a.sum() / len(a) if len(a) else 0.0) - m)
                print(' '.join('%.17g' % v for v in out))
)";

// Equality is exact here, which works because the script prints 17 significant digits, enough to
// restore each double, and the only rounding to float is the cast in the comparison.
TEST(Spectrum3d, SumsAtEdgesAndCornersAreNumpysRoundedOnce) {
    constexpr int M1 = 30, M2 = 25, M3 = 4;
    Fits c;
    ASSERT_TRUE(c.create(M1, M2, M3, Fits::R4));
    for (int k = 1; k <= M3; ++k)
        for (int j = 1; j <= M2; ++j)
            for (int i = 1; i <= M1; ++i) {
                const double v = ((i * 7 + j * 13 + k * 29) % 97) * 0.37 - 11.0;
                c.r4data[(i - 1) + M1 * ((j - 1) + M2 * (k - 1))] =
                    (i * 3 + j + k) % 11 == 0 ? NAN : static_cast<float>(v);
            }
    // Pixel (7, 5) in plane 2, the script's c[1, 4, 6]. It is not a hole of the pattern, since 21
    // + 5 + 2 = 28, so it adds one more excluded pixel.
    c.r4data[6 + M1 * (4 + M2 * 1)] = INFINITY;
    std::istringstream in(runPython(edgePeer));
    // Positions, radii and combine codes must nest in the script's order. The last two positions
    // lie one pixel outside opposite corners: from (0, 0) the nearest pixel has d2 = 2, so the
    // aperture is empty up to radius 1 and reaches the image from radius 2.
    const int positions[][2] = {{1, 1}, {30, 25}, {1, 25}, {30, 1}, {15, 1}, {1, 12},
                                {30, 13}, {16, 25}, {15, 12}, {0, 0}, {31, 26}};
    Fits s;
    for (const auto &p : positions)
        for (int r1 = 0; r1 <= 20; ++r1)
            for (int r2 : {0, r1 + 2})
                for (int combine : {SpectrumSum, SpectrumAverage}) {
                    ASSERT_TRUE(spectrum3d(s, c, p[0], p[1], r1, r2, combine));
                    ASSERT_EQ(s.naxis[1], M3);
                    for (int z = 0; z < M3; ++z) {
                        double want = NAN;
                        ASSERT_TRUE(in >> want) << "peer output ended";
                        EXPECT_EQ(s.r4data[z], static_cast<float>(want))
                            << p[0] << "," << p[1] << " r " << r1 << "," << r2 << " combine " << combine
                            << " plane " << z + 1;
                    }
                }
}

} // namespace
