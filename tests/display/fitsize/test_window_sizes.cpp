// The program's window at its default size (800 x 500) and at 1600 x 1000
// with a cube shown: the cube spectrum panel's controls, its range strip,
// the viewing tools and the status-bar hint are neither cut nor covered.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTemporaryDir>

#include <vector>

#include "ZenCubeSpectrum.h"
#include "ZenMainView.h"
#include "ZenSpectrumRangeControl.h"
#include "ZenStatusBar.h"
#include "ZenViewingTools.h"
#include "buffer_lookup.h"
#include "gui_harness.h"

namespace {

QString describe(QWidget *w) {
    // The meta object gives the run-time class although only a QWidget pointer is at hand. The
    // three casts below exclude one another, so at most one text is added; a line edit or spin box
    // shows just its class and geometry.
    QString text = QString::fromLatin1(w->metaObject()->className());
    if (auto *l = qobject_cast<QLabel *>(w)) text += QLatin1Char(' ') + l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w)) text += QLatin1Char(' ') + b->text();
    if (auto *c = qobject_cast<QComboBox *>(w)) text += QLatin1Char(' ') + c->currentText();
    const QRect g = w->geometry();
    return text + QStringLiteral(" at %1,%2 %3x%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
}

// Each widget lies inside its parent's rectangle and overlaps none of the
// others; with `whole` each is at least as wide as its content needs.
void expectLaidOut(QWidget *parent, const std::vector<QWidget *> &widgets, bool whole) {
    for (size_t i = 0; i < widgets.size(); ++i) {
        QWidget *a = widgets[i];
        // parent->rect() starts at 0,0 and geometry() counts from the widget's own parent, so the
        // list must hold direct children of `parent`; a deeper descendant would be measured from
        // the wrong origin.
        EXPECT_TRUE(parent->rect().contains(a->geometry())) << describe(a).toStdString();
        // A line edit's size hint is a general preference and not the width of its present text,
        // so being narrower does not mean it is cut.
        if (whole && !qobject_cast<QLineEdit *>(a) && !qobject_cast<QAbstractSpinBox *>(a)) {
            EXPECT_GE(a->width(), a->sizeHint().width()) << describe(a).toStdString();
        }
        // Starting at i + 1 compares each pair once: the 15 widgets of the panel give 105 pairs.
        // Rectangles that merely touch do not intersect.
        for (size_t j = i + 1; j < widgets.size(); ++j)
            EXPECT_FALSE(a->geometry().intersects(widgets[j]->geometry()))
                << describe(a).toStdString() << " / " << describe(widgets[j]).toStdString();
    }
}

} // namespace

TEST(WindowSizes, EveryPanelIsWholeAtTheDefaultSizeAndLarger) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Unset, this gives an empty string and the pictures go to the temporary directory only, which
    // is removed with `dir`.
    const QString keep = qEnvironmentVariable("ZZ_SCREENSHOT_DIR");
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    // Checked before any resize: the first round of the loop asks for 800 x 500 itself and would
    // hide a different default.
    ASSERT_EQ(w->size(), QSize(800, 500));
    ASSERT_TRUE(h.run("cube = fits(200, 150, 40)"));
    ASSERT_TRUE(h.run("cube[*, *, 20] = 5"));
    ZenCubeSpectrum *panel = w->cubeSpectrum;
    ZenViewingTools *tools = w->viewingTools;

    for (const QSize size : {QSize(800, 500), QSize(1600, 1000)}) {
        SCOPED_TRACE(size.width());
        w->resize(size);
        // The size alone is not enough to wait for, since the geometries read below mean something
        // only once the panel and the tools are shown.
        ASSERT_TRUE(gui::waitFor([&] {
            return w->size() == size && panel->isVisible() && tools->isVisible();
        }));
        QApplication::processEvents();
        const QString name = QStringLiteral("/window-%1x%2.png").arg(size.width()).arg(size.height());
        w->grab().save(dir.path() + name);
        if (!keep.isEmpty()) w->grab().save(keep + name);

        // The panel's controls, its close button, the plot and the strip.
        const std::vector<QWidget *> controls = {
            panel->minLabel,    panel->minField, panel->maxLabel,       panel->maxField,
            panel->autoScaleBox, panel->apertureBox, panel->r1Label,     panel->r1Field,
            panel->r2Label,     panel->r2Field,  panel->standardStarBox, panel->combineBox};
        std::vector<QWidget *> all = controls;
        // The plot and the strip join the same list as the controls, so an overlap between the two
        // groups is found as well.
        all.insert(all.end(), {panel->closeButton, panel->viewer, panel->rangeControl});
        expectLaidOut(panel, all, true);
        // A plot squeezed to a few pixels would still lie inside the panel and overlap nothing,
        // hence the separate lower limit.
        EXPECT_GE(panel->viewer->height(), 40);
        ZenSpectrumRangeControl *strip = panel->rangeControl;
        std::vector<QWidget *> parts = {strip->channelMin, strip->physicalMin, strip->physicalMax,
                                        strip->channelMax};
        // A hidden widget still reports a geometry, so the scroller takes part only while it is
        // shown.
        if (strip->scroller->isVisible()) parts.push_back(strip->scroller);
        expectLaidOut(strip, parts, false);

        // The viewing tools: whole in width, and every part of them (the
        // cuts plot at the bottom too) on screen or within scrolling reach.
        QScrollArea *area = tools->scrollHolder;
        ASSERT_NE(area, nullptr);
        EXPECT_TRUE(area->isVisible());
        EXPECT_GE(area->viewport()->width(), tools->width());
        // The rows of the tools that do not fit: 700 high in a viewport of 450 leaves 250, and the
        // scroll bar must then reach at least 250. Zero or less means all fits and no bar is
        // required.
        const int hidden = tools->height() - area->viewport()->height();
        if (hidden > 0) {
            EXPECT_TRUE(area->verticalScrollBar()->isVisible());
            EXPECT_GE(area->verticalScrollBar()->maximum(), hidden);
            // The bar sits in a container inside the scroll area, so its own position is not
            // relative to the area. Both rectangles are mapped to the area to be comparable.
            const QRect bar(area->verticalScrollBar()->mapTo(area, QPoint(0, 0)),
                            area->verticalScrollBar()->size());
            const QRect shown(tools->mapTo(area, QPoint(0, 0)), tools->size());
            // QRect::right() is left + width - 1: tools from 0 with width 200 end at 199, and the
            // bar may start at 200.
            EXPECT_GE(bar.left(), shown.right() + 1) << bar.left() << " " << shown.right();
        }
        EXPECT_FALSE(area->geometry().intersects(w->mainView->geometry()));
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        QApplication::processEvents();
        // Mapped after the scrolling, because the position within the viewport depends on the
        // scroll offset.
        const QRect cuts(tools->cutsFrame->mapTo(area->viewport(), QPoint(0, 0)), tools->cutsFrame->size());
        EXPECT_TRUE(area->viewport()->rect().contains(cuts)) << cuts.y() << " " << cuts.height();
        area->verticalScrollBar()->setValue(0);

        // The main view, the panel and the console share the height.
        EXPECT_GE(w->mainView->height(), 100);
        EXPECT_TRUE(davaveConsole->isVisible());
        EXPECT_GE(davaveConsole->height(), 60);

        // The longest hint of the views fits the status bar.
        auto *bar = qobject_cast<ZenStatusBar *>(w->statusBar());
        ASSERT_NE(bar, nullptr);
        for (const QString &hint :
             {QStringLiteral("Mouse-left: change colormap | Keys: d=measure distances : g=Gaussfit : "
                             "l=(un)lock position : s/c/x=source/continuum/delete spectral point : "
                             "r=remove spectrum"),
              QStringLiteral("Mouse-left: select range; Key-c: Display Center; Key-x: Continuum 1; "
                             "Key-v: Continuum 2")}) {
            bar->showMessage(hint);
            QStringList lines;
            // Returns the font chosen for the hint and fills `lines` with the text as it is broken
            // up; the checks below measure with that same font.
            const QFont f = bar->messageFont(hint, &lines);
            const QFontMetrics m(f);
            // Joined with single spaces the lines must give back the whole hint, so a shortened
            // text fails here.
            EXPECT_EQ(lines.join(QLatin1Char(' ')), hint);
            EXPECT_LE(lines.size() * m.height(), bar->height() + 2);
            for (const QString &line : lines)
                EXPECT_LE(m.horizontalAdvance(line), bar->messageRect().width()) << line.toStdString();
            // Keeps the fit from being reached by shrinking the text without limit. A font sized
            // in pixels would report -1 and fail too.
            EXPECT_GE(f.pointSizeF(), 6);
        }
        const QString shot = QStringLiteral("/hint-%1.png").arg(size.width());
        if (!keep.isEmpty()) w->grab().save(keep + shot);
    }
}
