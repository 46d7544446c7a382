/*
 * Asks for pixel offsets along the axes of the current array and turns them into a shift command.
 * The constructor fits the form to an image or a cube and leaves isCube and the field pointers for
 * accepted(), which assembles the arguments.
 */
#include "imRedShift.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

imRedShift::imRedShift(QWidget *parent) : imRedGeneric(parent) {
    txint64 naxis[4];
    // Without axes the field pointers stay null, which accepted() takes as the sign to finish
    // without a command.
    if (!currentArrayAxes(naxis)) return;
    functionName = QStringLiteral("shift");
    isCube = naxis[3] > 1;
    // A cube shifts by whole pixels only.
    xShiftEdit = isCube ? integerEdit("0") : realEdit("0");
    yShiftEdit = isCube ? integerEdit("0") : realEdit("0");
    zShiftEdit = integerEdit("0");
    wrapButton = new QRadioButton(QStringLiteral("Wrap image"));
    // Auto-exclusion would tie the button to other radio buttons of the same parent; without it
    // the button toggles by itself.
    wrapButton->setAutoExclusive(false);
    auto *grid = new QGridLayout;
    addRow(grid, "X shift (pixels):", xShiftEdit);
    addRow(grid, "Y shift (pixels):", yShiftEdit);
    QLabel *zLabel = addRow(grid, "Z shift (pixels):", zShiftEdit);
    grid->addWidget(wrapButton, 3, 1);
    mainLayout->addLayout(grid);
    zLabel->setEnabled(isCube);
    zShiftEdit->setEnabled(isCube);
    QWidget::setTabOrder(xShiftEdit, yShiftEdit);
    QWidget::setTabOrder(yShiftEdit, isCube ? static_cast<QWidget *>(zShiftEdit) : wrapButton);
    if (isCube) QWidget::setTabOrder(zShiftEdit, wrapButton);
    xShiftEdit->selectAll();
    xShiftEdit->setFocus();
    addButtonRow(wrapButton, true, true);
}

void imRedShift::createAndShow(QWidget *parent) { (new imRedShift(parent))->show(); }

void imRedShift::accepted() {
    if (!xShiftEdit) return finish();
    QString arguments = QStringLiteral(", ") + numberOrZero(xShiftEdit->text()) + QStringLiteral(", ") +
                        numberOrZero(yShiftEdit->text());
    // An image yields two numbers, a cube three; the wrap option comes last.
    if (isCube) arguments += QStringLiteral(", ") + numberOrZero(zShiftEdit->text());
    if (wrapButton->isChecked()) arguments += QStringLiteral(", /wrap");
    queueAndClose(inPlaceOrNew(QStringLiteral("shift"), arguments));
}
