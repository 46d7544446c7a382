// The smoothing, deconvolution, velocity, correlation and Voronoi dialogs:
// the line each queues for the choices a user makes, and what the
// interpreter then leaves in the buffer.
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>

#include <algorithm>

#include "../imred/imred_support.h"
#include "imRedCorrmap.h"
#include "imRedEvalVelmap.h"
#include "imRedLucy.h"
#include "imRedSmooth.h"
#include "imRedSmoothSubtract.h"
#include "imRedVelmap.h"
#include "imRedVoronoi.h"
#include "imRedWien.h"

namespace {

// Triggers the Analysis menu entry whose text matches exactly, dots included, and returns the
// dialog found open. With no match nothing is triggered, and the caller's null check has to catch
// it.
template <typename T> T *openAnalysis(gui::windowHarness &h, const char *text) {
    for (QAction *a : h.window->analysisMenu->actions())
        if (a->text() == QLatin1String(text)) a->trigger();
    return imred::openDialog<T>();
}

// The queued line with a new buffer's name replaced by NEW.
QString okLine(gui::windowHarness &h, QWidget *d) {
    // Ok comes first, then settle lets the line run, and only then is the echo read.
    imred::ok(d);
    imred::settle(h);
    QString line = imred::lastEcho();
    // Buffer numbers depend on what ran before, so "buffer3 = velmap(cube, ...)" becomes "NEW =
    // velmap(cube, ...)". The pattern is tied to the start of the line: buffer names among the
    // arguments stay, and so does an in-place "img = ", which lets a test tell the two targets
    // apart.
    line.replace(QRegularExpression(QStringLiteral("^buffer\\d+ = ")), QStringLiteral("NEW = "));
    return line;
}

// A name that is not in the list gives index -1, which clears the selection instead of keeping the
// old one.
void choose(QComboBox *c, const char *name) { c->setCurrentIndex(c->findText(QLatin1String(name))); }

} // namespace

TEST(SmoothDialogs, MethodsAxesWidthsAndTargets) {
    gui::windowHarness h;
    ASSERT_TRUE(h.run("img = fits(9, 9)"));
    ASSERT_TRUE(h.run("img[5, 5] = 1"));
    struct Case {
        // As the expected lines show, methods 1 to 3 are smooth, boxcar and median boxcar; axes 1
        // to 4 are XY, X, Y and Z.
        int method, axis; // button ids
        // Null leaves the field at its default of 3.
        const char *width;
        bool store;
        const char *line;
    };
    // The text 2.5 stays 2.5 for smooth but goes out as 0 for boxcar, which takes a whole number.
    const Case cases[] = {
        {1, 1, nullptr, false, "smooth img, 3"},
        {1, 2, nullptr, true, "NEW = smooth(img, 3, /x)"},
        {2, 1, "2.5", false, "boxcar img, 0"},
        {1, 1, "2.5", false, "smooth img, 2.5"},
        {3, 3, nullptr, false, "boxcar img, 3, /median, /y"},
        {3, 1, "5", true, "NEW = boxcar(img, 5, /median)"},
        // Z on an image: no axis option.
        {1, 4, nullptr, false, "smooth img, 3"},
    };
    for (const Case &c : cases) {
        // A result in a new buffer makes that one current.
        imred::makeCurrent("img");
        auto *d = imred::openEntry<imRedSmooth>(h, "Smooth...");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Zizuziv: smooth");
        // Each round opens the dialog again and must find the defaults, whatever the round before
        // chose.
        EXPECT_EQ(d->widthEdit->text(), "3");
        EXPECT_TRUE(d->gaussButton->isChecked() && d->xyButton->isChecked());
        if (c.width) imred::retype(d->widthEdit, QString::fromLatin1(c.width));
        imred::click(d->methodGroup->button(c.method));
        imred::click(d->axisGroup->button(c.axis));
        if (c.store) imred::click(d->newBufferButton);
        EXPECT_EQ(okLine(h, d), c.line);
    }
    // The in-place boxcar ran on the buffer: the peak is spread out.
    ASSERT_TRUE(h.run("img = fits(9, 9)"));
    ASSERT_TRUE(h.run("img[4, 4] = 25"));
    auto *d = imred::openEntry<imRedSmooth>(h, "Smooth...");
    imred::retype(d->widthEdit, QStringLiteral("5"));
    imred::click(d->boxcarButton);
    EXPECT_EQ(okLine(h, d), "boxcar img, 5");
    Fits f;
    ASSERT_TRUE(imred::variableArray("img", f));
    double peak = 0, total = 0;
    for (txint64 i = 0; i < f.elementCount; ++i) {
        peak = std::max(peak, f.valueAt(i));
        total += f.valueAt(i);
    }
    // All the flux starts in one pixel of 25. A lower peak shows that it was spread, and a total
    // above zero that the buffer was not just emptied.
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 25);
    EXPECT_GT(total, 0);

    // A cube takes the Z option.
    ASSERT_TRUE(h.run("cube = fits(4, 4, 6)"));
    d = imred::openEntry<imRedSmooth>(h, "Smooth...");
    imred::click(d->zButton);
    EXPECT_EQ(okLine(h, d), "smooth cube, 3, /z");

    // Subtraction: in place through -=, or into a new buffer.
    auto *s = imred::openEntry<imRedSmoothSubtract>(h, "Smooth subtract...");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->windowTitle(), "Zizuziv: smooth");
    imred::retype(s->widthEdit, QStringLiteral("5"));
    imred::click(s->medianButton);
    EXPECT_EQ(okLine(h, s), "cube -= boxcar(cube, 5, /median)");
    // Selects the cube by name, because the next expected line has it as both operands.
    imred::makeCurrent("cube");
    s = imred::openEntry<imRedSmoothSubtract>(h, "Smooth subtract...");
    imred::click(s->newBufferButton);
    EXPECT_EQ(okLine(h, s), "NEW = cube - smooth(cube, 3)");
}

TEST(DeconvolutionDialogs, PsfChoiceHeightAndThreshold) {
    gui::windowHarness h;
    ASSERT_TRUE(h.run("psf = fits(5, 5)"));
    ASSERT_TRUE(h.run("words = [\"a\", \"b\"]"));
    // Created last, so this is the current buffer that the dialogs work on.
    ASSERT_TRUE(h.run("img = fits(16, 16)"));
    auto *w = imred::openEntry<imRedWien>(h, "Wiener filter...");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Zizuziv: wien");
    QStringList offered;
    for (int i = 0; i < w->psfChoice->count(); ++i) offered << w->psfChoice->itemText(i);
    // Every array variable, the current one included, no string array.
    EXPECT_TRUE(offered.contains("img") && offered.contains("psf") && offered.contains("buffer1"));
    EXPECT_FALSE(offered.contains("words"));
    EXPECT_EQ(w->psfChoice->currentIndex(), 0);
    EXPECT_EQ(w->heightEdit->text(), "1.0");
    choose(w->psfChoice, "psf");
    // An emptied height goes out as 0, not as the 1.0 shown at the start.
    imred::retype(w->heightEdit, QString());
    EXPECT_EQ(okLine(h, w), "img = wien(img, psf, 0)");

    struct Case {
        const char *threshold; // null: untouched
        const char *line;
    };
    // Whether the threshold is sent depends on the edit, not on the value: the untouched field
    // already shows 0.000003 but is left out, while typing the same text adds it. "0.000" is sent
    // as 0.
    const Case cases[] = {
        {nullptr, "img = lucy(img, psf, 100)"},
        {"0.000003", "img = lucy(img, psf, 100, 0.000003)"},
        {"0.000", "img = lucy(img, psf, 100, 0)"},
    };
    // Each round overwrites img, so the next one works on the last result; only the lines are
    // compared.
    for (const Case &c : cases) {
        auto *l = imred::openEntry<imRedLucy>(h, "Lucy deconvolve...");
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->windowTitle(), "Zizuziv: lucy");
        EXPECT_EQ(l->iterationsBox->value(), 100);
        EXPECT_EQ(l->thresholdEdit->text(), "0.000003");
        choose(l->psfChoice, "psf");
        if (c.threshold) imred::retype(l->thresholdEdit, QString::fromLatin1(c.threshold));
        EXPECT_EQ(okLine(h, l), c.line);
    }
}

TEST(AnalysisDialogs, VelocityCorrelationAndVoronoiLines) {
    gui::windowHarness h;
    ASSERT_TRUE(h.run("t = fits(6)"));
    // Made after the template t, so that the cube is current when the dialog opens.
    ASSERT_TRUE(h.run("cube = fits(4, 4, 6)"));
    auto *v = openAnalysis<imRedVelmap>(h, "Velocity map...");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->windowTitle(), "Zizuziv: velmap");
    EXPECT_TRUE(v->newBufferButton->isChecked());
    // The comparison is exact to the blank: there is none between 0.001 and 1.0.
    EXPECT_EQ(okLine(h, v), "NEW = velmap(cube, 2.1661, 0.001,1.0)");
    // The map went into a new buffer, which became current, so the cube has to be selected again.
    imred::makeCurrent("cube");
    v = openAnalysis<imRedVelmap>(h, "Velocity map...");
    imred::click(v->centroidButton);
    // The cleared width is sent as 0 and keeps its place, so the arguments after it do not shift.
    imred::retype(v->fwhmEdit, QString());
    EXPECT_EQ(okLine(h, v), "NEW = velmap(cube, 2.1661, 0,1.0, /centroid)");

    auto *e = openAnalysis<imRedEvalVelmap>(h, "Evaluate Velocity map...");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->windowTitle(), "Zizuziv: evalvelmap");
    choose(e->dataChoice, "cube");
    choose(e->velmapChoice, "cube");
    EXPECT_EQ(okLine(h, e), "NEW = evalvelmap(cube, cube)");

    imred::makeCurrent("cube");
    auto *c = openAnalysis<imRedCorrmap>(h, "Correlation map...");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->windowTitle(), "Zizuziv: correlmap");
    choose(c->templateChoice, "t");
    // The button starts checked, so one click turns it off and the result replaces cube.
    c->newBufferButton->click();
    EXPECT_FALSE(c->newBufferButton->isChecked());
    EXPECT_EQ(okLine(h, c), "cube = correlmap(cube, t)");

    // Voronoi: the same array variables in all three lists; the untouched
    // dialog overwrites the current buffer.
    ASSERT_TRUE(h.run("img = fits(8, 8)"));
    auto *vo = imred::openEntry<imRedVoronoi>(h, "Voronoi Tesselation...");
    ASSERT_NE(vo, nullptr);
    EXPECT_EQ(vo->windowTitle(), "Zizuziv: voronoi");
    EXPECT_EQ(vo->snEdit->text(), "20");
    // The noise and apply lists are held against the signal list, for both their length and the
    // entry they start on.
    for (QComboBox *box : {vo->noiseChoice, vo->applyChoice}) {
        EXPECT_EQ(box->count(), vo->signalChoice->count());
        EXPECT_EQ(box->currentText(), vo->signalChoice->currentText());
    }
    for (QComboBox *box : {vo->signalChoice, vo->noiseChoice, vo->applyChoice}) choose(box, "img");
    // Unlike the velocity map, this dialog starts with the button off, so img is overwritten
    // without a click.
    EXPECT_FALSE(vo->newBufferButton->isChecked());
    EXPECT_EQ(okLine(h, vo), "img = voronoi(img, img, img, 20)");
}
