/*
 * Runs a falling-block game in a dialog: a well with its settled cells, a falling piece and the
 * next one, surrounded by counters and buttons. Timer ticks and key presses move the piece through
 * placePiece, which accepts or refuses a position; a refused step down settles the piece, removes
 * full rows and brings in the next piece, at once or after a short wait. Piece coordinates grow
 * downwards while well rows count up from the bottom, so a cell's row is the piece's row minus its
 * y. Shape 0 means an empty cell or no falling piece.
 */
#include "tetrix.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLCDNumber>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimerEvent>

#include <algorithm>
#include <cstdlib>

namespace {

// Indexed by shape number; each pair is an {x, y} offset from the pivot, with y pointing down.
// Shapes 1 to 7 contain {0, 0}, so the pivot is itself an occupied cell.
const int shapeCells[8][4][2] = {
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}},    {{0, -1}, {0, 0}, {-1, 0}, {-1, 1}},
    {{0, -1}, {0, 0}, {1, 0}, {1, 1}},   {{0, -1}, {0, 0}, {0, 1}, {0, 2}},
    {{-1, 0}, {0, 0}, {1, 0}, {0, 1}},   {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
    {{-1, -1}, {0, -1}, {0, 0}, {0, 1}}, {{1, -1}, {0, -1}, {0, 0}, {0, 1}}};

// Shares its index with shapeCells, so the two tables must keep the same order.
const QRgb shapeColours[8] = {0x000000, 0xCC6666, 0x66CC66, 0x6666CC, 0xCCCC66, 0xCC66CC, 0x66CCCC, 0xDAAA00};

// Must stay the index of the two-by-two block in shapeCells.
const int squareShape = 5;

} // namespace

// ------------------------------------------------------------------ pieces

void BlockPiece::assignShape(int shape) {
    pieceShape = shape;
    for (int i = 0; i < 4; ++i) {
        coords[i][0] = shapeCells[shape][i][0];
        coords[i][1] = shapeCells[shape][i][1];
    }
}

// The remainder is 0 to 6, so adding 1 keeps the empty shape 0 from being picked.
void BlockPiece::pickRandomShape() { assignShape(std::rand() % 7 + 1); }

int BlockPiece::leftmostX() const {
    int m = coords[0][0];
    for (int i = 1; i < 4; ++i) m = std::min(m, coords[i][0]);
    return m;
}
int BlockPiece::rightmostX() const {
    int m = coords[0][0];
    for (int i = 1; i < 4; ++i) m = std::max(m, coords[i][0]);
    return m;
}
int BlockPiece::lowestY() const {
    int m = coords[0][1];
    for (int i = 1; i < 4; ++i) m = std::min(m, coords[i][1]);
    return m;
}
int BlockPiece::highestY() const {
    int m = coords[0][1];
    for (int i = 1; i < 4; ++i) m = std::max(m, coords[i][1]);
    return m;
}

// Maps (x, y) to (-y, x), which is clockwise because y points down: the cell at (1, 0), right of
// the pivot, goes to (0, 1) below it. The square is returned as it is, because its pivot is a
// corner cell and turning would shift it one column to the left.
BlockPiece BlockPiece::turnedClockwise() const {
    if (pieceShape == squareShape) return *this;
    BlockPiece r;
    r.pieceShape = pieceShape;
    for (int i = 0; i < 4; ++i) {
        r.coords[i][0] = -coords[i][1];
        r.coords[i][1] = coords[i][0];
    }
    return r;
}

// The inverse mapping, (x, y) to (y, -x), so one turn each way restores the piece.
BlockPiece BlockPiece::turnedCounterclockwise() const {
    if (pieceShape == squareShape) return *this;
    BlockPiece r;
    r.pieceShape = pieceShape;
    for (int i = 0; i < 4; ++i) {
        r.coords[i][0] = coords[i][1];
        r.coords[i][1] = -coords[i][0];
    }
    return r;
}

// ------------------------------------------------------------------- board

TetrixBoard::TetrixBoard(QWidget *parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    clearCells();
    // The first spawnPiece takes its piece from here, so one must be picked before a game starts.
    upcoming.pickRandomShape();
}

TetrixBoard::~TetrixBoard() { dropTimer.stop(); }

void TetrixBoard::attachPreviewLabel(QLabel *label) { previewLabel = label; }

QSize TetrixBoard::sizeHint() const {
    return QSize(BoardWidth * 15 + frameWidth() * 2, BoardHeight * 15 + frameWidth() * 2);
}

QSize TetrixBoard::minimumSizeHint() const {
    return QSize(BoardWidth * 5 + frameWidth() * 2, BoardHeight * 5 + frameWidth() * 2);
}

// Starting the timer again replaces its running interval, so callers change the pace without
// stopping it first.
void TetrixBoard::startTimer(int milliseconds) {
    interval = milliseconds;
    dropTimer.start(milliseconds, this);
}

// Also restarts a running game, but does nothing while paused. The signals reset the counters
// before the first piece appears.
void TetrixBoard::start() {
    if (paused) return;
    started = true;
    waitingAfterClear = false;
    rowsCleared = 0;
    piecesLanded = 0;
    scoreValue = 0;
    levelValue = 1;
    clearCells();
    emit linesRemovedChanged(rowsCleared);
    emit scoreChanged(scoreValue);
    emit levelChanged(levelValue);
    spawnPiece();
    startTimer(dropInterval());
}

// Has no effect when no game is running. Resuming begins a full drop interval; a wait after
// removed rows survives the pause because its flag is untouched.
void TetrixBoard::pause() {
    if (!started) return;
    paused = !paused;
    if (paused)
        dropTimer.stop();
    else
        startTimer(dropInterval());
    update();
}

void TetrixBoard::clearCells() { std::fill(std::begin(cells), std::end(cells), 0); }

// Tests the four cells before changing anything, so a refused move leaves the piece where it was.
// The bounds test precedes cellAt so that no cell outside the well is looked up. The falling piece
// is not stored in the cells and so cannot block itself.
bool TetrixBoard::placePiece(const BlockPiece &piece, int newX, int newY) {
    for (int i = 0; i < 4; ++i) {
        const int x = newX + piece.x(i);
        const int y = newY - piece.y(i);
        if (x < 0 || x >= BoardWidth || y < 0 || y >= BoardHeight) return false;
        if (cellAt(x, y) != 0) return false;
    }
    current = piece;
    pieceX = newX;
    pieceY = newY;
    update();
    return true;
}

// Promotes the upcoming piece and picks its successor. If the promoted piece does not fit, its
// shape becomes 0, which also ends its painting and key handling.
void TetrixBoard::spawnPiece() {
    current = upcoming;
    upcoming.pickRandomShape();
    renderPreview();
    pieceX = BoardWidth / 2 + 1;
    // Puts the topmost cell in the top row: with a lowestY of -1 the pivot starts in row
    // BoardHeight - 2, and the cell at y = -1 lands in row BoardHeight - 1.
    pieceY = BoardHeight - 1 + current.lowestY();
    if (!placePiece(current, pieceX, pieceY)) {
        // The game is over: the well stays as it is.
        current.assignShape(0);
        dropTimer.stop();
        started = false;
    }
}

void TetrixBoard::stepDown() {
    if (!placePiece(current, pieceX, pieceY - 1)) settlePiece(0);
}

// Moves row by row through placePiece, so the piece stops at the first obstacle instead of jumping
// past it, and pieceY ends on the last free position.
void TetrixBoard::hardDrop() {
    int dropHeight = 0;
    int newY = pieceY;
    while (newY > 0) {
        if (!placePiece(current, pieceX, newY - 1)) break;
        --newY;
        ++dropHeight;
    }
    settlePiece(dropHeight);
}

// Writes the piece into the well before looking for full rows. A piece dropped 10 rows earns 17
// points, and two rows it completes add 20 more. If rows were removed, the next piece is left to
// timerEvent.
void TetrixBoard::settlePiece(int dropHeight) {
    for (int i = 0; i < 4; ++i) setCellAt(pieceX + current.x(i), pieceY - current.y(i), current.shape());

    ++piecesLanded;
    if (piecesLanded % 25 == 0) {
        ++levelValue;
        startTimer(dropInterval());
        emit levelChanged(levelValue);
    }
    scoreValue += dropHeight + 7;
    emit scoreChanged(scoreValue);
    collapseFullRows();
    if (!waitingAfterClear) spawnPiece();
}

// Works from the top down: the rows that move into a removed row's place were already found not
// full, so none is missed. An upward pass would have to test the same row again.
void TetrixBoard::collapseFullRows() {
    int removed = 0;
    for (int row = BoardHeight - 1; row >= 0; --row) {
        bool full = true;
        for (int x = 0; x < BoardWidth && full; ++x) full = cellAt(x, row) != 0;
        if (!full) continue;
        ++removed;
        for (int y = row; y < BoardHeight - 1; ++y)
            for (int x = 0; x < BoardWidth; ++x) setCellAt(x, y, cellAt(x, y + 1));
        for (int x = 0; x < BoardWidth; ++x) setCellAt(x, BoardHeight - 1, 0);
    }
    if (removed > 0) {
        rowsCleared += removed;
        scoreValue += 10 * removed;
        emit linesRemovedChanged(rowsCleared);
        emit scoreChanged(scoreValue);
        // Overrides the drop interval, even one just set for a new level; the tick 500 ms later
        // brings the next piece. Until then shape 0 makes keyPressEvent ignore the game keys.
        startTimer(500);
        waitingAfterClear = true;
        current.assignShape(0);
        update();
    }
}

void TetrixBoard::paintEvent(QPaintEvent *event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect rect = contentsRect();
    if (paused) {
        painter.drawText(rect, Qt::AlignCenter, QStringLiteral("Pause"));
        return;
    }
    const int w = cellWidth(), h = cellHeight();
    // Anchors the well to the bottom edge, so height not filled by whole cells stays above it.
    // Below, BoardHeight - 1 - y flips the rows, as pixels count downwards.
    const int boardTop = rect.bottom() - BoardHeight * h;
    for (int y = 0; y < BoardHeight; ++y)
        for (int x = 0; x < BoardWidth; ++x)
            if (const int shape = cellAt(x, y))
                paintCell(painter, rect.left() + x * w, boardTop + (BoardHeight - 1 - y) * h, shape);
    if (current.shape() != 0)
        for (int i = 0; i < 4; ++i) {
            const int x = pieceX + current.x(i);
            const int y = pieceY - current.y(i);
            paintCell(painter, rect.left() + x * w, boardTop + (BoardHeight - 1 - y) * h, current.shape());
        }
}

// The results of placePiece can be ignored because a refused move changes nothing. Keys the board
// does not use go to the base class, which passes them on to the parent dialog; its Ctrl shortcuts
// depend on this while the board has the focus.
void TetrixBoard::keyPressEvent(QKeyEvent *event) {
    if (!started || paused || current.shape() == 0) {
        QFrame::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left: placePiece(current, pieceX - 1, pieceY); break;
    case Qt::Key_Right: placePiece(current, pieceX + 1, pieceY); break;
    case Qt::Key_Down: placePiece(current.turnedClockwise(), pieceX, pieceY); break;
    case Qt::Key_Up: placePiece(current.turnedCounterclockwise(), pieceX, pieceY); break;
    case Qt::Key_Space: hardDrop(); break;
    case Qt::Key_D: stepDown(); break;
    default: QFrame::keyPressEvent(event);
    }
}

void TetrixBoard::timerEvent(QTimerEvent *event) {
    if (event->timerId() != dropTimer.timerId()) {
        QFrame::timerEvent(event);
        return;
    }
    // After a removal this tick ends the wait instead of moving a piece, and the timer then has to
    // go from 500 ms back to the game's pace.
    if (waitingAfterClear) {
        waitingAfterClear = false;
        spawnPiece();
        // A blocked spawn has ended the game and stopped the timer.
        if (started) startTimer(dropInterval());
    } else {
        stepDown();
    }
}

// Sizes the pixmap to the piece's bounding box: shape 3 spans x 0 to 0 and y -1 to 2, so it gets 1
// by 4 cells. Subtracting the smallest x and y moves the piece to the pixmap's corner.
void TetrixBoard::renderPreview() {
    if (!previewLabel) return;
    const int w = cellWidth(), h = cellHeight();
    const int dx = upcoming.rightmostX() - upcoming.leftmostX() + 1;
    const int dy = upcoming.highestY() - upcoming.lowestY() + 1;
    if (w <= 0 || h <= 0) return;
    QPixmap pixmap(dx * w, dy * h);
    QPainter painter(&pixmap);
    // A new pixmap has undefined contents, so the background must be filled first.
    painter.fillRect(pixmap.rect(), previewLabel->palette().window());
    for (int i = 0; i < 4; ++i)
        paintCell(painter, (upcoming.x(i) - upcoming.leftmostX()) * w, (upcoming.y(i) - upcoming.lowestY()) * h,
                  upcoming.shape());
    painter.end();
    previewLabel->setPixmap(pixmap);
}

// Takes the cell's top-left pixel. Lighter left and top edges and darker right and bottom ones
// make the cell look raised.
void TetrixBoard::paintCell(QPainter &painter, int x, int y, int shape) {
    const int w = cellWidth(), h = cellHeight();
    const QColor colour = QColor::fromRgb(shapeColours[shape]);
    painter.fillRect(x + 1, y + 1, w - 2, h - 2, colour);
    painter.setPen(colour.lighter(150));
    painter.drawLine(x, y + h - 1, x, y);
    painter.drawLine(x, y, x + w - 1, y);
    painter.setPen(colour.darker(200));
    painter.drawLine(x + 1, y + h - 1, x + w - 1, y + h - 1);
    painter.drawLine(x + w - 1, y + h - 1, x + w - 1, y + 1);
}

// ------------------------------------------------------------------ dialog

namespace {

QLabel *caption(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    return label;
}

QLCDNumber *counter(int digits, QWidget *parent) {
    auto *lcd = new QLCDNumber(digits, parent);
    lcd->setSegmentStyle(QLCDNumber::Filled);
    return lcd;
}

QPushButton *button(const QString &text, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    // Keeps the keyboard focus on the board after a click; a focused button would take the space
    // bar meant for the drop.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

// The dialog is parent to both the board and the preview label, which the board only borrows. The
// board spans the six rows of the middle column.
TetrixWindow::TetrixWindow() : QDialog(nullptr) {
    board = new TetrixBoard(this);
    nextPieceLabel = new QLabel(this);
    nextPieceLabel->setFrameStyle(QFrame::Box | QFrame::Raised);
    nextPieceLabel->setAlignment(Qt::AlignCenter);
    board->attachPreviewLabel(nextPieceLabel);

    scoreLcd = counter(5, this);
    levelLcd = counter(2, this);
    linesLcd = counter(5, this);
    startButton = button(QStringLiteral("&Start"), this);
    quitButton = button(QStringLiteral("&Quit"), this);
    pauseButton = button(QStringLiteral("&Pause"), this);

    connect(startButton, &QPushButton::clicked, board, &TetrixBoard::start);
    connect(quitButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(pauseButton, &QPushButton::clicked, board, &TetrixBoard::pause);
    connect(board, &TetrixBoard::scoreChanged, scoreLcd, QOverload<int>::of(&QLCDNumber::display));
    connect(board, &TetrixBoard::levelChanged, levelLcd, QOverload<int>::of(&QLCDNumber::display));
    connect(board, &TetrixBoard::linesRemovedChanged, linesLcd, QOverload<int>::of(&QLCDNumber::display));

    auto *layout = new QGridLayout(this);
    layout->addWidget(caption(QStringLiteral("NEXT"), this), 0, 0);
    layout->addWidget(nextPieceLabel, 1, 0);
    layout->addWidget(caption(QStringLiteral("LEVEL"), this), 2, 0);
    layout->addWidget(levelLcd, 3, 0);
    layout->addWidget(startButton, 4, 0);
    layout->addWidget(board, 0, 1, 6, 1);
    layout->addWidget(caption(QStringLiteral("SCORE"), this), 0, 2);
    layout->addWidget(scoreLcd, 1, 2);
    layout->addWidget(caption(QStringLiteral("LINES REMOVED"), this), 2, 2);
    layout->addWidget(linesLcd, 3, 2);
    layout->addWidget(quitButton, 4, 2);
    layout->addWidget(pauseButton, 5, 2);

    setWindowTitle(QStringLiteral("Tetris"));
    resize(550, 370);
}

// Needs Ctrl alone, so Ctrl+Shift+S does not start a game. Other keys reach QDialog, where Escape
// closes the dialog.
void TetrixWindow::keyPressEvent(QKeyEvent *event) {
    if (event->modifiers() == Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_Q: accept(); return;
        case Qt::Key_S: board->start(); return;
        case Qt::Key_P: board->pause(); return;
        default: break;
        }
    }
    QDialog::keyPressEvent(event);
}
