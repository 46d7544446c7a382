// Drawing one buffer into a picture of the combine dialog.
#include <QPainter>
#include <QTransform>

#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenWidgetContour.h"
#include "dataLock.h"
#include "davave_thread.h"
#include "davaveType.h"
#include "txCombineDialog.h"

// Both kinds of buffer are drawn at scale * position + shift, which lets alignBuffers use one
// formula for them. The early returns leave target and the two maxima as they were.
void txCombineDialog::renderBuffer(ZenSingleBuffer *buffer, QImage &target, int xShift,
                                   int yShift, double scale, int &maxWidth, int &maxHeight) {
    DataReadLocker lock(&dataLock());
    if (!buffer) return;
    // The dialog connects nothing to the buffer, so there is nothing of its
    // own to cut; the buffer's other connections (tool bar, image display
    // dialog) stay.
    bool drawn = false;
    switch (buffer->getViewMode()) {
    case 0: {
        if (!buffer->image) return;
        const QImage &picture = *buffer->image;
        const int w = static_cast<int>((picture.width() + xShift) * scale);
        const int h = static_cast<int>((picture.height() + yShift) * scale);
        // A negative shift beyond the picture's size gives 0 and a null image: with width 100 and
        // shift -150 nothing is painted, yet the buffer is still marked as taking part.
        target = QImage(std::max(0, w), std::max(0, h), QImage::Format_RGB32);
        target.fill(0);
        if (!target.isNull()) {
            QPainter painter(&target);
            QTransform t;
            // QTransform applies the last call to a point first: the point is scaled, then
            // shifted, so the shift counts composite pixels and is not multiplied by scale.
            t.translate(xShift, yShift);
            t.scale(scale, scale);
            painter.setWorldTransform(t);
            // Without smoothing a scale of 2 repeats each pixel as a 2 x 2 block, with no mixed
            // colours.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(0, 0, picture);
        }
        buffer->inCombiner = true;
        drawn = true;
        break;
    }
    case 2: {
        auto *contour = qobject_cast<ZenWidgetContour *>(buffer->getCurrentWidget());
        davaveType *value = buffer->getValue();
        if (!contour || !contour->drawing || !value || value->type != typeFits || !value->fvalue)
            return;
        const double n1 = static_cast<double>(value->fvalue->naxis[1]);
        const double n2 = static_cast<double>(value->fvalue->axisLength(2));
        const int w = static_cast<int>((n1 + xShift) * scale);
        const int h = static_cast<int>((n2 + yShift) * scale);
        target = QImage(std::max(0, w), std::max(0, h), QImage::Format_RGB32);
        if (!target.isNull()) {
            // Levels exist once the contour widget has painted; before that
            // they are computed as its paint would.
            if (contour->drawing->levels && contour->drawing->levels->elementCount == 0)
                contour->drawing->computeLevels();
            QPainter painter(&target);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillRect(target.rect(), QColor(0, 0, 0));
            painter.setPen(Qt::white);
            // Read from the last call up: y becomes scale * y + n2 * (1 - scale), loses yShift and
            // is flipped to scale * (n2 - y) + yShift. With n2 = 100, scale 2 and yShift 10, y = 1
            // lands at 208. yShift is negated because it acts before the flip, so a positive one
            // still moves down.
            QTransform t;
            t.translate(0, n2);
            t.scale(1, -1);
            t.translate(xShift, -yShift);
            t.translate(0, n2 * (1 - scale));
            t.scale(scale, scale);
            contour->drawing->paintContours(&painter, t);
            // The painter has to end before target is replaced, since it paints on that image.
            painter.end();
            target = target.convertToFormat(QImage::Format_Indexed8);
        }
        buffer->inCombiner = true;
        drawn = true;
        break;
    }
    default:
        buffer->inCombiner = false;
        return;
    }
    if (drawn) {
        maxWidth = std::max(maxWidth, target.width());
        maxHeight = std::max(maxHeight, target.height());
    }
}
