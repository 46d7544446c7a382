/*
 * Collects an image size and three optical quantities and turns them into one airy() command. The
 * constructor builds the rows from the current array, and accepted() reads them back and queues
 * the text. Without a current array grid stays null, the fields are not built, and accepted() just
 * finishes.
 */
#include "imFilterAiry.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QSpinBox>

#include "imFilterGeneric.h"

imFilterAiry::imFilterAiry(QWidget *parent) : imRedGeneric(parent) {
    txint64 naxis[4] = {0, 0, 0, 0};
    grid = filterSizeGrid(sizeX, sizeY, naxis);
    if (!grid) return;
    mainLayout->addLayout(grid);
    functionName = QStringLiteral("airy");
    const auto box = [](int decimals, double low, double step, double value) {
        auto *s = new QDoubleSpinBox;
        // The decimals come first because Qt rounds the range and the value to the decimals in
        // force. With the default of two, the pixel scale 0.013 would be stored as 0.01.
        s->setDecimals(decimals);
        s->setRange(low, 99999);
        s->setSingleStep(step);
        s->setValue(value);
        return s;
    };
    diameter = box(3, 0.001, 0.2, 8.2);
    pixelScale = box(5, 1e-10, 0.001, 0.013);
    wavelength = box(5, 1e-10, 0.1, 2.2);
    addRow(grid, "Diameter (meters):", diameter);
    addRow(grid, "Pixel scale (arcseconds):", pixelScale);
    addRow(grid, "Wavelength (microns):", wavelength);
    QWidget::setTabOrder(sizeX, sizeY);
    QWidget::setTabOrder(sizeY, diameter);
    QWidget::setTabOrder(diameter, pixelScale);
    QWidget::setTabOrder(pixelScale, wavelength);
    diameter->selectAll();
    diameter->setFocus();
    addButtonRow(wavelength, true, true);
}

void imFilterAiry::createAndShow(QWidget *parent) { (new imFilterAiry(parent))->show(); }

void imFilterAiry::accepted() {
    if (!grid) return finish();
    // The text a double spin box shows: its value with its decimals.
    const auto text = [](const QDoubleSpinBox *s) {
        // QString::number writes a decimal point in every locale, which keeps a decimal comma from
        // reading as an argument separator: 8.2 becomes "8.200". An emptied box counts as 1.
        return textOr(s->cleanText().isEmpty() ? QString() : QString::number(s->value(), 'f', s->decimals()), "1");
    };
    queueAndClose(target() + QStringLiteral(" = airy(") + text(diameter) + QStringLiteral(", ") + text(pixelScale) +
                  QStringLiteral(", ") + text(wavelength) + QStringLiteral(", ") + filterSizeArguments(sizeX, sizeY) +
                  QStringLiteral(")"));
}
