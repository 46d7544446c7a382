#include "pgplotWindows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <new>
#include <vector>

#include "pgplotRouter.h"

namespace {

constexpr int slotCount = 9;
// A picture is at most this many pixels on a side (a larger request would
// only exhaust memory).
constexpr int largestSide = 16384;

// v + 0.5 in double precision, truncated toward zero; values beyond the
// int range are clamped (the cast would be undefined).
int rnd(double v) {
    const double t = v + 0.5;
    if (!(t > -2.0e9)) return -2000000000;
    if (t > 2.0e9) return 2000000000;
    return static_cast<int>(t);
}

bool validSlot(int n) { return n >= 1 && n <= slotCount; }

// ---- Shared between the calling thread and the GUI thread --------------------------------

// Guards the backing images.
QMutex &imageMutex() {
    static QMutex m;
    return m;
}

struct backingImage {
    QImage image;
    // The window the image was made for (see windowState::generation).
    unsigned generation = 0;
};
backingImage images[slotCount + 1];

// Guards the window table's liveness and the cursor record; held only for
// a few assignments, never across a wait on anything else.
QMutex stateMutex;
QWaitCondition cursorWake;

struct windowState {
    bool live = false;
    // Counts the windows made for the slot, so that clean-up of a closed
    // window never touches its successor.
    unsigned generation = 0;
};
windowState windows[slotCount + 1];

struct cursorRecord {
    bool active = false;
    int window = 0;
    unsigned generation = 0;
    int key = -1;
    int mode = 0;
    QPoint reference;
    QPoint start;
    QPoint point;
    QRgb colour = 0;
};
cursorRecord plotCursor;
bool shuttingDown = false;

// The client sizes, as the GUI thread last saw them (never read from a
// widget on the calling thread).
std::atomic<int> clientWidth[slotCount + 1];
std::atomic<int> clientHeight[slotCount + 1];
// A repaint of the slot's window is already on its way.
std::atomic<bool> updatePending[slotCount + 1];

// The bridge object on the GUI thread that the calling thread's requests
// are queued to; made once, before the interpreter starts.
QObject *bridge = nullptr;

// ---- The calling thread's own state ------------------------------------------------------

int currentWindow = 0;
bool firstUse = true;
QRgb colourTable[256];
int currentColour = 0;
// Per slot: whether the window has its drawing surface yet, the pen on it
// and the pen that the first picture's pen replaced.
bool hasSurface[slotCount + 1];
QRgb pen[slotCount + 1];
QRgb savedPen[slotCount + 1];
// The client height as last read (opcodes 6 and 11): device y runs up
// from it.
int lastHeight[slotCount + 1];
int polygonExpected = 0;
std::vector<QPoint> polygon;

void buildColourTable() {
    static const unsigned char fixed[16][3] = {
        {0, 0, 0},     {255, 255, 255}, {255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {0, 255, 255},
        {255, 0, 255}, {255, 255, 0},   {255, 127, 0}, {127, 255, 0}, {0, 255, 127}, {0, 127, 255},
        {127, 0, 255}, {255, 0, 127},   {85, 85, 85},  {170, 170, 170},
    };
    for (int i = 0; i < 16; ++i) colourTable[i] = qRgb(fixed[i][0], fixed[i][1], fixed[i][2]);
    for (int i = 16; i < 256; ++i) colourTable[i] = qRgb(i, i, i);
}

// ---- GUI thread ---------------------------------------------------------------------------

class plotWindow;
QPointer<plotWindow> widgets[slotCount + 1];

// Draws a band (mode as PGPLOT's band modes) on a surface of the given size.
void drawBand(QPainter &p, const cursorRecord &c, int width, int height) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor::fromRgb(c.colour), 0));
    const QPoint r = c.reference, q = c.point;
    switch (c.mode) {
    case 1:
        p.drawLine(r, q);
        p.drawPoint(q);
        break;
    case 2:
        p.drawLine(r.x(), r.y(), q.x(), r.y());
        p.drawLine(q.x(), r.y(), q.x(), q.y());
        p.drawLine(q.x(), q.y(), r.x(), q.y());
        p.drawLine(r.x(), q.y(), r.x(), r.y());
        break;
    case 5:
        p.drawLine(0, q.y(), width - 1, q.y());
        break;
    case 6:
        p.drawLine(q.x(), 0, q.x(), height - 1);
        break;
    case 7:
        p.drawLine(0, q.y(), width - 1, q.y());
        p.drawLine(q.x(), 0, q.x(), height - 1);
        break;
    default:
        break;
    }
}

void finishClose(int n, unsigned generation, QPointer<QWidget> widget);

class plotWindow : public QWidget {
public:
    plotWindow(int number, unsigned generation) : number(number), generation(generation) {
        setAttribute(Qt::WA_QuitOnClose, false);
        setAttribute(Qt::WA_OpaquePaintEvent, true);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::black);
        setPalette(pal);
        setWindowTitle(QStringLiteral("PGPLOT Window %1").arg(number));
    }
    ~plotWindow() override { markClosed(); }

    const int number;
    const unsigned generation;

protected:
    void paintEvent(QPaintEvent *) override {
        if (!imageMutex().tryLock(500)) {
            // The picture is being drawn: paint again later rather than
            // hold up the GUI thread.
            QTimer::singleShot(0, this, [this] { update(); });
            return;
        }
        QPainter p(this);
        const backingImage &b = images[number];
        const bool own = !b.image.isNull() && b.generation == generation;
        if (own) {
            p.drawImage(0, 0, b.image);
            if (b.image.width() < width())
                p.fillRect(b.image.width(), 0, width() - b.image.width(), height(), Qt::black);
            if (b.image.height() < height())
                p.fillRect(0, b.image.height(), width(), height() - b.image.height(), Qt::black);
        } else {
            p.fillRect(rect(), Qt::black);
        }
        cursorRecord band;
        {
            QMutexLocker l(&stateMutex);
            band = plotCursor;
        }
        if (band.active && band.window == number && band.generation == generation)
            drawBand(p, band, width(), height());
        p.end();
        imageMutex().unlock();
    }

    void resizeEvent(QResizeEvent *e) override {
        if (!isMinimized()) {
            clientWidth[number].store(width());
            clientHeight[number].store(height());
        }
        QWidget::resizeEvent(e);
    }

    void mouseMoveEvent(QMouseEvent *e) override {
        bool moved = false;
        {
            QMutexLocker l(&stateMutex);
            if (ownsCursor()) {
                plotCursor.point = e->pos();
                moved = true;
            }
        }
        if (moved)
            update();
        else
            QWidget::mouseMoveEvent(e);
    }

    void mousePressEvent(QMouseEvent *e) override {
        char key = 0;
        if (e->button() == Qt::LeftButton) key = 'A';
        if (e->button() == Qt::MiddleButton) key = 'D';
        if (e->button() == Qt::RightButton) key = 'X';
        QMutexLocker l(&stateMutex);
        if (key && ownsCursor()) {
            plotCursor.key = static_cast<unsigned char>(key);
            plotCursor.point = e->pos();
            cursorWake.wakeAll();
            return;
        }
        l.unlock();
        QWidget::mousePressEvent(e);
    }

    void keyPressEvent(QKeyEvent *e) override {
        const QString text = e->text();
        const int character = text.isEmpty() ? 0 : text.at(0).toLatin1();
        QMutexLocker l(&stateMutex);
        if (character && ownsCursor()) {
            plotCursor.key = static_cast<unsigned char>(character);
            cursorWake.wakeAll();
            return;
        }
        l.unlock();
        QWidget::keyPressEvent(e);
    }

    void closeEvent(QCloseEvent *e) override {
        e->accept();
        markClosed();
        finishClose(number, generation, this);
    }

private:
    bool closed = false;

    // stateMutex held.
    bool ownsCursor() const {
        return plotCursor.active && plotCursor.window == number && plotCursor.generation == generation;
    }

    // The slot becomes free and a cursor read on this window ends with "X".
    void markClosed() {
        if (closed) return;
        closed = true;
        if (widgets[number] == this) widgets[number] = nullptr;
        QMutexLocker l(&stateMutex);
        if (windows[number].generation == generation) windows[number].live = false;
        if (ownsCursor() && plotCursor.key == -1) {
            plotCursor.key = 'X';
            cursorWake.wakeAll();
        }
    }
};

// Frees a closed window's backing image and then the widget. The GUI thread
// never waits for the image mutex: when the picture is being drawn, this
// runs again from a zero-time timer.
void finishClose(int n, unsigned generation, QPointer<QWidget> widget) {
    if (!imageMutex().tryLock()) {
        QTimer::singleShot(0, bridge, [n, generation, widget] { finishClose(n, generation, widget); });
        return;
    }
    if (images[n].generation == generation) images[n].image = QImage();
    imageMutex().unlock();
    if (widget) widget->deleteLater();
}

// Runs f on the GUI thread and waits for it; false when there is no GUI.
bool runOnGui(const std::function<void()> &f) {
    if (!bridge) return false;
    if (QThread::currentThread() == bridge->thread()) {
        f();
        return true;
    }
    return QMetaObject::invokeMethod(bridge, f, Qt::BlockingQueuedConnection);
}

// Asks for a repaint of window n; requests that are still on their way are
// not repeated.
void requestUpdate(int n) {
    if (!bridge || !validSlot(n) || updatePending[n].exchange(true)) return;
    QMetaObject::invokeMethod(
        bridge,
        [n] {
            updatePending[n].store(false);
            if (plotWindow *w = widgets[n]) w->update();
        },
        Qt::QueuedConnection);
}

// GUI thread: a new window for slot n at the screen's top left, 640 x 480
// outside.
void createWindow(int n) {
    unsigned generation;
    {
        QMutexLocker l(&stateMutex);
        generation = ++windows[n].generation;
    }
    auto *w = new plotWindow(n, generation);
    widgets[n] = w;
    w->move(1, 1);
    w->resize(640, 480);
    w->show();
    const int extraWidth = w->frameGeometry().width() - w->geometry().width();
    const int extraHeight = w->frameGeometry().height() - w->geometry().height();
    if (extraWidth > 0 || extraHeight > 0)
        w->resize(std::max(1, 640 - extraWidth), std::max(1, 480 - extraHeight));
    clientWidth[n].store(w->width());
    clientHeight[n].store(w->height());
    QMutexLocker l(&stateMutex);
    windows[n].live = true;
}

// ---- Opcodes --------------------------------------------------------------------------

void copyText(char *chr, int lenchr, const char *text, int *lchr) {
    const int length = static_cast<int>(std::strlen(text));
    const int n = std::min(length, std::max(lenchr, 0));
    std::memcpy(chr, text, static_cast<size_t>(n));
    *lchr = n;
}

// RBUF = the values, NBUF = their count.
void answer(float *rbuf, int *nbuf, std::initializer_list<float> values) {
    int i = 0;
    for (float v : values) rbuf[i++] = v;
    *nbuf = i;
}

void openWorkstation(float *rbuf, int *nbuf, char *chr, int *lchr, int lenchr) {
    if (firstUse) {
        buildColourTable();
        firstUse = false;
    }
    rbuf[0] = 0;
    rbuf[1] = 0;
    *nbuf = 2;
    if (*lchr >= lenchr) {
        std::fprintf(stderr, "%s: Display name too long.\n", "PGPLOT /windows");
        return;
    }
    chr[std::max(*lchr, 0)] = '\0';
    const int n = currentWindow == -1 ? 1 : currentWindow + 1;
    if (!validSlot(n)) {
        std::fprintf(stderr, "/WINDOWS: no free window (at most %d are open).\n", slotCount);
        return;
    }
    currentWindow = n;
    bool live;
    {
        QMutexLocker l(&stateMutex);
        live = windows[n].live;
    }
    if (!live) {
        // The interpreter holds no mutex while the GUI thread makes the window.
        if (!runOnGui([n] { createWindow(n); })) {
            std::puts("Could not start thread");
            std::fflush(stdout);
            return;
        }
        hasSurface[n] = false;
        pen[n] = qRgb(0, 0, 0);
        lastHeight[n] = clientHeight[n].load();
    }
    currentColour = 0;
    rbuf[0] = static_cast<float>(n);
    rbuf[1] = 1;
}

void beginPicture(const float *rbuf) {
    const int n = currentWindow;
    if (!validSlot(n)) return;
    const int w = std::min(std::max(rnd(rbuf[0]), 1), largestSide);
    const int h = std::min(std::max(rnd(rbuf[1]), 1), largestSide);
    // The window is restored and resized before the mutex is taken.
    runOnGui([n, w, h] {
        plotWindow *win = widgets[n];
        if (!win) return;
        if (win->isMinimized()) win->showNormal();
        win->resize(w, h);
        win->show();
        clientWidth[n].store(win->width());
        clientHeight[n].store(win->height());
    });
    unsigned generation;
    {
        QMutexLocker l(&stateMutex);
        if (!windows[n].live) return; // closed by the user
        generation = windows[n].generation;
    }
    const int cw = std::max(clientWidth[n].load(), 1);
    const int ch = std::max(clientHeight[n].load(), 1);
    {
        QMutexLocker l(&imageMutex());
        backingImage &b = images[n];
        b.image = QImage();
        try {
            b.image = QImage(cw, ch, QImage::Format_RGB32);
        } catch (const std::bad_alloc &) {
        }
        if (!b.image.isNull()) b.image.fill(qRgb(0, 0, 0));
        b.generation = generation;
    }
    lastHeight[n] = ch;
    savedPen[n] = hasSurface[n] ? pen[n] : qRgb(0, 0, 0);
    hasSurface[n] = true;
    pen[n] = colourTable[1];
    requestUpdate(n);
}

// Runs f(image, H, n) on the current window's backing image under the mutex;
// nothing when the window has none.
template <class F>
void drawOnCurrent(F f) {
    const int n = currentWindow;
    if (!validSlot(n)) return;
    QMutexLocker l(&imageMutex());
    QImage &image = images[n].image;
    if (image.isNull()) return;
    f(image, lastHeight[n], n);
}

void setPixel(QImage &image, int x, int y, QRgb colour) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return;
    reinterpret_cast<QRgb *>(image.scanLine(y))[x] = colour;
}

void line(const float *rbuf) {
    drawOnCurrent([&](QImage &image, int H, int n) {
        const QRgb colour = pen[n];
        const int x1 = rnd(rbuf[0]), y1 = H - rnd(rbuf[1]);
        const int x2 = rnd(rbuf[2]), y2 = H - rnd(rbuf[3]);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(QColor::fromRgb(colour), 0));
        p.drawLine(x1, y1, x2, y2);
        p.end();
        // Both end pixels belong to the line.
        setPixel(image, x1, y1, colour);
        setPixel(image, x2, y2, colour);
    });
}

void rectangleFill(const float *rbuf) {
    const QRgb colour = colourTable[currentColour];
    drawOnCurrent([&](QImage &image, int H, int) {
        const int left = rnd(rbuf[0]), top = H - rnd(rbuf[1]);
        const int right = rnd(rbuf[2]) + 1, bottom = H - rnd(rbuf[3]) + 1;
        const int x0 = std::max(std::min(left, right), 0);
        const int x1 = std::min(std::max(left, right), image.width());
        const int y0 = std::max(std::min(top, bottom), 0);
        const int y1 = std::min(std::max(top, bottom), image.height());
        for (int y = y0; y < y1; ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            std::fill(row + x0, row + std::max(x0, x1), colour);
        }
    });
}

void pixelLine(const float *rbuf, int count) {
    drawOnCurrent([&](QImage &image, int H, int) {
        const int x0 = rnd(rbuf[0]), y = H - rnd(rbuf[1]);
        for (int i = 2; i < count; ++i)
            setPixel(image, x0 + (i - 2), y, colourTable[rnd(rbuf[i]) & 0xff]);
    });
}

void polygonFill(const float *rbuf) {
    const int n = currentWindow;
    if (polygonExpected == 0) {
        const int expected = rnd(rbuf[0]);
        if (expected <= 0) return;
        polygon.clear();
        try {
            polygon.reserve(static_cast<size_t>(expected));
        } catch (const std::exception &) {
            return; // the polygon is dropped
        }
        polygonExpected = expected;
        return;
    }
    const int H = validSlot(n) ? lastHeight[n] : 0;
    polygon.emplace_back(rnd(rbuf[0]), H - rnd(rbuf[1]));
    if (static_cast<int>(polygon.size()) < polygonExpected) return;
    const QRgb outline = validSlot(n) ? pen[n] : 0;
    const QRgb fill = colourTable[currentColour];
    drawOnCurrent([&](QImage &image, int, int) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(QColor::fromRgb(outline), 0));
        p.setBrush(QColor::fromRgb(fill));
        p.drawPolygon(polygon.data(), static_cast<int>(polygon.size()));
    });
    polygon.clear();
    polygon.shrink_to_fit();
    polygonExpected = 0;
}

void readCursor(float *rbuf, int *nbuf, char *chr, int *lchr) {
    const int n = currentWindow;
    const int H = validSlot(n) ? lastHeight[n] : 0;
    const QPoint start(rnd(rbuf[0]), H - rnd(rbuf[1]));
    QPoint result = start;
    int key = 'X';
    {
        QMutexLocker l(&stateMutex);
        if (!shuttingDown && validSlot(n) && windows[n].live) {
            plotCursor.active = true;
            plotCursor.window = n;
            plotCursor.generation = windows[n].generation;
            plotCursor.key = -1;
            plotCursor.mode = rnd(rbuf[4]);
            plotCursor.reference = QPoint(rnd(rbuf[2]), H - rnd(rbuf[3]));
            plotCursor.start = start;
            plotCursor.point = start;
            plotCursor.colour = colourTable[currentColour];
            l.unlock();
            requestUpdate(n); // shows the band
            l.relock();
            // No time limit: a key, a button, the window's close or the
            // program's shutdown ends the wait.
            while (plotCursor.key == -1) cursorWake.wait(&stateMutex);
            key = plotCursor.key;
            result = plotCursor.point;
            plotCursor.active = false;
            plotCursor.mode = 0;
            l.unlock();
            requestUpdate(n); // removes the band
        }
    }
    chr[0] = static_cast<char>(key);
    *lchr = 1;
    rbuf[0] = static_cast<float>(result.x());
    rbuf[1] = static_cast<float>(H - result.y());
    *nbuf = 2;
}

} // namespace

extern "C" void WNDRIV(int *ifunc, float *rbuf, int *nbuf, char *chr, int *lchr, int lenchr) {
    const int op = *ifunc;
    if (currentWindow < 0) {
        switch (op) {
        case 1: case 2: case 3: case 4: case 5: case 7: case 8: case 9: case 27:
            break;
        default:
            return;
        }
    }
    switch (op) {
    case 1: {
        copyText(chr, lenchr, "WINDOWS (Win32 native window)", lchr);
        for (int i = *lchr; i < lenchr; ++i) chr[i] = ' ';
        break;
    }
    case 2: // no x or y limit, colour indices 0 to 255
        answer(rbuf, nbuf, {0, -1, 0, -1, 0, 255});
        break;
    case 3: // 75 dots per inch, pen width 1 pixel
        answer(rbuf, nbuf, {75, 75, 1});
        break;
    case 4:
        copyText(chr, lenchr, "ICNANRPNYNN", lchr);
        break;
    case 5:
        if (lenchr > 0) chr[0] = ' ';
        *lchr = 0;
        break;
    case 6: {
        const int n = currentWindow;
        int w = 0, h = 0;
        if (validSlot(n)) {
            w = clientWidth[n].load();
            h = clientHeight[n].load();
            lastHeight[n] = h;
        }
        answer(rbuf, nbuf, {0, static_cast<float>(w), 0, static_cast<float>(h)});
        break;
    }
    case 7:
        answer(rbuf, nbuf, {1});
        break;
    case 8:
        currentWindow = rnd(rbuf[1]);
        break;
    case 9:
        openWorkstation(rbuf, nbuf, chr, lchr, lenchr);
        break;
    case 10:
        currentWindow = -1;
        break;
    case 11:
        beginPicture(rbuf);
        break;
    case 12:
        line(rbuf);
        break;
    case 13: {
        const QRgb colour = colourTable[currentColour];
        drawOnCurrent([&](QImage &image, int H, int) {
            setPixel(image, rnd(rbuf[0]), H - rnd(rbuf[1]), colour);
        });
        break;
    }
    case 14:
        if (validSlot(currentWindow)) {
            QMutexLocker l(&imageMutex());
            pen[currentWindow] = savedPen[currentWindow];
        }
        *nbuf = -1;
        break;
    case 15: {
        const int i = rnd(rbuf[0]);
        if (i < 0 || i > 255) break;
        if (validSlot(currentWindow)) {
            QMutexLocker l(&imageMutex());
            pen[currentWindow] = colourTable[i];
        }
        currentColour = i;
        break;
    }
    case 16:
        requestUpdate(currentWindow);
        break;
    case 17:
        readCursor(rbuf, nbuf, chr, lchr);
        break;
    case 18: case 19: case 22: case 23: case 25: case 28: case 30:
        *nbuf = -1;
        break;
    case 20:
        polygonFill(rbuf);
        *nbuf = -1;
        break;
    case 21: {
        const int i = rnd(rbuf[0]);
        if (i < 0 || i > 255) break;
        // The products in single precision, as the colour table is made.
        const float r = 255.0f * rbuf[1], g = 255.0f * rbuf[2], b = 255.0f * rbuf[3];
        colourTable[i] = qRgb(rnd(r) & 0xff, rnd(g) & 0xff, rnd(b) & 0xff);
        break;
    }
    case 24:
        rectangleFill(rbuf);
        break;
    case 26:
        pixelLine(rbuf, *nbuf);
        break;
    case 27:
        answer(rbuf, nbuf, {0, 1, 0, 1});
        break;
    case 29: {
        const int i = rnd(rbuf[0]);
        if (i < 0 || i > 255) break;
        rbuf[1] = qRed(colourTable[i]) / 255.0f;
        rbuf[2] = qGreen(colourTable[i]) / 255.0f;
        rbuf[3] = qBlue(colourTable[i]) / 255.0f;
        *nbuf = 4;
        break;
    }
    default:
        std::fprintf(stderr, "/WINDOWS: Unexpected opcode=%d in driver.\n", op);
        *nbuf = -1;
        break;
    }
}

void pgWindowsHandOff(const uint32_t *pixels, int width, int height) {
    const int n = currentWindow;
    if (!validSlot(n) || !pixels || width <= 0 || height <= 0) return;
    {
        QMutexLocker l(&imageMutex());
        QImage &image = images[n].image;
        if (!image.isNull()) {
            const int w = std::min(width, image.width());
            const int h = std::min(height, image.height());
            uchar *bits = image.bits();
            const qsizetype stride = image.bytesPerLine();
            for (int y = 0; y < h; ++y) {
                auto *dst = reinterpret_cast<uint32_t *>(bits + y * stride);
                const uint32_t *src = pixels + static_cast<size_t>(y) * width;
                // RGB32 pixels are opaque.
                for (int x = 0; x < w; ++x) dst[x] = src[x] | 0xff000000u;
            }
        }
    }
    requestUpdate(n);
}

void installPgplotWindowsDriver() {
    if (!bridge) bridge = new QObject; // lives as long as the process
    pgRouterInstallWindowsDriver(&WNDRIV, &pgWindowsHandOff);
}

void pgWindowsShutdown() {
    QMutexLocker l(&stateMutex);
    shuttingDown = true;
    if (plotCursor.active && plotCursor.key == -1) {
        plotCursor.key = 'X';
        plotCursor.point = plotCursor.start;
    }
    cursorWake.wakeAll();
}

QMutex &pgWindowsMutex() { return imageMutex(); }

QImage pgWindowsBackingImage(int n) {
    if (!validSlot(n)) return QImage();
    QMutexLocker l(&imageMutex());
    return images[n].image.copy();
}

QWidget *pgWindowsWidget(int n) { return validSlot(n) ? widgets[n].data() : nullptr; }

bool pgWindowsCursorWaiting() {
    QMutexLocker l(&stateMutex);
    return plotCursor.active && plotCursor.key == -1;
}
