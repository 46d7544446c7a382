// The program at the size it opens with (800 x 500), on a virtual X server
// where window geometry and screen pixels are real: every new buffer can be
// scrolled to its far corner and its overview frames the visible part, the
// viewing tools show the buffer that is current (nothing for a table), a
// long command shows in the status bar and the prompt that it runs, and the
// box for a file that cannot be read names the file and the reason.
#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ZenCubeSpectrum.h"
#include "ZenMag.h"
#include "ZenScroller.h"
#include "ZenSingleBuffer.h"
#include "ZenTotal.h"
#include "ZenView2D.h"
#include "ZenViewingTools.h"
#include "ZenWidget2D.h"
#include "ZenMainView.h"
#include "scriptEditor.h"
#include "buffer_lookup.h"
#include "clipped_parts.h"
#include "gui_harness.h"
#include "imRedSmooth.h"
#include "python_runner.h"
#include "x_display.h"

#define ON_X() ON_X_DISPLAY_OR_SKIP("1280x1024x24", "no virtual X server (Xvfb)")

namespace {

// The colour of the highest display index in the colour map "bb".
const QRgb brightest = qRgb(255, 254, 189);

ZenSingleBuffer *currentSingle(gui::windowHarness &h) {
    return qobject_cast<ZenSingleBuffer *>(h.window->getCurrentBuffer());
}

// The screen pixels of a widget's whole area.
QImage onScreen(QWidget *w) {
    return gui::screenPixels(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
}

// Waits until the pixel at p of the widget's area shows the colour.
bool showsAt(QWidget *w, QPoint p, QRgb colour) {
    return gui::waitFor([&] { return onScreen(w).pixel(p) == colour; }, 5000);
}

// What the widget paints (the tools panel scrolls: at the default size
// part of it may lie below the visible area).
QImage painted(QWidget *w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Whether every pixel of the widget shows one colour.
bool plain(const QImage &image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0)) return false;
    return true;
}

// Checks the current buffer as a user meets a new 1024 x 1024 buffer at
// 100 %: centred, scroll bars that reach its bottom-right corner, the
// overview's frame.
void checkNewBuffer(gui::windowHarness &h, const char *how) {
    SCOPED_TRACE(how);
    QApplication::processEvents();
    ZenSingleBuffer *b = currentSingle(h);
    ASSERT_NE(b, nullptr);
    auto *widget = qobject_cast<ZenWidget2D *>(b->currentWidget);
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(b->image && b->image->size() == QSize(1024, 1024));
    EXPECT_EQ(widget->getView2D()->minimumSize(), QSize(1024, 1024));
    QScrollBar *hs = widget->getScroller()->horizontalScrollBar();
    QScrollBar *vs = widget->getScroller()->verticalScrollBar();
    ASSERT_GT(hs->maximum(), 0);
    ASSERT_GT(vs->maximum(), 0);
    // Centred on the image's middle.
    EXPECT_NEAR(hs->value(), hs->maximum() / 2.0, 1.0);
    EXPECT_NEAR(vs->value(), vs->maximum() / 2.0, 1.0);
    // The overview frames the visible part.
    ZenTotal *overview = h.window->viewingTools->overview;
    const QImage overviewPicture = painted(overview);
    EXPECT_FALSE(overview->wholeImageVisible());
    EXPECT_GT(b->visibleWidth, 100);
    EXPECT_LT(b->visibleWidth, 1024);
    EXPECT_GE(overview->x2, overview->x1);
    EXPECT_GE(overview->y2, overview->y1);
    EXPECT_EQ(overviewPicture.pixel(overview->x1 - 1, overview->y1 - 1), qRgb(255, 255, 255));
    EXPECT_EQ(overviewPicture.pixel(overview->x2, overview->y2), qRgb(255, 255, 255));
    // The scroll bars alone bring the bottom-right corner into view.
    hs->setValue(hs->maximum());
    vs->setValue(vs->maximum());
    // The viewport then shows the display image's last columns and rows:
    // the bright block, in the colour the display image gives it.
    QWidget *port = widget->getScroller()->viewport();
    const QPoint corner(port->width() - 4, port->height() - 4);
    const QRgb expected = b->image->pixel(1024 - 4, 1024 - 4);
    EXPECT_NE(expected, b->image->pixel(512, 512));
    EXPECT_TRUE(showsAt(port, corner, expected));
}

} // namespace

TEST(DefaultSize, EveryNewBufferScrollsToItsFarCorner) {
    ON_X();
    gui::expectSeconds(30);
    gui::windowHarness h;
    ASSERT_EQ(h.window->size(), QSize(800, 500));
    // The bright block at the bottom-right corner (pixel rows count from
    // the bottom).
    ASSERT_TRUE(h.run("buffer1 = fits(1024, 1024)"));
    ASSERT_TRUE(h.run("buffer1[1013:1024, 1:12] = 100"));
    checkNewBuffer(h, "assigned");

    ASSERT_TRUE(h.run("b = buffer1 * 2"));
    EXPECT_EQ(h.window->windowTitle(), "Zizuziv - b");
    checkNewBuffer(h, "b = buffer1 * 2");

    h.window->buffersClicked(2); // Buffer > Duplicate current
    ASSERT_TRUE(h.waitIdle());
    EXPECT_EQ(h.window->windowTitle(), "Zizuziv - buffer2");
    checkNewBuffer(h, "Duplicate current");

    h.window->imredClicked(0); // ImRed > Smooth...
    imRedSmooth *d = h.window->findChild<imRedSmooth *>();
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(d->newBufferButton, Qt::LeftButton, {},
                      QPoint(8, d->newBufferButton->height() / 2));
    ASSERT_TRUE(d->newBufferButton->isChecked());
    QPushButton *ok = nullptr;
    for (QPushButton *b : d->findChildren<QPushButton *>())
        if (b->text() == "Ok") ok = b;
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(h.waitIdle());
    EXPECT_EQ(h.window->windowTitle(), "Zizuziv - buffer3");
    checkNewBuffer(h, "Smooth into a new buffer");
}

TEST(DefaultSize, ViewingToolsShowNothingForATable) {
    ON_X();
    gui::expectSeconds(30);
    ASSERT_EQ(runPython("import numpy as np\nfrom astropy.io import fits\n"
                        "t = np.linspace(1, 0.5, 769).astype('f4')\n"
                        "cols = [fits.Column(name='TEMPERATURE', format='E', array=t),\n"
                        "        fits.Column(name='POLARIZATION', format='E', array=t / 2)]\n"
                        "fits.HDUList([fits.PrimaryHDU(), fits.BinTableHDU.from_columns(cols)])"
                        ".writeto('{tmp}/window.fits')\n"
                        "im = np.zeros((64, 64), np.float32)\n"
                        "im[20:40, 10:30] = 5\n"
                        "fits.PrimaryHDU(im).writeto('{tmp}/image.fits')\n"
                        "print('ok')\n"),
              "ok\n");
    // Started with the table: the start-up image was shown before it.
    gui::windowHarness h({zz::qTestPath("window.fits[1]")});
    ZenViewingTools *tools = h.window->viewingTools;
    ASSERT_TRUE(tools->isVisible());
    ASSERT_NE(h.window->getCurrentBuffer(), nullptr);
    EXPECT_EQ(h.window->getCurrentBuffer()->getViewMode(), 3);
    QApplication::processEvents();
    for (QWidget *w :
         {static_cast<QWidget *>(tools->magnifier), static_cast<QWidget *>(tools->overview)}) {
        w->repaint();
        EXPECT_TRUE(gui::waitFor([&] { return plain(painted(w)); }, 5000));
    }
    // An image after it is shown in the tools again, its overview label
    // in white.
    ASSERT_TRUE(h.run("img = readfits(\"{tmp}/image.fits\")"));
    QApplication::processEvents();
    EXPECT_TRUE(gui::waitFor([&] { return !plain(painted(tools->overview)); }, 5000));
    EXPECT_TRUE(gui::waitFor([&] { return !plain(painted(tools->magnifier)); }, 5000));
    // Back to the table: cleared again.
    h.window->mainView->makeBufferCurrent(
        h.window->mainView->getBuffer(gui::variableIndex("buffer1")));
    QApplication::processEvents();
    EXPECT_EQ(h.window->getCurrentBuffer()->getViewMode(), 3);
    EXPECT_TRUE(gui::waitFor([&] { return plain(painted(tools->overview)); }, 5000));
    EXPECT_TRUE(gui::waitFor([&] { return plain(painted(tools->magnifier)); }, 5000));
}

TEST(DefaultSize, BeforeThePointerMovesTheMagnifierShowsTheImageMiddle) {
    ON_X();
    gui::windowHarness h;
    // A bright 3 x 3 block around the middle pixel (32, 32) of a dark image.
    ASSERT_TRUE(h.run("m = fits(63, 63)"));
    ASSERT_TRUE(h.run("m[31:33, 31:33] = 10"));
    ZenMag *mag = h.window->viewingTools->magnifier;
    EXPECT_FALSE(mag->centerSet);
    const QImage region = mag->region();
    ASSERT_EQ(region.size(), QSize(25, 25));
    // The middle of the 25 x 25 region is the image's middle pixel.
    EXPECT_EQ(region.pixel(12, 12), brightest);
    EXPECT_EQ(region.pixel(11, 13), brightest);
    EXPECT_NE(region.pixel(9, 9), brightest);
    EXPECT_NE(region.pixel(15, 15), brightest);
    EXPECT_EQ(painted(mag).pixel(mag->width() / 2, mag->height() / 2), brightest);
}

TEST(DefaultSize, ALongCommandShowsThatItRunsAndWhatWaits) {
    ON_X();
    gui::expectSeconds(30);
    gui::windowHarness h;
    QLabel *label = h.window->commandLabel;
    QLabel *prompt = h.console()->promptLabel();
    EXPECT_FALSE(label->isVisible());
    EXPECT_EQ(prompt->text(), "DAVAVE> ");
    ASSERT_TRUE(h.run("k = 0"));
    h.console()->executeCommand("while (k >= 0) k++");
    ASSERT_TRUE(gui::waitFor([&] { return label->isVisible(); }));
    EXPECT_TRUE(label->text().startsWith("Running for ")) << label->text().toStdString();
    EXPECT_TRUE(label->text().endsWith(" s: while (k >= 0) k++")) << label->text().toStdString();
    EXPECT_EQ(prompt->text(), "DAVAVE [running]> ");
    // The label sits in the status bar, inside the window.
    EXPECT_TRUE(
        h.window->rect().contains(QRect(label->mapTo(h.window, QPoint(0, 0)), label->size())));
    // A typed line waits behind it, and the prompt says so.
    h.console()->inputLine()->setText("print \"after\"");
    QTest::keyClick(h.console()->inputLine(), Qt::Key_Return);
    ASSERT_TRUE(gui::waitFor([&] { return prompt->text() == "DAVAVE [1 queued]> "; }));
    // The time goes on.
    ASSERT_TRUE(gui::waitFor([&] { return label->text().startsWith("Running for 1 s: "); }, 5000))
        << label->text().toStdString();
    // DAVAVE > Send Interrupt ends the loop; the waiting line runs.
    h.window->davaveInterrupt();
    ASSERT_TRUE(h.waitIdle());
    EXPECT_TRUE(gui::waitFor([&] { return !label->isVisible() && prompt->text() == "DAVAVE> "; }));
    EXPECT_EQ(h.consoleLines().last(), "after");
}

TEST(DefaultSize, TheBoxOfAFileThatCannotBeReadNamesItAndTheReason) {
    ON_X();
    gui::expectSeconds(30);
    ASSERT_EQ(
        runPython("open('{tmp}/notfits.fits', 'w').write('no FITS here\\n' * 100)\nprint('ok')\n"),
        "ok\n");
    const QString notFits = zz::qTestPath("notfits.fits"), missing = zz::qTestPath("missing.fits");
    // Two files on the command line that cannot be read: one box each, in
    // order, each naming its own file.
    QStringList boxes;
    std::function<void(QMessageBox *)> close = [&](QMessageBox *box) {
        boxes << box->text();
        box->accept();
        if (boxes.size() < 2) gui::onNextModalOf<QMessageBox>(close);
    };
    gui::application();
    gui::onNextModalOf<QMessageBox>(close);
    gui::windowHarness h({notFits, missing});
    ASSERT_TRUE(gui::waitFor([&] { return boxes.size() == 2; }));
    ASSERT_TRUE(h.waitIdle());
    // The reason is the console's line before "readfits: ".
    const QStringList lines = h.consoleLines();
    QStringList reasons;
    for (int i = 1; i < lines.size(); ++i)
        if (lines[i] == "readfits: ") reasons << lines[i - 1];
    ASSERT_EQ(reasons.size(), 2) << lines.join('\n').toStdString();
    EXPECT_EQ(boxes[0], "Could not read file " + notFits + ":\n" + reasons[0]);
    EXPECT_EQ(boxes[1], "Could not read file " + missing + ":\n" + reasons[1]);
    EXPECT_NE(reasons[0], reasons[1]);

    // File > Open... of the unreadable file.
    QString text;
    gui::onNextModalOf<QMessageBox>([&](QMessageBox *box) {
        text = box->text();
        box->accept();
    });
    gui::onNextModalOf<QFileDialog>([&](QFileDialog *dialog) {
        dialog->selectFile(notFits);
        if (auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            edit->setText(notFits);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    h.window->LoadClicked();
    ASSERT_TRUE(h.waitIdle());
    ASSERT_TRUE(gui::waitFor([&] { return !text.isEmpty(); }));
    EXPECT_EQ(text, "Could not read file " + notFits + ":\n" + reasons[0]);
}

// Whether the widget lies wholly inside the window and inside the part of
// the tools' scroll area that shows.
void expectShownWhole(gui::windowHarness &h, QWidget *w, const char *what) {
    SCOPED_TRACE(what);
    QScrollArea *area = h.window->viewingTools->scrollHolder;
    const QRect inWindow(w->mapTo(h.window, QPoint(0, 0)), w->size());
    const QRect shown(area->viewport()->mapTo(h.window, QPoint(0, 0)), area->viewport()->size());
    EXPECT_TRUE(h.window->rect().contains(inWindow)) << inWindow.y() << " + " << inWindow.height();
    EXPECT_TRUE(shown.contains(inWindow))
        << inWindow.y() << " + " << inWindow.height() << " in " << shown.y() << " + "
        << shown.height();
}

TEST(DefaultSize, TheToolsShowReadoutMagnifierAndWholeOverviewForImagesAndCubes) {
    ON_X();
    gui::expectSeconds(40);
    gui::windowHarness h;
    ASSERT_EQ(h.window->size(), QSize(800, 500));
    ZenViewingTools *tools = h.window->viewingTools;
    QScrollArea *area = tools->scrollHolder;
    struct Case {
        const char *what, *line;
        bool cube;
    };
    const Case cases[] = {{"image", "img = fits(400, 300)", false},
                          {"cube", "cube = fits(200, 200, 40)", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        h.window->resize(800, 500);
        ASSERT_TRUE(h.run(c.line));
        ASSERT_TRUE(gui::waitFor([&] {
            return h.window->size() == QSize(800, 500) && tools->isVisible() &&
                   h.window->cubeSpectrum->isVisible() == c.cube;
        }));
        QApplication::processEvents();
        EXPECT_EQ(area->verticalScrollBar()->value(), 0);
        const std::vector<std::pair<QWidget *, const char *>> parts = {
            {tools->positionLabel, "position"}, {tools->valueLabel, "value"},
            {tools->worldLabel, "world"},       {tools->magnifierFrame, "magnifier"},
            {tools->overviewFrame, "overview"}};
        for (const auto &part : parts) expectShownWhole(h, part.first, part.second);
        // Squares that still show something.
        EXPECT_EQ(tools->overviewFrame->width(), tools->overviewFrame->height());
        EXPECT_GE(tools->overviewFrame->width(), 70);
        EXPECT_EQ(tools->magnifierFrame->size(), tools->overviewFrame->size());
        // What the overview paints reaches the screen whole.
        tools->overview->repaint();
        const QRect onScreenRect(tools->overview->mapToGlobal(QPoint(0, 0)),
                                 tools->overview->size());
        const QImage paint = painted(tools->overview);
        EXPECT_EQ(gui::screenOnceItShows(onScreenRect, paint), paint);

        // In a large window the panel has its full size.
        h.window->resize(1600, 1000);
        ASSERT_TRUE(gui::waitFor([&] { return area->height() >= 2 * 154 + 40; }));
        QApplication::processEvents();
        EXPECT_EQ(tools->magnifierFrame->geometry(), QRect(0, 40, 154, 154));
        EXPECT_EQ(tools->overviewFrame->geometry(), QRect(0, 194, 154, 154));
        EXPECT_EQ(tools->cutsFrame->geometry(), QRect(0, 348, 154, 80));
    }
}

// At the size the window opens with, no text of the tool bar, the panels
// or the console is cut off and no control lies outside the window, with a
// spectrum, an image, a cube and a table current in turn.
TEST(DefaultSize, NoTextIsCutOffForAnyKindOfBuffer) {
    ON_X();
    gui::expectSeconds(40);
    ASSERT_EQ(runPython("import numpy as np\nfrom astropy.io import fits\n"
                        "cols = [fits.Column(name='WAVE', format='D', array=np.arange(20.0)),\n"
                        "        fits.Column(name='FLUX', format='E', array=np.ones(20))]\n"
                        "fits.HDUList([fits.PrimaryHDU(), fits.BinTableHDU.from_columns(cols)])"
                        ".writeto('{tmp}/table.fits')\n"
                        "print('ok')\n"),
              "ok\n");
    gui::windowHarness h({zz::qTestPath("table.fits[1]")});
    ASSERT_TRUE(h.run("spec = findgen(200) + 1"));
    ASSERT_TRUE(h.run("img = fits(400, 300)"));
    ASSERT_TRUE(h.run("cube = fits(60, 50, 40)"));
    for (const char *name : {"spec", "img", "cube", "buffer1"}) {
        SCOPED_TRACE(name);
        h.window->mainView->makeBufferCurrent(
            h.window->mainView->getBuffer(gui::variableIndex(name)));
        ASSERT_TRUE(gui::waitFor([&] { return h.window->size() == QSize(800, 500); }));
        QApplication::processEvents();
        const QStringList parts = gui::clippedParts(h.window);
        EXPECT_TRUE(parts.isEmpty()) << parts.join(QStringLiteral("\n")).toStdString();
    }
    // The four buffers in a 2 x 2 grid, each current in turn.
    h.window->mainView->setGridMode(4);
    for (const char *name : {"spec", "img", "cube", "buffer1"}) {
        SCOPED_TRACE(std::string("grid, ") + name);
        h.window->mainView->makeBufferCurrent(
            h.window->mainView->getBuffer(gui::variableIndex(name)));
        QApplication::processEvents();
        const QStringList parts = gui::clippedParts(h.window);
        EXPECT_TRUE(parts.isEmpty()) << parts.join(QStringLiteral("\n")).toStdString();
    }
    h.window->mainView->setGridMode(1);
    // The script editor as it first opens.
    QWidget *editor = h.window->scriptEditor;
    editor->show();
    ASSERT_TRUE(gui::waitFor([&] { return editor->isVisible(); }));
    QApplication::processEvents();
    const QStringList parts = gui::clippedParts(editor);
    EXPECT_TRUE(parts.isEmpty()) << parts.join(QStringLiteral("\n")).toStdString();
    editor->hide();
}
