// The falling-blocks game: scoring, levels, clearing rows, turning, the end
// of a game, pausing, the picture of the well and the dialog around it, and
// the game window beside a usable main window.
#include <QDir>
#include <QLCDNumber>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>

#include "ZenMainView.h"
#include "gui_harness.h"
#include "tetrix.h"
#include "test_paths.h"
#include "artifacts.h"

namespace {

BlockPiece piece(int shape) {
    BlockPiece p;
    p.assignShape(shape);
    return p;
}

std::vector<std::pair<int, int>> cellsOf(const BlockPiece &p) {
    std::vector<std::pair<int, int>> c;
    for (int i = 0; i < 4; ++i) c.emplace_back(p.x(i), p.y(i));
    return c;
}

int occupied(const TetrixBoard &b) {
    int n = 0;
    for (int y = 0; y < TetrixBoard::BoardHeight; ++y)
        for (int x = 0; x < TetrixBoard::BoardWidth; ++x) n += b.cellAt(x, y) != 0;
    return n;
}

// Lets the current piece fall to the bottom of an emptied well, over
// exactly `rows` rows.
void dropOver(TetrixBoard &b, int rows) {
    b.clearCells();
    const BlockPiece p = b.currentPiece();
    ASSERT_TRUE(b.placePiece(p, 4, rows + p.highestY()));
    b.hardDrop();
}

void savePicture(const QImage &image, const char *name) {
    image.save((gui::artifactDir() + QLatin1Char('/')) + name);
}

} // namespace

TEST(Tetrix, PiecesAndTurns) {
    EXPECT_EQ(cellsOf(piece(3)), (std::vector<std::pair<int, int>>{{0, -1}, {0, 0}, {0, 1}, {0, 2}}));
    EXPECT_EQ(cellsOf(piece(3).turnedClockwise()), (std::vector<std::pair<int, int>>{{1, 0}, {0, 0}, {-1, 0}, {-2, 0}}));
    EXPECT_EQ(cellsOf(piece(3).turnedCounterclockwise()),
              (std::vector<std::pair<int, int>>{{-1, 0}, {0, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(cellsOf(piece(5).turnedClockwise()), cellsOf(piece(5)));
    EXPECT_EQ(cellsOf(piece(5).turnedCounterclockwise()), cellsOf(piece(5)));
    const BlockPiece seven = piece(7);
    EXPECT_EQ(seven.leftmostX(), 0);
    EXPECT_EQ(seven.rightmostX(), 1);
    EXPECT_EQ(seven.lowestY(), -1);
    EXPECT_EQ(seven.highestY(), 1);
    // The C library's generator picks the shapes.
    std::srand(1);
    const int first = std::rand() % 7 + 1;
    std::srand(1);
    BlockPiece p;
    p.pickRandomShape();
    EXPECT_EQ(p.shape(), first);
}

TEST(Tetrix, ScoringLevelsAndClearedRows) {
    gui::application();
    std::srand(1);
    TetrixBoard b;
    QSignalSpy scores(&b, &TetrixBoard::scoreChanged);
    QSignalSpy levels(&b, &TetrixBoard::levelChanged);
    QSignalSpy lines(&b, &TetrixBoard::linesRemovedChanged);
    b.start();
    EXPECT_TRUE(b.isStarted());
    EXPECT_EQ(b.level(), 1);
    EXPECT_EQ(b.timerInterval(), 500);
    EXPECT_EQ(scores.takeFirst().at(0).toInt(), 0);
    EXPECT_EQ(levels.takeFirst().at(0).toInt(), 1);
    EXPECT_EQ(lines.takeFirst().at(0).toInt(), 0);
    // The new piece stands with its top cell in row 21, column 6.
    EXPECT_EQ(b.currentX(), 6);
    EXPECT_EQ(b.currentY() - b.currentPiece().lowestY(), 21);

    // Stepping down until the piece lands: 7 points.
    while (b.landedPieces() == 0) b.stepDown();
    EXPECT_EQ(b.score(), 7);
    EXPECT_EQ(occupied(b), 4);
    // A hard drop over 15 rows: 15 + 7.
    dropOver(b, 15);
    EXPECT_EQ(b.score(), 29);

    // Four rows filled at once by an upright bar.
    b.clearCells();
    for (int y = 0; y < 4; ++y)
        for (int x = 1; x < 10; ++x) b.setCellAt(x, y, 1);
    b.setCellAt(5, 4, 2);
    ASSERT_TRUE(b.placePiece(piece(3), 0, 2));
    lines.clear();
    scores.clear();
    b.stepDown();
    EXPECT_EQ(b.score(), 29 + 7 + 40);
    EXPECT_EQ(b.linesRemoved(), 4);
    EXPECT_EQ(lines.size(), 1);
    EXPECT_EQ(scores.last().at(0).toInt(), 76);
    EXPECT_EQ(b.cellAt(5, 0), 2); // the row above came down
    EXPECT_EQ(occupied(b), 1);
    EXPECT_TRUE(b.isWaitingAfterClear());
    EXPECT_EQ(b.currentPiece().shape(), 0);
    EXPECT_EQ(b.timerInterval(), 500);
    // The next piece comes with the next tick, half a second later.
    ASSERT_TRUE(gui::waitFor([&] { return b.currentPiece().shape() != 0; }, 30000));
    EXPECT_FALSE(b.isWaitingAfterClear());
    EXPECT_EQ(b.timerInterval(), 500);

    // The 25th and the 50th landed piece raise the level.
    while (b.landedPieces() < 24) dropOver(b, 3);
    EXPECT_EQ(b.level(), 1);
    dropOver(b, 3);
    EXPECT_EQ(b.level(), 2);
    EXPECT_EQ(b.timerInterval(), 333);
    EXPECT_EQ(levels.last().at(0).toInt(), 2);
    while (b.landedPieces() < 50) dropOver(b, 3);
    EXPECT_EQ(b.level(), 3);
    EXPECT_EQ(b.timerInterval(), 250);
}

TEST(Tetrix, RefusedMovesAndTheEndOfAGame) {
    gui::application();
    std::srand(1);
    TetrixBoard b;
    b.start();
    // Turning an upright bar at the wall, or onto a cell, is refused.
    b.clearCells();
    ASSERT_TRUE(b.placePiece(piece(3), 0, 10));
    EXPECT_FALSE(b.placePiece(b.currentPiece().turnedClockwise(), 0, 10));
    ASSERT_TRUE(b.placePiece(piece(3), 4, 10));
    b.setCellAt(6, 10, 1);
    EXPECT_FALSE(b.placePiece(b.currentPiece().turnedCounterclockwise(), 4, 10));
    EXPECT_EQ(cellsOf(b.currentPiece()), cellsOf(piece(3)));
    EXPECT_FALSE(b.placePiece(piece(3), 4, 1)); // below the floor
    // Keys move the piece while the game runs.
    QTest::keyClick(&b, Qt::Key_Left);
    EXPECT_EQ(b.currentX(), 3);
    QTest::keyClick(&b, Qt::Key_Up);
    EXPECT_EQ(cellsOf(b.currentPiece()), cellsOf(piece(3).turnedCounterclockwise()));
    QTest::keyClick(&b, Qt::Key_D);
    EXPECT_EQ(b.currentY(), 9);

    // A blocked spawn ends the game silently and keeps the well.
    b.clearCells();
    for (int x = 0; x < 9; ++x) b.setCellAt(x, 20, 4), b.setCellAt(x, 21, 4);
    ASSERT_TRUE(b.placePiece(piece(3), 9, 2));
    b.hardDrop();
    EXPECT_FALSE(b.isStarted());
    EXPECT_EQ(b.currentPiece().shape(), 0);
    EXPECT_EQ(b.timerInterval(), 0);
    EXPECT_EQ(occupied(b), 18 + 4);
    const int kept = b.score();
    QTest::keyClick(&b, Qt::Key_Space); // ignored without a game
    EXPECT_EQ(b.score(), kept);
    // Start begins a new game in an empty well.
    b.start();
    EXPECT_TRUE(b.isStarted());
    EXPECT_EQ(b.score(), 0);
    EXPECT_EQ(occupied(b), 0);
    EXPECT_NE(b.currentPiece().shape(), 0);
}

TEST(Tetrix, PausingAndWhatThePausedBoardShows) {
    gui::application();
    TetrixBoard idle;
    idle.pause(); // before any game: nothing
    EXPECT_FALSE(idle.isPaused());

    std::srand(1);
    TetrixBoard b;
    b.setFrameStyle(QFrame::NoFrame);
    b.resize(160, 334);
    b.show();
    b.start();
    b.pause();
    EXPECT_TRUE(b.isPaused());
    EXPECT_EQ(b.timerInterval(), 0);
    const int x = b.currentX();
    QTest::keyClick(&b, Qt::Key_Left);
    EXPECT_EQ(b.currentX(), x);
    b.start(); // while paused: nothing
    EXPECT_TRUE(b.isPaused());
    const QImage paused = b.grab().toImage();
    savePicture(paused, "tetrix_paused.png");
    // Only the text: no piece colour anywhere.
    for (int yy = 0; yy < paused.height(); ++yy)
        for (int xx = 0; xx < paused.width(); ++xx) {
            const QColor c = paused.pixelColor(xx, yy);
            ASSERT_FALSE(c.red() == 204 || c.green() == 204 || c == QColor(218, 170, 0)) << xx << "," << yy;
        }
    b.pause();
    EXPECT_FALSE(b.isPaused());
    EXPECT_EQ(b.timerInterval(), 500);
}

TEST(Tetrix, PictureOfTheWell) {
    gui::application();
    TetrixBoard b;
    b.setFrameStyle(QFrame::NoFrame);
    b.resize(160, 334);
    ASSERT_EQ(b.contentsRect(), QRect(0, 0, 160, 334));
    b.setCellAt(0, 0, 5);
    b.setCellAt(9, 21, 3);
    b.show();
    const QImage picture = b.grab().toImage();
    savePicture(picture, "tetrix_well.png");
    // 16 x 15 cells; the well's top edge at row 3, the bottom row's cells
    // from row 318 to row 332.
    const QColor square(204, 102, 204);
    EXPECT_EQ(picture.pixel(8, 325), square.rgb());
    EXPECT_EQ(picture.pixel(14, 331), square.rgb());
    EXPECT_EQ(picture.pixel(8, 318), square.lighter(150).rgb());
    EXPECT_EQ(picture.pixel(0, 325), square.lighter(150).rgb());
    EXPECT_EQ(picture.pixel(8, 332), square.darker(200).rgb());
    EXPECT_EQ(picture.pixel(15, 325), square.darker(200).rgb());
    EXPECT_NE(picture.pixel(8, 333), square.darker(200).rgb());
    EXPECT_NE(picture.pixel(16 + 8, 325), square.rgb());
    // The top row's cell starts at row 3.
    const QColor bar(102, 102, 204);
    EXPECT_EQ(picture.pixel(9 * 16 + 8, 3), bar.lighter(150).rgb());
    EXPECT_EQ(picture.pixel(9 * 16 + 8, 10), bar.rgb());
    EXPECT_NE(picture.pixel(9 * 16 + 8, 2), bar.lighter(150).rgb());

    // Size hints with the sunken frame.
    TetrixBoard framed;
    const int f = framed.frameWidth();
    EXPECT_GT(f, 0);
    EXPECT_EQ(framed.sizeHint(), QSize(150 + 2 * f, 330 + 2 * f));
    EXPECT_EQ(framed.minimumSizeHint(), QSize(50 + 2 * f, 110 + 2 * f));
    EXPECT_EQ(framed.focusPolicy(), Qt::StrongFocus);
}

TEST(Tetrix, TheDialog) {
    gui::application();
    TetrixWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.windowTitle(), "Tetris");
    EXPECT_EQ(w.size(), QSize(550, 370));
    EXPECT_EQ(w.parentWidget(), nullptr);
    QStringList captions;
    for (QLabel *l : w.findChildren<QLabel *>())
        if (!l->text().isEmpty()) captions << l->text();
    captions.sort();
    EXPECT_EQ(captions, (QStringList{"LEVEL", "LINES REMOVED", "NEXT", "SCORE"}));
    for (QPushButton *button : {w.startButton, w.quitButton, w.pauseButton})
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << button->text().toStdString();
    EXPECT_EQ(w.startButton->text(), "&Start");
    EXPECT_EQ(w.scoreLcd->digitCount(), 5);
    EXPECT_EQ(w.levelLcd->digitCount(), 2);
    EXPECT_EQ(w.linesLcd->segmentStyle(), QLCDNumber::Filled);
    // The board sits between the two columns of the grid.
    EXPECT_GT(w.board->x(), w.nextPieceLabel->x());
    EXPECT_LT(w.board->x(), w.scoreLcd->x());

    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(w.board->isStarted());
    EXPECT_EQ(w.levelLcd->intValue(), 1);
    // The preview shows the next piece.
    EXPECT_FALSE(w.nextPieceLabel->pixmap(Qt::ReturnByValue).isNull());
    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(w.board->isPaused());
    w.pauseButton->click();
    EXPECT_FALSE(w.board->isPaused());
    w.board->hardDrop();
    EXPECT_EQ(w.scoreLcd->intValue(), w.board->score());
    savePicture(w.grab().toImage(), "tetrix_dialog.png");
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

TEST(Tetrix, GameRunsBesideAUsableMainWindow) {
    gui::windowHarness h;
    bool sawGame = false, modal = true;
    QStringList shown;
    QTimer::singleShot(0, [&] {
        TetrixWindow *game = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *t = qobject_cast<TetrixWindow *>(w))
                if (t->isVisible()) game = t;
        sawGame = game != nullptr;
        if (!game) return;
        modal = game->isModal() || QApplication::activeModalWidget() != nullptr;
        // A console line runs while the game is open.
        const int before = h.consoleLines().size();
        h.run("print 6*7");
        shown = h.consoleLines().mid(before);
        game->quitButton->click();
    });
    h.window->mainView->playTetris();
    EXPECT_TRUE(sawGame);
    EXPECT_FALSE(modal);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last().trimmed(), "42");
    // The game window is gone once it is closed.
    for (QWidget *w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TetrixWindow *>(w), nullptr);
}
