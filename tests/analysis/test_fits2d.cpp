// The image fits: their models' derivatives, the Moffat fit, the guard for
// tiny images, the console's view of a fitted angle, the range of the Sersic
// angle and fits on two threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Fits.h"
#include "console_runner.h"
#include "fits2d.h"

namespace {

// Copies the image into a plain vector, which EXPECT_EQ can compare as a whole and a range-for can
// walk.
std::vector<double> values(const Fits &f) {
    std::vector<double> v;
    f.forEachValue([&](double x) { v.push_back(x); });
    return v;
}

// Start values go to the fitters as an R8 image of n x 1. ASSERT_TRUE returns from this helper
// alone, so after a failed create the calling test carries on with its next statement.
void setVector(Fits &f, const std::vector<double> &v) {
    ASSERT_TRUE(f.create(static_cast<txint64>(v.size()), 1, Fits::R8));
    for (size_t i = 0; i < v.size(); ++i) f.r8data[i] = v[i];
}

// An n1 x n2 image of f(x, y) at 1-based pixel centres, plus seeded noise.
template <typename F> void makeImage(Fits &img, int n1, int n2, F f, double noise, unsigned seed) {
    ASSERT_TRUE(img.create(n1, n2, Fits::R8));
    // A given seed repeats the same generator sequence on each run, so a test's tolerances meet
    // the same noise. The normal distribution's algorithm is left to the standard library, so
    // another library may draw other values.
    std::mt19937_64 generator(seed);
    // A normal distribution needs a standard deviation above 0. With noise 0 it gets 1.0 as a
    // stand-by, and the loop below draws nothing from it.
    std::normal_distribution<double> d(0.0, noise > 0 ? noise : 1.0);
    // x runs fastest and the 1-based coordinates are shifted to a 0-based index: in an image 40
    // wide, pixel (3, 2) lands at (2 - 1) * 40 + 2 = 42.
    for (int y = 1; y <= n2; ++y)
        for (int x = 1; x <= n1; ++x)
            img.r8data[(y - 1) * n1 + (x - 1)] = f(x, y) + (noise > 0 ? d(generator) : 0.0);
}

void fill(Fits &f, int n1, int n2, double v) {
    ASSERT_TRUE(f.create(n1, n2, Fits::R8));
    for (txint64 i = 0; i < f.elementCount; ++i) f.r8data[i] = v;
}

// Order of a: background, amplitude, exponent, centre x and y, the two widths, angle in radians.
// At u = a[5] / 2 and t = 0 the base is 1 + 4 * 0.25 = 2, so the source has dropped to 2^-a[2] of
// its amplitude; the width is a full width at half maximum just for exponent 1.
double moffatAt(double x, double y, const double *a) {
    const double c = std::cos(a[7]), s = std::sin(a[7]);
    const double u = (x - a[3]) * c + (y - a[4]) * s, t = (y - a[4]) * c - (x - a[3]) * s;
    return a[0] + a[1] * std::pow(1 + 4 * u * u / (a[5] * a[5]) + 4 * t * t / (a[6] * a[6]), -a[2]);
}

// Without an exponent the centre moves up to a[2], a[3] and the angle to a[6]. The constant is 4
// ln 2: at u = a[4] / 2 the exponential is exp(-2.7726 * 0.25) = 0.5, so a[4] and a[5] are full
// widths at half maximum.
double gaussAt(double x, double y, const double *a) {
    const double c = std::cos(a[6]), s = std::sin(a[6]);
    const double u = (x - a[2]) * c + (y - a[3]) * s, t = (y - a[3]) * c - (x - a[2]) * s;
    return a[0] + a[1] * std::exp(-2.772588722239781 * (u * u / (a[4] * a[4]) + t * t / (a[5] * a[5])));
}

// The angle a[5] comes before the axis ratio a[6], and the ratio stretches the y' axis. a[1] is
// not the brightness at the centre, which is a[1] * exp(-1). At R = a[2] and n = 2.5 the exponent
// is -1 - 4.6709, or about 0.0034 of a[1].
double sersicAt(double x, double y, const double *a, double n) {
    const double c = std::cos(a[5]), s = std::sin(a[5]);
    const double u = (x - a[3]) * c + (y - a[4]) * s, t = (y - a[4]) * c - (x - a[3]) * s;
    const double R = std::sqrt(u * u + t * t / (a[6] * a[6]));
    return a[0] + a[1] * std::exp(-1 - (1.9992 * n - 0.3271) * std::pow(R / a[2], 1 / n));
}

} // namespace

TEST(ImageFitModels, JacobiansAgreeWithCentralDifferences) {
    struct Case {
        const char *what;
        const FitModel *model;
        std::vector<double> a;
        FitModelConfig config;
    };
    FitModelConfig grid;
    // 7 x 6 pixels make the 42 residuals that n is set to below; the two must change together.
    grid.gridWidth = 7;
    grid.gridHeight = 6;
    FitModelConfig two = grid;
    // Background and common width come first, then amplitude, x and y for each source: 2 + 3 * 2 =
    // 8 parameters.
    two.sourceCount = 2;
    FitModelConfig held = grid;
    // A held index lives in the configuration and not in the vector, so the matching case has 7
    // parameters where the free one has 8.
    held.fixedSersicIndex = 2.5;
    // Centres off the pixel grid, so that no pixel sits at R = 0.
    const Case cases[] = {
        {"elliptical Gaussian", &gauss2dFitModel, {1, 10, 3.3, 2.6, 3.1, 1.9, 0.4}, grid},
        {"circular Gaussians", &multigauss2dFitModel, {1, 2.7, 6, 2.4, 3.3, 4, 5.2, 4.6}, two},
        {"Moffat", &moffat2dFitModel, {1, 10, 2.2, 3.3, 2.6, 3.1, 1.9, 0.4}, grid},
        {"Sersic", &sersic2dFitModel, {1, 20, 2.5, 3.3, 2.6, 0.4, 0.7, 1.6}, grid},
        {"Sersic, index held", &sersic2dFitModel, {1, 20, 2.5, 3.3, 2.6, 0.4, 0.7}, held},
    };
    for (const Case &c : cases) {
        const size_t n = 42, p = c.a.size();
        // The data are 0 because a constant drops out of the differences. A sigma other than 1
        // exposes a weight that is applied in just one of residual and jacobian.
        std::vector<double> y(n, 0.0), sigma(n, 0.5);
        FitData d;
        d.count = n;
        d.y = y.data();
        d.sigma = sigma.data();
        d.config = &c.config;
        std::vector<double> a = c.a;
        // The view shares the memory of a, so writing a[j] below changes what the model sees. a
        // must not be resized while the view is in use.
        gsl_vector_view av = gsl_vector_view_array(a.data(), p);
        gsl_matrix *J = gsl_matrix_alloc(n, p);
        gsl_vector *fp = gsl_vector_alloc(n), *fm = gsl_vector_alloc(n);
        c.model->jacobian(&av.vector, &d, J);
        for (size_t j = 0; j < p; ++j) {
            // The step grows with the parameter: 2e-5 for an amplitude of 20, but 1e-6 for an
            // angle of 0.4, where a purely relative step would lose digits to rounding.
            const double h = 1e-6 * std::max(1.0, std::fabs(c.a[j]));
            a[j] = c.a[j] + h;
            c.model->residual(&av.vector, &d, fp);
            a[j] = c.a[j] - h;
            c.model->residual(&av.vector, &d, fm);
            // Restoring from c.a, not by adding h back, keeps rounding out of the columns that
            // follow.
            a[j] = c.a[j];
            for (size_t i = 0; i < n; ++i) {
                const double numeric = (gsl_vector_get(fp, i) - gsl_vector_get(fm, i)) / (2 * h);
                // The tolerance is relative down to derivatives of 0.01 and stays at 1e-8 below
                // that, so columns that nearly vanish are not judged on the rounding noise of the
                // differences.
                EXPECT_NEAR(gsl_matrix_get(J, i, j), numeric, 1e-6 * std::max(1e-2, std::fabs(numeric)))
                    << c.what << " column " << j << " pixel " << i;
            }
        }
        gsl_matrix_free(J);
        gsl_vector_free(fp);
        gsl_vector_free(fm);
    }
    // At the Sersic centre every shape column is 0.
    FitModelConfig one;
    // The single pixel is (1, 1) and the centre in a[3], a[4] is (1, 1) too, which gives R = 0
    // exactly.
    one.gridWidth = 1;
    one.gridHeight = 1;
    const double y0 = 0, s0 = 1;
    FitData d{1, nullptr, &y0, &s0, &one};
    double a[] = {1, 20, 2.5, 1, 1, 0.4, 0.7, 1.6};
    gsl_vector_view av = gsl_vector_view_array(a, 8);
    gsl_matrix *J = gsl_matrix_alloc(1, 8);
    sersic2dFitModel.jacobian(&av.vector, &d, J);
    // Columns 0 and 1, background and amplitude, are left out because the model still depends on
    // them at the centre. EXPECT_EQ also rejects NaN, which a division by R or a logarithm of R
    // would produce here.
    for (size_t j = 2; j < 8; ++j) EXPECT_EQ(gsl_matrix_get(J, 0, j), 0.0) << j;
    gsl_matrix_free(J);
}

TEST(ImageFits, MoffatFitsAllEightParameters) {
    const double truth[] = {3, 50, 2.5, 20.4, 17.7, 6, 4, 0.6};
    Fits img, err, fit;
    makeImage(img, 40, 36, [&](int x, int y) { return moffatAt(x, y, truth); }, 0.05, 9);
    // The errors equal the noise put into the image, which is why the returned chi should come out
    // near 1.
    fill(err, 40, 36, 0.05);
    setVector(fit, {2.8, 45, 2.0, 20, 18, 5.5, 4.5, 0.5});
    const double chi = moffat2dfit(fit, img, err);
    // naxis is indexed from 1. The first row holds the 8 parameters, the second their errors, so
    // error j sits at r8data[8 + j].
    ASSERT_EQ(fit.naxis[1], 8);
    ASSERT_EQ(fit.naxis[2], 2);
    EXPECT_NEAR(chi, 1.0, 0.1);
    EXPECT_NEAR(fit.r8data[2], 2.5, 0.05);
    EXPECT_NEAR(fit.r8data[3], 20.4, 0.02);
    EXPECT_NEAR(fit.r8data[4], 17.7, 0.02);
    // The angle goes in as radians (start 0.5) and comes out in degrees: 0.6 rad reads about
    // 34.38.
    EXPECT_NEAR(fit.r8data[7], 0.6 * 180 / M_PI, 1.0);
    for (int j = 8; j < 16; ++j) EXPECT_GT(fit.r8data[j], 0.0) << j;
}

TEST(ImageFits, TooFewPixelsGiveNaN) {
    Fits img, err, fit;
    // 2 x 3 gives 6 pixels, fewer than the 7 Gaussian or 8 Sersic parameters. The result must
    // still get its two rows, filled with NaN, so a caller can index it as usual.
    fill(img, 2, 3, 1.0);
    fill(err, 2, 3, 1.0);
    setVector(fit, {0, 1, 1, 1, 1, 1, 0});
    EXPECT_TRUE(std::isnan(gauss2dfit(fit, img, err)));
    ASSERT_EQ(fit.elementCount, 14);
    for (double v : values(fit)) EXPECT_TRUE(std::isnan(v));
    setVector(fit, {0, 1, 1, 1, 1, 1, 0, 1});
    EXPECT_TRUE(std::isnan(sersic2dfit(fit, img, err)));
    EXPECT_EQ(fit.elementCount, 16);
}

TEST(ImageFitConsole, AnAngleLeftAloneReadsInDegrees) {
    // The source is round, with both widths 3, so the angle has no influence on the model and
    // keeps its start value: 0.5 rad must print as 28.6479 degrees. The --start-- line marks where
    // the script's own output begins.
    const std::string script =
        "print \"--start--\"\nnaxis1 = 40\nnaxis2 = 40\nimg = fits(40, 40)\nerr = img * 0 + 0.1\n"
        "r = gauss2dfit(gauss(18.3, 20.6, 3) * 100 + 10, err, [10, 100, 18.3, 20.6, 3, 3, 0.5])\n"
        "print r[7, 1]\nprint naxis1(r), naxis2(r)\n"
        "s = multigauss2dfit(img, err, [0, 2, 1, 5, 5, 1, 9, 9, 7])\nprint naxis1(s)\n";
    // DAVAVE is unset and HOME points nowhere, so the settings of whoever runs the test do not
    // reach the console.
    const ConsoleRun run = runConsole(script, "env -u DAVAVE HOME=/nonexistent");
    bool seen = false;
    const std::vector<std::string> out = linesAfterStart(run, &seen);
    ASSERT_TRUE(seen) << run.output;
    ASSERT_GE(out.size(), 5u) << run.output;
    EXPECT_EQ(out[0], "28.6479") << run.output;
    EXPECT_EQ(out[1], "7");
    EXPECT_EQ(out[2], "2");
    // The empty image is no source: said, and the result keeps its shape.
    EXPECT_EQ(out[3], "multigauss2dfit: the image is flat (every pixel with a value is 0): there "
                      "is no source to fit");
    // The nine start values hold 2 + 3 * 2 = 8 parameters for two sources and one left over; the
    // result has 8 columns.
    EXPECT_EQ(out[4], "8");
}

TEST(ImageFitThreads, ConcurrentFitsGiveTheSequentialResults) {
    const double g[] = {10, 100, 31.3, 27.8, 4.0, 2.5, 0.5};
    const double s[] = {1, 50, 6, 30.2, 27.7, 0.4, 0.7};
    Fits gimg, simg, err;
    makeImage(gimg, 64, 64, [&](int x, int y) { return gaussAt(x, y, g); }, 0.1, 1);
    makeImage(simg, 64, 64, [&](int x, int y) { return sersicAt(x, y, s, 2.5); }, 0.1, 2);
    fill(err, 64, 64, 0.1);
    // The lambdas capture the images by reference, so both threads read the same err. Each repeat
    // makes its own result image from the same start, so 20 repeats must end where a single one
    // does.
    auto gaussWork = [&](int repeats) {
        std::vector<double> out;
        for (int r = 0; r < repeats; ++r) {
            Fits fit;
            setVector(fit, {9.5, 90, 31, 28, 3.6, 2.8, 0.4});
            gauss2dfit(fit, gimg, err);
            out = values(fit);
        }
        return out;
    };
    auto sersicWork = [&](int repeats) {
        std::vector<double> out;
        for (int r = 0; r < repeats; ++r) {
            Fits fit;
            // The negative eighth value holds the index at 2.5, the value the image was made with.
            // The result then has 7 columns, hence the 14 elements checked at the end.
            setVector(fit, {0.8, 45, 5.5, 30, 28, 0.3, 0.75, -2.5});
            sersic2dfit(fit, simg, err);
            out = values(fit);
        }
        return out;
    };
    // The reference results are computed before either thread starts, with no other fit running.
    const std::vector<double> gauss = gaussWork(1), sersic = sersicWork(1);
    std::vector<double> a, b;
    std::thread first([&] { a = gaussWork(20); });
    std::thread second([&] { b = sersicWork(20); });
    // a and b are each written by one thread; they may be read only after both joins.
    first.join();
    second.join();
    // The comparison is exact: state shared between fits would show even in the last bit. A NaN
    // would fail as well, since it is unequal to itself.
    EXPECT_EQ(a, gauss);
    EXPECT_EQ(b, sersic);
    EXPECT_EQ(b.size(), 14u);
}

TEST(ImageSimpleFits, WindowsAboutAPixel) {
    const double star[] = {10, 100, 31.3, 27.8, 4.0, 2.5, 0.5};
    Fits img, fit;
    makeImage(img, 64, 64, [&](int x, int y) { return gaussAt(x, y, star); }, 0.1, 4);
    // Neither start values nor an error image are passed in; fit serves purely as output here.
    gauss2dsimplefit(fit, img, 31, 28, 7);
    ASSERT_EQ(fit.elementCount, 14);
    EXPECT_NEAR(fit.r8data[2], 31.3, 0.02);
    EXPECT_NEAR(fit.r8data[3], 27.8, 0.02);
    // A source near a corner: the window moves inward, the centre still
    // comes back in image coordinates.
    const double corner[] = {10, 100, 3.0, 60.0, 3.0, 3.0, 0.0};
    Fits edge;
    // Shifting the arguments shifts the source the other way: the peak lies where x + 0.2 = 3 and
    // y - 0.3 = 60, at (2.8, 60.3).
    makeImage(edge, 64, 64, [&](int x, int y) { return gaussAt(x + 0.2, y - 0.3, corner); }, 0.1, 5);
    // A half-width of 5 about (3, 60) would reach column -2 and row 65 of a 64 x 64 image.
    gauss2dsimplefit(fit, edge, 3, 60, 5);
    EXPECT_NEAR(fit.r8data[2], 2.8, 0.05);
    EXPECT_NEAR(fit.r8data[3], 60.3, 0.05);
    // Half-widths below 2 and windows wider than the image: NaN.
    EXPECT_TRUE(std::isnan(gauss2dsimplefit(fit, img, 31, 28, 1)));
    // fit still held the corner result before the refused call, so this shows that old numbers are
    // overwritten.
    EXPECT_TRUE(std::isnan(fit.r8data[2]));
    EXPECT_TRUE(std::isnan(gauss2dsimplefit(fit, img, 31, 28, 40)));
    // The Moffat wrapper.
    const double moffat[] = {3, 50, 2.5, 40.6, 33.2, 6, 4, 0.6};
    Fits m;
    makeImage(m, 80, 70, [&](int x, int y) { return moffatAt(x, y, moffat); }, 0.05, 6);
    moffat2dsimplefit(fit, m, 41, 33, 15);
    ASSERT_EQ(fit.elementCount, 16);
    EXPECT_NEAR(fit.r8data[2], 2.5, 0.05);
    EXPECT_NEAR(fit.r8data[3], 40.6, 0.05);
    EXPECT_NEAR(fit.r8data[4], 33.2, 0.05);
}

TEST(ImageSimpleFits, SersicHoldsOrFitsTheIndex) {
    const double galaxy[] = {1, 50, 6, 40.2, 35.7, 0.4, 0.7};
    Fits img, fit;
    makeImage(img, 80, 72, [&](int x, int y) { return sersicAt(x, y, galaxy, 1.5); }, 0.05, 7);
    // The window starts at column and row 26 and 21: the centre comes back
    // in image coordinates.
    sersic2dsimplefit(fit, img, 40, 36, 15, 1.5);
    // A positive index is held and takes no column: 7 parameters in two rows.
    ASSERT_EQ(fit.elementCount, 14);
    EXPECT_NEAR(fit.r8data[3], 40.2, 0.05);
    EXPECT_NEAR(fit.r8data[4], 35.7, 0.05);
    // A negative index asks for a free fit here, the reverse of sersic2dfit's start vector, where
    // the minus sign holds it. The eighth column brings the size to 16.
    sersic2dsimplefit(fit, img, 40, 36, 15, -1.0);
    ASSERT_EQ(fit.elementCount, 16);
    EXPECT_NEAR(fit.r8data[3], 40.2, 0.5);
    EXPECT_NEAR(fit.r8data[4], 35.7, 0.5);
}

TEST(ImageSimpleFitConsole, BuiltinsAndTheirMessages) {
    // The call with half-width 1 has no print of its own; its output is the error message. Of the
    // Sersic calls, the one with chi and 4 holds the index, the one without them fits it.
    const std::string script =
        "print \"--start--\"\nnaxis1 = 64\nnaxis2 = 64\n"
        "img = gauss(31.3, 27.8, 4) * 100 + 10\n"
        "r = gauss2dsimplefit(img, 31.4, 27.6, 6.5)\nprint naxis1(r)\n"
        "print abs(r[3, 1] - 31.3) < 0.01, abs(r[4, 1] - 27.8) < 0.01\n"
        "r = gauss2dsimplefit(img, 31, 28, 1)\n"
        "s = sersic2dsimplefit(img, 31, 28, 12, chi, 4)\nprint nelements(s)\n"
        "s = sersic2dsimplefit(img, 31, 28, 12)\nprint nelements(s)\n";
    const ConsoleRun run = runConsole(script, "env -u DAVAVE HOME=/nonexistent");
    bool seen = false;
    const std::vector<std::string> out = linesAfterStart(run, &seen);
    ASSERT_TRUE(seen) << run.output;
    // The new name chi at the output position becomes the variable without
    // a word about file names.
    ASSERT_EQ(out.size(), 10u) << run.output;
    EXPECT_EQ(out[0], "7");
    EXPECT_EQ(out[1], "1");
    EXPECT_EQ(out[2], "1");
    // These three lines come from the refused call. The script goes on after it, as the Sersic
    // output further down shows.
    EXPECT_EQ(out[3], "gauss2dsimplefit: the window half-width must be at least 2");
    EXPECT_EQ(out[4], "gauss2dsimplefit: ");
    EXPECT_EQ(out[5], "Error processing function.");
    // rfind with position 0 tests for a prefix, so the fitted value after it is not compared.
    EXPECT_EQ(out[6].rfind("fitted: c: ", 0), 0u) << out[6];
    EXPECT_EQ(out[7], "14");
    EXPECT_EQ(out[8].rfind("fitted: c: ", 0), 0u) << out[8];
    EXPECT_EQ(out[9], "16");
}

// Model images of the program's own sersic2d at known angles, also next to
// either end of the half turn after which the model repeats, fitted with
// the index held and free: the angle comes back in 0 .. 180 and names the
// model's major axis (the x' axis, or the y' axis when the fit has the axis
// ratio above 1).
TEST(SersicSimpleFit, AngleComesBackWithinTheHalfTurn) {
    // The angle is in degrees, as the console's sersic2d takes it, unlike the radians of sersicAt.
    struct galaxy {
        double re, x, y, angle, q, n;
    };
    const galaxy cases[] = {{5, 21, 21, 30, 0.5, 1.5},    {4, 20.3, 21.6, 30, 0.6, 2.5},
                            {4, 20.3, 21.6, 120, 0.6, 2.5}, {5, 21, 21, 179.5, 0.5, 1.5},
                            {5, 21.4, 20.8, 0.5, 0.55, 1.0}};
    std::string script = "print \"--start--\"\n";
    for (const galaxy &g : cases) {
        char line[160];
        std::snprintf(line, sizeof line, "m = sersic2d(%g, %g, %g, %g, %g, %g, 41, 41) * 100 + 2\n", g.re, g.x,
                      g.y, g.angle, g.q, g.n);
        script += line;
        // Passing the output variable c and an index holds the index; the second call leaves both
        // out and fits it.
        std::snprintf(line, sizeof line, "r = sersic2dsimplefit(m, 21, 21, 15, c, %g)\n", g.n);
        // Console subscripts start at 1, so r[6, 1] is the angle and r[7, 1] the axis ratio. Each
        // galaxy prints four numbers: angle and ratio held, then angle and ratio free.
        script += std::string(line) + "print r[6, 1]\nprint r[7, 1]\n";
        script += "r = sersic2dsimplefit(m, 21, 21, 15)\nprint r[6, 1]\nprint r[7, 1]\n";
    }
    const ConsoleRun run = runConsole(script, "env -u DAVAVE HOME=/nonexistent");
    bool seen = false;
    std::vector<double> printed;
    // The fitter's own progress lines are dropped. Any other line that is not a number makes stod
    // throw, which fails the test.
    for (const std::string &line : linesAfterStart(run, &seen))
        if (line.rfind("fitted: ", 0) != 0) printed.push_back(std::stod(line));
    ASSERT_TRUE(seen) << run.output;
    ASSERT_EQ(printed.size(), 4 * (sizeof cases / sizeof cases[0])) << run.output;
    // Pairs of angle and ratio, four numbers to a galaxy: i = 6 is cases[1] with i % 4 = 2, the
    // free fit.
    for (size_t i = 0; i < printed.size(); i += 2) {
        const galaxy &g = cases[i / 4];
        const char *how = i % 4 == 0 ? "held" : "free";
        const double angle = printed[i], q = std::fabs(printed[i + 1]);
        EXPECT_GE(angle, 0.0) << g.angle << " " << how;
        EXPECT_LT(angle, 180.0) << g.angle << " " << how;
        // The same ellipse has two descriptions. A model at 30 degrees with ratio 0.5 may come
        // back as 120 with ratio 2: the major axis is then 210, which is 30 again after half a
        // turn, and 1 / 2 restores the ratio.
        const double major = q > 1 ? angle + 90 : angle;
        // remainder goes to the nearest multiple of 180, so a difference of 179.995 counts as
        // 0.005 and the cases at 0.5 and 179.5 can be compared across the wrap.
        const double off = std::fabs(std::remainder(major - g.angle, 180.0));
        EXPECT_LT(off, 0.01) << g.angle << " " << how << ": " << angle << ", q " << printed[i + 1];
        EXPECT_NEAR(q > 1 ? 1 / q : q, g.q, 1e-3) << g.angle << " " << how;
    }
}

// sersic2dsimplefit with a free index, on galaxies of index 1 to 4 whose
// surface brightness at Re stands 50 sigma above the noise, at the window's
// centre and off it: the fit finds the index, the radius along the major
// axis and the centre.
TEST(SersicSimpleFit, FreeIndexConvergesOffCentre) {
    // x and y are the pixel the window is centred on. The galaxy itself stays at (40.2, 35.7), so
    // (34, 31) is off by about 6 columns and 5 rows.
    struct galaxy {
        double n, re;
        int x, y;
    };
    const galaxy cases[] = {{1.0, 6.0, 34, 31}, {1.5, 3.0, 34, 31}, {2.5, 3.0, 34, 31},
                            {2.5, 6.0, 34, 31}, {4.0, 3.0, 34, 31}, {4.0, 6.0, 40, 36}};
    unsigned seed = 21;
    for (const galaxy &g : cases) {
        // At Re the profile is ie * exp(-bn - 1), which this choice of ie makes exactly 5, or 50
        // times the noise of 0.1. For n = 1, bn is 1.6721 and ie about 72.
        const double bn = 1.9992 * g.n - 0.3271, ie = 5.0 * std::exp(bn + 1.0);
        const double c = std::cos(0.4), s = std::sin(0.4);
        Fits img, fit;
        makeImage(img, 80, 72, [&](int x, int y) {
            const double dx = x - 40.2, dy = y - 35.7;
            const double u = c * dx + s * dy, w = (c * dy - s * dx) / 0.7;
            return 1.0 + ie * std::exp(-bn * std::pow(std::hypot(u, w) / g.re, 1.0 / g.n) - 1.0);
        }, 0.1, seed++);
        const double chi = sersic2dsimplefit(fit, img, g.x, g.y, 15, -1.0);
        ASSERT_EQ(fit.elementCount, 16) << g.n;
        const double *p = fit.r8data;
        // No noise level is passed to the fit, yet chi has to come out near 1.
        EXPECT_NEAR(chi, 1.0, 0.2) << g.n << " " << g.re;
        EXPECT_NEAR(p[7], g.n, 0.05 * g.n) << g.re;
        // With a ratio above 1 the fitted radius lies along the minor axis and the product gives
        // the major one: 4.2 * 1.4286 = 6.0. With a ratio below 1 the radius is taken as it is.
        EXPECT_NEAR(p[2] * std::max(1.0, p[6]), g.re, 0.05 * g.re) << g.n;
        EXPECT_NEAR(p[3], 40.2, 0.05) << g.n << " " << g.re;
        EXPECT_NEAR(p[4], 35.7, 0.05) << g.n << " " << g.re;
    }
}
