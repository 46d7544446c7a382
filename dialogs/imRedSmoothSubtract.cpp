/*
 * Subtracts a smoothed copy from the current array, using the width row, method box and call text
 * shared with the smoothing dialog. The constructor fills the widget pointers that accepted()
 * reads.
 */
#include "imRedSmoothSubtract.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "imRedSmooth.h"

imRedSmoothSubtract::imRedSmoothSubtract(QWidget *parent) : imRedGeneric(parent) {
    functionName = QStringLiteral("smooth");
    widthEdit = smoothingWidthRow(mainLayout);
    QGroupBox *method = smoothingMethodBox(methodGroup, gaussButton, boxcarButton, medianButton);
    mainLayout->addWidget(method);
    addButtonRow(method, true, true);
}

void imRedSmoothSubtract::createAndShow(QWidget *parent) { (new imRedSmoothSubtract(parent))->show(); }

void imRedSmoothSubtract::accepted() {
    const QString cur = currentBufferName();
    // The empty last argument means no axis option is added.
    const QString call = smoothingCall(methodGroup->checkedId(), cur, widthEdit->text(), QString());
    if (storeInNewBuffer()) return queueAndClose(newBuffer() + QStringLiteral(" = ") + cur + QStringLiteral(" - ") + call);
    // In place, a becomes "a -= smooth(a, 3)"; with a new buffer b the command is "b = a -
    // smooth(a, 3)".
    queueAndClose(cur + QStringLiteral(" -= ") + call);
}
