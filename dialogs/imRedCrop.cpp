/*
 * Offers a from and a to index for each of three axes and queues an index expression on the
 * current array. The constructor limits the boxes to the axis lengths found at opening and presets
 * them to the full range. accepted() reads the lengths again and writes the shortest form of each
 * range.
 */
#include "imRedCrop.h"

#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

imRedCrop::imRedCrop(QWidget *parent) : imRedGeneric(parent) {
    txint64 naxis[4];
    if (!currentArrayAxes(naxis)) return;
    functionName = QStringLiteral("crop");
    // Addresses of the members, so that the loop can fill them: axis 2 writes slots 2 and 3,
    // yFromSpin and yToSpin.
    QSpinBox **spins[6] = {&xFromSpin, &xToSpin, &yFromSpin, &yToSpin, &zFromSpin, &zToSpin};
    static const char *const labels[3] = {"X axis:", "Y axis:", "Z axis:"};
    auto *grid = new QGridLayout;
    for (int axis = 1; axis <= 3; ++axis) {
        // The length is brought between 1 and the largest int before the cast, which keeps the box
        // range valid.
        const int length = int(std::max<txint64>(1, std::min<txint64>(naxis[axis], 0x7fffffff)));
        QSpinBox *from = spinBox(1, length, 1), *to = spinBox(1, length, length);
        auto *label = new QLabel(QString::fromLatin1(labels[axis - 1]));
        grid->addWidget(label, axis - 1, 0);
        grid->addWidget(from, axis - 1, 1);
        grid->addWidget(to, axis - 1, 2);
        // Axes of length 1 or less leave nothing to choose and are greyed out; the X row stays
        // usable.
        const bool enabled = axis == 1 || naxis[axis] > 1;
        for (QWidget *w : {static_cast<QWidget *>(label), static_cast<QWidget *>(from), static_cast<QWidget *>(to)})
            w->setEnabled(enabled);
        *spins[2 * (axis - 1)] = from;
        *spins[2 * (axis - 1) + 1] = to;
    }
    mainLayout->addLayout(grid);
    for (int i = 1; i < 6; ++i) QWidget::setTabOrder(*spins[i - 1], *spins[i]);
    xFromSpin->selectAll();
    xFromSpin->setFocus();
    addButtonRow(zToSpin, false, true);
}

void imRedCrop::createAndShow(QWidget *parent) { (new imRedCrop(parent))->show(); }

void imRedCrop::accepted() {
    txint64 naxis[4];
    // xFromSpin is null when the constructor found no array and built no boxes.
    if (!xFromSpin || !currentArrayAxes(naxis)) return finish();
    // "*" for the whole axis, one index for a single plane, else from:to.
    const auto range = [](const QSpinBox *from, const QSpinBox *to, txint64 length) {
        // This test comes before the single-index one, so an axis of length 1 gives "*" and not
        // "1". For length 100, 1 to 100 gives "*", 5 to 5 gives "5" and 10 to 20 gives "10:20".
        if (from->value() == 1 && to->value() == length) return QStringLiteral("*");
        if (from->value() == to->value()) return spinText(from);
        return spinText(from) + QLatin1Char(':') + spinText(to);
    };
    QString ranges = range(xFromSpin, xToSpin, naxis[1]);
    // The number of ranges follows the array: 10 to 20 of a 100 by 50 image a, stored in b, gives
    // "b = a[10:20,*]".
    if (naxis[2] > 1) {
        ranges += QLatin1Char(',') + range(yFromSpin, yToSpin, naxis[2]);
        if (naxis[3] > 1) ranges += QLatin1Char(',') + range(zFromSpin, zToSpin, naxis[3]);
    }
    const QString cur = currentBufferName();
    const QString target = storeInNewBuffer() ? newBuffer() : cur;
    queueAndClose(target + QStringLiteral(" = ") + cur + QLatin1Char('[') + ranges + QLatin1Char(']'));
}
