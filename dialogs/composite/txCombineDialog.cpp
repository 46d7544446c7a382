#include "txCombineDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "compositeSave.h"
#include "dataLock.h"
#include "davave_thread.h"
#include "davaveType.h"
#include "txCombineItem.h"
#include "txPopup.h"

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
    placeControls();
    // Fitted to the children, with the margin the resize rule keeps.
    const int R = items[0]->width();
    const QSize fitted(scrollArea->width() + R + 20,
                       std::max(scrollArea->height(), copyButton->geometry().bottom() + 11));
    resize(fitted);
    setMinimumSize(fitted);
}

void txCombineDialog::placeControls() {
    const int R = items[0]->width();
    const int x = scrollArea->width() + 10;
    int y = 10;
    for (txCombineItem *item : items) {
        item->move(x, y);
        y += item->height() + 10;
    }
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

void txCombineDialog::updateColourImage() {
    if (aligning) return;
    bool any = false;
    for (txCombineItem *item : items) any = any || item->inUse();
    if (!any) return;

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
        renderBuffer(qobject_cast<ZenSingleBuffer *>(b), pictures[k],
                     static_cast<int>(item->xShift->value()),
                     static_cast<int>(item->yShift->value()), item->scale->value(), maxWidth,
                     maxHeight);
        // The sums read 32-bit pixels (a contour picture is 8-bit indexed).
        if (!pictures[k].isNull() && pictures[k].format() != QImage::Format_RGB32)
            pictures[k] = pictures[k].convertToFormat(QImage::Format_RGB32);
    }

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
            out[x] = qRgb(std::min(r, 255), std::min(g, 255), std::min(b, 255));
        }
    }
    pictureLabel->resize(colourImage.size());
    pictureLabel->setPixmap(QPixmap::fromImage(colourImage));
    saveButton->setEnabled(true);
}

void txCombineDialog::alignBuffers() {
    aligning = true;
    struct Row {
        txCombineItem *item;
        Fits *f;
        double u, v;
    };
    Row rows[3];
    int count = 0;
    bool usable = true;
    {
        DataReadLocker lock(&dataLock());
        for (txCombineItem *item : items) {
            if (!item->inUse()) continue;
            ZenBaseBuffer *b = zenMainWindow && zenMainWindow->mainView
                                   ? zenMainWindow->mainView->getBuffer(item->variableIndex())
                                   : nullptr;
            auto *single = qobject_cast<ZenSingleBuffer *>(b);
            davaveType *value = single ? single->getValue() : nullptr;
            Fits *f = value && value->type == typeFits ? value->fvalue : nullptr;
            // A zero increment gives no pixel scale to align by.
            if (!f || !f->hasWcs() || f->getCDELT(1) == 0 || f->getCDELT(2) == 0) {
                usable = false;
                break;
            }
            rows[count++] = {item, f, 0, 0};
        }
        if (usable && count > 0) {
            double c = std::fabs(rows[0].f->getCDELT(1));
            for (int k = 1; k < count; ++k) c = std::min(c, std::fabs(rows[k].f->getCDELT(1)));
            for (int k = 0; k < count; ++k)
                rows[k].item->scale->setValue(std::fabs(rows[k].f->getCDELT(1)) / c);
            double umin = 0, vmin = 0;
            for (int k = 0; k < count; ++k) {
                Fits *f = rows[k].f;
                f->pixelToWorld(1, 1, rows[k].u, rows[k].v);
                if (f->getCDELT(1) < 0) rows[k].u = -rows[k].u;
                if (f->getCDELT(2) < 0) rows[k].v = -rows[k].v;
                umin = k == 0 ? rows[k].u : std::min(umin, rows[k].u);
                vmin = k == 0 ? rows[k].v : std::min(vmin, rows[k].v);
            }
            for (int k = 0; k < count; ++k) {
                const double s = rows[k].item->scale->value();
                rows[k].item->xShift->setValue((rows[k].u - umin) /
                                               std::fabs(rows[k].f->getCDELT(1)) * s);
                rows[k].item->yShift->setValue((rows[k].v - vmin) /
                                               std::fabs(rows[k].f->getCDELT(2)) * s);
            }
        }
    }
    if (!usable || count == 0) {
        QMessageBox::information(this, QStringLiteral("Align Images"),
                                 QStringLiteral("Not all buffers contain WCS information"),
                                 QMessageBox::Ok);
        aligning = false;
        return;
    }
    aligning = false;
    updateColourImage();
}

void txCombineDialog::copyImage() { QApplication::clipboard()->setImage(colourImage); }

void txCombineDialog::saveImage() { saveCompositePicture(this, colourImage); }
