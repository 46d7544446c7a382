/*
 * Collects a wavelength, a line width, a flux threshold and a method, and queues a velmap call on
 * the current buffer. The constructor sets up the fields and preselects Gaussfit and a new buffer;
 * accepted() reads the fields back and writes the numbers in the order of the form.
 */
#include "imRedVelmap.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

imRedVelmap::imRedVelmap(QWidget *parent) : imRedGeneric(parent) {
    functionName = QStringLiteral("velmap");
    wavelengthEdit = realEdit("2.1661");
    fwhmEdit = realEdit("0.001");
    thresholdEdit = realEdit("1.0");
    auto *grid = new QGridLayout;
    addRow(grid, "Central Wavelength:", wavelengthEdit);
    addRow(grid, "FWHM:", fwhmEdit);
    addRow(grid, "Flux threshold (in % of max):", thresholdEdit);
    mainLayout->addLayout(grid);
    auto *method = new QGroupBox(QStringLiteral("Method"));
    auto *column = new QVBoxLayout(method);
    // The group makes the two methods exclusive. The ids play no part in the command, as
    // accepted() asks the centroid button itself.
    methodGroup = new QButtonGroup(method);
    gaussfitButton = new QRadioButton(QStringLiteral("Gaussfit"));
    centroidButton = new QRadioButton(QStringLiteral("Centroid"));
    methodGroup->addButton(gaussfitButton, 1);
    methodGroup->addButton(centroidButton, 2);
    column->addWidget(gaussfitButton);
    column->addWidget(centroidButton);
    gaussfitButton->setChecked(true);
    mainLayout->addWidget(method);
    QWidget::setTabOrder(wavelengthEdit, fwhmEdit);
    QWidget::setTabOrder(fwhmEdit, thresholdEdit);
    QWidget::setTabOrder(thresholdEdit, method);
    wavelengthEdit->setFocus();
    addButtonRow(method, true, true);
    newBufferButton->setChecked(true);
}

void imRedVelmap::createAndShow(QWidget *parent) { (new imRedVelmap(parent))->show(); }

// The target stands left of the equals sign and the current buffer is the first argument. Gaussfit
// is expressed by leaving the option out; Centroid appends it after the three numbers.
void imRedVelmap::accepted() {
    // FWHM and threshold are parted by a comma without a blank.
    queueAndClose(target() + QStringLiteral(" = velmap(") + currentBufferName() + QStringLiteral(", ") +
                  numberOrZero(wavelengthEdit->text()) + QStringLiteral(", ") + numberOrZero(fwhmEdit->text()) +
                  QLatin1Char(',') + numberOrZero(thresholdEdit->text()) +
                  (centroidButton->isChecked() ? QStringLiteral(", /centroid") : QString()) + QLatin1Char(')'));
}
