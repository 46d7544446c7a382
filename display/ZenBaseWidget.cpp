/*
 * Implements what the display widgets of a single buffer have in common: the movie timer, the
 * scaling to display bytes, the clipboard copy and the reaction to the pointer. enterBuffer and
 * leaveBuffer are a pair working on shared state of the main window, namely currentDataBuffer, the
 * tool bar limits, the spectrum axis and the title. The first points these at the owner; the
 * second hands them back to the list's pinned or selected child. The widget may exist without an
 * owner or a main window, so both are tested before use.
 */
#include "ZenBaseWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>

#include "Fits.h"
#include "ZenCubeSpectrum.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "ZenMarkers.h"
#include "ZenSingleBuffer.h"
#include "ZenViewingTools.h"
#include "dataLock.h"
#include "davave_thread.h"
#include "davaveType.h"
#include "shellDialogs.h"

namespace {

Fits *arrayOf(const ZenBaseBuffer *b) {
    const davaveType *v = b ? b->value : nullptr;
    return v && v->type == typeFits ? v->fvalue : nullptr;
}

// naxis[0] holds the number of axes, so 0 means a header without data. A null array gives false,
// so in enterBuffer a value that is no array still has its limits shown.
bool headerOnly(const Fits *f) { return f && f->naxis[0] == 0; }

ZenToolBar *toolBar() { return zenMainWindow ? zenMainWindow->toolBar : nullptr; }

} // namespace

ZenBaseWidget::ZenBaseWidget(QWidget *parent) : QWidget(parent, Qt::WindowFlags()) {
    owner = qobject_cast<ZenSingleBuffer *>(parent);
    if (zenMainWindow) {
        QStatusBar *bar = zenMainWindow->statusBar();
        // With the status bar as context object the connection ends when the bar is destroyed, so
        // the captured pointer is not used after that.
        connect(this, &ZenBaseWidget::statusbartext, bar,
                [bar](const QString &text) { bar->showMessage(text); });
        if (zenMainWindow->mainView)
            setGeometry(0, 0, zenMainWindow->mainView->width(), zenMainWindow->mainView->height());
    }
    movieInterval = 200;
    movieTimer = new QTimer(this);
    // The movie steps the tool bar's spin box and not the image itself, so the spin box stays in
    // step with the plane shown.
    if (ZenToolBar *tb = toolBar())
        if (tb->cubeCenterSpin)
            connect(movieTimer, &QTimer::timeout, tb->cubeCenterSpin, &QSpinBox::stepUp);
}

int ZenBaseWidget::currentBufferIndex() const {
    return zenMainWindow && zenMainWindow->mainView
               ? zenMainWindow->mainView->getCurrentBufferIndex()
               : -1;
}

ZenSingleBuffer *ZenBaseWidget::singleBufferAt(int index) const {
    if (!zenMainWindow || !zenMainWindow->mainView) return nullptr;
    return qobject_cast<ZenSingleBuffer *>(zenMainWindow->mainView->getBuffer(index));
}

void ZenBaseWidget::setMovieSpeed(int milliseconds) {
    movieInterval = milliseconds;
    // Starting an active QTimer restarts it with the new interval. Without the test, a change of
    // speed would start a stopped movie.
    if (movieTimer->isActive()) movieTimer->start(movieInterval);
}

void ZenBaseWidget::enableMovie(bool on) {
    if (on) movieTimer->start(movieInterval);
    else movieTimer->stop();
}

void ZenBaseWidget::applyScaling(Fits &image) {
    if (!owner) return;
    // This sets the owner's imageScaleMin and imageScaleMax, which the scaling below reads, so it
    // must come first. The copy is the source, because the image itself receives the bytes; if
    // copying fails, the image stays unscaled although the limits are already new.
    owner->computeScaleLimits(&image);
    Fits copy;
    if (!copy.copy(image)) return;
    scaleToBytes(copy, image, owner->imageScaleMin, owner->imageScaleMax, owner->scaling);
}

void ZenBaseWidget::copyImage(int) {
    QString text;
    bool spectrum = false;
    {
        // Painting may take the lock itself: the picture is grabbed after
        // the release.
        DataReadLocker lock(&dataLock());
        const Fits *f = arrayOf(owner);
        if (f && f->naxis[0] == 1) {
            spectrum = true;
            const double crval = f->getCRVAL(1), crpix = f->getCRPIX(1), cdelt = f->getCDELT(1);
            const txint64 n = f->naxis[1];
            QStringList lines;
            lines.reserve(static_cast<int>(std::min<txint64>(n, INT_MAX)));
            for (txint64 i = 0; i < n; ++i) {
                // FITS pixels count from 1 and i from 0, hence the + 1. With crval 500, crpix 1
                // and cdelt 2, i = 0 gives 500 and i = 3 gives 506.
                const double x = crval + (static_cast<double>(i) + 1 - crpix) * cdelt;
                lines.append(QString::number(x, 'g', 6) + QLatin1Char('\t') +
                             QString::number(f->valueAt(i), 'g', 6));
            }
            text = lines.join(QLatin1Char('\n'));
        }
    }
    const QPixmap picture = grab(rect());
    QClipboard *clipboard = QApplication::clipboard();
    if (spectrum) {
        // The clipboard takes ownership of the mime data, so it is not deleted here. Carrying both
        // forms lets the pasting program choose text or picture.
        auto *data = new QMimeData;
        data->setText(text);
        data->setImageData(picture.toImage());
        clipboard->setMimeData(data, QClipboard::Clipboard);
    } else {
        clipboard->setPixmap(picture, QClipboard::Clipboard);
    }
}

void ZenBaseWidget::enterBuffer() {
    if (!owner || !zenMainWindow) return;
    ZenMultiBuffer *parent = owner->parentBuffer;
    ZenToolBar *tb = toolBar();
    if (parent && tb && !headerOnly(arrayOf(owner))) {
        tb->showImageLimits(owner);
        tb->showSpecYLimits(owner);
    }
    // While a spectrum child is pinned in the top-level buffer, moving over other list elements
    // leaves currentDataBuffer alone. A buffer without a parent becomes current regardless.
    if (!parent || !owner->topLevelBuffer()->spectrumChild) {
        zenMainWindow->currentDataBuffer = owner;
        if (ZenMarkers *m = owner->getMarkers()) m->moveBy(owner, 0, 0);
    }
    if (zenMainWindow->cubeSpectrum && zenMainWindow->cubeSpectrum->isVisible())
        zenMainWindow->cubeSpectrum->updateSpectralAxis();

    const int i = owner->getIndexInParent();
    if (i == -1) return;
    QString title = parent->toolbarOptions.caption;
    if (owner->value && owner->value->showAsTable()) {
        // An older table suffix is cut before the new one is added: "a.fits, table #1" at index 2
        // becomes "a.fits, ext #2, col: 3".
        const int cut = title.indexOf(QLatin1String(", table #"));
        if (cut >= 0) title.truncate(cut);
        title += QStringLiteral(", ext #") + QString::number(i);
        title += QStringLiteral(", col: ") + QString::number(i + 1);
    } else if (i == 0) {
        title += QStringLiteral(", primary");
    } else {
        title += QStringLiteral(", ext #");
        // An index path of one step is a direct child of the top list, for which the plain number
        // is enough; deeper children show their whole subscript.
        title += owner->getIndexPath().size() == 1 ? QString::number(i) : owner->getChildSubscript();
        DataReadLocker lock(&dataLock());
        txString extname;
        if (const Fits *f = arrayOf(owner))
            if (f->getStringKey("EXTNAME", extname)) {
                // Trailing blanks of a FITS string carry no meaning.
                QString name = QString::fromLatin1(extname.c_str());
                while (name.endsWith(QLatin1Char(' '))) name.chop(1);
                title += QStringLiteral(", ") + name;
            }
    }
    zenMainWindow->setWindowTitle(title);
}

void ZenBaseWidget::leaveBuffer() {
    if (owner && owner->parentBuffer && zenMainWindow) {
        ZenBaseBuffer *top = owner->topLevelBuffer();
        // The pinned spectrum child wins over the selected one. If there is neither,
        // currentDataBuffer becomes null, and the limit fields and the axis are emptied so that
        // they don't show values of a buffer the pointer has left.
        ZenBaseBuffer *chosen = top->spectrumChild ? top->spectrumChild : top->selectedChild;
        zenMainWindow->currentDataBuffer = chosen;
        if (!chosen) {
            if (ZenToolBar *tb = toolBar()) {
                tb->showImageLimits(nullptr);
                tb->showSpecYLimits(nullptr);
            }
            if (zenMainWindow->cubeSpectrum) zenMainWindow->cubeSpectrum->clearSpectralAxis();
            if (ZenToolBar *tb = toolBar()) tb->enableSpecLimits(false);
        }
    }
    // Undoes the title that enterBuffer set, which it does for list elements only.
    if (owner && owner->getIndexInParent() != -1 && zenMainWindow)
        zenMainWindow->setWindowTitle(owner->parentBuffer->toolbarOptions.caption);
    if (zenMainWindow && zenMainWindow->viewingTools && zenMainWindow->viewingTools->magnifier)
        zenMainWindow->viewingTools->magnifier->clear();
}
