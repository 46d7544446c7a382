/*
 * Queues a rotate command with an angle and, if the user edited it, a centre. The edit fields'
 * modified flags decide which form is sent, so code that sets these fields affects the command as
 * well as the display.
 */
#include "imRedRotate.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

imRedRotate::imRedRotate(QWidget *parent) : imRedGeneric(parent) {
    txint64 naxis[4];
    if (!currentArrayAxes(naxis)) return;
    functionName = QStringLiteral("rotate");
    angleEdit = realEdit("0.0");
    centerXEdit = integerEdit("");
    centerYEdit = integerEdit("");
    // A length of 5 gives 3, the middle pixel counting from 1, and 512 gives 257. setText clears
    // the modified flag, so these defaults do not count as a user's choice.
    centerXEdit->setText(QString::number(naxis[1] / 2 + 1));
    centerYEdit->setText(QString::number(naxis[2] / 2 + 1));
    auto *grid = new QGridLayout;
    addRow(grid, "Rotation angle (degrees):", angleEdit);
    addRow(grid, "Center of rotation:", centerXEdit, centerYEdit);
    mainLayout->addLayout(grid);
    QWidget::setTabOrder(angleEdit, centerXEdit);
    QWidget::setTabOrder(centerXEdit, centerYEdit);
    angleEdit->selectAll();
    angleEdit->setFocus();
    addButtonRow(centerYEdit, true, true);
}

void imRedRotate::createAndShow(QWidget *parent) { (new imRedRotate(parent))->show(); }

void imRedRotate::accepted() {
    if (!angleEdit) return finish();
    QString arguments = QStringLiteral(", ") + angleEdit->text();
    // The centre only when the user set it; else the array's own centre.
    if (centerXEdit->isModified() || centerYEdit->isModified())
        arguments += QStringLiteral(", ") + centerXEdit->text() + QStringLiteral(", ") + centerYEdit->text();
    // Changing one coordinate sends both, as in rotate a, 30, 257, 300; with neither changed the
    // line is rotate a, 30.
    queueAndClose(inPlaceOrNew(QStringLiteral("rotate"), arguments));
}
