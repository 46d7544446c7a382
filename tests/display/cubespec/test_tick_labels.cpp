// Tick labels that never overlap: the cube spectrum panel and the spectrum
// view at the default window size (800 x 500) and at 1600 x 1000, for
// spectra whose values span 0.001, 1, 7 and a million units. The tick step
// is chosen from the pixels the axis has as well as from the range, and
// the panel grows with the window.
#include <QApplication>
#include <QSet>

#include <functional>
#include <string>

#include "Fits.h"
#include "ZenCubeSpectrum.h"
#include "ZenCubeSpectrumViewer.h"
#include "ZenSingleBuffer.h"
#include "ZenView1D.h"
#include "ZenWidget1D.h"
#include "buffer_lookup.h"
#include "gui_harness.h"

namespace {

struct span {
    const char *base, *range;
};
const span spans[] = {{"5", "0.001"}, {"-0.5", "1"}, {"2", "7"}, {"0", "1e6"}};
const QSize sizes[] = {QSize(800, 500), QSize(1600, 1000)};

// No two of the rectangles touch, and the labels of one axis are at least
// two (an axis with labels a user can read off).
void expectApart(const QVector<QRect> &rects, const QStringList &labels, const std::string &what) {
    SCOPED_TRACE(what + ": " + labels.join(' ').toStdString());
    EXPECT_GE(rects.size(), 2);
    for (int i = 0; i < rects.size(); ++i)
        for (int j = i + 1; j < rects.size(); ++j)
            EXPECT_FALSE(rects[i].intersects(rects[j]))
                << labels[i].toStdString() << " and " << labels[j].toStdString();
    // Distinct labels: a coarser step never prints one value twice.
    EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
}

// For both window sizes and every span: runs the lines of `fill` (with the
// span's base and range for %1 and %2), which give a spectrum rising from
// base by range, and checks the labels of the view that shows it.
void forEverySpanAndSize(gui::windowHarness &h, const char *fill,
                         const std::function<ZenView1D *()> &shownView,
                         const std::function<void(ZenView1D *)> &sizeDone = {}) {
    ZenView1D *view = nullptr;
    for (const QSize &size : sizes) {
        h.window->resize(size);
        QApplication::processEvents();
        for (const span &s : spans) {
            const std::string what =
                std::to_string(size.width()) + " wide, from " + s.base + " over " + s.range;
            SCOPED_TRACE(what);
            for (const QString &line : QString::fromLatin1(fill).arg(s.base, s.range).split('\n'))
                ASSERT_TRUE(h.run(line));
            QApplication::processEvents();
            view = shownView();
            ASSERT_NE(view, nullptr);
            view->repaint();
            ZenBaseBuffer *b = view->getMyBuffer();
            ASSERT_NE(b, nullptr);
            EXPECT_NEAR(b->getSpecYMax() - b->getSpecYMin(), std::stod(s.range),
                        std::stod(s.range) * 1e-3);
            expectApart(view->yLabelRects, view->yLabelsDrawn, "y");
            expectApart(view->xLabelRects, view->xLabelsDrawn, "x");
        }
        if (sizeDone) sizeDone(view);
    }
}

} // namespace

TEST(TickLabels, CubeSpectrumPanelAtBothWindowSizes) {
    gui::expectSeconds(30);
    gui::windowHarness h;
    int lastHeight = 0;
    forEverySpanAndSize(
        h, "c = fits(6, 6, 50)\nfor (i = 1; i <= 50; i++) c[*, *, i] = %1 + %2 * (i - 1) / 49.0",
        [&]() -> ZenView1D * {
            ZenCubeSpectrum *panel = h.window->cubeSpectrum;
            if (!panel->isVisible()) return nullptr;
            panel->setPosition(3, 3);
            panel->repaint();
            return panel->viewer;
        },
        // The panel takes a share of a larger window.
        [&](ZenView1D *viewer) {
            EXPECT_GT(viewer->height(), lastHeight);
            lastHeight = viewer->height();
        });
}

TEST(TickLabels, SpectrumViewAtBothWindowSizes) {
    gui::expectSeconds(30);
    gui::windowHarness h;
    forEverySpanAndSize(
        h, "s = fits(200)\nfor (i = 1; i <= 200; i++) s[i] = %1 + %2 * (i - 1) / 199.0",
        [&]() -> ZenView1D * {
            ZenSingleBuffer *b = gui::singleBuffer(h, "s");
            auto *widget = b ? qobject_cast<ZenWidget1D *>(b->currentWidget) : nullptr;
            return widget ? qobject_cast<ZenView1D *>(widget->getView()) : nullptr;
        });
}

TEST(TickLabels, CoarserStepsFollowOneTwoFive) {
    struct stepCase {
        double step, lo, coarser, origin;
    };
    const stepCase cases[] = {
        {0.2, 0.3, 0.5, 0.0}, {0.5, -0.3, 1.0, -1.0},    {1.0, 7.5, 2.0, 6.0},
        {2.0, 3.0, 5.0, 0.0}, {5e-4, 5.0002, 1e-3, 5.0}, {2e5, 0, 5e5, 0},
    };
    for (const stepCase &c : cases) {
        ZenView1D::Ticks t;
        t.step = c.step;
        t.origin = c.lo;
        t.valid = true;
        const ZenView1D::Ticks n = ZenView1D::coarserTicks(t, c.lo);
        EXPECT_NEAR(n.step, c.coarser, c.coarser * 1e-9) << c.step;
        EXPECT_NEAR(n.origin, c.origin, c.coarser * 1e-6) << c.step;
        EXPECT_LE(n.origin, c.lo);
    }
}
