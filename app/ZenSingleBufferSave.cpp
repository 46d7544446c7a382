// Saving a single buffer's array as FITS, handing the picture's save, print
// and copy on to the image widget, and the conversions between 1-based image
// pixels and widget positions for every rotation, flip and zoom.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStatusBar>

#include "Fits.h"
#include "ZenMainWindow.h"
#include "ZenSettings.h"
#include "ZenSingleBuffer.h"
#include "davave_thread.h"
#include "displayWidgets.h"
#include "startup.h"
#include "txOutput.h"

namespace {

// How long a save waits for the interpreter to finish writing the data.
constexpr int saveLockWaitMs = 2000;

} // namespace

void ZenSingleBuffer::saveFits() { saveAsFits(false); }

void ZenSingleBuffer::saveImageFits() { saveAsFits(true); }

// Asks for a file name and writes the array (displayed: what the cube
// display shows, for a cube) under it. The chosen filter's suffix is
// appended when the name lacks it; the save folder changes only after a
// successful write. A busy data lock is waited for a while, then reported.
void ZenSingleBuffer::saveAsFits(bool displayed) {
    const char *who = displayed ? "saveImageFits" : "saveFits";
    const QString caption = displayed ? QStringLiteral("Zizuziv - Save Image as FITS")
                                      : QStringLiteral("Zizuziv - Save as FITS");
    const QString start = settings.savepath.isEmpty() ? QDir::homePath() : settings.savepath;
    QString filter;
    QString name = QFileDialog::getSaveFileName(this, caption, start,
                                                QStringLiteral("*.fits;;*"), &filter);
    if (name.isEmpty() || !array()) return;
    const QString suffix = filter.mid(1);
    if (!name.endsWith(suffix, Qt::CaseSensitive)) name += suffix;

    bool locked;
    {
        waitCursorGuard cursor;
        locked = dataLock().tryLockForRead(saveLockWaitMs);
    }
    if (!locked) {
        tx_output("%s: data busy, file not written\n", who);
        if (zenMainWindow)
            zenMainWindow->statusBar()->showMessage(QString::fromLatin1(who) +
                                                    QStringLiteral(": data busy, file not written"));
        return;
    }
    bool written = false;
    if (Fits *f = array()) {
        Fits *source = f;
        if (displayed && f->naxis[0] == 3 && f->naxis[3] > 1) {
            // The cube stage has not run when the buffer was never shown.
            if (cubeImage->naxis[0] < 2) computeCubeImage(*f);
            source = cubeImage;
        }
        written = source->WriteFITS(QFile::encodeName(name).constData());
        if (written && source->bitpix == Fits::C16)
            Fits::noteOwnComplexForm(QFile::encodeName(name).constData());
    }
    dataLock().unlock();
    if (written) settings.savepath = QFileInfo(name).absolutePath().replace(QLatin1Char('\\'), QLatin1Char('/'));
}

void ZenSingleBuffer::saveImage() {
    if (auto *w = qobject_cast<ZenWidget2D *>(currentWidget)) w->saveImage();
}

void ZenSingleBuffer::printImage() {
    if (auto *w = qobject_cast<ZenWidget2D *>(currentWidget)) w->printImage();
}

// ---- Image and widget coordinates ------------------------------------------------------

bool ZenSingleBuffer::displayedSize(double &nx, double &ny, double &ex, double &ey) {
    DataReadLocker lock(&dataLock());
    const Fits *f = array();
    if (!f || f->naxis[0] < 1) return false;
    nx = static_cast<double>(f->naxis[1]);
    ny = static_cast<double>(f->axisLength(2));
    const bool turned = rotation == 90 || rotation == 270;
    ex = turned ? ny : nx;
    ey = turned ? nx : ny;
    return true;
}

// The upper left corner of the pixel (x, y); the image's first row is at
// the bottom of the widget.
void ZenSingleBuffer::imageToWidget(double &x, double &y, double zoom) {
    double nx, ny, ex, ey;
    if (!displayedSize(nx, ny, ex, ey)) {
        x = y = -1;
        return;
    }
    const double u = x - 1, v = ny - y;
    switch (rotation) {
    case 90: x = v; y = nx - 1 - u; break;
    case 180: x = nx - 1 - u; y = ny - 1 - v; break;
    case 270: x = ny - 1 - v; y = u; break;
    default: x = u; y = v; break;
    }
    if (flipX) x = ex - 1 - x;
    if (flipY) y = ey - 1 - y;
    x *= zoom;
    y *= zoom;
}

// Continuous 1-based image coordinates (pixel k spans [k, k + 1)); without
// undoOrientation those of the display image as painted.
void ZenSingleBuffer::widgetToImage(double &x, double &y, double zoom, double height,
                                    bool undoOrientation) {
    double nx, ny, ex, ey;
    if (!displayedSize(nx, ny, ex, ey) || zoom <= 0) {
        x = y = -1;
        return;
    }
    y = height - y;
    x /= zoom;
    y /= zoom;
    if (undoOrientation) {
        if (flipX) x = ex - x;
        if (flipY) y = ey - y;
        const double px = x, py = y;
        switch (rotation) {
        case 180: x = ex - px; y = ey - py; break;
        case 270: x = ey - py; y = px; break;
        case 90: x = py; y = ex - px; break;
        default: break;
        }
    }
    x += 1;
    y += 1;
}

void ZenSingleBuffer::imagePositionToWidget(double &x, double &y, double zoom) {
    double nx, ny, ex, ey;
    if (!displayedSize(nx, ny, ex, ey)) {
        x = y = -1;
        return;
    }
    // Undo the steps of widgetToImage in reverse order: the turn, then the
    // mirrors, then the zoom and the upward y.
    const double px = x - 1, py = y - 1;
    double dx, dy;
    switch (rotation) {
    case 180: dx = ex - px; dy = ey - py; break;
    case 270: dx = py; dy = ey - px; break;
    case 90: dx = ex - py; dy = px; break;
    default: dx = px; dy = py; break;
    }
    if (flipX) dx = ex - dx;
    if (flipY) dy = ey - dy;
    x = dx * zoom;
    y = (ey - dy) * zoom;
}

void ZenSingleBuffer::imageToWidgetInt(int &x, int &y) {
    double dx = x, dy = y;
    imageToWidget(dx, dy, getZoomFactor());
    x = static_cast<int>(dx);
    y = static_cast<int>(dy);
}
