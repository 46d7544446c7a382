/*
 * Builds the axis-length rows used by two dialogs and queues the resize command. The form is
 * filled from the array at opening, but the array is looked at again when Ok is pressed.
 */
#include "imRedResize.h"

#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

// The pointers are passed by reference so that the caller's members are set; callers test them for
// null later. An axis longer than its box's maximum starts at that maximum, so 40000 shows as
// 32000.
void addAxisSizeRows(QVBoxLayout *layout, const txint64 naxis[4], int zMaximum,
                     bool labelFollows, QSpinBox *&x, QSpinBox *&y, QSpinBox *&z) {
    auto *grid = new QGridLayout;
    x = imRedGeneric::spinBox(1, 32000, naxis[1]);
    y = imRedGeneric::spinBox(1, 32000, naxis[2]);
    z = imRedGeneric::spinBox(1, zMaximum, naxis[3]);
    imRedGeneric::addRow(grid, "X axis:", x);
    imRedGeneric::addRow(grid, "Y axis:", y);
    QLabel *zLabel = imRedGeneric::addRow(grid, "Z axis:", z);
    layout->addLayout(grid);
    const bool cube = naxis[3] > 1;
    z->setEnabled(cube);
    if (labelFollows) zLabel->setEnabled(cube);
    QWidget::setTabOrder(x, y);
    QWidget::setTabOrder(y, z);
    x->selectAll();
    x->setFocus();
}

imRedResize::imRedResize(QWidget *parent) : imRedGeneric(parent) {
    txint64 naxis[4];
    if (!currentArrayAxes(naxis)) return;
    functionName = QStringLiteral("resize");
    addAxisSizeRows(mainLayout, naxis, 32000, true, xSizeSpin, ySizeSpin, zSizeSpin);
    addButtonRow(zSizeSpin, true, true);
}

void imRedResize::createAndShow(QWidget *parent) { (new imRedResize(parent))->show(); }

void imRedResize::accepted() {
    txint64 naxis[4];
    // The dialog is not modal, so the current array can change while it is open. If none is left,
    // nothing is queued; otherwise the array's present third axis, not the state of the Z box,
    // decides whether Z is sent.
    if (!xSizeSpin || !currentArrayAxes(naxis)) return finish();
    QString arguments = QStringLiteral(", ") + spinText(xSizeSpin) + QStringLiteral(", ") + spinText(ySizeSpin);
    if (naxis[3] > 1) arguments += QStringLiteral(", ") + spinText(zSizeSpin);
    queueAndClose(inPlaceOrNew(QStringLiteral("resize"), arguments));
}
