/*
 * Lets the user combine the current array with a typed number, using the operation list and the
 * command builder of the array dialog.
 */
#include "imRedArithNumber.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "imRedArithImage.h"

imRedArithNumber::imRedArithNumber(QWidget *parent) : imRedGeneric(parent) {
    functionName = QStringLiteral("arithmetics");
    // The first five items leave out convolve and matrix multiply, and their indexes still fit
    // arithmeticCommand: index 3 on a in place starts "a /= ".
    operationCombo = arithmeticOperations(5);
    operandEdit = realEdit("0.0");
    auto *grid = new QGridLayout;
    addRow(grid, "Operation:", operationCombo);
    addRow(grid, "Operand:", operandEdit);
    mainLayout->addLayout(grid);
    QWidget::setTabOrder(operationCombo, operandEdit);
    operationCombo->setFocus();
    addButtonRow(operandEdit, false, true);
}

void imRedArithNumber::createAndShow(QWidget *parent) { (new imRedArithNumber(parent))->show(); }

void imRedArithNumber::accepted() {
    const QString cur = currentBufferName();
    queueAndClose(arithmeticCommand(operationCombo->currentIndex(), cur, storeInNewBuffer() ? newBuffer() : QString(),
                                    numberOrZero(operandEdit->text())));
}
