#pragma once
// A small falling-blocks game in a dialog of its own.
#include <QBasicTimer>
#include <QDialog>
#include <QFrame>
#include <QPointer>

class QLabel;
class QLCDNumber;
class QPushButton;

// A piece: its shape (0 none, 1 to 7) and its four cells relative to its
// origin, y growing downward on the screen.
class BlockPiece {
public:
    BlockPiece() { assignShape(0); }
    void assignShape(int shape);
    // Shape rand() % 7 + 1.
    void pickRandomShape();
    int shape() const { return pieceShape; }
    int x(int index) const { return coords[index][0]; }
    int y(int index) const { return coords[index][1]; }
    int leftmostX() const;
    int rightmostX() const;
    int lowestY() const;
    int highestY() const;
    BlockPiece turnedClockwise() const;
    BlockPiece turnedCounterclockwise() const;

private:
    int pieceShape = 0;
    int coords[4][2];
};

// The well of 10 columns by 22 rows (row 0 at the bottom) and the game.
class TetrixBoard : public QFrame {
    Q_OBJECT
public:
    enum { BoardWidth = 10, BoardHeight = 22 };

    explicit TetrixBoard(QWidget *parent = nullptr);
    ~TetrixBoard() override;

    void attachPreviewLabel(QLabel *label);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The game's steps, driven by the timer and the keys.
    bool placePiece(const BlockPiece &piece, int newX, int newY);
    void spawnPiece();
    void stepDown();
    void hardDrop();
    void settlePiece(int dropHeight);
    void collapseFullRows();
    void clearCells();

    // What the game stands at.
    bool isStarted() const { return started; }
    bool isPaused() const { return paused; }
    bool isWaitingAfterClear() const { return waitingAfterClear; }
    const BlockPiece &currentPiece() const { return current; }
    const BlockPiece &upcomingPiece() const { return upcoming; }
    int currentX() const { return pieceX; }
    int currentY() const { return pieceY; }
    int score() const { return scoreValue; }
    int level() const { return levelValue; }
    int linesRemoved() const { return rowsCleared; }
    int landedPieces() const { return piecesLanded; }
    // The interval the drop timer runs with, 0 while it is stopped.
    int timerInterval() const { return dropTimer.isActive() ? interval : 0; }
    int cellAt(int x, int y) const { return cells[y * BoardWidth + x]; }
    void setCellAt(int x, int y, int shape) { cells[y * BoardWidth + x] = shape; }

public slots:
    void start();
    void pause();

signals:
    void scoreChanged(int score);
    void levelChanged(int level);
    void linesRemovedChanged(int numLines);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    int dropInterval() const { return 1000 / (levelValue + 1); }
    void startTimer(int milliseconds);
    int cellWidth() const { return contentsRect().width() / BoardWidth; }
    int cellHeight() const { return contentsRect().height() / BoardHeight; }
    void renderPreview();
    void paintCell(QPainter &painter, int x, int y, int shape);

    QBasicTimer dropTimer;
    QPointer<QLabel> previewLabel;
    bool started = false;
    bool paused = false;
    bool waitingAfterClear = false;
    BlockPiece current;
    BlockPiece upcoming;
    int pieceX = 0;
    int pieceY = 0;
    int rowsCleared = 0;
    int piecesLanded = 0;
    int scoreValue = 0;
    int levelValue = 0;
    int cells[BoardWidth * BoardHeight];
    int interval = 0;
};

// The game's dialog: the board, the next piece, three counters and the
// Start, Quit and Pause buttons.
class TetrixWindow : public QDialog {
    Q_OBJECT
public:
    TetrixWindow();
    TetrixBoard *board = nullptr;
    QLabel *nextPieceLabel = nullptr;
    QLCDNumber *scoreLcd = nullptr;
    QLCDNumber *levelLcd = nullptr;
    QLCDNumber *linesLcd = nullptr;
    QPushButton *startButton = nullptr;
    QPushButton *quitButton = nullptr;
    QPushButton *pauseButton = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
