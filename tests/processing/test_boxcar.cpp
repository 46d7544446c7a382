// The boxcar filter: the four methods against plain loops in the stated
// order and against numpy's sliding windows, cubes and axes, conversions
// and messages.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <QObject>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "python_runner.h"
#include "Fits.h"
#include "console_sink.h"
#include "davave_thread.h"

namespace {

// The values are the method codes handed to Fits::boxcar as plain ints. They run from 0 without
// gaps because the tests loop from Average to Median and use the code as an index into tables of
// expected values and file names.
enum { Average = 0, Minimum = 1, Maximum = 2, Median = 3 };

// The image is created as R4 and filled through r4data before any conversion, so a different type
// gets its values from setType. Surplus values are ignored: a 4 by 4 image given 1200 values takes
// the first 16. The checks are EXPECT because gtest's ASSERT macros need a function that returns
// void.
Fits image(txint64 n1, txint64 n2, txint64 n3, const std::vector<float> &values,
           int type = Fits::R4) {
    Fits f;
    EXPECT_TRUE(f.create(n1, n2, n3, Fits::R4));
    for (txint64 i = 0; i < f.elementCount && i < static_cast<txint64>(values.size()); ++i)
        f.r4data[i] = values[i];
    if (type != Fits::R4) {
        EXPECT_TRUE(f.setType(type, 1.0, 0.0));
    }
    return f;
}

// A fixed seed makes runs repeatable, but the standard leaves the algorithm of normal_distribution
// to the library, so the numbers may differ between platforms. Compare results with something
// computed from the same vector, not with literals.
std::vector<float> randomValues(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> d(0.0f, 10.0f);
    std::vector<float> v(n);
    for (float &x : v) x = d(gen);
    return v;
}

// Reading through valueAt works for whatever type the image has now, which matters because boxcar
// may change it. R8 values lose precision here.
std::vector<float> floats(const Fits &f) {
    std::vector<float> v(static_cast<size_t>(f.elementCount));
    for (txint64 i = 0; i < f.elementCount; ++i) v[i] = static_cast<float>(f.valueAt(i));
    return v;
}

// The filter written out plainly: the finite values of the clipped window
// of every element (NaN is a missing value), the average summed in float
// with the rows outer and x inner, the extremes started from the element's
// own value, the median the upper middle of the sorted values; a NaN
// element stays NaN.
std::vector<float> reference(const std::vector<float> &in, txint64 n1, txint64 n2, int rx,
                             int ry, int method) {
    std::vector<float> out(in.size());
    for (txint64 y = 0; y < n2; ++y) {
        for (txint64 x = 0; x < n1; ++x) {
            std::vector<float> window;
            float sum = 0.0f;
            // When the element itself is NaN, both comparisons below stay false and low and high
            // remain NaN.
            float low = in[x + y * n1], high = low;
            // The bounds clip the window to the image, so a radius larger than the image is
            // allowed. The explicit template argument is needed because the literal 0 is an int
            // while y - ry is a txint64.
            for (txint64 yy = std::max<txint64>(0, y - ry); yy <= std::min(n2 - 1, y + ry); ++yy)
                for (txint64 xx = std::max<txint64>(0, x - rx); xx <= std::min(n1 - 1, x + rx);
                     ++xx) {
                    const float v = in[xx + yy * n1];
                    if (std::isnan(v)) continue;
                    // The running sum is rounded back to float after each addition, so its last
                    // bits depend on the order of the elements. Swapping the two window loops
                    // could break the exact comparisons.
                    sum = static_cast<float>(static_cast<double>(sum) + v);
                    if (v < low) low = v;
                    if (v > high) high = v;
                    window.push_back(v);
                }
            float r = 0.0f;
            switch (method) {
            case Average:
                // The divisor is the number of values kept, not the full window area, so clipped
                // and NaN elements do not dilute the average.
                r = sum / static_cast<float>(window.size());
                break;
            case Minimum:
                r = low;
                break;
            case Maximum:
                r = high;
                break;
            default:
                std::sort(window.begin(), window.end());
                // For an even count this takes the higher of the two middle values instead of
                // their mean: a window of 4 and 5 has size 2, index 1, and gives 5.
                r = window[window.size() / 2];
            }
            out[x + y * n1] = std::isnan(in[x + y * n1]) ? in[x + y * n1] : r;
        }
    }
    return out;
}

// Equal bit for bit, NaN equal to NaN.
void expectSame(const std::vector<float> &a, const std::vector<float> &b, const char *what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i) {
        // NaN compares unequal even to itself, so matching NaN pairs must be skipped before the
        // equality check.
        if (std::isnan(a[i]) && std::isnan(b[i])) continue;
        ASSERT_EQ(a[i], b[i]) << what << " at " << i;
    }
}


// Records progress signals in the order they arrive, from construction to destruction, so it has
// to exist before the boxcar call it observes. The lambda is connected without a context object,
// so Qt runs it directly in the emitting thread.
class ProgressLog {
public:
    ProgressLog() {
        connection_ = QObject::connect(&davave_thread::instance(), &davave_thread::davaveProgress,
                                       [this](int v, QString t) { reports.emplace_back(v, t); });
    }
    // The lambda holds this, and a signal emitted after the log is gone would write into a dead
    // object if the connection were left in place.
    ~ProgressLog() { QObject::disconnect(connection_); }
    std::vector<std::pair<int, QString>> reports;

private:
    QMetaObject::Connection connection_;
};

TEST(Boxcar, TheStatedEdgeCases) {
    const std::vector<float> line = {1, 2, 3, 4, 5};
    // One row per method code, for radius 1. At the left end the window is 1 and 2: average 3 / 2
    // = 1.5, minimum 1, maximum 2, and median 2 as the upper middle.
    const std::vector<std::vector<float>> expected = {
        {1.5f, 2, 3, 4, 4.5f}, {1, 1, 2, 3, 4}, {2, 3, 4, 5, 5}, {2, 2, 3, 4, 5}};
    for (int method = Average; method <= Median; ++method) {
        Fits f = image(5, 1, 1, line);
        ASSERT_TRUE(f.boxcar(1, method, 0));
        EXPECT_EQ(floats(f), expected[static_cast<size_t>(method)]) << method;
    }
    // The average divides by the elements inside: 4 at a corner, 6 on an
    // edge, 9 inside.
    std::vector<float> v(25, 0.0f);
    // 36 divides evenly by all three window sizes, giving 36 / 4 = 9, 36 / 6 = 6 and 36 / 9 = 4.
    // Element 6 is x = 1, y = 1; element 2 lies two columns away, out of reach of radius 1.
    v[0] = 36.0f;
    Fits q = image(5, 5, 1, v);
    ASSERT_TRUE(q.boxcar(1, Average, 0));
    EXPECT_EQ(q.valueAt(0), 9.0);
    EXPECT_EQ(q.valueAt(1), 6.0);
    EXPECT_EQ(q.valueAt(6), 4.0);
    EXPECT_EQ(q.valueAt(2), 0.0);
    // A radius of 0 keeps every value.
    Fits z = image(4, 3, 1, randomValues(12, 3));
    const std::vector<float> before = floats(z);
    // The same image is filtered four times in a row, which works because each pass must leave the
    // values as they were.
    for (int method = Average; method <= Median; ++method) {
        ASSERT_TRUE(z.boxcar(0, method, 0));
        expectSame(floats(z), before, "radius 0");
    }
}

TEST(Boxcar, EveryMethodEqualsThePlainLoop) {
    // Radii 1 to 4 take the median networks inside, 5 only selection; NaN
    // in some windows is left out of them.
    for (bool withNaN : {false, true}) {
        std::vector<float> values = randomValues(64 * 48, withNaN ? 11 : 7);
        // The positions cover the first and last element, the top edge, a horizontal pair (200,
        // 201) and a vertical pair: with 64 columns, 1000 and 1064 are column 40 of rows 15 and
        // 16.
        if (withNaN)
            for (size_t i : {0u, 5u, 200u, 201u, 1000u, 1064u, 3071u}) values[i] = NAN;
        for (int r : {1, 2, 3, 4, 5}) {
            for (int method = Average; method <= Median; ++method) {
                Fits f = image(64, 48, 1, values);
                ASSERT_TRUE(f.boxcar(r, method, 0));
                expectSame(floats(f), reference(values, 64, 48, r, r, method),
                           (std::to_string(r) + " " + std::to_string(method) +
                            (withNaN ? " NaN" : ""))
                               .c_str());
            }
        }
    }
}

TEST(Boxcar, AgreesWithNumpySlidingWindows) {
    std::string patternText = zz::testPath("zzboxcarXXXXXX");
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the directory
    // name may be copied only after the call.
    char *pattern = &patternText[0];
    ASSERT_TRUE(mkdtemp(pattern));
    const std::string dir = pattern;
    const std::vector<float> values = randomValues(64 * 48, 21);
    const char *names[] = {"avg", "min", "max", "med"};
    {
        Fits input = image(64, 48, 1, values);
        ASSERT_TRUE(input.WriteFITS((dir + "/in.fits").c_str()));
    }
    for (int method = Average; method <= Median; ++method) {
        Fits f = image(64, 48, 1, values);
        ASSERT_TRUE(f.boxcar(2, method, 0));
        ASSERT_TRUE(f.WriteFITS((dir + "/" + names[method] + ".fits").c_str()));
    }
    // Edge padding repeats pixels already in the clipped window, so it cannot change a minimum or
    // maximum. The average instead pads with zeros and counts real pixels through a padded array
    // of ones. The median is compared two pixels in from the border, where windows hold 25 values;
    // an even count at the edge would make numpy average the two middle ones.
    EXPECT_EQ(
        runPython("import numpy as np\nfrom astropy.io import fits\n"
               "from numpy.lib.stride_tricks import sliding_window_view as win\n"
               "d = '" +
               dir +
               "/'\n"
               "g = lambda n: fits.getdata(d + n + '.fits').astype(np.float64)\n"
               "a = g('in')\n"
               "e = win(np.pad(a, 2, mode='edge'), (5, 5))\n"
               "print(np.array_equal(g('min'), e.min(axis=(2, 3))),\n"
               "      np.array_equal(g('max'), e.max(axis=(2, 3))))\n"
               "s = win(np.pad(a, 2), (5, 5)).sum(axis=(2, 3))\n"
               "c = win(np.pad(np.ones_like(a), 2), (5, 5)).sum(axis=(2, 3))\n"
               // Relative to the window's mean magnitude: sums near 0 cancel.
               "m = win(np.pad(np.abs(a), 2), (5, 5)).sum(axis=(2, 3)) / c\n"
               "print(bool(np.all(np.abs(g('avg') - s / c) <= 1e-6 * m)))\n"
               "m = np.median(win(a, (5, 5)), axis=(2, 3))\n"
               "print(np.array_equal(g('med')[2:-2, 2:-2], m))\n"),
        "True True\nTrue\nTrue\n");
    std::system(("rm -rf " + dir).c_str());
}

TEST(Boxcar, CubesPlaneByPlaneWithProgress) {
    const std::vector<float> values = randomValues(10 * 10 * 4, 5);
    Fits cube = image(10, 10, 4, values);
    ProgressLog log;
    ASSERT_TRUE(cube.boxcar(1, Median, 0));
    // The first report is the negated number of planes, followed by one report per finished step,
    // counting from 1 to 4.
    std::vector<std::pair<int, QString>> expected = {{-4, "boxcar..."}};
    for (int z = 1; z <= 4; ++z) expected.emplace_back(z, "boxcar...");
    EXPECT_EQ(log.reports, expected);
    const std::vector<float> got = floats(cube);
    for (int z = 0; z < 4; ++z) {
        // A plane is 10 * 10 = 100 consecutive values. Giving the reference a single plane shows
        // that no window reaches into its neighbours.
        const std::vector<float> plane(values.begin() + z * 100, values.begin() + (z + 1) * 100);
        expectSame(std::vector<float>(got.begin() + z * 100, got.begin() + (z + 1) * 100),
                   reference(plane, 10, 10, 1, 1, Median), "plane");
    }
}

TEST(Boxcar, LinesAlongOneAxis) {
    // Along axis 3: every spectrum filtered by itself.
    const txint64 n1 = 6, n2 = 5, n3 = 30;
    const std::vector<float> values = randomValues(static_cast<size_t>(n1 * n2 * n3), 9);
    for (int method = Average; method <= Median; ++method) {
        Fits cube = image(n1, n2, n3, values);
        ProgressLog log;
        ASSERT_TRUE(cube.boxcar(2, method, 3));
        // Progress follows x here, not the 30 planes: for n1 = 6 there are seven reports, the
        // first being -6.
        ASSERT_EQ(log.reports.size(), static_cast<size_t>(n1 + 1));
        EXPECT_EQ(log.reports.front().first, -static_cast<int>(n1));
        const std::vector<float> got = floats(cube);
        for (txint64 x = 0; x < n1; ++x)
            for (txint64 y = 0; y < n2; ++y) {
                std::vector<float> spectrum, filtered;
                for (txint64 z = 0; z < n3; ++z) {
                    spectrum.push_back(values[x + n1 * (y + n2 * z)]);
                    filtered.push_back(got[x + n1 * (y + n2 * z)]);
                }
                // The spectrum is treated as an image of n3 columns and one row, so radius 2
                // applies along x and 0 along y.
                expectSame(filtered, reference(spectrum, n3, 1, 2, 0, method), "spectrum");
            }
    }
    // Along axis 1 and 2 of an image: rows only, columns only.
    const std::vector<float> plane = randomValues(40 * 30, 13);
    for (int axis : {1, 2}) {
        for (int method = Average; method <= Median; ++method) {
            Fits f = image(40, 30, 1, plane);
            ASSERT_TRUE(f.boxcar(3, method, axis));
            expectSame(floats(f),
                       reference(plane, 40, 30, axis == 1 ? 3 : 0, axis == 2 ? 3 : 0, method),
                       "axis");
        }
    }
    // Another axis code changes nothing, not even the type.
    Fits i2 = image(4, 4, 1, plane, Fits::I2);
    // The baseline is read after the conversion to I2, since the integers no longer equal the
    // random floats in plane.
    const std::vector<float> before = floats(i2);
    ASSERT_TRUE(i2.boxcar(1, Average, 7));
    EXPECT_EQ(i2.bitpix, Fits::I2);
    EXPECT_EQ(floats(i2), before);
}

TEST(Boxcar, ConversionsAndMessages) {
    CapturedConsole console;
    // An I2 cube becomes R4 with the message once.
    Fits i2 = image(5, 4, 3, {1, 2, 3, 4, 5, 6, 7, 8}, Fits::I2);
    ASSERT_TRUE(i2.boxcar(1, Average, 0));
    EXPECT_EQ(i2.bitpix, Fits::R4);
    EXPECT_EQ(console.texts(), QStringList{}); // converted without a note
    // An R8 cube along axis 3 keeps its type and takes float values.
    console.clear();
    Fits r8 = image(3, 3, 8, randomValues(72, 4));
    const std::vector<float> in = floats(r8);
    ASSERT_TRUE(r8.setType(Fits::R8, 1.0, 0.0));
    // The offset is far below float spacing for values of this size, so it survives in R8 but is
    // lost in a pass through float. The loop after the filter relies on this to detect float
    // results in an R8 array.
    for (txint64 i = 0; i < r8.elementCount; ++i) r8.r8data[i] += 1e-9;
    ASSERT_TRUE(r8.boxcar(1, Maximum, 3));
    EXPECT_EQ(r8.bitpix, Fits::R8);
    EXPECT_EQ(console.texts(), QStringList{}); // converted without a note
    for (txint64 i = 0; i < r8.elementCount; ++i)
        EXPECT_EQ(r8.r8data[i], static_cast<double>(static_cast<float>(r8.r8data[i])));
    // An R8 image under the plane filter becomes R4; method 7 only converts.
    console.clear();
    Fits plain = image(3, 2, 1, {1.5f, 2, 3, 4, 5, 6});
    ASSERT_TRUE(plain.setType(Fits::R8, 1.0, 0.0));
    // An unknown method still converts the type, whereas the unknown axis in the previous test
    // left an I2 image as it was.
    ASSERT_TRUE(plain.boxcar(1, 7, 0));
    EXPECT_EQ(plain.bitpix, Fits::R4);
    EXPECT_EQ(floats(plain), (std::vector<float>{1.5f, 2, 3, 4, 5, 6}));
    EXPECT_EQ(console.texts(), QStringList{}); // converted without a note
    // R4 prints nothing.
    console.clear();
    Fits r4 = image(3, 3, 1, in);
    ASSERT_TRUE(r4.boxcar(1, Median, 0));
    EXPECT_TRUE(console.texts().isEmpty());
    // Complex data and a negative radius are refused, unchanged.
    Fits c16 = image(3, 3, 1, in);
    ASSERT_TRUE(c16.setType(Fits::C16, 1.0, 0.0));
    EXPECT_FALSE(c16.boxcar(1, Average, 0));
    EXPECT_EQ(c16.bitpix, Fits::C16);
    Fits negative = image(3, 3, 1, in);
    EXPECT_FALSE(negative.boxcar(-1, Median, 0));
    // in holds 72 values and the image took the first nine, so just those are compared.
    EXPECT_EQ(floats(negative), std::vector<float>(in.begin(), in.begin() + 9));
    // The console was last cleared before the R4 case, which printed nothing, so the two refusals
    // appear alone and in call order.
    EXPECT_EQ(console.texts(), (QStringList{"boxcar: complex arrays are not supported",
                                            "boxcar: radius must not be negative"}));
}

TEST(Boxcar, AHugeRadiusTakesTheWholeImage) {
    const std::vector<float> values = randomValues(100, 17);
    std::vector<float> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    // Radius 100 already covers the 10 by 10 image from any element, so each window sums the same
    // values in the same order and all[0] stands for the whole result. The median of 100 values is
    // sorted[50].
    const std::vector<float> all = reference(values, 10, 10, 100, 100, Average);
    const float expected[] = {all[0], sorted.front(), sorted.back(), sorted[50]};
    for (int method = Average; method <= Median; ++method) {
        Fits f = image(10, 10, 1, values);
        ASSERT_TRUE(f.boxcar(50000, method, 0));
        for (float v : floats(f)) ASSERT_EQ(v, expected[method]) << method;
    }
    Fits spectra = image(2, 2, 9, randomValues(36, 2));
    ASSERT_TRUE(spectra.boxcar(50000, Median, 3));
}

} // namespace
