// The spectrum plot view and the spectrum widget with the real main window:
// ticks and labels, the readout of a reversed axis, the curve points, the
// zoom ranges, the ASCII and FITS exports, the B key and the pictures.
#include <QAction>
#include "test_dir.h"
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>

#include <clocale>
#include <cmath>

#include "Fits.h"
#include "ZenMainView.h"
#include "ZenSettings.h"
#include "shellDialogs.h"
#include "save_dialog.h"
#include "spectrum_fixture.h"
#include "variables.h"
#include "test_paths.h"
#include "artifacts.h"

using spec::pointAt;
using spec::viewOf;

namespace {

// Has to be called before the action that opens the dialog: the dialog is modal, so trigger()
// doesn't return until it is answered. The caption is filled in only then.
void answerSaveDialog(const QString &name, QString *caption = nullptr) {
    gui::answerSaveDialog(QString(), name, caption);
}

// A file that can't be opened gives an empty array, which the comparisons in the tests then report
// as a mismatch.
QByteArray readAll(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

} // namespace

TEST(SpectrumTicks, StepsAndLabels) {
    struct Case {
        double lo, hi, step;
        QStringList labels; // origin + i * step for i = 0, 1, ...
    };
    // The cases cover whole steps, decimal steps, numbers long enough for exponent form and steps
    // below a thousandth. The range 0 to 1000 gives the step 200 and so six labels with both ends.
    const Case cases[] = {
        {0, 1000, 200, {"0", "200", "400", "600", "800", "1000"}},
        {0, 0.25, 0.05, {"0", "0.05", "0.1", "0.15", "0.2", "0.25"}},
        {0, 1e7, 2e6, {"0", "2e+06", "4e+06", "6e+06", "8e+06", "1e+07"}},
        {0, 0.002, 0.0005, {"0", "0.0005", "0.001", "0.0015", "0.002"}},
    };
    for (const Case &c : cases) {
        const ZenView1D::Ticks t = ZenView1D::computeTicks(c.lo, c.hi);
        ASSERT_TRUE(t.valid);
        EXPECT_NEAR(t.step, c.step, c.step * 1e-12) << c.hi;
        EXPECT_EQ(t.origin, 0);
        QStringList got;
        // Each tick is computed from the origin and not by adding up steps, so rounding errors
        // don't pile up and reach the label.
        for (int i = 0; i < c.labels.size(); ++i)
            got.append(ZenView1D::tickLabel(t.origin + i * t.step, t.digits));
        EXPECT_EQ(got, c.labels) << c.hi;
    }
    EXPECT_FALSE(ZenView1D::computeTicks(5, 5).valid);
    // A negative origin that is no whole number of steps moves half a step.
    const ZenView1D::Ticks n = ZenView1D::computeTicks(-3.3, 5);
    // The range of 8.3 gets the step 2. The whole part of -3.3 is -3, which is no multiple of 2,
    // so half a step is taken off: -3 - 1 = -4, and the ticks fall on even numbers.
    EXPECT_DOUBLE_EQ(n.step, 2);
    EXPECT_DOUBLE_EQ(n.origin, -3 - 1);
}

TEST(SpectrumView, DrawnLabelsFitTheirBand) {
    // Reference pixel 1 at x 0 with step 1 puts the 1001 samples at 0 to 1000, so the ticks are
    // those of the first case above.
    ASSERT_TRUE(spec::writeSpectrum("ramp", 1001, "np.sin(i / 50.0)", 1, 0, 1));
    spec::loaded run("s", "ramp");
    ZenView1D *v = run.view;
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->count, 1001);
    v->grab();
    // Every label lies on the axis range; "0" at the very left edge stays
    // inside the band, the wide "1000" at the right end may not.
    for (const char *s : {"0", "200", "400", "600", "800"})
        EXPECT_TRUE(v->xLabelsDrawn.contains(s)) << s << " in "
                                                 << v->xLabelsDrawn.join(',').toStdString();
    // The other direction: whatever was drawn must be one of the six expected ticks, so a stray
    // label fails too.
    for (const QString &s : v->xLabelsDrawn)
        EXPECT_TRUE(QStringList({"0", "200", "400", "600", "800", "1000"}).contains(s))
            << s.toStdString();
    EXPECT_FALSE(v->yLabelsDrawn.isEmpty());
}

// The step is -1, so the file runs from x 100 down to 61. The view keeps its points in rising x,
// yet the readout has to give the pixel number in the file.
TEST(SpectrumView, ReversedAxisReadsThePixelUnderThePointer) {
    const int n = 40;
    ASSERT_TRUE(spec::writeSpectrum("rev", n, "3 * (i + 1) + 0.5", 1, 100, -1));
    spec::loaded run("r", "rev");
    ZenView1D *v = run.view;
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->count, n);
    for (int i = 1; i < n; ++i) EXPECT_LT(v->xValues[i - 1], v->xValues[i]);
    // The leftmost point is the last pixel of the file: 100 - 39 = 61.
    EXPECT_EQ(v->xValues[0], 100 - (n - 1));
    for (int k : {1, 17, n}) {
        // Pixel 1 lies at x 100, pixel 17 at 84 and pixel 40 at 61. The value 3k + 0.5 differs for
        // each pixel, 51.5 for k = 17, so a readout counted from the wrong end would show another
        // number.
        const double x = (k - 1) * -1.0 + 100;
        spec::moveTo(v, pointAt(v, x));
        const QString want = QStringLiteral("#%1 (").arg(k);
        EXPECT_TRUE(v->cursorText.startsWith(want)) << v->cursorText.toStdString();
        EXPECT_TRUE(v->cursorText.endsWith(QString::asprintf(", %g)", 3.0 * k + 0.5)))
            << k << ": " << v->cursorText.toStdString();
    }
    // Outside the spectrum there is no channel.
    spec::moveTo(v, QPoint(2, v->height() / 2));
    EXPECT_TRUE(v->cursorText.startsWith("    (")) << v->cursorText.toStdString();
    EXPECT_TRUE(v->cursorText.endsWith(", -)"));
}

// Checks how many points the curve gets in both plot styles, open and closed. The loaded buffer
// only supplies the axis ranges; the curves come from the arrays below.
TEST(SpectrumView, CurvePoints) {
    ASSERT_TRUE(spec::writeSpectrum("pts", 10, "i", 1, 0, 1));
    gui::windowHarness h;
    ASSERT_TRUE(h.run("p = readfits(\"{tmp}/acc/pts.fits\")"));
    ZenView1D *v = viewOf(h, "p");
    ASSERT_NE(v, nullptr);
    const double nan = std::nan("");
    const double x[5] = {1, 2, 3, 4, 5};
    const double y5[5] = {1, nan, 3, 4, 5};
    const double y3[3] = {1, 2, 3};
    struct Case {
        int style, n;
        const double *y;
        bool closed;
        int points;
    };
    // Style 0 gives one point for each sample that is not NaN, so 5 samples with one NaN make 4.
    // Style 1 gives two for each sample, 3 making 6, and nothing below three samples. Closing adds
    // two points, so 3 becomes 5 and 6 becomes 8, but an empty curve stays empty.
    const Case cases[] = {
        {0, 5, y5, false, 4}, {1, 1, y3, false, 0}, {1, 2, y3, false, 0}, {1, 3, y3, false, 6},
        {0, 3, y3, true, 5},  {1, 2, y3, true, 0},  {1, 3, y3, true, 8},
    };
    const double ymin = v->getMyBuffer()->getSpecYMin(), ymax = v->getMyBuffer()->getSpecYMax();
    for (const Case &c : cases) {
        settings.plotstyle = c.style;
        QPolygon pts;
        EXPECT_EQ(v->buildPolyline(c.n, x, c.y, pts, ymin, ymax, c.closed), c.points)
            << c.style << " " << c.n << " " << c.closed;
        // The polygon must hold just the points that were returned, with no spare ones at its end.
        EXPECT_EQ(pts.size(), c.points);
        // An empty polygon has no first or last point, so the ends are looked at only when there
        // are some.
        if (c.closed && c.points) {
            EXPECT_EQ(pts.first().y(), 0);
            EXPECT_EQ(pts.last().y(), 0);
        }
    }
    // The first histogram edge lies half a spacing left of the first sample.
    settings.plotstyle = 1;
    QPolygon pts;
    v->buildPolyline(3, x, y3, pts, ymin, ymax, false);
    const double xmin = v->getMyBuffer()->getSpecPhysicalMin(),
                 xmax = v->getMyBuffer()->getSpecPhysicalMax();
    // With samples at 1, 2 and 3 the steps run from 0.5 to 3.5. Adding 0.5 before the cast rounds
    // a positive position to the nearest pixel.
    EXPECT_EQ(pts[0].x(), static_cast<int>((0.5 - xmin) * v->plotWidth / (xmax - xmin) + 0.5));
    EXPECT_EQ(pts[5].x(), static_cast<int>((3.5 - xmin) * v->plotWidth / (xmax - xmin) + 0.5));
    // The settings are shared by the whole program, so the style is put back for the tests that
    // follow.
    settings.plotstyle = 0;
}

// Zooms once with a wide drag and once with a purely vertical one, which has no width in x. The
// NaN at pixel 15 lies inside the wide range, to show that it doesn't spoil the y limits.
TEST(SpectrumView, DragRangesAndZoomOut) {
    // A plain channel axis and a half-step axis.
    ASSERT_TRUE(spec::writeSpectrum("chan", 100, "np.where(i == 14, np.nan, np.cos(i / 7.0) * i)",
                                    1, 1, 1));
    ASSERT_TRUE(spec::writeSpectrum("half", 100, "i", 1, 0, 0.5));
    spec::loaded run("c", "chan");
    gui::windowHarness &h = run.h;
    ZenView1D *v = run.view;
    ASSERT_NE(v, nullptr);
    ZenBaseBuffer *b = v->getMyBuffer();
    EXPECT_EQ(b->getSpecPhysicalMin(), 1);
    EXPECT_EQ(b->getSpecPhysicalMax(), 100);

    // 10.4 .. 19.6 on a channel axis: whole channels, y from the samples.
    QTest::mousePress(v, Qt::LeftButton, {}, pointAt(v, 10.4));
    spec::moveTo(v, pointAt(v, 19.6) + QPoint(0, 30));
    QTest::mouseRelease(v, Qt::LeftButton, {}, pointAt(v, 19.6) + QPoint(0, 30));
    // The ends go to the nearest whole channel: 10.4 becomes 10 and 19.6 becomes 20.
    EXPECT_EQ(b->getSpecPhysicalMin(), 10);
    EXPECT_EQ(b->getSpecPhysicalMax(), 20);
    double lo = 1e300, hi = -1e300;
    for (int p = 10; p <= 20; ++p) {
        // Pixel 15 is the NaN. Putting the lowest value so far in its place changes neither limit,
        // which works because the pixels 10 to 14 have already set both.
        const double y = p == 15 ? lo : std::cos((p - 1) / 7.0) * (p - 1);
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    EXPECT_DOUBLE_EQ(b->getSpecYMin(), lo);
    EXPECT_DOUBLE_EQ(b->getSpecYMax(), hi);
    // Both ends of the drag are back at -1 after the release, so the next move doesn't extend a
    // finished drag.
    EXPECT_EQ(v->dragStartX, -1);
    EXPECT_EQ(v->dragEndX, -1);

    // "Zoom out" restores the whole spectrum.
    v->actions[0]->trigger();
    EXPECT_EQ(b->getSpecPhysicalMin(), 1);
    EXPECT_EQ(b->getSpecPhysicalMax(), 100);

    // A vertical drag widens to 1.1 steps.
    ASSERT_TRUE(h.run("d = readfits(\"{tmp}/acc/half.fits\")"));
    ZenView1D *w = viewOf(h, "d");
    ASSERT_NE(w, nullptr);
    ZenBaseBuffer *db = w->getMyBuffer();
    // Press and release have the same x, 80 pixels apart in height. Taken as it is the range would
    // be empty, so it is widened to 1.1 * 0.5 = 0.55.
    const QPoint at = pointAt(w, 20);
    QTest::mousePress(w, Qt::LeftButton, {}, at - QPoint(0, 40));
    spec::moveTo(w, at + QPoint(0, 40));
    QTest::mouseRelease(w, Qt::LeftButton, {}, at + QPoint(0, 40));
    EXPECT_NEAR(db->getSpecPhysicalMax() - db->getSpecPhysicalMin(), 0.55, 1e-9);
    EXPECT_NEAR(db->getSpecPhysicalMin(), 20, 0.1);
}

TEST(SpectrumView, AsciiAndFitsExports) {
    // Stored v, physical 2 v + 10.
    ASSERT_TRUE(spec::writeSpectrum("i2", 50, "2 * (i * 7 - 100) + 10", 1, 0, 0.5, "int16", 2, 10));
    gui::windowHarness h;
    ASSERT_TRUE(h.run("a = readfits(\"{tmp}/acc/i2.fits\")"));
    ZenView1D *v = viewOf(h, "a");
    ASSERT_NE(v, nullptr);
    // Starts from another directory, so the check after the export can see that the path of the
    // chosen file was taken over.
    settings.savepath = zz::qTestDir();
    QString caption;
    answerSaveDialog(zz::qInTestDir("{tmp}/acc/out/a.txt"), &caption);
    QDir().mkpath(zz::qTestPath("acc/out"));
    // The export runs to its end inside trigger(), dialog included, so the file can be read right
    // after it.
    v->actions[3]->trigger();
    EXPECT_EQ(caption, "Zizuziv - Save as ASCII");
    EXPECT_EQ(settings.savepath, zz::qInTestDir("{tmp}/acc/out"));
    // Without mouse tracking the view gets no moves while no button is down and the readout would
    // stand still, so it must be on again after the dialog.
    EXPECT_TRUE(v->hasMouseTracking());
    const QByteArray text = readAll(zz::qInTestDir("{tmp}/acc/out/a.txt"));
    const QList<QByteArray> lines = text.split('\n');
    // Fifty lines that each end in a newline split into fifty pieces and an empty last one.
    ASSERT_EQ(lines.size(), 51);
    EXPECT_TRUE(lines.last().isEmpty());
    // Two right-aligned columns with ten decimals each. Together with the fixed length of 42
    // characters, newline included, this keeps the table in line for short and long numbers alike.
    const QRegularExpression form(QStringLiteral("^ *-?\\d+\\.\\d{10} +-?\\d+\\.\\d{10}$"));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(lines[i].size() + 1, 42) << i;
        EXPECT_TRUE(form.match(QString::fromLatin1(lines[i])).hasMatch()) << lines[i].constData();
    }
    EXPECT_EQ(lines[0].left(20).trimmed(), "0.0000000000");
    // The first column must be 0.5 * i, and the second the physical value 2 * (7i - 100) + 10,
    // starting at -190; stored integers written without their scale would fail here.
    EXPECT_EQ(runPython(R"(
import numpy as np
from astropy.io import fits
t = np.loadtxt('{tmp}/acc/out/a.txt')
d = fits.getdata('{tmp}/acc/i2.fits').astype(np.float64)
assert np.array_equal(t[:, 1], d), (t[:5, 1], d[:5])
assert np.array_equal(t[:, 0], 0.5 * np.arange(50)), t[:5, 0]
assert np.array_equal(d, 2 * (np.arange(50) * 7 - 100) + 10)
print('ok')
)"),
              "ok\n");

    // The same numbers under a German numeric locale.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        answerSaveDialog(zz::qInTestDir("{tmp}/acc/out/de.txt"));
        v->actions[3]->trigger();
        // The locale holds for the whole process, so it is set back before anything else formats a
        // number. Where the German one is not installed, setlocale gives null and the part is
        // skipped.
        std::setlocale(LC_ALL, "C");
        EXPECT_EQ(readAll(zz::qInTestDir("{tmp}/acc/out/de.txt")), text);
    }

    // An unwritable name: the warning box, no file.
    QString boxText;
    answerSaveDialog("/nonexistent/dir/a.txt");
    // Two dialogs follow each other in one trigger(): first the file name, then the warning. Both
    // answers must be in place beforehand, and accept() closes the box so that the call can
    // return.
    gui::onNextModalOf<QMessageBox>([&](QMessageBox *box) {
        boxText = box->text();
        box->accept();
    });
    v->actions[3]->trigger();
    EXPECT_EQ(boxText,
              "Could not open file /nonexistent/dir/a.txt for writing: No such file or directory");
    EXPECT_TRUE(v->hasMouseTracking());

    // FITS export through the buffer's save.
    answerSaveDialog(zz::qInTestDir("{tmp}/acc/out/a.fits"));
    v->actions[4]->trigger();
    // The raw string is closed and opened again around ZZ_FITSVERIFY, since a macro is not
    // expanded inside a string.
    EXPECT_EQ(runPython(R"(
import numpy as np, subprocess
from astropy.io import fits
a = fits.getdata('{tmp}/acc/out/a.fits').astype(np.float64)
d = fits.getdata('{tmp}/acc/i2.fits').astype(np.float64)
assert np.array_equal(a, d)
# The source has no CTYPE1 and the copy gets none made up: fitsverify's
# warning about it is the source's own, so only errors count.
r = subprocess.run([')" ZZ_FITSVERIFY
                        R"(', '-e', '-q', '{tmp}/acc/out/a.fits'], capture_output=True, text=True)
assert 'verification OK' in r.stdout, r.stdout
print('ok')
)"),
              "ok\n");
}

TEST(SpectrumWidget, BlankingKeyQueuesTheRangeOfItsOwnBuffer) {
    ASSERT_TRUE(spec::writeSpectrum("b3", 60, "i * 1.5", 1, 1, 1));
    // An empty primary and two image extensions with 30 samples each: read as a whole, the file
    // gives a multi buffer whose children are spectra.
    ASSERT_TRUE(runPython(R"(
import numpy as np
from astropy.io import fits
fits.HDUList([fits.PrimaryHDU(), fits.ImageHDU(np.arange(30.0)), fits.ImageHDU(np.arange(30.0))]).writeto('{tmp}/acc/two.fits', overwrite=True)
print('ok')
)") == "ok\n");
    gui::windowHarness h;
    spec::enlarge(h);
    ASSERT_TRUE(h.run("buffer3 = readfits(\"{tmp}/acc/b3.fits\")"));
    h.window->mainView->setGridMode(2);
    const int one = gui::variableIndex("buffer1"), three = gui::variableIndex("buffer3");
    auto queued = [](const QString &line) { return gui::queuedLines().contains(line); };
    // Each pair is a press or a release of B and the pixel the pointer is on at that moment.
    // Buffer1 is made current before each series, so a key that went to the current buffer would
    // name the wrong variable.
    auto blank = [&](std::initializer_list<std::pair<bool, int>> keys) {
        h.window->mainView->setCurrentBuffer(one);
        ZenView1D *v = viewOf(h, "buffer3");
        ASSERT_NE(v, nullptr);
        for (auto [press, pixel] : keys) {
            // The axis has x equal to the pixel number, so a pixel can be passed as a data x. Only
            // the cursor is moved, and no mouse move is sent.
            QCursor::setPos(v->mapToGlobal(pointAt(v, pixel)));
            if (press) QTest::keyPress(v, Qt::Key_B);
            else QTest::keyRelease(v, Qt::Key_B);
        }
    };
    // The key acts on the view it is pressed in, while another buffer is
    // the current one.
    ASSERT_NE(one, three);
    h.window->mainView->setCurrentBuffer(one);
    ASSERT_EQ(h.window->mainView->getCurrentBufferIndex(), one);
    blank({{true, 10}, {false, 20}});
    EXPECT_TRUE(queued("buffer3[10:20] = 1/0")) << gui::queuedLines().join('|').toStdString();
    // Lets the queued line finish before the next range is marked.
    ASSERT_TRUE(h.waitIdle());
    blank({{true, 20}, {false, 10}});
    // The range is written in the order of press and release; it is not sorted.
    EXPECT_TRUE(queued("buffer3[20:10] = 1/0"));
    ASSERT_TRUE(h.waitIdle());
    // A lost release: the next press only resets, its release ends the range.
    blank({{true, 30}, {true, 35}, {false, 40}});
    // The start stays at 30, where the first press was; the second press at 35 doesn't replace it.
    EXPECT_TRUE(queued("buffer3[30:40] = 1/0"));
    ASSERT_TRUE(h.waitIdle());
    EXPECT_FALSE(gui::queuedLines().join('|').contains("buffer1["));
    (void)three;

    // A child of a multi buffer queues nothing.
    ASSERT_TRUE(h.run("l = readfitsall(\"{tmp}/acc/two.fits\")"));
    ZenWidget1D *cw = spec::childWidget(h, "l", 1);
    ASSERT_NE(cw, nullptr);
    // The number of lines so far, used twice: to see that the child adds none, and to pick out the
    // copies queued further down.
    const int before = gui::queuedLines().size();
    QTest::keyPress(cw->view1D(), Qt::Key_B);
    QTest::keyRelease(cw->view1D(), Qt::Key_B);
    EXPECT_EQ(gui::queuedLines().size(), before);
    EXPECT_FALSE(cw->blanking);

    // The child's menu offers the extension entries; two quick copies get
    // two names.
    ZenView1D *cv = cw->view1D();
    // The right press opens the menu, and which entries are visible is looked at only after that,
    // as they depend on the buffer.
    QTest::mousePress(cv, Qt::RightButton, {}, QPoint(cv->width() / 2, cv->height() / 2));
    for (int i = 3; i < 7; ++i) EXPECT_TRUE(cv->actions[i]->isVisible()) << i;
    EXPECT_EQ(cv->actions[5]->statusTip(), "Saves this extension without any modifications");
    EXPECT_EQ(cv->actions[6]->statusTip(), "Copies this extension to a new buffer");
    cv->contextMenu->hide();
    cv->actions[6]->trigger();
    cv->actions[6]->trigger();
    const QStringList copies = gui::queuedLines().mid(before);
    ASSERT_EQ(copies.size(), 2);
    const QString sub = cw->getMyBuffer()->getChildSubscript();
    EXPECT_FALSE(sub.isEmpty());
    // The subscript is escaped so that characters with a meaning in a pattern, such as brackets,
    // are matched as they are.
    const QRegularExpression copy(QStringLiteral("^buffer\\d+ = l") + QRegularExpression::escape(sub) + "$");
    for (const QString &c : copies) EXPECT_TRUE(copy.match(c).hasMatch()) << c.toStdString();
    // The part before the first blank is the name of the new buffer. The second copy is asked for
    // before the first has had to run, so the name can't be chosen from existing variables alone.
    EXPECT_NE(copies[0].section(' ', 0, 0), copies[1].section(' ', 0, 0));
    // A plain spectrum's menu has no extension entries.
    ZenView1D *pv = viewOf(h, "buffer3");
    ASSERT_NE(pv, nullptr);
    QTest::mousePress(pv, Qt::RightButton, {}, QPoint(pv->width() / 2, pv->height() / 2));
    EXPECT_TRUE(pv->actions[3]->isVisible());
    EXPECT_FALSE(pv->actions[5]->isVisible());
    EXPECT_FALSE(pv->actions[6]->isVisible());
    pv->contextMenu->hide();

    // Entering and leaving a child fills and clears the tool bar's spectrum
    // fields.
    ZenToolBar *bar = h.window->toolBar;
    // Switched off first, so that the enabled field after the enter event is known to come from
    // that event.
    bar->enableSpecLimits(false);
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(cv, &enter);
    EXPECT_TRUE(bar->specMinValueEdit->isEnabled());
    ZenBaseBuffer *entered = h.window->currentDataBuffer;
    ASSERT_NE(entered, nullptr);
    // The fields must show the limits of the buffer that was entered, whichever buffer is current
    // in the main view.
    EXPECT_EQ(bar->specMaxChannelSpin->value(), entered->getSpecChannelMax());
    EXPECT_EQ(bar->specMaxWavelengthEdit->text(),
              QString::number(entered->getSpecPhysicalMax(), 'g', 6));
    QApplication::sendEvent(cv, &leave);
    EXPECT_EQ(bar->specMaxChannelSpin->value(), 0);
    EXPECT_EQ(bar->specMaxWavelengthEdit->text(), "0");
    // Leaving sets the readout to one blank and not to an empty string.
    EXPECT_EQ(cv->cursorText, " ");
}

TEST(SpectrumView, Pictures) {
    ASSERT_TRUE(spec::writeSpectrum("pic", 80, "np.sin(i / 8.0)", 1, 1, 1));
    ASSERT_TRUE(spec::writeSpectrum("pic2", 80, "np.cos(i / 8.0)", 1, 1, 1));
    spec::loaded run("p", "pic");
    gui::windowHarness &h = run.h;
    ZenView1D *v = run.view;
    ASSERT_NE(v, nullptr);
    // Compares the colours without alpha, so only pixels of exactly the given colour count.
    auto countColour = [](const QImage &img, QRgb c) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if ((img.pixel(x, y) & 0xffffff) == (c & 0xffffff)) ++n;
        return n;
    };
    QImage plain = v->grab().toImage();
    // No green before the overlay is set, so the green counted later can only come from it.
    EXPECT_EQ(countColour(plain, qRgb(0, 255, 0)), 0);
    EXPECT_GT(countColour(plain, qRgb(0, 0, 0)), 200);
    std::vector<double> x(40), y(40);
    for (int i = 0; i < 40; ++i) {
        x[i] = 20 + i;
        y[i] = 0.5;
    }
    v->setOverlayCurve(x.data(), y.data(), 40);
    QImage img = v->grab().toImage();
    img.save(gui::artifactDir() + QStringLiteral("/spectrum_overlay.png"));
    // A green line along y 0.5 from x 20 to 59.
    const int row = v->widgetPixelFromY(0.5);
    int green = 0;
    // Counts the rows, up to three above and below y 0.5, that hold at least one green pixel; the
    // break goes on to the next row. Any hit shows that the curve lies at the right height, with
    // room for rounding and line width.
    for (int dy = -3; dy <= 3; ++dy)
        for (int px = pointAt(v, 21).x(); px < pointAt(v, 58).x(); ++px)
            if ((img.pixel(px, row + dy) & 0xffffff) == 0x00ff00) {
                ++green;
                break;
            }
    // A line one pixel thick gives about one green pixel for each column between x 21 and 58; five
    // may be missing.
    EXPECT_GT(countColour(img, qRgb(0, 255, 0)), pointAt(v, 58).x() - pointAt(v, 21).x() - 5);
    EXPECT_GT(green, 0);
    v->clearOverlayCurve();
    EXPECT_EQ(countColour(v->grab().toImage(), qRgb(0, 255, 0)), 0);

    // Histogram style in one plot: every plot draws steps, and the setting
    // is stored.
    ASSERT_TRUE(h.run("q = readfits(\"{tmp}/acc/pic2.fits\")"));
    ZenView1D *q = viewOf(h, "q");
    ASSERT_NE(q, nullptr);
    settings.plotstyle = 0;
    v = viewOf(h, "p");
    v->actions[2]->trigger();
    EXPECT_EQ(settings.plotstyle, 1);
    QPolygon pts;
    // The action was triggered in the other plot, but the style is common to both, so this one now
    // gives two points for each of its 80 samples.
    EXPECT_EQ(q->buildPolyline(q->count, q->xValues, q->yValues, pts,
                               q->getMyBuffer()->getSpecYMin(), q->getMyBuffer()->getSpecYMax(),
                               false),
              2 * q->count);
    q->grab().toImage().save(gui::artifactDir() + QStringLiteral("/spectrum_histogram.png"));
    settings.save();
    ZenSettings stored;
    // The second object starts with the other style, so the 1 found after load() must have been
    // read from the store.
    stored.plotstyle = 0;
    stored.load();
    EXPECT_EQ(stored.plotstyle, 1);
    v->actions[1]->trigger();
    EXPECT_EQ(settings.plotstyle, 0);
}

TEST(SpectrumView, SelectedChildHasACyanFrame) {
    QDir().mkpath(zz::qTestPath("acc"));
    ASSERT_TRUE(runPython(R"(
import numpy as np
from astropy.io import fits
fits.HDUList([fits.PrimaryHDU(np.sin(np.arange(40.0) / 4)), fits.ImageHDU(np.cos(np.arange(40.0) / 4))]).writeto('{tmp}/acc/two1d.fits', overwrite=True)
print('ok')
)") == "ok\n");
    gui::windowHarness h;
    spec::enlarge(h);
    ASSERT_TRUE(h.run("l = readfitsall(\"{tmp}/acc/two1d.fits\")"));
    ZenWidget1D *w0 = spec::childWidget(h, "l", 0);
    ASSERT_NE(w0, nullptr);
    ZenBaseBuffer *c0 = w0->getMyBuffer();
    ZenView1D *v = w0->view1D();
    // Press and release at the same point make a click, which selects the child.
    QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(v->width() / 2, v->height() / 2));
    EXPECT_EQ(c0->getSelectedChild(), c0);
    const QImage img = v->grab().toImage();
    img.save(gui::artifactDir() + QStringLiteral("/spectrum_selected_child.png"));
    // The frame is looked for at the middle of the left edge and of the top edge, away from the
    // corners.
    EXPECT_EQ(img.pixel(1, img.height() / 2) & 0xffffff, 0x00ffffu);
    EXPECT_EQ(img.pixel(img.width() / 2, 0) & 0xffffff, 0x00ffffu);
}

TEST(SpectrumWidget, CaptionDragStopsAtTheEdge) {
    // A QApplication has to exist before the first widget is made.
    gui::application();
    QWidget window;
    window.setGeometry(200, 150, 300, 200);
    // The window is its parent and deletes it, so the pointer needs no delete.
    auto *caption = new ZenTransparentCaption(&window);
    caption->setGeometry(0, 0, 300, 20);
    window.show();
    QTest::mousePress(caption, Qt::LeftButton, {}, QPoint(50, 10));
    // Grabbed at (50, 10), the window would follow to 200 - 450 = -250 and 150 - 310 = -160; both
    // are held at 0.
    QMouseEvent move(QEvent::MouseMove, QPointF(-400, -300), caption->mapToGlobal(QPoint(-400, -300)),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(caption, &move);
    EXPECT_EQ(window.x(), 0);
    EXPECT_EQ(window.y(), 0);
    // Built only after the first move, because mapToGlobal uses the window's new place at (0, 0).
    // The grab point is still (50, 10), so the window goes to 150 - 50 = 100 and 60 - 10 = 50.
    QMouseEvent back(QEvent::MouseMove, QPointF(150, 60), caption->mapToGlobal(QPoint(150, 60)),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(caption, &back);
    EXPECT_EQ(window.pos(), QPoint(100, 50));
    const QPalette pal = caption->palette();
    EXPECT_EQ(pal.color(QPalette::Window), QColor(0, 0, 200, 150));
    EXPECT_EQ(pal.color(QPalette::WindowText), QColor(255, 255, 255));
}
