// The contour display in the main window: automatic and typed levels, the
// editor's colours, the drawing's size and the visible part it records,
// the drag that sets the level count, and the lines on screen.
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <thread>

#include "Fits.h"
#include "ZenWidgetContour.h"
#include "davave_thread.h"
#include "fixtures.h"

namespace {

std::vector<double> levelsOf(txContour *d) {
    std::vector<double> v;
    for (txint64 i = 0; i < d->levels->elementCount; ++i) v.push_back(d->levels->r8data[i]);
    return v;
}

// The editor's background as a user sees it, right of the text.
QRgb editorBackground(EscLineEdit *e) {
    const QImage g = e->grab().toImage();
    return g.pixel(g.width() - 48, g.height() / 2) & 0xffffff;
}

// A mouse move with the given buttons held, sent to the widget.
void moveWith(QWidget *w, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at.toPoint()), Qt::NoButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

struct contourSetup {
    gui::windowHarness h;
    fixture::scratch s;
    ZenSingleBuffer *b = nullptr;
    ZenWidgetContour *c = nullptr;
    // A ramp 0 .. 100 along x, 101 x 20 pixels.
    contourSetup() {
        b = fixture::loadImage(h, s, "a", 101, 20, "x - 1");
        c = fixture::showAs<ZenWidgetContour>(h, b, 2);
    }
};

} // namespace

TEST(ContourWidget, AutomaticAndTypedLevels) {
    contourSetup t;
    ASSERT_TRUE(t.c);
    ZenSingleBuffer *b = t.b;
    txContour *d = t.c->drawing;
    EscLineEdit *e = t.c->editor;
    t.c->updateScaling();
    ASSERT_EQ(b->getImageScaleMin(), 0);
    ASSERT_EQ(b->getImageScaleMax(), 100);

    d->repaint();
    EXPECT_EQ(e->text(), QStringLiteral("0,12.5,25,37.5,50,62.5,75,87.5,100"));
    EXPECT_EQ(levelsOf(d).size(), 9u);
    EXPECT_EQ(editorBackground(e), qRgb(200, 200, 200) & 0xffffff);

    b->scaling = 1;
    d->levelCount = 3;
    d->repaint();
    EXPECT_EQ(levelsOf(d), std::vector<double>({0, 100}));
    EXPECT_EQ(e->text(), QStringLiteral("0,100"));
    b->scaling = 2;
    d->levelCount = 4;
    d->repaint();
    const std::vector<double> root = levelsOf(d);
    ASSERT_EQ(root.size(), 3u);
    // 2^-1.5, 2^-1, 2^-0.5 stretched over 0 .. 100.
    EXPECT_NEAR(root[1], 100 * (0.5 - std::pow(2, -1.5)) / (std::pow(2, -0.5) - std::pow(2, -1.5)), 1e-9);

    struct Typed {
        const char *text;
        std::vector<double> levels;
    };
    for (const Typed &typed : {Typed{"5,10,,20", {5, 10, 20}}, Typed{"5,x", {5, 0}}}) {
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, QString::fromLatin1(typed.text));
        EXPECT_EQ(editorBackground(e), 0xffffffu) << typed.text;
        QTest::keyClick(e, Qt::Key_Return);
        EXPECT_TRUE(t.c->manualLevels);
        d->repaint();
        EXPECT_EQ(levelsOf(d), typed.levels) << typed.text;
        EXPECT_EQ(e->text(), QString::fromLatin1(typed.text));
        EXPECT_EQ(editorBackground(e), 0xffffffu) << typed.text;
    }

    // Escape: automatic again, grey, and the key goes no further.
    QTest::keyClick(e, Qt::Key_Escape);
    EXPECT_FALSE(t.c->manualLevels);
    d->repaint();
    ASSERT_EQ(levelsOf(d).size(), 3u);
    EXPECT_EQ(e->text(), QStringLiteral("0,%1,100").arg(levelsOf(d)[1], 0, 'g', 6));
    EXPECT_EQ(editorBackground(e), qRgb(200, 200, 200) & 0xffffff);

    // The buttons: accept makes the typed levels count, cancel drops them.
    e->setText(QStringLiteral("42"));
    e->acceptButton->click();
    EXPECT_TRUE(t.c->manualLevels);
    d->repaint();
    EXPECT_EQ(levelsOf(d), std::vector<double>({42}));
    e->cancelButton->click();
    EXPECT_FALSE(t.c->manualLevels);
    EXPECT_EQ(e->acceptButton->toolTip(), QStringLiteral("Accept values"));
    EXPECT_EQ(e->cancelButton->toolTip(), QStringLiteral("Cancel values"));
    EXPECT_EQ(e->cancelButton->geometry(), QRect(e->width() - 20, 0, 20, 20));
    EXPECT_EQ(e->acceptButton->geometry(), QRect(e->width() - 40, 0, 20, 20));

    // An empty editor gives no levels and no lines.
    e->setText(QString());
    e->acceptButton->click();
    d->repaint();
    EXPECT_TRUE(levelsOf(d).empty());
}

TEST(ContourWidget, LinesOnScreenAndLayout) {
    contourSetup t;
    ASSERT_TRUE(t.c);
    txContour *d = t.c->drawing;
    t.c->updateScaling();
    t.c->applyZoom(3);
    ASSERT_EQ(d->size(), QSize(303, 60));
    t.c->resize(500, 300);
    EXPECT_EQ(t.c->editor->geometry(), QRect(0, 0, 500, 20));
    EXPECT_EQ(t.c->scrollArea->geometry(), QRect(0, 20, 500, 300 - 20 - ZenWidgetContour::wedgeHeight));
    QApplication::processEvents();

    // Level 12.5 lies at x = 13.5, drawn at widget x (13.5 - 0.5) * 3 = 39,
    // between pixel columns 38 and 39; read from what the widget shows.
    const QImage g = t.c->grab().toImage();
    fixture::saveArtifact(g, QStringLiteral("contour-ramp.png"));
    auto at = [&](int x, int y) { return qGray(g.pixel(d->mapTo(t.c, QPoint(x, y)))); };
    const int y = 30;
    EXPECT_LT(std::min(at(38, y), at(39, y)), 180);
    EXPECT_GT(at(30, y), 200);
    int dark = 0;
    for (int x = 2; x < d->width() - 2; ++x)
        if (at(x, y) < 180) ++dark;
    EXPECT_GE(dark, 8); // the levels but the one at the minimum, one or two columns each
    EXPECT_LE(dark, 20);
    // The black frame.
    EXPECT_LT(at(0, 5), 180);
    const int r = d->width() - 1, b = d->height() - 1;
    EXPECT_LT(std::min({at(r, b), at(r - 1, b - 1), at(r - 1, b), at(r, b - 1)}), 180);
}

TEST(ContourWidget, SizeAndVisibleRectangle) {
    gui::windowHarness h;
    fixture::scratch s;
    ZenSingleBuffer *b = fixture::loadImage(h, s, "r", 100, 50, "x + y");
    auto *c = fixture::showAs<ZenWidgetContour>(h, b, 2);
    ASSERT_TRUE(c);
    b->setOrientation(90, false, false);
    c->applyZoom(2);
    EXPECT_EQ(c->drawing->size(), QSize(100, 200));
    b->setOrientation(0, false, false);
    c->orientationChanged();
    EXPECT_EQ(c->drawing->size(), QSize(200, 100));

    // 300 x 200 pixels at zoom 2 in a smaller area, scrolled to the
    // bottom right corner: the data pixels on screen are the right and
    // bottom ones (y = 1 is the bottom row).
    ZenSingleBuffer *w = fixture::loadImage(h, s, "w", 300, 200, "x * y");
    auto *cw = fixture::showAs<ZenWidgetContour>(h, w, 2);
    ASSERT_TRUE(cw);
    cw->applyZoom(2);
    ASSERT_EQ(cw->drawing->size(), QSize(600, 400));
    cw->resize(310, 250);
    QApplication::processEvents();
    QScrollArea *area = cw->scrollArea;
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QApplication::processEvents();
    cw->drawing->repaint();
    const QSize view = area->viewport()->size();
    const int vw = (view.width() + 1) / 2, vh = (view.height() + 1) / 2;
    EXPECT_EQ(w->visibleWidth, vw);
    EXPECT_EQ(w->visibleHeight, vh);
    EXPECT_EQ(w->imageCenterX, (300 - vw + 1 + 300) / 2);
    EXPECT_EQ(w->imageCenterY, (1 + vh) / 2);

    // Top left corner, flipped in x: now the data's left columns show at
    // the right, so the top left of the screen shows the right columns.
    w->setOrientation(0, true, false);
    area->horizontalScrollBar()->setValue(0);
    area->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    cw->drawing->repaint();
    EXPECT_EQ(w->visibleWidth, vw);
    EXPECT_EQ(w->imageCenterX, (300 - vw + 1 + 300) / 2);
    EXPECT_EQ(w->imageCenterY, (200 - vh + 1 + 200) / 2);
}

TEST(ContourWidget, DragSetsLevelCountAndBrightness) {
    contourSetup t;
    ASSERT_TRUE(t.c);
    txContour *d = t.c->drawing;
    t.c->updateScaling();
    QWidget *area = t.c->parentWidget();
    ASSERT_EQ(area, t.b);
    const QPoint offset = d->pos() + t.c->pos();
    const double W = area->width(), H = area->height();

    // The bottom edge: two levels, so a single automatic one, at the scale
    // maximum.
    const QPointF bottom(W / 2 - offset.x(), H - offset.y());
    moveWith(d, bottom, Qt::LeftButton);
    EXPECT_EQ(d->levelCount, 2);
    EXPECT_EQ(t.b->getBrightness(), 500);
    d->repaint();
    EXPECT_EQ(levelsOf(d), std::vector<double>({100}));
    EXPECT_EQ(t.c->editor->text(), QStringLiteral("100"));

    // Near the top (and beyond it) the count stops at 30.
    for (double y : {0.0, -40.0}) {
        moveWith(d, QPointF(W / 4 - offset.x(), y - offset.y()), Qt::LeftButton);
        EXPECT_EQ(d->levelCount, 30) << y;
    }
    EXPECT_EQ(t.b->getBrightness(), 250);
    moveWith(d, QPointF(0, H / 2 - offset.y()), Qt::LeftButton);
    EXPECT_EQ(d->levelCount, 15);
    EXPECT_EQ(t.b->getContrast(), 500);
    EXPECT_TRUE(t.b->getWidget2D());
}

TEST(ContourWidget, MovesReadKeysMoveThePointer) {
    contourSetup t;
    ASSERT_TRUE(t.c);
    txContour *d = t.c->drawing;
    d->repaint();
    t.h.window->currentDataBuffer = nullptr;
    moveWith(d, QPointF(10, 10), Qt::NoButton);
    EXPECT_EQ(t.h.window->currentDataBuffer, t.b);
    EXPECT_TRUE(d->hasFocus());
    // The widget position maps back to the data pixel under it.
    const QPointF p = d->inverseTransform.map(QPointF(10, 10));
    EXPECT_NEAR(p.x(), 10 / t.b->getZoomFactor() + 0.5, 1e-9);

    // While the interpreter holds the data, a move skips the readout and
    // does not wait.
    std::atomic<bool> held{false}, release{false};
    std::thread writer([&] {
        dataLock().lockForWrite();
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        dataLock().unlock();
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    moveWith(d, QPointF(12, 12), Qt::NoButton);
    release = true;
    writer.join();

    QCursor::setPos(200, 150);
    const QPoint start = QCursor::pos();
    const std::pair<int, QPoint> keys[] = {{Qt::Key_Right, {1, 0}},
                                           {Qt::Key_Left, {0, 0}},
                                           {Qt::Key_Down, {0, 1}},
                                           {Qt::Key_Up, {0, 0}}};
    for (auto [key, at] : keys) {
        QTest::keyClick(d, static_cast<Qt::Key>(key));
        EXPECT_EQ(QCursor::pos(), start + at) << key;
    }
    QTest::keyClick(d, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(QCursor::pos(), start);
    d->setCursor(Qt::WaitCursor);
    QTest::keyClick(d, Qt::Key_Right);
    EXPECT_EQ(QCursor::pos(), start);
}

TEST(ContourWidget, MovesOverTheWidgetReachTheDrawing) {
    contourSetup t;
    ASSERT_TRUE(t.c);
    txContour *d = t.c->drawing;
    t.h.window->currentDataBuffer = nullptr;
    // A drag that the contour widget receives is the drawing's drag.
    const QPoint inside = d->mapTo(t.c, QPoint(3, 3));
    QMouseEvent drag(QEvent::MouseMove, inside, t.c->mapToGlobal(inside), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(t.c, &drag);
    EXPECT_EQ(t.h.window->currentDataBuffer, t.b);
    const double py = 3 + d->pos().y() + t.c->pos().y(), H = t.b->height();
    const int expected = qBound(2, static_cast<int>((H - py) / H * 30), 30);
    EXPECT_EQ(d->levelCount, expected);
}
