/*
 * Adds a power index, two widths and a rotation to the inherited size and centre fields and queues
 * a moffat() command from them, or just finishes when the base class found no current array.
 */
#include "imFilterMoffat.h"

#include <QLineEdit>

imFilterMoffat::imFilterMoffat(QWidget *parent) : imFilterGeneric(parent) {
    if (!grid) return;
    functionName = QStringLiteral("moffat");
    power = realEdit("1.0");
    fwhm1 = realEdit("5.0");
    fwhm2 = realEdit("-1.0");
    angle = realEdit("0.0");
    addRow(grid, "Power index:", power);
    addRow(grid, "FWHM 1 (Pixels):", fwhm1);
    addRow(grid, "FWHM 2 (-1 for circular):", fwhm2);
    addRow(grid, "Rotation (degrees):", angle);
    QWidget::setTabOrder(centerY, power);
    QWidget::setTabOrder(power, fwhm1);
    QWidget::setTabOrder(fwhm1, fwhm2);
    QWidget::setTabOrder(fwhm2, angle);
    power->selectAll();
    power->setFocus();
    addButtonRow(angle, true, true);
}

void imFilterMoffat::createAndShow(QWidget *parent) { (new imFilterMoffat(parent))->show(); }

void imFilterMoffat::accepted() {
    if (!grid) return finish();
    // The power and the first width are positional, so an empty text becomes 0 rather than leaving
    // a gap. A 256 by 256 image with the presets gives "moffat(129, 129, 1.0, 5.0, naxis1 = 256,
    // naxis2 = 256)".
    queueAndClose(target() + QStringLiteral(" = moffat(") + centerArguments() + textOr(power->text(), "0") +
                  QStringLiteral(", ") + textOr(fwhm1->text(), "0") + QStringLiteral(", ") +
                  filterShapeArguments(fwhm2->text(), angle->text()) + filterSizeArguments(sizeX, sizeY) +
                  QStringLiteral(")"));
}
