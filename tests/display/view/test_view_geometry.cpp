// The image view's geometry as a user meets it: the visible part and the
// minimum size per zoom, the centre kept through scrolling, quarter turns
// and mirrors against a freshly built display image, and printing.
#include <QAction>
#include "test_dir.h"
#include <QActionGroup>
#include <QFile>
#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QScrollBar>
#include <QStyle>

#include <cmath>
#include <cstring>

#include "Fits.h"
#include "ZenDisplayOrientation.h"
#include "python_runner.h"
#include "view_fixture.h"

using view::host;
using view::imageBuffer;

namespace {

// Sizes the scroll area so that the view's visible region is w x h.
void giveVisible(host &v, int w, int h) {
    // Resizing the area can make scroll bars come or go, which changes the visible region again,
    // so one correction may not be enough. At most four passes are made. If the size is still not
    // met, the function returns without a word, so a caller that depends on the exact size has to
    // check it.
    for (int i = 0; i < 4; ++i) {
        v.view->updateSize();
        QApplication::processEvents();
        const QSize s = v.view->visibleRegion().boundingRect().size();
        if (s == QSize(w, h)) break;
        // The area changes by the difference between wanted and measured size: with 285 visible
        // and 300 wanted it grows by 15. The events must run before the next measurement, or that
        // would still see the old layout.
        v.area->resize(v.area->width() + w - s.width(), v.area->height() + h - s.height());
        QApplication::processEvents();
    }
    // When the loop runs out of passes its last act is a resize, so the view is brought up to date
    // once more for the callers.
    v.view->updateSize();
    QApplication::processEvents();
}

// Finds an action of the window's colour map group by its icon text. Without a match the result is
// null, which callers must test before handing it to a buffer.
QAction *colourMap(gui::windowHarness &h, const char *name) {
    for (QAction *a : h.window->colourmapGroup->actions())
        if (a->iconText() == QLatin1String(name)) return a;
    return nullptr;
}

} // namespace

TEST(ViewGeometry, VisiblePartAndMinimumSize) {
    gui::windowHarness h;
    ZenSingleBuffer *wide = imageBuffer(h, "wide", 200, 100, [](int x, int) { return float(x); });
    ZenSingleBuffer *big = imageBuffer(h, "big", 1000, 1000, [](int x, int) { return float(x); });
    ASSERT_TRUE(wide && big);
    // Used for the image that overflows both ways: its visible extent is expected to be 300 less
    // one bar width on each axis, although the region itself measures 300 x 300.
    const int e = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    struct Case { ZenSingleBuffer *b; double zoom; double width, centreX, height, centreY; QSize minimum; };
    // A centre of -1 marks an axis that is not checked because the image is larger than the view
    // there. At zoom 2 the 200 x 100 image takes 400 x 200 screen pixels: 300 / 2 = 150 columns
    // show, while all 100 rows fit and the centre lies at 50. The minimum size is the image size
    // times the zoom.
    const Case cases[] = {
        {wide, 2, 150, -1, 100, 50, QSize(400, 200)},
        {wide, 1, 200, 100, 100, 50, QSize(200, 100)},
        {big, 1, 1000.0 * (300 - e) / 1000, -1, 1000.0 * (300 - e) / 1000, -1, QSize(1000, 1000)},
    };
    for (const Case &c : cases) {
        c.b->setZoomFactor(c.zoom);
        host v(c.b, 300, 300);
        giveVisible(v, 300, 300);
        ASSERT_EQ(v.view->visibleRegion().boundingRect().size(), QSize(300, 300));
        EXPECT_DOUBLE_EQ(c.b->visibleWidth, c.width) << c.zoom;
        EXPECT_DOUBLE_EQ(c.b->visibleHeight, c.height) << c.zoom;
        if (c.centreX >= 0) {
            EXPECT_DOUBLE_EQ(c.b->imageCenterX, c.centreX);
        }
        if (c.centreY >= 0) {
            EXPECT_DOUBLE_EQ(c.b->imageCenterY, c.centreY);
        }
        EXPECT_EQ(v.view->minimumSize(), c.minimum);
    }
}

TEST(ViewGeometry, CentreRoundTripThroughTheScrollBars) {
    gui::windowHarness h;
    ZenSingleBuffer *b = imageBuffer(h, "c", 3000, 2000, [](int x, int y) { return float(x + y); });
    ASSERT_NE(b, nullptr);
    host v(b, 400, 300);
    QScrollBar *hb = v.area->horizontalScrollBar(), *vb = v.area->verticalScrollBar();
    for (double zoom : {0.5, 1.0, 2.0, 4.0})
        for (int rotation : {0, 90, 180, 270}) {
            b->setOrientation(rotation, false, false);
            b->setZoomFactor(zoom);
            b->rebuildDisplayImage();
            // The first call applies the new zoom and shape, the events let the scroll area take
            // them up, and the second call works on the settled layout. The centre is set only
            // after that, because it depends on the bar ranges.
            v.view->updateSize();
            QApplication::processEvents();
            v.view->updateSize();
            // Both positions stay clear of the ends of the bars, where the centre could not be
            // reached. At zoom 0.5, y = 1500 is (2000 - 1500) * 0.5 = 250 screen pixels from the
            // upper edge, more than half of the 400 x 300 area on either axis.
            for (QPointF c : {QPointF(1234, 789), QPointF(600, 1500)}) {
                v.view->setImageCenter(c.x(), c.y());
                // Computes the centre back from the bar positions that setImageCenter has just
                // produced, which closes the round trip.
                v.view->scrollerMoved(hb->value(), vb->value());
                // Bars hold whole screen pixels, and at zoom 0.5 one of these spans two image
                // pixels, so the tolerance is 2 there. From zoom 1 upward it stays at one image
                // pixel.
                const double tolerance = std::max(1.0, 1 / zoom);
                EXPECT_NEAR(b->imageCenterX, c.x(), tolerance) << zoom << " " << rotation;
                EXPECT_NEAR(b->imageCenterY, c.y(), tolerance) << zoom << " " << rotation;
            }
        }
}

// The image position under the middle of the visible part, 1-based.
QPointF middlePosition(host &v) {
    // A bar's value is the offset of the first visible widget pixel, so adding half the visible
    // size gives the middle in widget coordinates: a value of 500 with 380 pixels visible gives
    // 690.
    const QSize s = v.view->visibleRegion().boundingRect().size();
    // If widgetToImage left these untouched, the -1 would be far from the positions the tests
    // expect and the comparison would fail.
    double x = -1, y = -1;
    v.view->widgetToImage(v.area->horizontalScrollBar()->value() + s.width() / 2,
                          v.area->verticalScrollBar()->value() + s.height() / 2, &x, &y);
    return QPointF(x, y);
}

TEST(ViewGeometry, TheCentreIsShownInTheMiddleOnBothAxes) {
    // The centre counts image pixels from the lower left corner: centring
    // on it, or clicking the middle button somewhere, puts that position
    // in the middle of the visible part, on x as on y, in every orientation,
    // within one screen pixel.
    gui::windowHarness h;
    ZenSingleBuffer *b = imageBuffer(h, "m", 3000, 2000, [](int x, int y) { return float(x + y); });
    ASSERT_NE(b, nullptr);
    host v(b, 400, 300);
    for (double zoom : {0.5, 1.0, 2.0, 4.0})
        for (int rotation : {0, 90, 180, 270})
            for (int flips = 0; flips < 4; flips += 3) {
                // The step of 3 gives flips the values 0 and 3 only, that is no mirror or both
                // together.
                b->setOrientation(rotation, flips & 1, flips & 2);
                b->setZoomFactor(zoom);
                b->rebuildDisplayImage();
                v.view->updateSize();
                QApplication::processEvents();
                const double screenPixel = 1 / zoom;
                for (QPointF c : {QPointF(1500, 1000), QPointF(1234.25, 789.5)}) {
                    v.view->setImageCenter(c.x(), c.y());
                    const QPointF m = middlePosition(v);
                    // The centre counts from 0 at the corner while widgetToImage counts from 1, so
                    // a centre of 1500 reads back as 1501.
                    EXPECT_NEAR(m.x(), c.x() + 1, screenPixel) << zoom << " " << rotation << " " << flips;
                    EXPECT_NEAR(m.y(), c.y() + 1, screenPixel) << zoom << " " << rotation << " " << flips;
                }
                const QSize s = v.view->visibleRegion().boundingRect().size();
                // The offsets differ in size and sign, so swapped or reversed axes would show. The
                // bar values are added because the mouse event takes coordinates of the whole view
                // widget, not of its visible part.
                const QPoint click(v.area->horizontalScrollBar()->value() + s.width() / 2 + 37,
                                   v.area->verticalScrollBar()->value() + s.height() / 2 - 23);
                double cx = -1, cy = -1;
                // The position under the pointer is read before the click, so that the expected
                // value does not depend on what the click changes.
                v.view->widgetToImage(click.x(), click.y(), &cx, &cy);
                QTest::mousePress(v.view, Qt::MiddleButton, {}, click);
                QTest::mouseRelease(v.view, Qt::MiddleButton, {}, click);
                const QPointF m = middlePosition(v);
                // No 1 is added here, because both values come from widgetToImage and share its
                // counting.
                EXPECT_NEAR(m.x(), cx, screenPixel) << zoom << " " << rotation << " " << flips;
                EXPECT_NEAR(m.y(), cy, screenPixel) << zoom << " " << rotation << " " << flips;
            }
}

TEST(ViewGeometry, OwnScrollingLeavesTheCentreAlone) {
    gui::windowHarness h;
    ZenSingleBuffer *b = imageBuffer(h, "strip", 2000, 100, [](int x, int) { return float(x); });
    ASSERT_NE(b, nullptr);
    host v(b, 300, 300);
    QScrollBar *hb = v.area->horizontalScrollBar(), *vb = v.area->verticalScrollBar();
    // The image widget hands every bar change on to the view.
    QObject::connect(hb, &QScrollBar::valueChanged, v.view,
                     [&](int value) { v.view->scrollerMoved(value, vb->value()); });
    // The strip is wider than the view, so a horizontal bar takes its extent from the height;
    // asking for 300 rows would make the area grow.
    giveVisible(v, 300, 300 - QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // The fields are set directly to a value other than the 1500 requested next, so any write by
    // the scrolling would be noticed.
    b->imageCenterX = 700;
    b->imageCenterY = 50;
    v.view->setImageCenter(1500, 50);
    // Proves that the bar did move; otherwise the unchanged centre below would say nothing.
    EXPECT_NE(hb->value(), 0);
    EXPECT_EQ(b->imageCenterX, 700); // not rewritten by its own scrolling
    ASSERT_EQ(vb->maximum(), 0);
    // Dragging the bar (a change of the user) moves the centre; y is the
    // middle of the visible height.
    hb->setValue(hb->value() - 200);
    // The drag starts from the bar position that shows 1500 in the middle, so 200 pixels back give
    // 1300, not 700 - 200 = 500.
    EXPECT_NEAR(b->imageCenterX, 1300, 1.5);
    EXPECT_NEAR(b->imageCenterY, 50, 1);
}

TEST(ViewGeometry, OrientationStepsAgreeWithTheRule) {
    // Every sequence of steps ends at the array that the final orientation
    // gives directly.
    Fits data;
    // Unequal sides make a quarter turn change the shape, and 15 different byte values make every
    // misplaced pixel visible to memcmp.
    ASSERT_TRUE(data.create(5, 3, Fits::I1));
    for (int i = 0; i < 15; ++i) data.i1data[i] = static_cast<uint8_t>(i);
    const int codes[] = {1, 301, 180, 302, 3, 301, 0, 90, 302, 270, 2, 301};
    DisplayOrientation o;
    Fits shown;
    shown.copy(data);
    for (int code : codes) {
        int turn, axis;
        bool swapped;
        // Updates o and reports the turn and mirror that lead from the old orientation to the new
        // one. On false there is nothing to apply and the array stays as it is. The turn goes
        // before the mirror, since the two do not commute.
        if (!orientationStep(o, code, turn, axis, swapped)) continue;
        if (turn) {
            ASSERT_TRUE(rot90(shown, turn));
        }
        if (axis) {
            ASSERT_TRUE(shown.flip(axis));
        }
        // This copy starts from the original data each time, while shown carries the result of all
        // steps so far, so an error in an early step also shows later.
        Fits direct;
        direct.copy(data);
        ASSERT_TRUE(orientDisplayArray(direct, o));
        // The row length is compared first, because 5 x 3 and 3 x 5 arrays both hold 15 bytes and
        // memcmp alone could not tell the shapes apart.
        ASSERT_EQ(direct.naxis[1], shown.naxis[1]) << code;
        EXPECT_EQ(std::memcmp(direct.i1data, shown.i1data, 15), 0) << "after code " << code;
    }
    int turn, axis;
    bool swapped;
    DisplayOrientation same{90, false, false};
    // Asking for the orientation already in force is no step, and neither is an angle that is not
    // a quarter turn.
    EXPECT_FALSE(orientationStep(same, 90, turn, axis, swapped));
    EXPECT_FALSE(orientationStep(same, 45, turn, axis, swapped));
}

TEST(ViewGeometry, TurnsAndMirrorsOfTheView) {
    gui::windowHarness h;
    auto gradient = [](int x, int) { return float(x); };
    ZenSingleBuffer *b = imageBuffer(h, "t", 200, 100, gradient);
    ZenSingleBuffer *fresh = imageBuffer(h, "f", 200, 100, gradient);
    ASSERT_TRUE(b && fresh);
    QAction *gray = colourMap(h, "gray");
    ASSERT_NE(gray, nullptr);
    b->setColormap(gray);
    fresh->setColormap(gray);
    host v(b, 260, 260), w(fresh, 260, 260);
    // The rows show three rules. A quarter turn exchanges the axes, so a mirror in x becomes one
    // in y. Codes 90 and 270 name the final angle and do not add up: 90 then 270 ends at 270, not
    // 0. setFlipX(true) twice stays mirrored, whereas 301 twice cancels out.
    struct Row { bool startFlipX; QVector<int> steps; QSize size; int rotation; bool fx, fy; };
    // Steps: codes of applyOrientation; -1 stands for setFlipX(true).
    const Row rows[] = {
        {false, {90}, QSize(100, 200), 90, false, false},
        {true, {90}, QSize(100, 200), 90, false, true},
        {false, {90, 270}, QSize(100, 200), 270, false, false},
        {false, {-1, -1}, QSize(200, 100), 0, true, false},
        {false, {301, 301}, QSize(200, 100), 0, false, false},
    };
    QImage after90;
    for (const Row &r : rows) {
        b->setOrientation(0, r.startFlipX, false);
        b->updateScaling();
        for (int code : r.steps) {
            if (code == -1)
                v.view->setFlipX(true);
            else
                v.view->applyOrientation(code);
        }
        EXPECT_EQ(b->image->size(), r.size);
        EXPECT_EQ(b->rotation, r.rotation);
        EXPECT_EQ(b->flipX, r.fx);
        EXPECT_EQ(b->flipY, r.fy);
        // The second buffer is set straight to the expected values of the row, not to those read
        // from b, and its view is the reference for the stepped one.
        fresh->setOrientation(r.rotation, r.fx, r.fy);
        fresh->updateScaling();
        const QImage ours = v.grab(), theirs = w.grab();
        EXPECT_EQ(ours, theirs) << r.steps.size() << " steps, rotation " << r.rotation;
        // The gradient (value = x) in the direction of the buffer's turn.
        const QImage &im = *b->image;
        // The remainder picks the last row for either shape: 199 % 200 = 199 and 199 % 100 = 99.
        // Column 50 and row 50 exist in both. The comparisons rely on a larger pixel value having
        // a larger index.
        const int top = im.pixelIndex(50, 0), bottom = im.pixelIndex(50, 199 % im.height());
        const int left = im.pixelIndex(0, 50 % im.height()), right = im.pixelIndex(im.width() - 1, 50 % im.height());
        if (r.rotation == 90 && !r.fy) {
            EXPECT_GT(top, bottom); // x grows upward
            // Kept for the 270 row further down, so the plain 90 row has to stay ahead of it in
            // the table.
            after90 = ours;
            view::saveArtifact(ours, "view_turn90.png");
        }
        if (r.rotation == 270) {
            EXPECT_LT(top, bottom); // reversed against the 90 case
            EXPECT_NE(ours, after90);
        }
        if (r.rotation == 0 && r.fx) {
            EXPECT_GT(left, right);
        }
        if (r.rotation == 0 && !r.fx) {
            EXPECT_LT(left, right);
        }
    }
}

TEST(ViewPrinting, WindowAndPdfThroughTheSeam) {
    // The window holds the whole image whatever the shapes: square,
    // slightly wide or high images on pages of either orientation.
    struct windowCase {
        int w, h;
        float aspect;
        // One side of the image is kept and the other enlarged until width / height equals the
        // page's aspect. For 100 x 300 at 0.5 the height stays and the width becomes 150; for 128
        // x 128 at 0.7 the width stays and the height is 128 / 0.7 = 182.9, rounded to 183.
        QRect window;
    } windows[] = {
        {100, 300, 0.5f, QRect(0, 0, 150, 300)},  {300, 100, 1.5f, QRect(0, 0, 300, 200)},
        {128, 128, 0.7f, QRect(0, 0, 128, 183)},  {128, 128, 1.5f, QRect(0, 0, 192, 128)},
        {120, 100, 1.5f, QRect(0, 0, 150, 100)},  {100, 120, 0.5f, QRect(0, 0, 100, 200)},
        {300, 100, 0.7f, QRect(0, 0, 300, 429)},  {90, 100, 1.0f, QRect(0, 0, 100, 100)},
        {1, 5000, 2.0f, QRect(0, 0, 10000, 5000)}, {300, 200, 1.5f, QRect(0, 0, 300, 200)},
    };
    for (const windowCase &c : windows)
        EXPECT_EQ(ZenView2D::printWindow(c.w, c.h, c.aspect), c.window) << c.w << " x " << c.h;

    gui::windowHarness h;
    ZenSingleBuffer *b = imageBuffer(h, "pr", 256, 256, [](int x, int y) { return float(x * y); });
    ASSERT_NE(b, nullptr);
    host v(b, 300, 300);
    const QString pdf = zz::qInTestDir("{tmp}/view_print/out.pdf");
    QDir().mkpath(zz::qTestPath("view_print"));
    int asked = 0;
    // Takes the place of the print dialog: it sets up the printer, and true lets printing go on.
    // It captures locals by reference, so it is reset to null before they go out of scope.
    ZenView2D::printDialogHook = [&](QPrinter *printer) {
        ++asked;
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        return true;
    };
    // Qt keeps override cursors on a stack. Finding this cross on top after printing shows that
    // printImage removed whatever it pushed and nothing more.
    QApplication::setOverrideCursor(Qt::CrossCursor);
    v.view->printImage();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    QApplication::restoreOverrideCursor();
    EXPECT_EQ(asked, 1);
    // Prints the file's first four bytes and the number of page objects. The lookahead rejects a
    // following letter, so the /Pages tree node is not counted.
    EXPECT_EQ(runPython("import re\n"
                        "d = open('{tmp}/view_print/out.pdf', 'rb').read()\n"
                        "print(d[:4].decode(), len(re.findall(rb'/Type\\s*/Page(?![a-zA-Z])', d)))\n"),
              "%PDF 1\n");

    // No display image: no dialog, nothing printed.
    QFile::remove(pdf);
    *b->image = QImage();
    v.view->printImage();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ZenView2D::printDialogHook = nullptr;
}

// Printed to PDF on A4, portrait and landscape, a square, a high and a wide
// image each reach the page whole: ghostscript's rendering of the page,
// cut to the image's extent, has the image's shape and shows its pixels.
TEST(ViewPrinting, EveryRowAndColumnReachesThePage) {
    gui::windowHarness h;
    const QString dir = zz::qTestPath("view_print_fit");
    QDir().mkpath(dir);
    struct imageCase {
        const char *name;
        int w, h;
    } images[] = {{"sq", 128, 128}, {"tall", 100, 300}, {"wide", 300, 100}};
    std::string report;
    for (const imageCase &c : images) {
        // Dark values everywhere but one bright pixel, so that the image's
        // edges stand out against the white page.
        const int w = c.w, hh = c.h;
        // The steps of 37 and 91 modulo 200 give neighbouring pixels different values, so a lost
        // or shifted row or column changes the comparison.
        ZenSingleBuffer *b = imageBuffer(h, c.name, w, hh, [w, hh](int x, int y) {
            return x == w / 2 && y == hh / 2 ? 1000.0f : float((x * 37 + y * 91) % 200);
        });
        ASSERT_NE(b, nullptr) << c.name;
        host v(b, 300, 300);
        const QString shown = dir + "/" + c.name + ".png";
        // Saves the display image itself as the reference for the page. Its name has no -p or -l,
        // so the rendered pages do not overwrite it.
        ASSERT_TRUE(b->image->convertToFormat(QImage::Format_RGB32).save(shown));
        for (QPageLayout::Orientation o : {QPageLayout::Portrait, QPageLayout::Landscape}) {
            const QString pdf = dir + "/" + c.name + (o == QPageLayout::Portrait ? "-p" : "-l") + ".pdf";
            ZenView2D::printDialogHook = [&](QPrinter *printer) {
                printer->setOutputFormat(QPrinter::PdfFormat);
                printer->setOutputFileName(pdf);
                printer->setPageSize(QPageSize(QPageSize::A4));
                printer->setPageOrientation(o);
                return true;
            };
            v.view->printImage();
            // Cleared after each print, since the lambda refers to pdf and o of this pass.
            ZenView2D::printDialogHook = nullptr;
            const std::string page = (pdf.left(pdf.size() - 4) + ".png").toStdString();
            // At 100 dots per inch an A4 page is about 827 x 1169 pixels. A failed rendering ends
            // the test here, before the script would read a missing page.
            ASSERT_EQ(std::system((std::string(ZZ_GS) + " -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r100 "
                                   "-sOutputFile=" + page + " " + pdf.toStdString() + " >/dev/null 2>&1")
                                      .c_str()),
                      0)
                << pdf.toStdString();
            // The box around all pixels darker than 240 in some channel is taken as the printed
            // image, and its aspect must agree within 2 percent. Each image pixel is then looked
            // up at the middle of its cell: with 128 columns across 768 page pixels, column 0 is
            // read at 3. More than 97 percent must match within 12 per channel, which leaves room
            // for blended edges.
            report += runPython("import numpy as np\nfrom PIL import Image\n"
                                "page = np.asarray(Image.open('" + page + "').convert('RGB')).astype(int)\n"
                                "img = np.asarray(Image.open('" + shown.toStdString() + "').convert('RGB')).astype(int)\n"
                                "ink = (page < 240).any(axis=2)\n"
                                "rows = np.nonzero(ink.any(axis=1))[0]; cols = np.nonzero(ink.any(axis=0))[0]\n"
                                "y0, y1, x0, x1 = rows.min(), rows.max() + 1, cols.min(), cols.max() + 1\n"
                                "h, w = img.shape[:2]\n"
                                "shape = abs((x1 - x0) / (y1 - y0) - w / h) < 0.02 * w / h\n"
                                "ys = (y0 + (np.arange(h) + 0.5) * (y1 - y0) / h).astype(int)\n"
                                "xs = (x0 + (np.arange(w) + 0.5) * (x1 - x0) / w).astype(int)\n"
                                "near = (np.abs(page[ys][:, xs] - img) <= 12).all(axis=2).mean()\n"
                                "print('" + std::string(c.name) + "', bool(shape), near > 0.97)\n");
        }
    }
    // Three images on two page orientations give six lines, portrait before landscape for each.
    EXPECT_EQ(report, "sq True True\nsq True True\ntall True True\ntall True True\nwide True True\nwide True True\n");
}
