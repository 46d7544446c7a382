/*
 * Queues a wien call that takes the current buffer, a point spread function chosen among the array
 * variables, and a height. The constructor builds the two rows; accepted() reads them.
 */
#include "imRedWien.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "imRedArrayChoice.h"

imRedWien::imRedWien(QWidget *parent) : imRedGeneric(parent) {
    functionName = QStringLiteral("wien");
    psfChoice = arrayVariableChoice();
    heightEdit = realEdit("1.0");
    auto *grid = new QGridLayout;
    addRow(grid, "Point Spread Function:", psfChoice);
    addRow(grid, "Height:", heightEdit);
    mainLayout->addLayout(grid);
    QWidget::setTabOrder(psfChoice, heightEdit);
    psfChoice->setFocus();
    addButtonRow(heightEdit, true, true);
}

void imRedWien::createAndShow(QWidget *parent) { (new imRedWien(parent))->show(); }

// The choice contributes the variable's name as text, so the array is looked up when the command
// runs.
void imRedWien::accepted() {
    queueAndClose(target() + QStringLiteral(" = wien(") + currentBufferName() + QStringLiteral(", ") +
                  psfChoice->currentText() + QStringLiteral(", ") + numberOrZero(heightEdit->text()) +
                  QLatin1Char(')'));
}
