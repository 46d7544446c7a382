// The interactive line fit on the real spectrum widget: keys at pointer
// positions, the panel's pages, the fit against scipy, writing the fitted
// lines into the data of the widget's own buffer, reversed spectra, growth,
// clearing and the handles.
#include <QLabel>
#include <QPainter>
#include "test_dir.h"
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>

#include <cmath>
#include <sstream>

#include "Fits.h"
#include "ZenMainView.h"
#include "ZenTransparentLabel.h"
#include "davaveType.h"
#include "fits1d.h"
#include "spectrum_fixture.h"
#include "test_paths.h"
#include "artifacts.h"

using spec::viewOf;
using spec::widgetOf;

namespace {

// Moves the pointer to (x, y) in data units, then presses and releases key.
void keyAt(ZenView1D *v, Qt::Key key, double x, double y) {
    // plotPixelFromX counts from the left edge of the plot area, so the margin and the gap are
    // added to get a widget x; widgetPixelFromY needs no such shift. The move comes first because
    // a key click carries no position of its own: the view takes x and y from where the pointer
    // is.
    spec::moveTo(v, QPoint(v->plotPixelFromX(x) + v->leftMargin + v->gap, v->widgetPixelFromY(y)));
    QTest::keyClick(v, key);
}

// One text line per table row: index 0 is the heading, 1 the "Base:" row, and the fitted or
// estimated lines follow from 2.
QStringList linesOf(const QLabel *l) { return l->text().split('\n'); }

// The synthetic line: 1 + 0.01 x + 5 exp(-4 ln2 (x - 100)^2 / 16) + noise,
// x = 1..200; written plain and as its reversed twin.
bool writeLineSpectra() {
    // The generator is seeded, so each run fits the same noise. The twin holds the samples back to
    // front with CRVAL1 200 and CDELT1 -1: its pixel 1 lies at x 200 and its pixel 200 at x 1, so
    // both files have the same value at the same x.
    return runPython(R"(
import numpy as np
from astropy.io import fits
x = np.arange(1, 201, dtype=np.float64)
y = 1 + 0.01 * x + 5 * np.exp(-4 * np.log(2) * (x - 100) ** 2 / 16) + np.random.default_rng(7).normal(0, 0.05, 200)
for name, data, crval, cdelt in (('line', y, 1, 1), ('twin', y[::-1].copy(), 200, -1)):
    h = fits.PrimaryHDU(data)
    h.header['CRPIX1'] = 1
    h.header['CRVAL1'] = crval
    h.header['CDELT1'] = cdelt
    h.writeto('{tmp}/acc/%s.fits' % name, overwrite=True)
print('ok')
)") == "ok\n";
}

void markLine(ZenView1D *v) {
    // The two D keys sit on the continuum: 1 + 0.01 * 70 = 1.7 and 1 + 0.01 * 130 = 2.3. They must
    // come before G, which only adds a line inside a region.
    keyAt(v, Qt::Key_D, 70, 1.7);
    keyAt(v, Qt::Key_D, 130, 2.3);
    // The first G marks the peak, continuum 2 plus height 5. The second G gives the width as twice
    // its distance from the peak, here 2 * (102 - 100) = 4; F then fits from these starts.
    keyAt(v, Qt::Key_G, 100, 7);
    keyAt(v, Qt::Key_G, 102, 4);
    QTest::keyClick(v, Qt::Key_F);
}

// Reads through valueAt, so the copies are physical values in double and can be compared before
// and after the array changes its stored type.
std::vector<double> values(const Fits &f) {
    std::vector<double> out(f.elementCount);
    for (txint64 i = 0; i < f.elementCount; ++i) out[i] = f.valueAt(i);
    return out;
}

} // namespace

// Follows one Gaussian from the keys through the fit result to the panel and the drawn curve. The
// start values are close to the true ones, so the check is on the result and its display and not
// on finding a distant minimum.
TEST(LineFit, GaussianAgainstScipy) {
    QDir().mkpath(zz::qTestPath("acc"));
    ASSERT_TRUE(writeLineSpectra());
    spec::loaded run("s", "line");
    ZenWidget1D *w = run.widget;
    ASSERT_NE(w, nullptr);
    ZenView1D *v = run.view;
    markLine(v);
    EXPECT_EQ(w->fitState, 0);
    // Five parameters come first: intercept, slope, height, centre and FWHM. Their five errors
    // follow in the same order, so the error of r[k] is r[5 + k].
    ASSERT_EQ(w->fitResult.elementCount, 10);
    const double *r = w->fitResult.r8data;
    // The tolerances are two percent of each true value: 0.1 of 5, 2 of 100 and 0.08 of 4.
    EXPECT_NEAR(r[2], 5, 0.1);
    EXPECT_NEAR(r[3], 100, 2);
    EXPECT_NEAR(r[4], 4, 0.08);
    for (int k = 2; k < 5; ++k) EXPECT_GT(r[5 + k], 0);

    ZenTransparentLabel *panel = w->fitPanel;
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->estimatesPage);
    // The results page names the type without the colon that the estimates page puts after it, and
    // adds a row for the errors. The cells below are read with value(2), which gives an empty
    // string for a column that is too short, so such a case shows up as a mismatch.
    EXPECT_EQ(linesOf(panel->typeColumn), QStringList({"Type", "Base:", "Gauss", "Errors"}));
    EXPECT_EQ(linesOf(panel->heightColumn).value(2), QString::number(r[2], 'g', 6));
    EXPECT_EQ(linesOf(panel->centreColumn).value(2), QString::number(r[3], 'g', 6));
    EXPECT_EQ(linesOf(panel->widthColumn).value(2), QString::number(r[4], 'g', 6));
    // The area of a Gaussian is height * FWHM * sqrt(pi / (4 ln 2)), and that root is the factor
    // here; 5 * 4 gives about 21.29. The width enters the model squared, so its sign is free and
    // the flux takes its absolute value.
    EXPECT_EQ(linesOf(panel->fluxColumn).value(2),
              QString::number(1.0644670194312262 * r[2] * std::fabs(r[4]), 'g', 6));
    // isHidden asks for the button's own state, whatever its parents do. With a result on show
    // there is nothing left to start, so "fit" gives way to the buttons that apply it.
    EXPECT_TRUE(panel->fitButton->isHidden());
    EXPECT_FALSE(panel->addButton->isHidden());

    // scipy on the same 61 points from the same start.
    std::ostringstream peer;
    // Seventeen significant digits carry a double through text and back without loss, so the
    // comparison sees the widget's exact numbers.
    peer.precision(17);
    // Index 69 of the data is x 70 and the slice stops before index 130, so its last sample is x
    // 130. The start p0 is what the keys describe: slope (2.3 - 1.7) / 60 = 0.01, intercept 1.7 -
    // 0.7 = 1, height 7 - 2 = 5, centre 100 and width 4.
    peer << "import numpy as np\nfrom astropy.io import fits\nfrom scipy.optimize import curve_fit\n"
            "y = fits.getdata('{tmp}/acc/line.fits').astype(np.float64)[69:130]\n"
            "x = np.arange(70, 131, dtype=np.float64)\n"
            "f = lambda x, a, b, h, c, w: a + b * x + h * np.exp(-4 * np.log(2) * (x - c) ** 2 / w ** 2)\n"
            "p, _ = curve_fit(f, x, y, p0=[1.0, 0.01, 5.0, 100.0, 4.0])\n"
            "ours = np.array([";
    for (int k = 0; k < 5; ++k) peer << (k ? "," : "") << r[k];
    peer << "])\nassert np.allclose(ours, p, rtol=1e-4, atol=0), (ours, p)\nprint('ok')\n";
    // A failing assert ends the program before its print, so only matching parameters can give
    // "ok".
    EXPECT_EQ(runPython(peer.str()), "ok\n");

    // The model is drawn in green at the fit's x values.
    w->grab();
    // The region holds 130 - 70 + 1 = 61 channels. The counts are read after grab(), which paints
    // the widget at once.
    ASSERT_EQ(v->overlayCount, 61);
    EXPECT_EQ(v->overlayX[0], 70);
    EXPECT_EQ(v->overlayX[60], 130);
}

// Walks through the states in order: 0 with no open region, 2 after the first D and 1 once both
// ends are set. Each step starts from the state the one before left, so the steps can't be
// reordered.
TEST(LineFit, RegionRules) {
    ASSERT_TRUE(spec::writeSpectrum("reg", 60, "np.sin(i / 5.0) + 0.02 * i", 1, 1, 1));
    spec::loaded run("r", "reg");
    gui::windowHarness &h = run.h;
    ZenWidget1D *w = run.widget;
    ASSERT_NE(w, nullptr);
    ZenView1D *v = run.view;

    // Entering the widget shows the help of its state.
    QEvent enter(QEvent::Enter);
    // The event is sent directly, so the test doesn't depend on where the real pointer is when the
    // window opens.
    QApplication::sendEvent(w, &enter);
    EXPECT_EQ(h.window->statusBar()->currentMessage(),
              "Mouse-left: select region; Keys: d=Deblend Lines : -=subtract fit : +=add fit : "
              "ESC=clear");

    // F without a region: nothing, state 0.
    QTest::keyClick(v, Qt::Key_F);
    // A result with a single element stands for "no fit"; a real one has at least four.
    EXPECT_EQ(w->fitResult.elementCount, 1);
    EXPECT_EQ(w->fitState, 0);

    // D, then D left of the first end: the region restarts there.
    keyAt(v, Qt::Key_D, 30, 0);
    EXPECT_EQ(w->fitState, 2);
    EXPECT_EQ(h.window->statusBar()->currentMessage(), "d again : ESC=clear");
    keyAt(v, Qt::Key_D, 25, 0);
    EXPECT_TRUE(w->regionStarted);
    // The pointer sits on a whole pixel, so a data x comes back only to within a fraction of a
    // channel; hence the tolerance here and on the other pointer positions.
    EXPECT_NEAR(w->regionX1, 25, 0.2);
    // With the start at 25, the key at 10 is again to the left and restarts the region; the one at
    // 20 lies to the right and closes it.
    keyAt(v, Qt::Key_D, 10, 0);
    keyAt(v, Qt::Key_D, 20, 0);
    EXPECT_EQ(w->fitState, 1);
    EXPECT_NEAR(w->regionX1, 10, 0.2);
    EXPECT_NEAR(w->regionX2, 20, 0.2);

    // G at exactly a region end adds no line.
    QCursor::setPos(v->mapToGlobal(QPoint(v->plotPixelFromX(w->regionX2) + v->leftMargin + v->gap,
                                          v->height() / 2)));
    // The x is computed from the stored region end and not from 20, so the pointer hits the end
    // itself and not a neighbouring pixel that might lie inside.
    QTest::keyClick(v, Qt::Key_G);
    EXPECT_EQ(w->lineCount, 0);

    // No lines: a straight line over the 11 points 10..20, drawn there.
    QTest::keyClick(v, Qt::Key_F);
    // A fit of n lines has 2 + 3n parameters and as many errors: 4 elements without a line, 10
    // with one.
    ASSERT_EQ(w->fitResult.elementCount, 4);
    EXPECT_EQ(linesOf(w->fitPanel->typeColumn), QStringList({"Type", "Base:"}));
    w->grab();
    ASSERT_EQ(v->overlayCount, 11);
    // The curve's x values are exact channel positions, although the region ends taken from the
    // pointer are only near 10 and 20.
    for (int k = 0; k < 11; ++k) EXPECT_EQ(v->overlayX[k], 10 + k);
    std::ostringstream peer;
    peer.precision(17);
    // polyfit gives the highest power first, so the slope b comes before the intercept a, while
    // the widget's result starts with the intercept. The slice [9:20] is the channels 10 to 20.
    peer << "import numpy as np\nfrom astropy.io import fits\n"
            "y = fits.getdata('{tmp}/acc/reg.fits')[9:20]\nb, a = np.polyfit(np.arange(10, 21), y, 1)\n"
            "assert np.allclose([a, b], [" << w->fitResult.r8data[0] << "," << w->fitResult.r8data[1]
         << "], rtol=1e-9, atol=1e-12), (a, b)\nprint('ok')\n";
    EXPECT_EQ(runPython(peer.str()), "ok\n");
}

// Calls the panel directly with round numbers, without keys or pointer, so the texts can be
// compared exactly and no pixel rounding gets in.
TEST(LineFit, EstimatesPageNumbers) {
    ASSERT_TRUE(spec::writeSpectrum("est", 60, "i", 1, 1, 1));
    gui::windowHarness h;
    ASSERT_TRUE(h.run("e = readfits(\"{tmp}/acc/est.fits\")"));
    ZenWidget1D *w = widgetOf(h, "e");
    ASSERT_NE(w, nullptr);
    ZenTransparentLabel *panel = w->fitPanel;
    // Continuum 1 + 0.1 (x - 10); at x 20 it is 2, the peak 4 lies 2 above.
    Fits xe, ye, types;
    // Each line takes two entries in xe and ye, the peak at 2i and the width mark at 2i + 1, and
    // one in types; 20 and 10 entries are room for ten lines.
    xe.create(20, 1, Fits::R8);
    ye.create(20, 1, Fits::R8);
    types.create(10, 1, Fits::I1);
    xe.r8data[0] = 20;
    // The width mark lies 0.5 from the peak, which makes the FWHM 2 * 0.5 = 1. The height needs
    // only the peak's y, so the mark's y is not set.
    xe.r8data[1] = 20.5;
    ye.r8data[0] = 4;
    for (int t : {0, 1}) {
        types.i1data[0] = static_cast<uint8_t>(t);
        // The arguments are the line count, the region's x from 10 to 30 and the continuum's y
        // from 1 to 3 at these ends; they come back in the "Base:" row.
        panel->showEstimates(1, 10, 30, 1, 3, types, xe, ye);
        EXPECT_EQ(linesOf(panel->typeColumn),
                  QStringList({"Type", "Base:", t ? "Lorentz:" : "Gauss:"}));
        EXPECT_EQ(linesOf(panel->heightColumn), QStringList({"Height", "y1=1", "2"}));
        EXPECT_EQ(linesOf(panel->widthColumn), QStringList({"FWHM", "y2=3", "1"}));
        EXPECT_EQ(linesOf(panel->centreColumn), QStringList({"Center", "x2=30", "20"}));
        // Height 2 and FWHM 1 give a Lorentzian area of pi / 2 * 2 * 1 = 3.14159 and a Gaussian
        // one of 1.064467 * 2 * 1 = 2.12893.
        EXPECT_EQ(linesOf(panel->fluxColumn).value(2), t ? "3.14159" : "2.12893");
        EXPECT_FALSE(panel->fitButton->isHidden());
        EXPECT_TRUE(panel->subtractButton->isHidden());
    }
    // Columns never shrink; the panel hides while the region is unset.
    const int wide = panel->fluxColumn->width();
    panel->showEstimates(0, 10, 30, 1, 3, types, xe, ye);
    EXPECT_EQ(panel->fluxColumn->width(), wide);
    EXPECT_TRUE(panel->isVisible());
    panel->showEstimates(0, 0, 0, 0, 0, types, xe, ye);
    EXPECT_FALSE(panel->isVisible());
    // The panel's parts.
    EXPECT_EQ(panel->windowFlags() & (Qt::Tool | Qt::FramelessWindowHint),
              Qt::Tool | Qt::FramelessWindowHint);
    EXPECT_EQ(panel->caption->text(), "1D fitting");
    EXPECT_EQ(panel->fitButton->geometry(), QRect(5, 5, 50, 20));
    EXPECT_EQ(panel->subtractButton->geometry(), QRect(60, 5, 50, 20));
    EXPECT_EQ(panel->addButton->geometry(), QRect(120, 5, 50, 20));
    EXPECT_EQ(panel->subtractButton->text(), "- fit");
    EXPECT_EQ(panel->addButton->text(), "+ fit");
    // Without focus or a default role the buttons leave the keyboard to the plot: a click on one
    // doesn't take D, G or F away from the view, and Return presses none of them.
    for (QPushButton *b : {panel->fitButton, panel->subtractButton, panel->addButton}) {
        EXPECT_FALSE(b->isDefault());
        EXPECT_FALSE(b->autoDefault());
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(0, 0, 0, 150));
    EXPECT_EQ(panel->handleMarker->size(), QSize(100, 30));
}

// Checks that subtract and add change the array of the widget they are used in, while another
// buffer is the current one. The values have the form 2 * integer + 10, so the scaled int16 file
// holds them exactly.
TEST(LineFit, SubtractAndAddWriteTheWidgetsOwnArray) {
    ASSERT_TRUE(spec::writeSpectrum(
        "b3", 200, "2 * np.round(50 + 0.1 * i + 400 * np.exp(-4 * np.log(2) * (i - 100) ** 2 / 25.0)) + 10",
        1, 1, 1, "int16", 2, 10));
    gui::windowHarness h;
    spec::enlarge(h);
    ASSERT_TRUE(h.run("buffer3 = readfits(\"{tmp}/acc/b3.fits\")"));
    h.window->mainView->setGridMode(2);
    const int one = gui::variableIndex("buffer1");
    h.window->mainView->setCurrentBuffer(one);
    ZenWidget1D *w = widgetOf(h, "buffer3");
    ASSERT_NE(w, nullptr);
    ZenView1D *v = w->view1D();
    Fits *data = w->getMyBuffer()->getValue()->fvalue;
    Fits *first = h.window->mainView->getBuffer(one)->getValue()->fvalue;
    // The start must be 16 bit, or the change to double checked below would prove nothing.
    ASSERT_EQ(data->bitpix, 16);
    // Copies, as the operations below change the array in place and the old values are needed for
    // each comparison.
    const std::vector<double> original = values(*data);
    const std::vector<double> firstBefore = values(*first);
    const int firstType = first->bitpix;

    // Pixel p is i = p - 1, so the continuum is 2 * round(56.9) + 10 = 124 at pixel 70 and 2 *
    // round(62.9) + 10 = 136 at 130. The peak at pixel 101 is 2 * 460 + 10 = 930; 910 is a start
    // near it.
    keyAt(v, Qt::Key_D, 70, 124);
    keyAt(v, Qt::Key_D, 130, 136);
    keyAt(v, Qt::Key_G, 101, 910);
    keyAt(v, Qt::Key_G, 103.5, 510);
    QTest::keyClick(v, Qt::Key_F);
    ASSERT_EQ(w->fitResult.elementCount, 10);
    // Buffer1 is made the current one again, so that a write going to the current buffer would
    // show up in its values.
    h.window->mainView->setCurrentBuffer(one);

    // Inside a read hold the write side can never be had: nothing changes.
    {
        // The key is handled in this same thread, inside keyClick. An endless wait for the write
        // lock would hang the test here, so the operation has to give up and report. The block
        // ends the hold before the next key.
        DataReadLocker hold(&dataLock());
        QTest::keyClick(v, Qt::Key_Minus);
    }
    EXPECT_EQ(data->bitpix, 16);
    EXPECT_EQ(h.window->statusBar()->currentMessage(), "1D fit: data busy, nothing changed");

    QSignalSpy spy(&davave_thread::instance(), &davave_thread::davaveVar);
    QTest::keyClick(v, Qt::Key_Minus);
    // The result is kept as physical values in double, bitpix -64. The scale has to go back to 1
    // and 0 with it, or the old 2 and 10 would be applied a second time.
    EXPECT_EQ(data->bitpix, -64);
    EXPECT_EQ(data->bscale, 1);
    EXPECT_EQ(data->bzero, 0);
    // Minus the line profile (no continuum) at each region pixel.
    Fits X, lines, profile;
    X.create(61, 1, Fits::R8);
    for (int k = 0; k < 61; ++k) X.r8data[k] = 70 + k;
    lines.create(5, 1, Fits::R8);
    // Only height, centre and width are copied. The intercept and slope in elements 0 and 1 are
    // left out, so the profile is the line without the continuum.
    for (int k = 2; k < 5; ++k) lines.r8data[k] = w->fitResult.r8data[k];
    evalmultilinefit(profile, X, lines, w->lineTypes);
    for (int p = 1; p <= 200; ++p) {
        // p counts from 1 as FITS pixels do, so the data index is p - 1, and the profile index p -
        // 70 runs from 0 to 60 over the region. Outside the region the values must be unchanged to
        // the last bit.
        const double expect = p >= 70 && p <= 130 ? original[p - 1] - profile.r8data[p - 70]
                                                  : original[p - 1];
        EXPECT_EQ(data->r8data[p - 1], expect) << p;
        EXPECT_EQ(v->yValues[p - 1], data->r8data[p - 1]);
    }
    EXPECT_LT(data->r8data[100], 200); // the line is gone, the continuum stays
    QTest::keyClick(v, Qt::Key_Plus);
    // Subtracting and adding the same number can lose the last bits of a double, so the way back
    // is compared with a relative tolerance and not for equality.
    for (int p = 1; p <= 200; ++p)
        EXPECT_NEAR(data->r8data[p - 1], original[p - 1], 1e-9 * std::fabs(original[p - 1])) << p;
    EXPECT_EQ(first->bitpix, firstType);
    EXPECT_EQ(values(*first), firstBefore);
    // Lets queued events arrive before the signals are counted; without it a late one would be
    // missed.
    QApplication::processEvents();
    EXPECT_EQ(spy.count(), 0);
    // The panel's buttons reach the same operations.
    w->fitPanel->subtractButton->click();
    EXPECT_LT(data->r8data[100], 200);
    w->fitPanel->addButton->click();
    EXPECT_NEAR(data->r8data[100], original[100], 1e-9 * original[100]);
}

// Fits the same spectrum stored in both directions and expects the same parameters, then uses the
// first widget again for a fit with too few points.
TEST(LineFit, ReversedTwinAndRefusal) {
    QDir().mkpath(zz::qTestPath("acc"));
    ASSERT_TRUE(writeLineSpectra());
    gui::windowHarness h;
    spec::enlarge(h);
    ASSERT_TRUE(h.run("s = readfits(\"{tmp}/acc/line.fits\")"));
    ASSERT_TRUE(h.run("t = readfits(\"{tmp}/acc/twin.fits\")"));
    ZenWidget1D *a = widgetOf(h, "s");
    ZenWidget1D *b = widgetOf(h, "t");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    h.window->mainView->setGridMode(2);
    QApplication::processEvents();
    for (ZenWidget1D *w : {a, b}) {
        // The same world x for both keys on both plots.
        ZenView1D *v = w->view1D();
        keyAt(v, Qt::Key_D, 70, 1.7);
        // The pointer only gives x to the nearest pixel, and the two plots may round differently.
        // The exact value is put in after each key, and before the next one that builds on it, so
        // both fits cover the same channels.
        w->regionX1 = 70;
        keyAt(v, Qt::Key_D, 130, 2.3);
        w->regionX2 = 130;
        keyAt(v, Qt::Key_G, 100, 7);
        keyAt(v, Qt::Key_G, 102, 4);
        // Peak x, width mark and peak y are set to the same numbers for both widgets, so the two
        // fits start from the same line.
        w->lineXEstimates.r8data[0] = 100;
        w->lineXEstimates.r8data[1] = 102;
        w->lineYEstimates.r8data[0] = 7;
        QTest::keyClick(v, Qt::Key_F);
        ASSERT_EQ(w->fitResult.elementCount, 10);
    }
    // The samples enter in opposite order and the continuum starts still come from the pointer, so
    // the parameters agree closely but not bit for bit.
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(b->fitResult.r8data[k], a->fitResult.r8data[k],
                    1e-6 * std::fabs(a->fitResult.r8data[k]))
            << k;
    EXPECT_NEAR(a->fitResult.r8data[3], 100, 1);

    // Three points cannot carry one line (5 parameters): refused, nothing
    // changed.
    ZenView1D *v = a->view1D();
    QTest::keyClick(v, Qt::Key_Escape);
    keyAt(v, Qt::Key_D, 50, 1.5);
    keyAt(v, Qt::Key_D, 52, 1.5);
    keyAt(v, Qt::Key_G, 51, 2);
    keyAt(v, Qt::Key_G, 51.5, 1.8);
    // The line must be there for the refusal to be about the points: without it the model has two
    // parameters, which the three channels 50 to 52 could carry.
    ASSERT_EQ(a->lineCount, 1);
    QTest::keyClick(v, Qt::Key_F);
    // The ten elements of the earlier fit are gone as well; the count is back at that of no
    // result.
    EXPECT_EQ(a->fitResult.elementCount, 1);
    EXPECT_EQ(h.window->statusBar()->currentMessage(), "1D fit: fewer points than parameters");
}

TEST(LineFit, GrowthAndClearing) {
    ASSERT_TRUE(spec::writeSpectrum("grow", 200, "np.sin(i / 3.0)", 1, 1, 1));
    spec::loaded run("g", "grow");
    ZenWidget1D *w = run.widget;
    ASSERT_NE(w, nullptr);
    ZenView1D *v = run.view;
    keyAt(v, Qt::Key_D, 10, 0);
    keyAt(v, Qt::Key_D, 190, 0);
    // The peaks run from 20 to 170 in steps of 15, each with its width mark 2 to the right, all
    // inside the region 10 to 190. Odd lines start with L for a Lorentzian; the second key of a
    // pair sets only the width.
    for (int i = 0; i < 11; ++i) {
        keyAt(v, i % 2 ? Qt::Key_L : Qt::Key_G, 20 + 15 * i, 1);
        keyAt(v, Qt::Key_G, 22 + 15 * i, 0.5);
        ASSERT_EQ(w->lineCount, i + 1);
        // Ten lines fill the first 20 entries exactly, so the arrays must not have grown yet. The
        // eleventh line doubles them to 40, and the types to 20.
        if (i == 9) {
            EXPECT_EQ(w->lineXEstimates.elementCount, 20);
        }
    }
    EXPECT_EQ(w->lineXEstimates.elementCount, 40);
    EXPECT_EQ(w->lineYEstimates.elementCount, 40);
    EXPECT_EQ(w->lineTypes.elementCount, 20);
    // Reads back all the lines, as those entered before the growth must survive the move to larger
    // arrays.
    for (int i = 0; i < 11; ++i) {
        EXPECT_NEAR(w->lineXEstimates.r8data[2 * i], 20 + 15 * i, 0.3) << i;
        EXPECT_NEAR(w->lineXEstimates.r8data[2 * i + 1], 22 + 15 * i, 0.3) << i;
        EXPECT_EQ(w->lineTypes.i1data[i], i % 2) << i;
    }
    EXPECT_EQ(linesOf(w->fitPanel->typeColumn).size(), 2 + 11);

    // The estimate curve is green; Escape hides the panel and the curve.
    QImage before = w->grab().toImage();
    // The mask drops the alpha byte, so only the colour has to match, and it has to be pure green.
    auto greens = [](const QImage &img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if ((img.pixel(x, y) & 0xffffff) == 0x00ff00) ++n;
        return n;
    };
    before.save(gui::artifactDir() + QStringLiteral("/line_fit_estimates.png"));
    EXPECT_GT(greens(before), 100);
    QTest::keyClick(v, Qt::Key_Escape);
    EXPECT_FALSE(w->fitPanel->isVisible());
    EXPECT_EQ(w->fitState, 0);
    EXPECT_EQ(greens(w->grab().toImage()), 0);
    // A new region after Escape starts without lines and with the arrays back at their first size.
    keyAt(v, Qt::Key_D, 50, 0);
    EXPECT_EQ(w->lineCount, 0);
    EXPECT_EQ(w->lineXEstimates.elementCount, 20);
}

// Takes a line's height and a region end by their cells in the panel and moves them with the
// pointer. The panel's geometry is measured from its own labels, so the clicks don't depend on the
// font.
TEST(LineFit, HandlesFollowThePointer) {
    ASSERT_TRUE(spec::writeSpectrum("hd", 100, "0.01 * i", 1, 1, 1));
    spec::loaded run("d", "hd");
    ZenWidget1D *w = run.widget;
    ASSERT_NE(w, nullptr);
    ZenView1D *v = run.view;
    keyAt(v, Qt::Key_D, 20, 0.2);
    keyAt(v, Qt::Key_D, 80, 0.8);
    keyAt(v, Qt::Key_G, 50, 0.9);
    keyAt(v, Qt::Key_G, 53, 0.7);
    ZenTransparentLabel *panel = w->fitPanel;
    ASSERT_TRUE(panel->isVisible());
    ASSERT_TRUE(panel->estimatesPage);
    ASSERT_EQ(panel->rowCount, 1);

    // Double click on the Height cell of line 1 (row 2).
    const int rowHeight = panel->typeColumn->height() / 3;
    // The label's position counts from the content widget and that one's from the panel, so both
    // offsets are added; two and a half rows down is the middle of row 2.
    const QPoint cell(panel->content->x() + panel->heightColumn->x() + panel->heightColumn->width() / 2,
                      panel->content->y() + panel->typeColumn->y() + 2 * rowHeight + rowHeight / 2);
    EXPECT_EQ(panel->rowAt(cell.y()), 2);
    QTest::mouseDClick(panel, Qt::LeftButton, {}, cell);
    // heightDrag holds the number of the line counted from 1, so that 0 can mean that nothing is
    // being dragged.
    EXPECT_EQ(w->heightDrag, 1);
    EXPECT_TRUE(panel->handleMarker->isVisible());
    const QPoint handle =
        v->mapToGlobal(QPoint(v->leftMargin + v->gap + v->plotPixelFromX(w->lineXEstimates.r8data[0]),
                              v->widgetPixelFromY(w->lineYEstimates.r8data[0])));
    // The double click puts the real pointer on the peak, so the drag starts there and the height
    // doesn't jump at the first move.
    EXPECT_EQ(QCursor::pos(), handle);

    // Moving drags the height.
    const QPoint to(v->plotPixelFromX(50) + v->leftMargin + v->gap, v->widgetPixelFromY(0.4));
    spec::moveTo(v, to);
    EXPECT_NEAR(w->lineYEstimates.r8data[0], 0.4, 0.01);
    EXPECT_EQ(linesOf(panel->heightColumn).size(), 3);

    // A left press ends the drag and starts no zoom.
    QTest::mousePress(v, Qt::LeftButton, {}, to);
    EXPECT_EQ(w->heightDrag, 0);
    EXPECT_FALSE(panel->handleMarker->isVisible());
    // -1 means no zoom drag is open. The press that ends a height drag must be used up by it, or
    // the release would change the plot's range.
    EXPECT_EQ(v->dragStartX, -1);
    QTest::mouseRelease(v, Qt::LeftButton, {}, to);
    // The next press zooms as usual.
    QTest::mousePress(v, Qt::LeftButton, {}, to);
    EXPECT_EQ(v->dragStartX, to.x());
    QTest::mouseRelease(v, Qt::LeftButton, {}, to);

    // A region end grabbed in the "Base:" row, ended by D.
    const QPoint base(panel->content->x() + panel->centreColumn->x() + 4,
                      panel->content->y() + panel->typeColumn->y() + rowHeight + rowHeight / 2);
    QTest::mouseDClick(panel, Qt::LeftButton, {}, base);
    EXPECT_EQ(w->regionEndDrag, 2);
    spec::moveTo(v, QPoint(v->plotPixelFromX(85) + v->leftMargin + v->gap, v->widgetPixelFromY(0.85)));
    EXPECT_NEAR(w->regionX2, 85, 0.2);
    // While a region end is dragged, D drops it where it is and doesn't open a new region, so the
    // state goes back to 1, both ends set.
    QTest::keyClick(v, Qt::Key_D);
    EXPECT_EQ(w->regionEndDrag, 0);
    EXPECT_NEAR(w->regionX2, 85, 0.2);
    EXPECT_EQ(w->fitState, 1);
}

// At the window's default size the "1D fitting" panel, where it first
// appears, leaves every tick label of the plot's y axis in sight.
TEST(LineFit, PanelLeavesTheYAxisLabelsInSightAtTheDefaultSize) {
    QDir().mkpath(zz::qTestPath("acc"));
    ASSERT_TRUE(writeLineSpectra());
    gui::windowHarness h;
    // The panel's first place depends on the space there is, so the test is only meaningful at
    // this size and does not enlarge the window.
    ASSERT_EQ(h.window->size(), QSize(800, 500));
    ASSERT_TRUE(h.run("s = readfits(\"{tmp}/acc/line.fits\")"));
    ZenWidget1D *w = spec::widgetOf(h, "s");
    ASSERT_NE(w, nullptr);
    ZenView1D *v = w->view1D();
    markLine(v);
    ZenTransparentLabel *panel = w->fitPanel;
    ASSERT_TRUE(panel->isVisible());
    v->grab();
    // The label rectangles are read after a paint. Without this check an empty list would let the
    // loop below pass with nothing compared.
    ASSERT_FALSE(v->yLabelRects.isEmpty());
    // The panel is a window of its own, so its frame is in screen coordinates; the labels and the
    // plot widget are mapped there too before they are compared.
    const QRect covered = panel->frameGeometry();
    for (int i = 0; i < v->yLabelRects.size(); ++i) {
        const QRect label(v->mapToGlobal(v->yLabelRects[i].topLeft()), v->yLabelRects[i].size());
        EXPECT_FALSE(covered.intersects(label))
            << v->yLabelsDrawn.value(i).toStdString() << " under the panel";
    }
    // The panel stays within the plot's widget.
    const QRect widget(w->mapToGlobal(QPoint(0, 0)), w->size());
    EXPECT_TRUE(widget.contains(covered.topLeft()));
    // The window with the panel over it, as the screen shows them.
    QImage shot = h.window->grab().toImage();
    {
        // A grab of the main window doesn't contain the panel, which is another window, so it is
        // painted in at its offset. The block ends the painter before the image is saved.
        QPainter p(&shot);
        p.drawPixmap(panel->mapToGlobal(QPoint(0, 0)) - h.window->mapToGlobal(QPoint(0, 0)), panel->grab());
    }
    const QString dir = gui::artifactDir();
    QDir().mkpath(dir);
    shot.save(dir + QStringLiteral("/fit_panel_800x500.png"));
}
