// Cross-correlation of spectra (fxcor), correlation maps of cubes
// (correlmap), long slits (longslit) and cuts (twodcut): against numpy
// evaluations of the correlation formula, through the console and through
// the C++ API, with the progress reports and the interrupt.
#include <gtest/gtest.h>

#include <QObject>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "../cube/cube_console.h"
#include "Fits.h"
#include "collapse.h"
#include "crossCorrelation.h"
#include "davave_thread.h"
#include "longslit.h"
#include "python_runner.h"

namespace {

using namespace cubeConsole;

// Records the progress reports of one label while alive; can set the
// operation interrupt flag when a given value is reported.
class ProgressLog {
public:
    // interruptAt 0 means no interrupt, so a reported 0 cannot raise the flag. The lambda has no
    // receiver object and therefore runs directly in the thread that emits, which puts the flag up
    // before the operation goes on.
    explicit ProgressLog(const char *label, int interruptAt = 0) {
        connection_ = QObject::connect(&davave_thread::instance(), &davave_thread::davaveProgress,
                                       [this, label, interruptAt](int value, const QString &text) {
                                           // Reports under another label fail the test but are
                                           // still recorded, so a log has to live only around the
                                           // operation it watches.
                                           EXPECT_EQ(text, label);
                                           values.push_back(value);
                                           if (interruptAt != 0 && value == interruptAt)
                                               operationInterruptFlag = 1;
                                       });
    }
    // The lambda holds this, so the connection must end with the object. Clearing the flag keeps
    // an interrupt raised here from stopping the operations of later tests.
    ~ProgressLog() {
        QObject::disconnect(connection_);
        operationInterruptFlag = 0;
    }
    std::vector<int> values;

private:
    // A lambda cannot be named again for a disconnect, so the handle from connect is kept.
    QMetaObject::Connection connection_;
};

// The numpy side: the continuum and the correlation exactly as the
// operations define them.
const char *const referencePython = R"(
import numpy as np
from astropy.io import fits

def continuum(x, y):
    A = np.vstack([np.ones_like(x), x]).T
    line = A @ np.linalg.lstsq(A, y, rcond=None)[0]
    r = y - line
    r[~np.isfinite(r)] = 0.0
    rf = r.astype(np.float32)
    mad = float(np.median(np.abs(rf - np.median(rf))))
    kept = np.abs(y - line) < mad
    if kept.sum() <= 9:
        return None
    B = np.vstack([np.ones_like(x), x, x * x]).T
    return B @ np.linalg.lstsq(B[kept], y[kept], rcond=None)[0]

def normalised(v):
    v = np.asarray(v, dtype=np.float64)
    return (v - v.min()) / (v.max() - v.min())

def correlation(u, v):
    n = len(u)
    s = n // 2 + n % 2
    r = np.array([np.dot(u, np.roll(v, -(m - s))) for m in range(n)])
    return r / (np.linalg.norm(u) * np.linalg.norm(v))
)";

// ---- fxcor -------------------------------------------------------------------------------

const std::string &spectra() {
    // s covers 5000 to 5198 in steps of 2. reversed holds the same values at the same wavelengths
    // but runs downwards, and far starts at 9000, beyond the end of s. The blanks at elements 20
    // and 61 lie away from the rolled lines at 32 and 72, so they do not move the correlation
    // peak.
    static const std::string made = makeFixtures("zz_xcor", R"(import sys
import numpy as np
from astropy.io import fits
d = sys.argv[1]
rng = np.random.default_rng(5)
x = np.arange(1, 101)
s = (1.0 + 0.002 * x - 0.3 * np.exp(-0.5 * ((x - 30) / 1.5) ** 2)
     - 0.3 * np.exp(-0.5 * ((x - 70) / 1.5) ** 2) + rng.normal(0, 0.02, 100))
h = fits.Header()
h['CRVAL1'] = 5000.0
h['CDELT1'] = 2.0
h['CRPIX1'] = 1.0
fits.PrimaryHDU(s, header=h).writeto(d + '/s.fits')
fits.PrimaryHDU(np.roll(s, 3), header=h).writeto(d + '/s3.fits')
fits.PrimaryHDU(s[:9], header=h).writeto(d + '/short.fits')
b = np.roll(s, 3)
b[[20, 61]] = np.nan
fits.PrimaryHDU(b, header=h).writeto(d + '/blank3.fits')
hr = fits.Header()
hr['CRVAL1'] = 5198.0
hr['CDELT1'] = -2.0
hr['CRPIX1'] = 1.0
fits.PrimaryHDU(s[::-1].copy(), header=hr).writeto(d + '/reversed.fits')
h['CRVAL1'] = 9000.0
fits.PrimaryHDU(s, header=h).writeto(d + '/far.fits')
)");
    return made;
}

// The console prints only sizes and peak positions; the full curves are written to files, which
// the numpy program then reads and compares element by element.
TEST(Fxcor, ZeroLagShiftAndTheFormula) {
    const std::string dir = spectra();
    // N = int((5198 - 5000) / 2) = 99 samples, zero lag at s = 50 (0-based),
    // so xmax (1-based) is 51; the copy rolled by +3 peaks 3 elements lower.
    EXPECT_EQ(consoleLinesIn(dir, {"s", "s3"},
                             "r = fxcor(s, s)\nprint naxis1(r)\nprint xmax(r)\n"
                             "print abs(max(r) - 1) < 1e-6\nr3 = fxcor(s, s3)\nprint xmax(r3)\n"
                             "writefits \"@/r.fits\", r\nwritefits \"@/r3.fits\", r3\n"),
              (Lines{"99", "51", "1", "48"}));
    // Both spectra are normalised over all 100 pixels before the first is dropped, so the order of
    // these two steps matters. correlation(u, t) takes the template second: with u rolled by +3
    // the products line up at lag -3, element 50 - 3 = 47, or 48 counted from 1.
    const std::string program = std::string(referencePython) + "d = '" + dir + "'\n" + R"(
s = fits.getdata(d + '/s.fits').astype(np.float64)
worst = 0.0
for other, name in ((s, 'r'), (np.roll(s, 3), 'r3')):
    # Equal grids: the resampled values are pixels 2 .. 100.
    x = 5000.0 + 2.0 * np.arange(1, 100)
    t = normalised(s)[1:]
    u = normalised(other)[1:]
    t = t - continuum(x, t)
    u = u - continuum(x, u)
    got = fits.getdata(d + '/' + name + '.fits')
    worst = max(worst, np.max(np.abs(got - correlation(u, t))))
print('ok' if worst < 1e-9 else 'worst %g' % worst)
)";
    // The program prints the largest deviation when the limit is exceeded, so a failure shows its
    // size.
    EXPECT_EQ(runPython(program), "ok\n");
}

TEST(Fxcor, TooFewSamplesAndNoOverlap) {
    // Nine samples can never supply the more than nine kept points the continuum needs. far begins
    // at 9000 while s ends at 5198, so no common grid exists. The first failure does not end the
    // script, and both are seen in one run.
    EXPECT_EQ(consoleLinesIn(spectra(), {"s", "short", "far"},
                             "x = fxcor(short, short)\nx = fxcor(s, far)\n"),
              (Lines{"fxcor: the continuum of the template could not be fitted (10 or fewer points lie "
                     "within the median deviation of a straight line)"} +
               failed("fxcor") + Lines{"fxcor: the spectra do not overlap in wavelength"} +
               failed("fxcor")));
}

// A blank pixel adds nothing to the correlation instead of making all of it
// NaN; a decreasing wavelength axis is named as such.
TEST(Fxcor, BlanksAndDecreasingAxes) {
    const std::string dir = spectra();
    // The peak stays at 48, as for the same spectrum without blanks. The reversed axis is refused
    // both as first and as second argument, with the same message.
    EXPECT_EQ(consoleLinesIn(dir, {"s", "s3", "blank3", "reversed"},
                             "r = fxcor(s, blank3)\nprint xmax(r)\n"
                             "writefits \"@/rb.fits\", r\nx = fxcor(s, reversed)\nx = fxcor(reversed, s)\n"),
              (Lines{"48", "fxcor: the wavelength axes must increase (a positive CDELT)"} +
               failed("fxcor") + Lines{"fxcor: the wavelength axes must increase (a positive CDELT)"} +
               failed("fxcor")));
    // Minimum and maximum for the normalisation come from the finite values only, and the straight
    // line is fitted without the blanks. The blanks are set to 0 only after the continuum is
    // subtracted; earlier they would count as deep false lines.
    const std::string program = std::string(referencePython) + "d = '" + dir + "'\n" + R"(
s = fits.getdata(d + '/s.fits').astype(np.float64)
b = fits.getdata(d + '/blank3.fits').astype(np.float64)
x = 5000.0 + 2.0 * np.arange(1, 100)
t = normalised(s)[1:]
good = np.isfinite(b)
u = b.copy()
u[good] = normalised(b[good])
u = u[1:]
def blankContinuum(x, y):
    # The straight line through the points with a value, then the rule of
    # continuum() (a blank is never kept).
    g = np.isfinite(y)
    A = np.vstack([np.ones_like(x), x]).T
    line = A @ np.linalg.lstsq(A[g], y[g], rcond=None)[0]
    r = y - line
    r[~np.isfinite(r)] = 0.0
    rf = r.astype(np.float32)
    mad = float(np.median(np.abs(rf - np.median(rf))))
    kept = np.abs(y - line) < mad
    B = np.vstack([np.ones_like(x), x, x * x]).T
    return B @ np.linalg.lstsq(B[kept], y[kept], rcond=None)[0]
t = t - continuum(x, t)
u = u - blankContinuum(x, u)
u[~np.isfinite(u)] = 0.0
got = fits.getdata(d + '/rb.fits')
worst = np.max(np.abs(got - correlation(u, t)))
print('ok' if worst < 1e-9 and np.isfinite(got).all() else 'worst %g' % worst)
)";
    EXPECT_EQ(runPython(program), "ok\n");
}

// Swapping the arguments must change neither the grid nor the peak, so the second round repeats
// the first with the roles exchanged.
TEST(Fxcor, TheCoarserStepMakesTheGrid) {
    // The same lined spectrum sampled every 2 and every 1 wavelength units
    // over 5000 .. 5198: either way round the grid steps by 2, 99 samples,
    // and the equal shapes peak at the zero lag.
    std::mt19937 gen(8);
    std::normal_distribution<double> noise(0.0, 0.02);
    auto shape = [](double w) {
        return 1.0 + 0.001 * (w - 5000.0) - 0.3 * std::exp(-0.5 * std::pow((w - 5060.0) / 3.0, 2)) -
               0.3 * std::exp(-0.5 * std::pow((w - 5140.0) / 3.0, 2));
    };
    Fits coarse, fine;
    ASSERT_TRUE(coarse.create(100, 1, Fits::R8));
    ASSERT_TRUE(fine.create(199, 1, Fits::R8));
    for (Fits *f : {&coarse, &fine}) {
        // Both grids end at the same wavelength: 5000 + 99 x 2 = 5198 and 5000 + 198 x 1 = 5198.
        // The noise is drawn separately for each, so only the shape is common to them.
        const double step = f == &coarse ? 2.0 : 1.0;
        f->setFloatKey("CRVAL1", 5000.0);
        f->setFloatKey("CDELT1", step);
        f->setFloatKey("CRPIX1", 1.0);
        for (txint64 i = 0; i < f->elementCount; ++i) f->r8data[i] = shape(5000.0 + step * i) + noise(gen);
    }
    for (int round = 0; round < 2; ++round) {
        Fits r;
        ASSERT_TRUE(round == 0 ? fxcor(r, fine, coarse, 3) : fxcor(r, coarse, fine, 3));
        ASSERT_EQ(r.elementCount, 99);
        EXPECT_EQ(r.getCDELT(1), 2.0);
        txint64 peak = 0;
        for (txint64 i = 1; i < r.elementCount; ++i)
            if (r.r8data[i] > r.r8data[peak]) peak = i;
        // The zero lag of 99 samples is 99 / 2 + 99 % 2 = 49 + 1 = 50, counted from 0.
        EXPECT_EQ(peak, 50) << "round " << round;
        EXPECT_GT(r.r8data[peak], 0.9);
    }
}

// Spectra dominated by deep absorption lines: a continuum of 1 with three
// Gaussian lines of depth 0.9, and the same lines 3 pixels further on;
// with noise of 0.02 and without. A 2 x 2 cube of noisy spectra shifted
// by 0 .. 3 pixels.
const std::string &deepLines() {
    // Each spectrum has 1000 samples from 4000 in steps of 1. In the cube the shift is x + 2y,
    // which gives 0, 1, 2 and 3 for the four pixels, and the wavelength lies on axis 3.
    static const std::string made = makeFixtures("zz_xcor_deep", R"(import sys
import numpy as np
from astropy.io import fits
d = sys.argv[1]
rng = np.random.default_rng(12)
k = np.arange(1000)
def spectrum(shift, noise):
    y = np.ones(1000) + (rng.normal(0, noise, 1000) if noise else 0.0)
    for c in (250, 500, 750):
        y = y - 0.9 * np.exp(-0.5 * ((k - c - shift) / 2.0) ** 2)
    return y
h = fits.Header()
h['CRVAL1'] = 4000.0
h['CDELT1'] = 1.0
h['CRPIX1'] = 1.0
for name, shift, noise in (('t', 0, 0.02), ('s3', 3, 0.02), ('clean', 0, 0), ('clean3', 3, 0)):
    fits.PrimaryHDU(spectrum(shift, noise), header=h).writeto(d + '/' + name + '.fits')
c = np.zeros((1000, 2, 2), dtype=np.float32)
for y in range(2):
    for x in range(2):
        c[:, y, x] = spectrum(x + 2 * y, 0.02)
hc = fits.Header()
hc['CRVAL3'] = 4000.0
hc['CDELT3'] = 1.0
hc['CRPIX3'] = 1.0
fits.PrimaryHDU(c, header=hc).writeto(d + '/c.fits')
)");
    return made;
}

// Where the continuum is formed, the peak of fxcor lies at the shift that
// numpy's cross-correlation of the same data finds, and correlmap's map
// holds the correlation maxima. Without noise the straight line through
// the spectrum lies below its whole continuum (the lines pull it down), so
// no point is within the median absolute deviation of the residuals, the
// continuum cannot be formed and both refuse: that is the continuum's rule,
// which the numpy version of it follows too.
TEST(Fxcor, DeepAbsorptionLines) {
    const std::string dir = deepLines();
    Fits t, s3, clean, clean3, cube, r, map;
    for (auto [f, name] : {std::pair<Fits *, const char *>{&t, "t"}, {&s3, "s3"}, {&clean, "clean"},
                           {&clean3, "clean3"}, {&cube, "c"}})
        ASSERT_TRUE(f->ReadFits((dir + "/" + name + ".fits").c_str())) << name;

    // The grid has int(4999 - 4000) = 999 samples, so the zero lag is 499 + 1 = 500 and the shift
    // of 3 puts the peak at 497.
    ASSERT_TRUE(fxcor(r, t, s3, 3));
    ASSERT_EQ(r.elementCount, 999);
    txint64 peak = 0;
    for (txint64 i = 1; i < r.elementCount; ++i)
        if (r.r8data[i] > r.r8data[peak]) peak = i;
    const txint64 zeroLag = r.elementCount / 2 + r.elementCount % 2;
    EXPECT_GT(r.r8data[peak], 0.9);
    EXPECT_FALSE(fxcor(r, clean, clean3, 3));

    ASSERT_TRUE(correlmap(map, cube, t));
    // The map is written before the next call, which is given the same object and is expected to
    // fail.
    ASSERT_TRUE(map.WriteFITS((dir + "/map.fits").c_str()));
    EXPECT_FALSE(correlmap(map, cube, clean));

    // The lag is found a second way, from np.correlate on the raw data, whose zero lag sits at
    // element len(t) - 1. The program also applies its own continuum rule to the two noiseless
    // spectra, to show that it refuses them as well.
    const std::string program = std::string(referencePython) + "d = '" + dir + "'\n" + R"(
def data(name):
    return fits.getdata(d + '/' + name + '.fits').astype(np.float64)
t, s3 = data('t'), data('s3')
full = np.correlate(s3 - s3.mean(), t - t.mean(), 'full')
x = 4000.0 + np.arange(1, 1000)
refused = [continuum(x, normalised(data(n))[1:]) is None for n in ('clean', 'clean3')]
tc = normalised(t)[1:]
tc = tc - continuum(x, tc)
c = data('c')
want = np.zeros((2, 2))
for j in range(2):
    for i in range(2):
        p = normalised(c[:, j, i])[1:]
        want[j, i] = np.max(correlation(tc, p - continuum(x, p)))
got = fits.getdata(d + '/map.fits')
print(np.argmax(full) - (len(t) - 1), refused, np.max(np.abs(got - want)) < 1e-6, want.min() > 0.9)
)";
    // numpy reports the shift itself while fxcor peaks below its zero lag, hence zeroLag - peak.
    // The limit of 1e-6 on the map allows for its 32-bit values.
    EXPECT_EQ(runPython(program), std::to_string(zeroLag - peak) + " [True, True] True True\n");
    EXPECT_EQ(zeroLag - peak, 3);
}

// ---- fit_continuum ----------------------------------------------------------------------------

// y = 2 + 0.5 x + r for residual patterns r that leave the straight line
// untouched: exactly `zeros` points lie on the line, the others at least
// twice the median absolute deviation away.
void residualSpectrum(Fits &x, Fits &y, bool tenOnTheLine) {
    // The residuals must sum to zero and be orthogonal to x, otherwise the least-squares line
    // would tilt and the intended points would no longer lie on it. The fixtures come back by
    // reference because ASSERT_TRUE needs a function that returns void.
    std::vector<double> xs, rs;
    if (tenOnTheLine) {
        // Each pair is a distance from the centre and the residual on both sides of it. Symmetry
        // cancels the slope, and 2 x (2 - 1 - 1 + 1 - 1) = 0 cancels the offset. The ten inner
        // points stay at 0; the sorted deviations hold ten zeros and then ones, so the median is
        // 0.5 and only those ten are kept.
        const double pairs[5][2] = {{5.5, 2}, {6.5, -1}, {7.5, -1}, {8.5, 1}, {9.5, -1}};
        for (int i = 0; i < 20; ++i) {
            const double v = -9.5 + i;
            double r = 0.0;
            for (const auto &p : pairs)
                if (std::fabs(std::fabs(v) - p[0]) < 1e-9) r = p[1];
            xs.push_back(v);
            rs.push_back(r);
        }
    } else {
        for (int i = 0; i < 18; ++i) {
            const double v = -8.5 + i;
            double r = 0.0;
            if (v == 4.5 || v == 6.5 || v == -6.5) r = 1.0;
            if (v == 5.5 || v == 7.5 || v == -5.5 || v == -7.5) r = -1.0;
            // The two end points balance the rest: the sum is 3 - 4 + 4/17 + 13/17 = 0 and the sum
            // weighted by x is 4.5 + 2 - 6.5 = 0. Nine zeros remain among 18 points, so the median
            // deviation is half of 4/17 and the point at 8.5 lies at twice that, outside the
            // limit.
            if (v == 8.5) r = 4.0 / 17.0;
            if (v == -8.5) r = 13.0 / 17.0;
            xs.push_back(v);
            rs.push_back(r);
        }
    }
    const txint64 n = static_cast<txint64>(xs.size());
    ASSERT_TRUE(x.create(n, 1, Fits::R8));
    ASSERT_TRUE(y.create(n, 1, Fits::R8));
    for (txint64 i = 0; i < n; ++i) {
        x.r8data[i] = xs[static_cast<size_t>(i)];
        y.r8data[i] = 2.0 + 0.5 * xs[static_cast<size_t>(i)] + rs[static_cast<size_t>(i)];
    }
}

// Tests the limit from both sides: ten kept points are enough for the quadratic, nine are not.
TEST(FitContinuum, TenKeptPointsGiveTheQuadraticNineGiveZeros) {
    Fits x, y, c;
    residualSpectrum(x, y, true);
    ASSERT_TRUE(fit_continuum(c, x, y));
    ASSERT_EQ(c.elementCount, 20);
    EXPECT_EQ(c.bitpix, Fits::R8);
    // The quadratic through the ten points on the line is that line.
    for (txint64 i = 0; i < 20; ++i) EXPECT_NEAR(c.r8data[i], 2.0 + 0.5 * x.r8data[i], 1e-9);

    residualSpectrum(x, y, false);
    // A refusal still leaves a usable result: c, which held 20 values from the first fit, now has
    // the 18 of the new input, all zero.
    EXPECT_FALSE(fit_continuum(c, x, y));
    ASSERT_EQ(c.elementCount, 18);
    for (txint64 i = 0; i < 18; ++i) EXPECT_EQ(c.r8data[i], 0.0);
}

// ---- correlmap --------------------------------------------------------------------------------

const std::string &cubes() {
    // The 20 x 15 pixels carry the same spectrum shifted by ((x + 2y) % 9) - 4, which runs from -4
    // to 4 samples, each with its own noise. img is the first plane alone, a plain image for the
    // refusals.
    static const std::string made = makeFixtures("zz_xcor_map", R"(import sys
import numpy as np
from astropy.io import fits
d = sys.argv[1]
rng = np.random.default_rng(9)
k = np.arange(1, 301)
def spectrum(shift):
    return (1.0 + 0.001 * k - 0.4 * np.exp(-0.5 * ((k - 100 - shift) / 2.0) ** 2)
            - 0.3 * np.exp(-0.5 * ((k - 200 - shift) / 3.0) ** 2))
h = fits.Header()
h['CRVAL1'] = 6000.0
h['CDELT1'] = 0.5
h['CRPIX1'] = 1.0
t = spectrum(0) + rng.normal(0, 0.01, 300)
fits.PrimaryHDU(t.astype(np.float32), header=h).writeto(d + '/t.fits')
c = np.zeros((300, 15, 20), dtype=np.float32)
for y in range(15):
    for x in range(20):
        c[:, y, x] = spectrum(((x + 2 * y) % 9) - 4) + rng.normal(0, 0.01, 300)
hc = fits.Header()
hc['CRVAL3'] = 6000.0
hc['CDELT3'] = 0.5
hc['CRPIX3'] = 1.0
fits.PrimaryHDU(c, header=hc).writeto(d + '/c.fits')
fits.PrimaryHDU(c[0]).writeto(d + '/img.fits')
)");
    return made;
}

// The first call creates the fixtures through cubes(). The result says whether the file could be
// read, so callers assert on it.
bool readFixture(Fits &f, const std::string &name) {
    return f.ReadFits((cubes() + "/" + name + ".fits").c_str());
}

TEST(Correlmap, MapAgainstNumpyWithProgress) {
    Fits cube, templ, map;
    ASSERT_TRUE(readFixture(cube, "c"));
    ASSERT_TRUE(readFixture(templ, "t"));
    {
        // The inner block ends the log before the file is written and compared, so only the
        // reports of correlmap are recorded.
        ProgressLog log("correlmap");
        ASSERT_TRUE(correlmap(map, cube, templ));
        // The first report is the number of columns with a minus sign, then each finished column
        // is counted from 1 to 20.
        std::vector<int> want{-20};
        for (int x = 1; x <= 20; ++x) want.push_back(x);
        EXPECT_EQ(log.values, want);
    }
    ASSERT_EQ(map.bitpix, Fits::R4);
    ASSERT_EQ(map.axisLength(1), 20);
    ASSERT_EQ(map.axisLength(2), 15);
    ASSERT_TRUE(map.WriteFITS((cubes() + "/map.fits").c_str()));
    // Here the template comes first in correlation(), the reverse of the fxcor test. Swapping the
    // arguments only mirrors the lags, so the maximum is the same. A pixel whose continuum cannot
    // be formed would keep 0, but the check that the smallest value exceeds 0.5 rules that out.
    const std::string program = std::string(referencePython) + "d = '" + cubes() + "'\n" + R"(
c = fits.getdata(d + '/c.fits').astype(np.float64)
t = fits.getdata(d + '/t.fits').astype(np.float64)
x = 6000.0 + 0.5 * np.arange(1, 300)
t = normalised(t)[1:]
t = t - continuum(x, t)
want = np.zeros((15, 20))
for j in range(15):
    for i in range(20):
        p = normalised(c[:, j, i])[1:]
        cont = continuum(x, p)
        if cont is not None:
            r = correlation(t, p - cont)
            want[j, i] = np.max(r[np.isfinite(r)])
got = fits.getdata(d + '/map.fits')
worst = np.max(np.abs(got - want))
print('ok' if worst < 1e-6 and want.min() > 0.5 else 'worst %g min %g' % (worst, want.min()))
)";
    EXPECT_EQ(runPython(program), "ok\n");
}

TEST(Correlmap, InterruptKeepsTheFinishedColumns) {
    Fits cube, templ, map;
    ASSERT_TRUE(readFixture(cube, "c"));
    ASSERT_TRUE(readFixture(templ, "t"));
    // The flag goes up while column 5 is scanned (with the report of
    // column 4) and is seen after column 5.
    ProgressLog log("correlmap", 4);
    // An interrupted run still counts as a success and returns the map it has so far.
    ASSERT_TRUE(correlmap(map, cube, templ));
    // The count breaks off after 4 and a closing 0 follows. Column 5 is finished without a report
    // of its own.
    EXPECT_EQ(log.values, (std::vector<int>{-20, 1, 2, 3, 4, 0}));
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x) {
            // Columns are counted from 0 here, so x < 5 are the five finished ones; the others
            // must hold 0 and not leftover values.
            const float v = map.r4data[x + 20 * y];
            if (x < 5) {
                EXPECT_GT(v, 0.5f) << x << " " << y;
            } else {
                EXPECT_EQ(v, 0.0f) << x << " " << y;
            }
        }
}

TEST(Correlmap, Console) {
    // The language's view: shape and type, and a 2-D first argument fails
    // with the dispatcher's lines only.
    EXPECT_EQ(consoleLinesIn(cubes(), {"c", "t", "img"},
                             "m = correlmap(c, t)\nprint naxis1(m)\nprint naxis2(m)\nprint getbitpix(m)\n"
                             "print min(m) > 0.5\nm = correlmap(img, t)\n"),
              (Lines{"20", "15", "-32", "1"} + failed("correlmap")));
}

// ---- twodcut --------------------------------------------------------------------------------

// 100 x 60 R4 image of known values.
void knownImage(Fits &image) {
    // Counted from 1, the pixel (x, y) holds x + 0.01 y^2, for example 40 + 9 = 49 at (40, 30).
    // The linear part tells columns apart and the quadratic one rows, so a cut that is off by one
    // or reversed gives other sums.
    ASSERT_TRUE(image.create(100, 60, Fits::R4));
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            image.r4data[x + 100 * y] = static_cast<float>((x + 1) + 0.01 * (y + 1) * (y + 1));
}

// Takes positions counted from 1, as twodcut does, and turns them into the index from 0 in an
// image 100 wide.
double pixel(const Fits &image, int x, int y) { return image.valueAt((x - 1) + 100 * (y - 1)); }

TEST(Twodcut, QuarterAnglesSumColumnsAndRows) {
    Fits image, r;
    knownImage(image);
    // At 0 degrees the cut runs along y and the width of 3 covers columns 39 to 41, centred on x =
    // 40.
    ASSERT_TRUE(twodcut(r, image, 40, 30, 0.0, 3));
    ASSERT_EQ(r.elementCount, 60);
    EXPECT_EQ(r.bitpix, Fits::R8);
    for (int y = 1; y <= 60; ++y)
        EXPECT_DOUBLE_EQ(r.r8data[y - 1], pixel(image, 39, y) + pixel(image, 40, y) + pixel(image, 41, y));
    Fits back;
    ASSERT_TRUE(twodcut(back, image, 40, 30, 180.0, 3));
    // 180 degrees is the same cut read from the other end. r has to hold the 0 degree result
    // still, so this check comes before r is used again.
    for (int y = 1; y <= 60; ++y) EXPECT_DOUBLE_EQ(back.r8data[60 - y], r.r8data[y - 1]);

    ASSERT_TRUE(twodcut(r, image, 40, 30, 90.0, 4));
    ASSERT_EQ(r.elementCount, 100);
    for (int x = 1; x <= 100; ++x) {
        // An even width stays centred on the row by taking half of each outer one: rows 29 to 31
        // in full and half of 28 and 32 add up to 3 + 2 x 0.5 = 4.
        const double want = pixel(image, x, 29) + pixel(image, x, 30) + pixel(image, x, 31) +
                            0.5 * (pixel(image, x, 28) + pixel(image, x, 32));
        EXPECT_NEAR(r.r8data[x - 1], want, 1e-9);
    }
    ASSERT_TRUE(twodcut(back, image, 40, 30, 270.0, 4));
    // r now holds the 90 degree cut, which the 270 degree cut must mirror.
    for (int x = 1; x <= 100; ++x) EXPECT_DOUBLE_EQ(back.r8data[100 - x], r.r8data[x - 1]);

    // Width 1 at 0 degrees: the column itself.
    ASSERT_TRUE(twodcut(r, image, 7, 30, 0.0, 1));
    ASSERT_EQ(r.elementCount, 60);
    for (int y = 1; y <= 60; ++y) EXPECT_DOUBLE_EQ(r.r8data[y - 1], pixel(image, 7, y));

    // Any other angle: S = int(1.5 * 100) values, unit world axis.
    ASSERT_TRUE(twodcut(r, image, 40, 30, 45.0, 3));
    EXPECT_EQ(r.elementCount, 150);
    EXPECT_EQ(r.bitpix, Fits::R4);
    // Starts at 0 so that a key that was not read cannot pass as 1.
    double v = 0.0;
    EXPECT_TRUE(r.getFloatKey("CDELT1", v));
    EXPECT_EQ(v, 1.0);
}

TEST(Twodcut, ConsoleRefusals) {
    // img is 20 wide and 15 high, so the oblique cut has int(1.5 x 20) = 30 values. Width 3 at x =
    // 20 would need column 21, and width 2 at y = 15 needs half of row 16, so both leave the
    // image.
    EXPECT_EQ(consoleLinesIn(cubes(), {"img"},
                             "print naxis1(twodcut(img, 10, 8, 45, 3))\n"
                             "x = twodcut(img, 20, 8, 0, 3)\nx = twodcut(img, 10, 15, 90, 2)\n"
                             "x = twodcut(img, 10, 8, 30, 0)\nx = longslit(img, 10, 8, 30, 1)\n"),
              (Lines{"30", "twodcut: the cut leaves the image"} + failed("twodcut") +
               Lines{"twodcut: the cut leaves the image"} + failed("twodcut") +
               Lines{"twodcut: width must be at least 1"} + failed("twodcut") +
               Lines{"longslit: the first argument must be a cube (three axes, more than one plane)"} +
               failed("longslit")));
}

// ---- longslit ---------------------------------------------------------------------------------

TEST(Longslit, HeaderAndProgress) {
    // Each axis gets its own reference values, so a key taken from the wrong axis shows up. The CD
    // keys are there to test that they do not survive into the slit.
    const std::string dir = makeFixtures("zz_xcor_slit", R"(import sys
import numpy as np
from astropy.io import fits
d = sys.argv[1]
c = np.ones((3, 40, 50), dtype=np.float32)
h = fits.Header()
for a, t in ((1, 'RA---TAN'), (2, 'DEC--TAN'), (3, 'WAVE')):
    h['CTYPE%d' % a] = t
    h['CRPIX%d' % a] = 2.0 * a
    h['CRVAL%d' % a] = 100.0 * a
    h['CDELT%d' % a] = 0.5 * a
    h['CUNIT%d' % a] = 'um' if a == 3 else 'deg'
h['CD1_1'] = 0.5
h['CD2_2'] = 1.0
fits.PrimaryHDU(c, header=h).writeto(d + '/c.fits')
)");
    // The slit has the 3 planes along its first axis and int(1.5 x 50) = 75 positions along the
    // second.
    EXPECT_EQ(consoleLinesIn(dir, {"c"},
                             "l = longslit(c, 20, 15, 30, 3)\nprint naxis1(l)\nprint naxis2(l)\n"
                             "writefits \"@/l.fits\", l\nx = longslit(c, 20, 15, 30, -2)\n"),
              (Lines{"3", "75", "longslit: width must be at least 1"} + failed("longslit")));
    EXPECT_EQ(std::system((ZZ_FITSVERIFY " -e -q " + dir + "/l.fits > /dev/null 2>&1").c_str()), 0);
    // The wavelength keys of axis 3 have to arrive on axis 1: 100 x 3 = 300, 0.5 x 3 = 1.5 and 2 x
    // 3 = 6. The empty list shows that nothing of the old axes 2 and 3 or of the CD matrix is
    // left.
    EXPECT_EQ(runPython("from astropy.io import fits\n"
                        "h = fits.getheader('" + dir + "/l.fits')\n"
                        "print(h['NAXIS'], h['NAXIS1'], h['NAXIS2'], h['CTYPE1'], h['CUNIT1'],"
                        " float(h['CRVAL1']), float(h['CDELT1']), float(h['CRPIX1']))\n"
                        "print([k for k in ('CTYPE2', 'CUNIT2', 'CRPIX2', 'CRVAL2', 'CDELT2',"
                        " 'CTYPE3', 'CRPIX3', 'CRVAL3', 'CDELT3', 'CUNIT3', 'CD1_1', 'CD2_2',"
                        " 'CD3_3', 'NAXIS3') if k in h])\n"),
              "2 3 75 WAVE um 300.0 1.5 6.0\n[]\n");
    // The directory is local to this test and is removed once the last reader is done with it.
    std::system(("rm -rf " + dir).c_str());

    // Only the reports matter here: the number of planes with a minus sign, then each plane from 1
    // to 3.
    Fits cube, slit;
    ASSERT_TRUE(cube.create(10, 8, 3, Fits::R4));
    ProgressLog log("longslit");
    ASSERT_TRUE(longslit(slit, cube, 5, 4, 30.0, 1));
    EXPECT_EQ(log.values, (std::vector<int>{-3, 1, 2, 3}));
}

TEST(Longslit, CutAcrossARidgePeaksAtTheRidge) {
    // A ridge of Gaussian section (sigma 4) perpendicular to the cut at
    // position angle 30 degrees through (30, 25): along the cut the slit of
    // width 3 reads 3 A exp(-d^2 / 2 sigma^2), d the distance from (30, 25)
    // along the cut, A = z in plane z.
    const double theta = 30.0 * M_PI / 180.0, sigma = 4.0;
    // The angle is measured from the y axis towards +x, so the direction of the cut is (sin, cos)
    // and not (cos, sin).
    const double ux = std::sin(theta), uy = std::cos(theta);
    Fits cube, slit;
    ASSERT_TRUE(cube.create(60, 50, 3, Fits::R4));
    for (int z = 0; z < 3; ++z)
        for (int y = 1; y <= 50; ++y)
            for (int x = 1; x <= 60; ++x) {
                const double d = (x - 30) * ux + (y - 25) * uy;
                // The ridge is constant across the cut, so a width of 3 collects three equal
                // values. The factor z + 1 gives each plane its own height, which exposes mixed-up
                // planes.
                cube.r4data[(x - 1) + 60 * ((y - 1) + 50 * z)] =
                    static_cast<float>((z + 1) * std::exp(-d * d / (2 * sigma * sigma)));
            }
    ASSERT_TRUE(longslit(slit, cube, 30, 25, 30.0, 3));
    // The slit has int(1.5 x 60) = 90 rows. The image is centred in them, which adds (90 - 50) / 2
    // = 20 rows below it, so the centre y = 25 lands on row 45.
    const int S = 90, yc = 25 + (S - 50) / 2; // y' = 45
    ASSERT_EQ(slit.axisLength(1), 3);
    ASSERT_EQ(slit.axisLength(2), S);
    for (int z = 0; z < 3; ++z) {
        int peak = 0;
        // In the slit the plane index runs fastest, hence the step of 3 from row to row.
        for (int j = 1; j < S; ++j)
            if (slit.r4data[z + 3 * j] > slit.r4data[z + 3 * peak]) peak = j;
        EXPECT_EQ(peak + 1, yc) << "plane " << z + 1;
        const double top = 3.0 * (z + 1);
        // The window of 8 rows to either side spans two sigma, down to about 0.14 of the top. The
        // tolerance is 2 % of the top because the values come from resampling a rotated grid.
        for (int j = yc - 8; j <= yc + 8; ++j) {
            const double d = j - yc;
            const double want = top * std::exp(-d * d / (2 * sigma * sigma));
            EXPECT_NEAR(slit.r4data[z + 3 * (j - 1)], want, 0.02 * top) << "plane " << z + 1 << " row " << j;
        }
    }
}

} // namespace
