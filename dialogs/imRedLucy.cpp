/*
 * Composes a lucy call from the current buffer, a chosen point spread function and an iteration
 * count, with the threshold as an optional last argument. An untouched form gives a line such as a
 * = lucy(a, psf, 100).
 */
#include "imRedLucy.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "imRedArrayChoice.h"

imRedLucy::imRedLucy(QWidget *parent) : imRedGeneric(parent) {
    functionName = QStringLiteral("lucy");
    psfChoice = arrayVariableChoice();
    iterationsBox = spinBox(1, 10000000, 100);
    thresholdEdit = realEdit("0.000003");
    auto *grid = new QGridLayout;
    addRow(grid, "Point Spread Function:", psfChoice);
    addRow(grid, "Number of iterations:", iterationsBox);
    addRow(grid, "Threshhold:", thresholdEdit);
    mainLayout->addLayout(grid);
    QWidget::setTabOrder(psfChoice, iterationsBox);
    QWidget::setTabOrder(iterationsBox, thresholdEdit);
    psfChoice->setFocus();
    // The new-buffer button stays unchecked here, so by default the result replaces the current
    // buffer.
    addButtonRow(thresholdEdit, true, true);
}

void imRedLucy::createAndShow(QWidget *parent) { (new imRedLucy(parent))->show(); }

void imRedLucy::accepted() {
    QString line = target() + QStringLiteral(" = lucy(") + currentBufferName() + QStringLiteral(", ") +
                   psfChoice->currentText() + QStringLiteral(", ") + spinText(iterationsBox);
    // An edit, even one back to the initial text, sends the threshold.
    if (thresholdEdit->isModified()) line += QStringLiteral(", ") + numberOrZero(thresholdEdit->text());
    // The bracket is added last because the threshold may or may not have been appended; a
    // threshold field the user has emptied is sent as 0.
    queueAndClose(line + QLatin1Char(')'));
}
