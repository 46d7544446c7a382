/*
 * Splits the bar's shape from its colours: a resize rebuilds the 8-bit index ramp, and a paint
 * only gives it the current image's colour table. New colours therefore need a repaint but no new
 * ramp. The constructor's one-pixel image keeps the pointer valid until the first resize.
 */
#include "ZenWedge.h"

#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>

#include <cstring>

#include "ZenMainWindow.h"
#include "ZenSingleBuffer.h"

ZenWedge::ZenWedge(QWidget *parent) : QWidget(parent), parentWidget_(parent) {
    wedge = new QImage(1, 1, QImage::Format_Indexed8);
    wedge->setColorCount(256);
    wedge->fill(0);
    setMinimumHeight(10);
    setMaximumHeight(10);
}

ZenWedge::~ZenWedge() { delete wedge; }

void ZenWedge::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    delete wedge;
    const int w = std::max(1, width()), h = std::max(1, height());
    wedge = new QImage(w, h, QImage::Format_Indexed8);
    wedge->setColorCount(256);
    uchar *first = wedge->scanLine(0);
    // Integer division steps the index down from 255: with w = 100, column 0 gets 255, column 50
    // gets 127 and column 99 gets 2.
    for (int j = 0; j < w; ++j) first[j] = static_cast<uchar>((w - j) * 255 / w);
    for (int r = 1; r < h; ++r) std::memcpy(wedge->scanLine(r), first, static_cast<size_t>(w));
    update();
}

void ZenWedge::paintEvent(QPaintEvent *) {
    ZenMainWindow *mw = zenMainWindow;
    ZenBaseBuffer *current = mw ? mw->getCurrentBuffer() : nullptr;
    if (!current) return;
    // Spectra, wire grids and tables have no colour scale.
    if (current->getToolbarOptions().option[1]) return;
    auto *data = qobject_cast<ZenSingleBuffer *>(mw->currentDataBuffer);
    if (!data || !data->image || data->image->isNull()) return;
    QVector<QRgb> colours = data->image->colorTable();
    // The ramp holds indices up to 255, so a shorter table is padded to cover them.
    colours.resize(256);
    wedge->setColorTable(colours);
    QPixmap pixmap(size());
    {
        QPainter off(&pixmap);
        off.drawImage(0, 0, *wedge);
    }
    QPainter p(this);
    p.drawPixmap(width() / 2 - pixmap.width() / 2, height() / 2 - pixmap.height() / 2, pixmap);
}
