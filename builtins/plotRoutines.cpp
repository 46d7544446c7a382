// Ready-made plots: vectors, contours, grey images, radial profiles, cube
// spectra and shift-and-add statistics, each one frame on `plotdevice`.
#include "plotRoutines.h"

#include <cpgplot.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Fits.h"
#include "pgplotGaps.h"
#include "pgplotRouter.h"
#include "pgxtal.h"
#include "txNumeric.h"
#include "txOutput.h"
#include "txString.h"
#include "variables.h"

namespace {

// The text of the interpreter's plotdevice ("/WINDOWS" when it is not a
// string).
std::string plotDevice() {
    // The variable is looked up on every call, so a new value of plotdevice takes effect with the
    // next device opened.
    const int32_t row = findVariableGlobal(txString("plotdevice"));
    if (row >= 0) {
        const conValue &v = variableRow(row);
        if (v.type == typeStr && v.svalue) return *v.svalue;
    }
    return "/WINDOWS";
}

// The marker symbol held by the interpreter's c when it is an integer of
// -31 or more; false otherwise.
bool markerSymbol(int *symbol) {
    const int32_t row = findVariableGlobal(txString("c"));
    if (row < 0) return false;
    const conValue &v = variableRow(row);
    // Integers from -31 up are taken as symbols, so 0 and negative values down to -31 count too.
    // When this returns false *symbol is untouched, and plotVectors joins the points with a line
    // instead of marking them.
    if (v.type != typeCon || v.lvalue < -31) return false;
    *symbol = v.lvalue;
    return true;
}

// Opens the user's device divided into nx by ny panels; pgRouterBegin reports success as exactly
// 1. The temporary string from plotDevice lives until the end of the full expression, so its c_str
// pointer is valid throughout the call but must not be kept after it.
bool openPlotDevice(int nx = 1, int ny = 1) {
    return pgRouterBegin(0, plotDevice().c_str(), nx, ny) == 1;
}

// An array's values as single-precision reals (own storage for R4).
class floats {
public:
    // Holds a reference to the array, which must therefore outlive this object. data() is null for
    // an empty array, so callers test it together with the element count to tell "nothing to plot"
    // from a failed conversion.
    explicit floats(const Fits &a) : array_(a) {
        data_ = a.elementCount > 0 ? a.floatArray() : nullptr;
    }
    ~floats() {
        // Only a converted buffer is freed. For an R4 array the pointer is the array's own r4data,
        // which still belongs to the array; that storage must not be replaced while this object
        // lives, or the comparison would no longer recognise it.
        if (data_ && data_ != array_.r4data) std::free(data_);
    }
    // A copy would free the same converted buffer a second time.
    floats(const floats &) = delete;
    floats &operator=(const floats &) = delete;
    const float *data() const { return data_; }

private:
    const Fits &array_;
    float *data_;
};

// naxis[0] holds the number of axes and naxis[1] onwards their lengths. A null array also fails
// the test, which is how plotVectors rejects an argument that was not an array.
bool oneAxis(const Fits *a) { return a && a->naxis[0] == 1; }

// Range of the finite values; NaN and infinities are skipped, so {NaN, 3, -1} gives -1 and 3. With
// no finite value, or n of 0, both results are 0, and a caller that needs a window of some width
// has to widen it.
void minMax(const float *v, long n, float *lo, float *hi) {
    float a = 0, b = 0;
    bool any = false;
    for (long i = 0; i < n; ++i) {
        const float x = v[i];
        if (!std::isfinite(x)) continue;
        if (!any) {
            a = b = x;
            any = true;
        } else {
            if (x < a) a = x;
            if (x > b) b = x;
        }
    }
    *lo = a;
    *hi = b;
}

// Base-10 logarithm for logarithmic axes: 100 becomes 2, while zero, negative numbers and NaN
// become 0, the same place as the value 1.
float logOrZero(float v) { return v > 0 ? std::log10(v) : 0.0f; }

// World value of the 1-based pixel p is (p - crpix) * cdelt + crval. With crpix 1, crval 4000 and
// cdelt 2, pixel 3 lies at 4004.
struct worldAxis {
    double crpix = 0, crval = 0, cdelt = 0;
};

// The linear world coordinates of the first n axes, through the getters
// every other world-coordinate user has: the increment is CDi_i where the
// header has a CD matrix (most images from HST, DSS and ESO, IRAF spectra
// with CD1_1 alone), else CDELTi.
void worldAxes(const Fits &a, worldAxis *axes, int n) {
    // The getters number axes from 1, the output array from 0.
    for (int i = 0; i < n; ++i) axes[i] = {a.getCRPIX(i + 1), a.getCRVAL(i + 1), a.getCDELT(i + 1)};
}

} // namespace

// Draws y against x, or against pixel or world coordinates when x is null. Limits of 0 and 0 ask
// for automatic scaling. Mode is passed on as the frame's axis style: 10 makes x logarithmic, 20
// y, 30 both. With options 0 the device is closed at the end; otherwise it stays open, and the
// next call draws into the same frame.
bool plotVectors(const Fits *x, const Fits *y, double ymin, double ymax, int mode, int options) {
    pgRouterRoutine("plot");
    if (!oneAxis(y) || (x && !oneAxis(x))) {
        tx_output("plot: not a 1-dimensional vector.\n");
        return false;
    }
    const long n = static_cast<long>(y->elementCount);
    if (x && static_cast<long>(x->elementCount) != n) {
        tx_output("plot: x and y do not match in size.\n");
        return false;
    }
    // Both vectors are copied because the logarithmic modes change them in place, and the data of
    // an R4 array belongs to the caller.
    std::vector<float> xs, ys;
    try {
        xs.resize(static_cast<size_t>(n));
        ys.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc &) {
        tx_output("plot: Could not allocate memory.\n");
        return false;
    }
    {
        // The inner scope releases a converted buffer before x is converted in its turn.
        floats fy(*y);
        if (n > 0 && !fy.data()) {
            tx_output("plot: Could not allocate memory.\n");
            return false;
        }
        std::copy(fy.data(), fy.data() + n, ys.begin());
    }
    if (x) {
        floats fx(*x);
        if (n > 0 && !fx.data()) {
            tx_output("plot: Could not allocate memory.\n");
            return false;
        }
        std::copy(fx.data(), fx.data() + n, xs.begin());
    } else if (y->hasWcs()) {
        worldAxis w;
        worldAxes(*y, &w, 1);
        for (long k = 0; k < n; ++k)
            xs[static_cast<size_t>(k)] = static_cast<float>((k + 1 - w.crpix) * w.cdelt + w.crval);
    } else {
        for (long k = 0; k < n; ++k) xs[static_cast<size_t>(k)] = static_cast<float>(k + 1);
    }

    // An empty vector keeps the window 0 to 1, so the frame can still be drawn.
    float xmin = 0, xmax = 1;
    if (n > 0) minMax(xs.data(), n, &xmin, &xmax);
    if (xmin == xmax) {
        // One x for every point (a single point, or a zero increment): the
        // window is put around it, so that the points are in the frame.
        const float half = xmin != 0 ? std::fabs(xmin) * 0.5f : 1.0f;
        // With every x at 10 the window becomes 5 to 15; with every x at 0 it becomes -1 to 1.
        xmin -= half;
        xmax += half;
    }
    float y1, y2;
    // One nonzero limit is enough for both to be used as given, so 0 and 5 is a real range.
    if (ymin != 0 || ymax != 0) {
        y1 = static_cast<float>(ymin);
        y2 = static_cast<float>(ymax);
    } else if (n > 0) {
        minMax(ys.data(), n, &y1, &y2);
    } else {
        y1 = -1;
        y2 = 1;
    }
    // A constant vector, or one without finite values, would give a window of no height: all 7
    // becomes 6 to 8.
    if (y1 == y2) {
        y1 -= 1;
        y2 += 1;
    }

    // Only a closed device gets a new frame. When an earlier call left it open, the points go into
    // the existing window, and the limits computed above are not used.
    if (!pgRouterIsOpen()) {
        if (!openPlotDevice()) return false;
        // On logarithmic axes PGPLOT expects the logarithms themselves, for points and window
        // alike. The limits are converted after the range was found on the plain values, so 1 to
        // 1000 becomes 0 to 3.
        const bool logX = mode == 10 || mode == 30, logY = mode == 20 || mode == 30;
        if (logX) {
            for (float &v : xs) v = logOrZero(v);
            xmin = logOrZero(xmin);
            xmax = logOrZero(xmax);
        }
        if (logY) {
            for (float &v : ys) v = logOrZero(v);
            y1 = logOrZero(y1);
            y2 = logOrZero(y2);
        }
        pgRouterEnv(xmin, xmax, y1, y2, 0, mode);
        cpglab("", "", "");
    }
    int symbol = 0;
    if (n > 0) {
        if (markerSymbol(&symbol))
            cpgpt(static_cast<int>(n), xs.data(), ys.data(), symbol);
        else
            cpgline(static_cast<int>(n), xs.data(), ys.data());
    }
    if (options == 0) pgRouterEnd();
    return true;
}

bool contourPlot(const Fits &image, const Fits &levels) {
    pgRouterRoutine("contour");
    // An image with one axis is treated as a single row, and one without axes as 0 by 0, which is
    // not drawn.
    const int n1 = static_cast<int>(image.naxis[0] >= 1 ? image.naxis[1] : 0);
    const int n2 = static_cast<int>(image.naxis[0] >= 2 ? image.naxis[2] : (n1 > 0 ? 1 : 0));
    if (!openPlotDevice()) return false;
    double lo = 0, hi = 0;
    image.getMinMax(&lo, &hi);
    const float min = static_cast<float>(lo), max = static_cast<float>(hi);
    std::vector<float> values(static_cast<size_t>(levels.elementCount));
    {
        // Levels are percentages of the image's range: with values from 100 to 300, level 50 is
        // drawn at 200.
        floats l(levels);
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = l.data()[i] / 100.0f * (max - min) + min;
    }
    pgRouterEnv(1, static_cast<float>(n1), 1, static_cast<float>(n2), 1, 0);
    cpglab("", "", "");
    // PGPLOT maps pixel (i, j) to x = tr[0] + tr[1] i + tr[2] j and y = tr[3] + tr[4] i + tr[5] j.
    // These values make world coordinates equal to 1-based pixel numbers, matching the window set
    // above.
    const float tr[6] = {0, 1, 0, 0, 0, 1};
    floats data(image);
    if (data.data() && n1 > 0 && n2 > 0 && !values.empty()) {
        // giza walks the whole image once a level: a long list of levels
        // over a large image is drawn a level at a time, with the
        // operation interrupt checked in between.
        const double work = static_cast<double>(n1) * n2 * static_cast<double>(values.size());
        // (A level through every cell takes 0.2 s of a 300 x 300 image.)
        const size_t part = work > 1e8 ? 1 : values.size();
        // A 1000 x 1000 image with 50 levels is 5e7 and goes in one call; with 101 levels it is
        // 1.01e8 and goes level by level. The first level is drawn without looking at the
        // interrupt, and an interrupt leaves the levels drawn so far in the picture.
        for (size_t at = 0; at < values.size(); at += part) {
            if (at > 0 && operationInterruptFlag.load(std::memory_order_relaxed) != 0) break;
            const int count = static_cast<int>(std::min(part, values.size() - at));
            cpgcont(data.data(), n1, n2, 1, n1, 1, n2, values.data() + at, count, tr);
        }
    }
    pgRouterEnd();
    return true;
}

bool displayImage(const Fits &image, double low, double high, int transfer) {
    pgRouterRoutine("display");
    const int n1 = static_cast<int>(image.naxis[0] >= 1 ? image.naxis[1] : 0);
    const int n2 = static_cast<int>(image.naxis[0] >= 2 ? image.naxis[2] : (n1 > 0 ? 1 : 0));
    if (!openPlotDevice()) return false;
    // Limits of 0 and 0 mean automatic: the range of the finite pixels.
    if (low == 0 && high == 0) {
        low = image.getFiniteMin();
        high = image.getFiniteMax();
    }
    float tr[6] = {0, 1, 0, 0, 0, 1};
    // The window covers the whole pixels: from half a pixel before the
    // first to half a pixel after the last.
    float wx1 = 0.5f, wx2 = n1 + 0.5f, wy1 = 0.5f, wy2 = n2 + 0.5f;
    if (image.hasWcs()) {
        worldAxis w[2];
        worldAxes(image, w, 2);
        // Puts the 1-based pixel i at crval + (i - crpix) * cdelt. With crpix 50, crval 10 and
        // cdelt 0.5, tr[0] is -15 and pixel 50 lands on 10; 100 pixels then need a window from
        // -14.75 to 35.25. A negative increment makes the first edge the larger one, so the axis
        // runs backwards.
        tr[0] = static_cast<float>(w[0].crval - w[0].crpix * w[0].cdelt);
        tr[1] = static_cast<float>(w[0].cdelt);
        tr[3] = static_cast<float>(w[1].crval - w[1].crpix * w[1].cdelt);
        tr[5] = static_cast<float>(w[1].cdelt);
        wx1 = static_cast<float>((0.5 - w[0].crpix) * w[0].cdelt + w[0].crval);
        wx2 = static_cast<float>((n1 + 0.5 - w[0].crpix) * w[0].cdelt + w[0].crval);
        wy1 = static_cast<float>((0.5 - w[1].crpix) * w[1].cdelt + w[1].crval);
        wy2 = static_cast<float>((n2 + 0.5 - w[1].crpix) * w[1].cdelt + w[1].crval);
    }
    pgRouterEnv(wx1, wx2, wy1, wy2, 1, 0);
    cpglab("", "", "");
    zzpgsitf(transfer);
    floats data(image);
    if (data.data() && n1 > 0 && n2 > 0)
        zzpggray(data.data(), n1, n2, 1, n1, 1, n2, static_cast<float>(high),
                 static_cast<float>(low), tr);
    // The limits go in the same order as for the image, high first, so that the wedge's scale
    // agrees with it.
    cpgwedg("R", 1.0f, 3.0f, static_cast<float>(high), static_cast<float>(low), " ");
    pgRouterEnd();
    return true;
}

bool radialPlot(const Fits &image, int x, int y, int radius, int mode) {
    pgRouterRoutine("radialplot");
    Fits points;
    // The points are computed before the device is opened, so a failure here leaves no empty plot
    // behind.
    if (!image.radialPlotPoints(points, x, y, radius, mode)) return false;
    if (!openPlotDevice()) return false;
    const long rows = points.naxis[0] >= 2 ? static_cast<long>(points.naxis[2]) : 0;
    std::vector<float> d(static_cast<size_t>(rows)), v(static_cast<size_t>(rows));
    // Each row of the table is a pair: distance at index 2i, pixel value at 2i + 1.
    for (long i = 0; i < rows; ++i) {
        d[static_cast<size_t>(i)] = static_cast<float>(points.valueAt(2 * i));
        v[static_cast<size_t>(i)] = static_cast<float>(points.valueAt(2 * i + 1));
    }
    float lo = 0, hi = 0;
    minMax(v.data(), rows, &lo, &hi);
    pgRouterEnv(0, static_cast<float>(radius), lo, hi, 0, 0);
    cpglab("", "", "");
    if (rows > 0) cpgpt(static_cast<int>(rows), d.data(), v.data(), 3);
    pgRouterEnd();
    return true;
}

// Reduces the cube to one value per plane and hands the result to plotVectors as an ordinary
// vector, with automatic limits and linear axes. A cube with fewer than three axes counts as one
// plane.
bool spectrumPlot(const Fits &cube, const Fits &mask) {
    pgRouterRoutine("spec3d");
    const long n1 = cube.naxis[0] >= 1 ? static_cast<long>(cube.naxis[1]) : 0;
    const long n2 = cube.naxis[0] >= 2 ? static_cast<long>(cube.naxis[2]) : 1;
    const long n3 = cube.naxis[0] >= 3 ? static_cast<long>(cube.naxis[3]) : 1;
    const long plane = n1 * n2;
    if (static_cast<long>(mask.elementCount) != plane || plane == 0) {
        tx_output("spec3d: the mask must have the size of a cube plane.\n");
        return false;
    }
    Fits spectrum;
    if (!spectrum.create(n3, 1, Fits::R4)) return false;
    for (long k = 0; k < n3; ++k) {
        // The mean of the plane times the mask, over the finite products
        // when the plain mean is not finite.
        double sum = 0, finiteSum = 0;
        long finite = 0;
        for (long i = 0; i < plane; ++i) {
            // Planes follow one another in storage, so plane k starts at k * plane, and the one
            // mask serves them all.
            const double p = cube.valueAt(k * plane + i) * mask.valueAt(i);
            sum += p;
            if (std::isfinite(p)) {
                finiteSum += p;
                ++finite;
            }
        }
        // The divisor is the number of pixels in the plane, not the sum of the mask: four pixels
        // of 8 under the mask 1, 1, 0, 0 give 4. In the fallback it is the number of finite
        // products, so products 1, 2 and NaN give 1.5.
        double mean = sum / static_cast<double>(plane);
        if (!std::isfinite(mean)) mean = finite > 0 ? finiteSum / static_cast<double>(finite) : 0;
        // The finite products can still overflow in their sum; such a plane is plotted as 0.
        if (!std::isfinite(mean)) mean = 0;
        spectrum.r4data[k] = static_cast<float>(mean);
    }
    return plotVectors(nullptr, &spectrum, 0, 0, 0, 0);
}

bool shiftAndAddPlot(const Fits &table, const char *title) {
    pgRouterRoutine("ssaplot");
    const long columns = table.naxis[0] >= 1 ? static_cast<long>(table.naxis[1]) : 0;
    const long frames = table.naxis[0] >= 2 ? static_cast<long>(table.naxis[2]) : (columns ? 1 : 0);
    if (columns < 7) {
        tx_output("ssaplot: table must have 7 columns\n");
        return false;
    }
    // Four panels, one above the other; each pgRouterEnv call in the loop moves on to the next.
    if (pgRouterBegin(0, plotDevice().c_str(), 1, 4) != 1) return false;
    static const char *const labels[4] = {"Minimum", "Maximum", "Flux", "Seeing [Pixels]"};
    std::vector<float> x(static_cast<size_t>(frames)), y(static_cast<size_t>(frames));
    for (long i = 0; i < frames; ++i) x[static_cast<size_t>(i)] = static_cast<float>(i + 1);
    for (int panel = 0; panel < 4; ++panel) {
        // Columns count from 0 here, so the panels show the third to the sixth column of each row.
        const int column = 2 + panel; // minimum, maximum, flux, FWHM
        for (long i = 0; i < frames; ++i)
            y[static_cast<size_t>(i)] = static_cast<float>(table.valueAt(i * columns + column));
        float lo = 0, hi = 0;
        minMax(y.data(), frames, &lo, &hi);
        pgRouterEnv(1, static_cast<float>(frames), lo, hi, 0, 0);
        cpglab("Image Number", labels[panel], "");
        if (panel == 0 && title && *title) {
            // The title stands once, above the first panel, at double character height; the size
            // is put back so that the labels of the later panels keep theirs.
            cpgsch(2.0f);
            cpgmtxt("T", 1.0f, 0.5f, 0.5f, title);
            cpgsch(1.0f);
        }
        // Symbol -1 is a dot whose diameter follows the line width, so the width is raised for the
        // points and restored before the next frame is drawn.
        cpgslw(3);
        if (frames > 0) cpgpt(static_cast<int>(frames), x.data(), y.data(), -1);
        cpgslw(1);
    }
    return true;
}

int plotMethod() {
    const int32_t row = findVariableGlobal(txString("method"));
    if (row < 0) return 0;
    const conValue &v = variableRow(row);
    if (v.type == typeCon) return v.lvalue;
    // A real takes its integer part; one that has none is the default 0.
    int32_t mode = 0;
    if (v.type & typeDbl) int32FromReal(v.dvalue, &mode);
    return mode;
}

bool plotArguments(const conValue *values, int count, int options) {
    int mode = plotMethod();
    // A nonzero method wins over the option bits. Otherwise bit 1 selects a logarithmic x axis and
    // bit 2 a logarithmic y axis, both together giving 30. The same options value reaches
    // plotVectors, where anything but 0 also keeps the device open.
    if (mode == 0) mode = (options & 1 ? 10 : 0) + (options & 2 ? 20 : 0);
    auto arrayAt = [&](int k) { return values[k].type == typeFits ? values[k].fvalue : nullptr; };
    auto realAt = [&](int k) {
        return values[k].type == typeCon ? static_cast<double>(values[k].lvalue) : values[k].dvalue;
    };
    const Fits *x = nullptr;
    const Fits *y = arrayAt(0);
    double ymin = 0, ymax = 0;
    // The type of the second argument decides the form: an array means x, y with optional limits,
    // read only when there are exactly four arguments; anything else means y alone, with limits
    // from the second and third arguments.
    if (count >= 2 && values[1].type == typeFits) {
        x = arrayAt(0);
        y = arrayAt(1);
        if (count == 4) {
            ymin = realAt(2);
            ymax = realAt(3);
        }
    } else if (count >= 3) {
        ymin = realAt(1);
        ymax = realAt(2);
    }
    // The result is kept until after pgRouterAfterCall, which runs whether or not the plot
    // succeeded.
    const bool ok = plotVectors(x, y, ymin, ymax, mode, options);
    // A device left open on the screen shows the new vector.
    pgRouterAfterCall();
    return ok;
}

bool shadePlot(const Fits &image) {
    pgRouterRoutine("shade");
    const int n1 = static_cast<int>(image.naxis[0] >= 1 ? image.naxis[1] : 0);
    const int n2 = static_cast<int>(image.naxis[0] >= 2 ? image.naxis[2] : (n1 > 0 ? 1 : 0));
    if (!openPlotDevice()) return false;
    std::vector<float> xs(static_cast<size_t>(n1)), ys(static_cast<size_t>(n2));
    worldAxis w[2];
    const bool wcs = image.hasWcs();
    if (wcs) worldAxes(image, w, 2);
    for (int i = 0; i < n1; ++i)
        xs[static_cast<size_t>(i)] =
            wcs ? static_cast<float>((i + 1 - w[0].crpix) * w[0].cdelt + w[0].crval) : static_cast<float>(i + 1);
    for (int j = 0; j < n2; ++j)
        ys[static_cast<size_t>(j)] =
            wcs ? static_cast<float>((j + 1 - w[1].crpix) * w[1].cdelt + w[1].crval) : static_cast<float>(j + 1);
    floats data(image);
    // The shading routine takes a non-const pointer. For an R4 image this is the image's own
    // storage rather than a copy, so anything written through it would change the image.
    if (data.data() && n1 > 0 && n2 > 0)
        pgxtal_shade(xs.data(), n1, ys.data(), n2, const_cast<float *>(data.data()), n1, n2, 0, 1.5f, 2, "", "", "");
    pgRouterEnd();
    return true;
}

bool surfacePlot(const Fits &image, double angle, int step) {
    pgRouterRoutine("surface");
    const long n1 = image.naxis[0] >= 1 ? static_cast<long>(image.naxis[1]) : 0;
    const long n2 = image.naxis[0] >= 2 ? static_cast<long>(image.naxis[2]) : (n1 > 0 ? 1 : 0);
    // Only whole steps count: 10 columns with step 3 give 3, taken from image columns 3, 6 and 9.
    // Element (1, 1) is then read at index (3 - 1) * 10 + 3 - 1 = 22, which is pixel (3, 3). A
    // step longer than an axis leaves nothing to draw but the empty page.
    const long m1 = step < 2 ? n1 : n1 / step, m2 = step < 2 ? n2 : n2 / step;
    std::vector<float> surface;
    try {
        surface.resize(static_cast<size_t>(m1 * m2));
    } catch (const std::bad_alloc &) {
        tx_output("surface: Could not allocate memory.\n");
        return false;
    }
    if (step < 2) {
        floats data(image);
        if (m1 * m2 > 0 && !data.data()) return false;
        std::copy(data.data(), data.data() + m1 * m2, surface.begin());
    } else {
        // Element (i, j), 1-based, is the image's (step i, step j).
        for (long j = 0; j < m2; ++j)
            for (long i = 0; i < m1; ++i)
                surface[static_cast<size_t>(j * m1 + i)] =
                    static_cast<float>(image.valueAt((step * (j + 1) - 1) * n1 + step * (i + 1) - 1));
    }
    if (!openPlotDevice()) return false;
    // Axis style -2 draws no box or labels; the call only begins the page and sets a unit window
    // with equal scales.
    pgRouterEnv(0, 1, 0, 1, 1, -2);
    if (m1 > 0 && m2 > 0)
        pgxtal_brisko(surface.data(), static_cast<int>(m1), static_cast<int>(m2), 1.0f,
                      static_cast<float>(angle));
    pgRouterEnd();
    return true;
}
