/*
 * Builds one colour picture from up to three buffers by adding their pixels. A change in a row
 * leads to updateColourImage, which compares a list of the present inputs with that of the last
 * build, has renderBuffer draw the used rows and sums the results into colourImage for the label,
 * the clipboard and the file. alignBuffers computes scales and shifts from world coordinates,
 * writes them into the rows' fields while aligning holds updates back, then asks for one build.
 * inputs, renderBuffer and alignBuffers each take the data lock themselves.
 */
#include "txCombineDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "compositeAlign.h"
#include "compositeSave.h"
#include "dataLock.h"
#include "davave_thread.h"
#include "davaveType.h"
#include "txCombineItem.h"
#include "txPopup.h"
#include "ZenWidgetContour.h"

txCombineDialog::txCombineDialog(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Zizuziv - Colour Image Combiner"));
    scrollArea = new QScrollArea(this);
    scrollArea->setGeometry(0, 0, 300, 300);
    scrollArea->setAlignment(Qt::AlignCenter);
    pictureLabel = new QLabel;
    pictureLabel->resize(0, 0);
    scrollArea->setWidget(pictureLabel);
    for (txCombineItem *&item : items) {
        item = new txCombineItem(this);
        item->setFixedSize(item->sizeHint());
        connect(item, &txCombineItem::somethingChanged, this, &txCombineDialog::updateColourImage);
    }
    alignButton = new QPushButton(QStringLiteral("Align Buffers"), this);
    copyButton = new QPushButton(QStringLiteral("Copy Image"), this);
    saveButton = new QPushButton(QStringLiteral("Save Image..."), this);
    saveButton->setEnabled(false);
    connect(alignButton, &QPushButton::clicked, this, &txCombineDialog::alignBuffers);
    connect(copyButton, &QPushButton::clicked, this, &txCombineDialog::copyImage);
    connect(saveButton, &QPushButton::clicked, this, &txCombineDialog::saveImage);
    // Return in a field does not press a button.
    for (QPushButton *b : {alignButton, copyButton, saveButton}) b->setAutoDefault(false);
    // The buttons need their places before the size is computed, since the bottom of the copy
    // button can decide the height.
    placeControls();
    // Fitted to the children, with the margin the resize rule keeps.
    const int R = items[0]->width();
    // QRect::bottom() is the last row inside, so + 11 leaves 10 pixels free: a button at 200 with
    // height 30 ends at 229 and asks for 240.
    const QSize fitted(scrollArea->width() + R + 20,
                       std::max(scrollArea->height(), copyButton->geometry().bottom() + 11));
    resize(fitted);
    setMinimumSize(fitted);
}

// Works from the present width of the scroll area, so that has to be set first, as resizeEvent
// does.
void txCombineDialog::placeControls() {
    const int R = items[0]->width();
    const int x = scrollArea->width() + 10;
    int y = 10;
    for (txCombineItem *item : items) {
        item->move(x, y);
        y += item->height() + 10;
    }
    // Two buttons and the gap of 10 fill the row's width: R = 200 gives 95 + 10 + 95.
    const int w = R / 2 - 5;
    alignButton->setGeometry(x, y, w, 30);
    copyButton->setGeometry(x, y + 40, w, 30);
    saveButton->setGeometry(x + w + 10, y + 40, w, 30);
}

void txCombineDialog::resizeEvent(QResizeEvent *event) {
    const int R = items[0]->width();
    scrollArea->setGeometry(0, 0, std::max(0, event->size().width() - R - 20),
                            event->size().height());
    placeControls();
}

void txCombineDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // The dialog counts as visible by now, so updateColourImage gets past its isVisible test.
    if (stale) updateColourImage();
}

// Flattens the state to doubles so that two states compare with one ==. Pointers serve as
// identities here and are not turned back. Shifts enter as the whole numbers renderBuffer gets, so
// going from 3.2 to 3.7 causes no rebuild.
QVector<double> txCombineDialog::inputs() const {
    QVector<double> in;
    DataReadLocker lock(&dataLock());
    for (const txCombineItem *item : items) {
        if (!item->inUse()) {
            in << -1;
            continue;
        }
        ZenBaseBuffer *b = zenMainWindow && zenMainWindow->mainView
                               ? zenMainWindow->mainView->getBuffer(item->variableIndex())
                               : nullptr;
        auto *single = qobject_cast<ZenSingleBuffer *>(b);
        in << item->variableIndex() << static_cast<double>(reinterpret_cast<quintptr>(single))
           << static_cast<int>(item->xShift->value()) << static_cast<int>(item->yShift->value())
           << item->scale->value();
        // A row whose buffer is missing still leaves its index and a 0 in the list, so the list
        // differs once the buffer exists.
        if (!single) continue;
        in << single->getViewMode();
        if (single->getViewMode() == 2) {
            // Contour lines follow the widget, its array and its levels.
            auto *contour = qobject_cast<ZenWidgetContour *>(single->getCurrentWidget());
            davaveType *value = single->getValue();
            in << static_cast<double>(reinterpret_cast<quintptr>(contour))
               << static_cast<double>(reinterpret_cast<quintptr>(value ? value->fvalue : nullptr));
            const Fits *levels = contour && contour->drawing ? contour->drawing->levels : nullptr;
            if (levels)
                for (txint64 k = 0; k < levels->elementCount; ++k) in << levels->valueAt(k);
        } else if (single->image) {
            in << static_cast<double>(reinterpret_cast<quintptr>(single->image))
               << static_cast<double>(single->image->cacheKey());
        }
    }
    return in;
}

void txCombineDialog::updateColourImage() {
    // alignBuffers sets up to nine fields, and each change is reported; without this test pictures
    // would be built from half-finished shifts.
    if (aligning) return;
    bool any = false;
    for (txCombineItem *item : items) any = any || item->inUse();
    // With no row in use the last picture stays as it is.
    if (!any) return;
    // A hidden dialog builds nothing; it catches up when it shows.
    if (!isVisible()) {
        stale = true;
        return;
    }
    // A stale or null picture is built without comparing the inputs.
    if (!stale && !colourImage.isNull() && inputs() == builtFrom) return;
    stale = false;
    ++compositeBuilds;

    QImage pictures[3];
    bool used[3] = {};
    int maxWidth = 0, maxHeight = 0;
    for (int k = 0; k < 3; ++k) {
        txCombineItem *item = items[k];
        if (!item->inUse()) continue;
        used[k] = true;
        ZenBaseBuffer *b = zenMainWindow && zenMainWindow->mainView
                               ? zenMainWindow->mainView->getBuffer(item->variableIndex())
                               : nullptr;
        // The casts cut toward zero, so -1.7 becomes -1. A row without a buffer leaves its picture
        // null, with height 0, and adds nothing to the sums.
        renderBuffer(qobject_cast<ZenSingleBuffer *>(b), pictures[k],
                     static_cast<int>(item->xShift->value()),
                     static_cast<int>(item->yShift->value()), item->scale->value(), maxWidth,
                     maxHeight);
        // The sums read 32-bit pixels (a contour picture is 8-bit indexed).
        if (!pictures[k].isNull() && pictures[k].format() != QImage::Format_RGB32)
            pictures[k] = pictures[k].convertToFormat(QImage::Format_RGB32);
    }

    // As wide and as high as the largest pictures ask for. A smaller one adds nothing beyond its
    // own edges, where rows[k] is null or x reaches widths[k].
    colourImage = QImage(maxWidth, maxHeight, QImage::Format_RGB32);
    for (int y = 0; y < maxHeight; ++y) {
        QRgb *out = reinterpret_cast<QRgb *>(colourImage.scanLine(y));
        const QRgb *rows[3] = {};
        int widths[3] = {};
        for (int k = 0; k < 3; ++k)
            if (used[k] && y < pictures[k].height()) {
                rows[k] = reinterpret_cast<const QRgb *>(pictures[k].constScanLine(y));
                widths[k] = pictures[k].width();
            }
        for (int x = 0; x < maxWidth; ++x) {
            int r = 0, g = 0, b = 0;
            for (int k = 0; k < 3; ++k)
                if (rows[k] && x < widths[k]) {
                    r += qRed(rows[k][x]);
                    g += qGreen(rows[k][x]);
                    b += qBlue(rows[k][x]);
                }
            // Each channel is clamped so that it cannot spill into its neighbour: 200 + 100 gives
            // 255.
            out[x] = qRgb(std::min(r, 255), std::min(g, 255), std::min(b, 255));
        }
    }
    // The scroll area does not resize its widget, so the label has to take the picture's size for
    // the scroll bars to reach the whole of it.
    pictureLabel->resize(colourImage.size());
    pictureLabel->setPixmap(QPixmap::fromImage(colourImage));
    saveButton->setEnabled(true);
    // Taken after the drawing, which may have computed contour levels.
    builtFrom = inputs();
}

// Scales make the pixels of every row as fine as the finest; shifts put
// one sky position (the middle of the region all rows share) on the same
// composite pixel. The composite draws each row's picture from its top
// left corner, scale first and shift next: the position lands on scale x
// (its place in the picture) + shift, which the shifts make equal, the
// smallest shift being 0.
void txCombineDialog::alignBuffers() {
    // Has to be cleared on each way out, or updateColourImage would return at once from then on.
    aligning = true;
    struct Row {
        txCombineItem *item;
        ZenSingleBuffer *buffer;
        int viewMode;
        double height; // the array's second axis length
        double x = 0, y = 0; // the sky position's pixel in the row's array
    };
    std::vector<Row> rows;
    enum { aligned, noWorld, noOverlap } outcome = aligned;
    std::vector<double> scales;
    {
        // Held for this block alone: the frames refer to the arrays and end with it, while rows
        // and scales carry the results out. The message box and the final build, which takes the
        // lock itself, come after its release.
        DataReadLocker lock(&dataLock());
        std::vector<alignmentFrame> frames;
        frames.reserve(3);
        for (txCombineItem *item : items) {
            if (!item->inUse()) continue;
            ZenBaseBuffer *b = zenMainWindow && zenMainWindow->mainView
                                   ? zenMainWindow->mainView->getBuffer(item->variableIndex())
                                   : nullptr;
            auto *single = qobject_cast<ZenSingleBuffer *>(b);
            davaveType *value = single ? single->getValue() : nullptr;
            const Fits *f = value && value->type == typeFits ? value->fvalue : nullptr;
            // One unusable row stops the whole alignment before a field has been changed.
            if (!f || !alignmentFrame(*f).usable()) {
                outcome = noWorld;
                break;
            }
            rows.push_back({item, single, single->getViewMode(), static_cast<double>(f->axisLength(2))});
            frames.emplace_back(*f);
        }
        if (rows.empty()) outcome = noWorld;
        double box[4];
        if (outcome == aligned) {
            // The pointers are taken once frames is complete, so no later growth can move its
            // elements. The first used row becomes the reference.
            std::vector<const alignmentFrame *> all;
            for (const alignmentFrame &a : frames) all.push_back(&a);
            if (!sharedRegion(all, box)) outcome = noOverlap;
        }
        double u = 0, v = 0;
        if (outcome == aligned &&
            !frames[0].toWorld(0.5 * (box[0] + box[1]), 0.5 * (box[2] + box[3]), u, v))
            outcome = noOverlap;
        // rows and frames were filled together, so k means the same image in both.
        for (size_t k = 0; outcome == aligned && k < rows.size(); ++k)
            if (!frames[k].toPixel(u, v, rows[k].x, rows[k].y)) outcome = noOverlap;
        for (const alignmentFrame &a : frames) scales.push_back(a.pixelScale());
    }
    if (outcome != aligned) {
        QMessageBox::information(this, QStringLiteral("Align Images"),
                                 outcome == noWorld
                                     ? QStringLiteral("Not all buffers contain WCS information")
                                     : QStringLiteral("The images do not overlap"),
                                 QMessageBox::Ok);
        aligning = false;
        return;
    }
    const double finest = *std::min_element(scales.begin(), scales.end());
    // Each row's place of the position in its picture, times its scale.
    std::vector<double> px(rows.size()), py(rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        Row &r = rows[k];
        // The row with the smallest world step gets 1. The field rounds to two decimals and clamps
        // to its range, so the value is read back: steps of 0.6 and 1.0 give 1.67 for the second,
        // and the shifts must fit the scale that is really drawn.
        r.item->scale->setValue(scales[k] / finest);
        const double s = r.item->scale->value();
        // Adding 0.5 goes from positions where pixel k spans k - 0.5 .. k + 0.5 to ones where it
        // spans k .. k + 1.
        double x = r.x + 0.5, y = r.y + 0.5;
        if (r.viewMode == 2) {
            // The contour picture: pixel centres at whole numbers from 1,
            // the first row at the bottom, no orientation.
            x = r.x;
            // Agrees with the flip in renderBuffer, which draws array position y at scale * (n2 -
            // y) + yShift.
            y = r.height - r.y;
        } else {
            // The display image as oriented; its top-left corner is 0, 0.
            r.buffer->imagePositionToWidget(x, y, 1.0);
        }
        px[k] = s * x;
        py[k] = s * y;
    }
    const double cx = *std::max_element(px.begin(), px.end());
    const double cy = *std::max_element(py.begin(), py.end());
    // The row whose place is farthest along gets shift 0 and the others are pushed up to it:
    // places 120.4 and 80 give 0 and 40. Rounding here matters because updateColourImage cuts
    // fractions off.
    for (size_t k = 0; k < rows.size(); ++k) {
        rows[k].item->xShift->setValue(std::round(cx - px[k]));
        rows[k].item->yShift->setValue(std::round(cy - py[k]));
    }
    // Cleared before the call, which would otherwise do nothing.
    aligning = false;
    updateColourImage();
}

void txCombineDialog::copyImage() { QApplication::clipboard()->setImage(colourImage); }

void txCombineDialog::saveImage() { saveCompositePicture(this, colourImage); }
