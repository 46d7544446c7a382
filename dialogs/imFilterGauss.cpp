/*
 * Adds two widths and a rotation to the inherited size and centre fields and queues a gauss()
 * command from them, or just finishes when the base class found no current array.
 */
#include "imFilterGauss.h"

#include <QLineEdit>

imFilterGauss::imFilterGauss(QWidget *parent) : imFilterGeneric(parent) {
    if (!grid) return;
    functionName = QStringLiteral("gauss");
    fwhm1 = realEdit("5.0");
    fwhm2 = realEdit("-1.0");
    angle = realEdit("0.0");
    addRow(grid, "FWHM 1 (Pixels):", fwhm1);
    addRow(grid, "FWHM 2 (-1 for circular):", fwhm2);
    addRow(grid, "Rotation (degrees):", angle);
    QWidget::setTabOrder(centerY, fwhm1);
    QWidget::setTabOrder(fwhm1, fwhm2);
    QWidget::setTabOrder(fwhm2, angle);
    fwhm1->selectAll();
    fwhm1->setFocus();
    addButtonRow(angle, true, true);
}

void imFilterGauss::createAndShow(QWidget *parent) { (new imFilterGauss(parent))->show(); }

void imFilterGauss::accepted() {
    if (!grid) return finish();
    // An empty first width becomes 0 so that the later arguments keep their places. The preset
    // second width of -1.0 yields no text, and the angle then goes unused.
    queueAndClose(target() + QStringLiteral(" = gauss(") + centerArguments() + textOr(fwhm1->text(), "0") +
                  QStringLiteral(", ") + filterShapeArguments(fwhm2->text(), angle->text()) +
                  filterSizeArguments(sizeX, sizeY) + QStringLiteral(")"));
}
