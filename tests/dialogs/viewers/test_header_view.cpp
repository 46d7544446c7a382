// The FITS header viewer as the user meets it: "Display FITS Header..." on
// the current buffer, one card per line, the search field with "next" and
// F3, the card highlight under the pointer, the resize layout and the font.
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <atomic>
#include <thread>

#include "Fits.h"
#include "ZenHeaderView.h"
#include "ZenSettings.h"
#include "imRedSetWCS.h"
#include "viewer_helpers.h"
#include "x_display.h"

namespace {

QStringList shownLines(ZenHeaderView *v) { return v->content->toPlainText().split(QLatin1Char('\n')); }

// The line that holds the text cursor's selection.
QString selectedLine(ZenHeaderView *v) { return v->content->textCursor().block().text(); }

void moveOver(ZenHeaderContent *c, int line) {
    const QTextBlock b = c->document()->findBlockByNumber(line);
    QTextCursor cursor(b);
    const QRect r = c->cursorRect(cursor);
    QMouseEvent move(QEvent::MouseMove, QPointF(r.center() + QPoint(20, 0)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(c->viewport(), &move);
}

} // namespace

TEST(HeaderViewer, ShowsTheCurrentBufferCardByCardAndSearches) {
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    ASSERT_TRUE(h.run("im = fits(8, 6)"));
    ASSERT_TRUE(h.run("setfitskey im, \"OBJECT\", \"M 31\""));
    QAction *show = viewers::menuEntry(w, "Display FITS Header...");
    ASSERT_NE(show, nullptr);
    show->trigger();
    ZenHeaderView *v = w->headerView;
    ASSERT_TRUE(v->isVisible());
    EXPECT_EQ(v->windowTitle(), "Zizuziv - Header Display");

    // One 80-character card per line, the blank cards after END included,
    // and no empty line after the last.
    const QStringList lines = shownLines(v);
    ASSERT_EQ(lines.size(), 36);
    for (const QString &l : lines) EXPECT_EQ(l.size(), 80);
    EXPECT_TRUE(lines[0].startsWith("SIMPLE  ="));
    EXPECT_TRUE(lines.filter(QRegExp("^NAXIS1  = +8 ")).size() == 1) << lines.join("|").toStdString();
    EXPECT_EQ(lines.filter("M 31").size(), 1);

    // Lower-case "naxis" finds NAXIS, "next" and F3 go on, the search wraps.
    EXPECT_FALSE(v->nextButton->isEnabled());
    QTest::keyClicks(v->searchEdit, "naxis");
    EXPECT_TRUE(v->nextButton->isEnabled());
    EXPECT_EQ(v->content->textCursor().selectedText(), "NAXIS");
    EXPECT_TRUE(selectedLine(v).startsWith("NAXIS   ="));
    QTest::mouseClick(v->nextButton, Qt::LeftButton);
    EXPECT_TRUE(selectedLine(v).startsWith("NAXIS1  ="));
    QTest::keyClick(v, Qt::Key_F3);
    EXPECT_TRUE(selectedLine(v).startsWith("NAXIS2  ="));
    QTest::keyClick(v, Qt::Key_F3);
    EXPECT_TRUE(selectedLine(v).startsWith("NAXIS   =")) << selectedLine(v).toStdString();

    // A text that occurs nowhere: red field, white text, "not found".
    QTest::keyClicks(v->searchEdit, "zz");
    EXPECT_EQ(v->searchLabel->text(), "not found");
    EXPECT_FALSE(v->nextButton->isEnabled());
    EXPECT_EQ(v->searchEdit->palette().color(QPalette::Active, QPalette::Base), QColor(Qt::red));
    EXPECT_EQ(v->searchEdit->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::white));
    v->searchEdit->selectAll();
    QTest::keyClick(v->searchEdit, Qt::Key_Backspace);
    EXPECT_EQ(v->searchLabel->text(), "Search:");
    EXPECT_FALSE(v->nextButton->isEnabled());
    EXPECT_EQ(v->searchEdit->palette().color(QPalette::Active, QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(v->searchEdit->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::black));
    // Text set by code is no search.
    v->searchEdit->setText("qqq");
    EXPECT_EQ(v->searchLabel->text(), "Search:");

    // Ctrl+F gives the search field the focus; F alone does not.
    QApplication::setActiveWindow(v);
    v->content->setFocus();
    QTest::keyClick(v, Qt::Key_F);
    EXPECT_FALSE(v->searchEdit->hasFocus());
    QTest::keyClick(v, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(v->searchEdit->hasFocus());

    // The viewer follows the current buffer while it is visible.
    ASSERT_TRUE(h.run("sp = fits(100, 1)"));
    EXPECT_TRUE(shownLines(v).filter(QRegExp("^NAXIS1  = +100 ")).size() == 1);

    // "Close" hides it.
    QTest::mouseClick(v->closeButton, Qt::LeftButton);
    EXPECT_FALSE(v->isVisible());
}

TEST(HeaderViewer, HighlightsTheCardUnderThePointer) {
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    ASSERT_TRUE(h.run("im = fits(8, 6)"));
    w->DisplayFITSHeader();
    ZenHeaderView *v = w->headerView;
    ASSERT_TRUE(v->isVisible());
    // The first size: room for 88 characters, 340 pixels high.
    const QFontMetrics metrics(QFont(settings.textfont, settings.textsize));
    EXPECT_EQ(v->size(), QSize(44 * metrics.horizontalAdvance("MM"), 340));

    moveOver(v->content, 3);
    QList<QTextEdit::ExtraSelection> marks = v->content->extraSelections();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_TRUE(marks[0].cursor.selectedText().startsWith("NAXIS1"));
    EXPECT_EQ(marks[0].format.background().color(), QColor(0, 255, 0));
    // The card shows green across the whole width of the text area.
    const QImage picture = viewers::keepGrab(v, "header_view");
    const QRect line = v->content->cursorRect(QTextCursor(v->content->document()->findBlockByNumber(3)));
    const int y = v->content->y() + v->content->viewport()->y() + line.center().y();
    const int xs[] = {20, v->content->width() / 2};
    for (int x : xs) EXPECT_EQ(picture.pixelColor(x, y), QColor(0, 255, 0)) << x;

    // A blank card after END clears the highlight.
    const int blank = shownLines(v).lastIndexOf(QString(80, ' '));
    ASSERT_GT(blank, 5);
    moveOver(v->content, blank);
    EXPECT_TRUE(v->content->extraSelections().isEmpty());

    // The layout follows the size.
    v->resize(800, 500);
    EXPECT_EQ(v->content->geometry(), QRect(0, 25, 800, 435));
    EXPECT_EQ(v->closeButton->geometry(), QRect(350, 470, 100, 30));
    EXPECT_EQ(v->searchEdit->geometry(), QRect(650, 0, 100, 25));
    EXPECT_EQ(v->nextButton->geometry(), QRect(750, 0, 50, 25));
    EXPECT_EQ(v->searchLabel->geometry(), QRect(100, 0, 545, 25));

    // A new text font restyles the text area once.
    EXPECT_FALSE(v->content->styleSheet().contains("border: none"));
    settings.textfont = "Monospace";
    settings.textsize = 9;
    v->fontchanged();
    EXPECT_EQ(v->content->styleSheet(), "selection-background-color: yellow; selection-color: black; "
                                        "border: none; font-family: Monospace; font-size: 9pt");
    v->content->setStyleSheet("x");
    v->fontchanged();
    EXPECT_EQ(v->content->styleSheet(), "x");
}

TEST(HeaderViewer, SyncsStructuralCardsOnlyWhenTheLockIsFree) {
    gui::windowHarness h;
    ZenHeaderView *v = h.window->headerView;
    Fits f;
    ASSERT_TRUE(f.create(4, 3, Fits::I2));
    f.bzero = 32768;
    v->showHeader(nullptr);
    EXPECT_FALSE(v->isVisible());

    // Held for writing elsewhere: shown once the lock is free, unsynced.
    std::atomic<bool> held{false};
    std::thread writer([&] {
        dataLock().lockForWrite();
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        dataLock().unlock();
    });
    while (!held) std::this_thread::yield();
    v->showHeader(&f);
    writer.join();
    EXPECT_TRUE(v->isVisible());
    EXPECT_TRUE(shownLines(v).filter(QRegExp("^BZERO   = +32768")).isEmpty());

    v->showHeader(&f);
    EXPECT_EQ(shownLines(v).filter(QRegExp("^BZERO   = +32768")).size(), 1)
        << v->content->toPlainText().toStdString();
}

TEST(HeaderViewer, EditWcsOpensTheWorldCoordinateDialogOnTheCurrentBuffer) {
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    ASSERT_TRUE(h.run("im = fits(8, 6)"));
    w->DisplayFITSHeader();
    ZenHeaderView *v = w->headerView;
    QTest::mouseClick(v->wcsButton, Qt::LeftButton);
    imRedSetWCS *d = nullptr;
    ASSERT_TRUE(gui::waitFor([&] {
        for (QWidget *t : QApplication::topLevelWidgets())
            if (auto *c = qobject_cast<imRedSetWCS *>(t))
                if (c->isVisible()) d = c;
        return d != nullptr;
    }));
    d->crval1->selectAll();
    QTest::keyClicks(d->crval1, "150.25");
    for (QPushButton *b : d->findChildren<QPushButton *>())
        if (b->text() == "Ok") QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(viewers::lastQueued(), "setwcs im, 1, 1, 150.25, 1, 1, 1");
    ASSERT_TRUE(h.waitIdle());
    w->DisplayFITSHeader();
    EXPECT_EQ(shownLines(v).filter(QRegExp("^CRVAL1  = +150.25")).size(), 1)
        << v->content->toPlainText().toStdString();
}

// On a virtual X server, with the viewer a real window: typing in Search
// and pressing Return moves on to the next match (the viewer stays open),
// Enter does the same, and Escape closes it.
TEST(HeaderViewer, ReturnInSearchFindsTheNextMatchAndEscapeCloses) {
    ON_X_DISPLAY_OR_SKIP("1280x1024x24", "no virtual X server (Xvfb)");
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    ASSERT_TRUE(h.run("im = fits(8, 6)"));
    ASSERT_TRUE(h.run("setfitskey im, \"CRVAL1\", 150.25"));
    ASSERT_TRUE(h.run("setfitskey im, \"CRVAL2\", -2.5"));
    viewers::menuEntry(w, "Display FITS Header...")->trigger();
    ZenHeaderView *v = w->headerView;
    ASSERT_TRUE(gui::waitFor([&] { return v->isVisible(); }));
    v->activateWindow();
    QApplication::setActiveWindow(v);
    v->searchEdit->setFocus();
    QTest::keyClicks(v->searchEdit, "CRVAL");
    EXPECT_TRUE(selectedLine(v).startsWith("CRVAL1  =")) << selectedLine(v).toStdString();
    QTest::keyClick(v->searchEdit, Qt::Key_Return);
    EXPECT_TRUE(v->isVisible());
    EXPECT_TRUE(selectedLine(v).startsWith("CRVAL2  =")) << selectedLine(v).toStdString();
    // Wrapping round to the first match, with the keypad's Enter.
    QTest::keyClick(v->searchEdit, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(v->isVisible());
    EXPECT_TRUE(selectedLine(v).startsWith("CRVAL1  =")) << selectedLine(v).toStdString();
    // Return with the focus in the text area does not close it either.
    v->content->setFocus();
    QTest::keyClick(v->content, Qt::Key_Return);
    EXPECT_TRUE(v->isVisible());
    EXPECT_TRUE(selectedLine(v).startsWith("CRVAL2  =")) << selectedLine(v).toStdString();
    QTest::keyClick(v->searchEdit, Qt::Key_Escape);
    EXPECT_TRUE(gui::waitFor([&] { return !v->isVisible(); }));
}
