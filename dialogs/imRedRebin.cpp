/*
 * Offers the current axis lengths for editing and queues rebin with the new ones, in place or into
 * a new buffer. The rows come from addAxisSizeRows, shared with the resize dialog.
 */
#include "imRedRebin.h"

#include <QSpinBox>
#include <QVBoxLayout>

#include "imRedResize.h"

imRedRebin::imRedRebin(QWidget *parent) : imRedGeneric(parent) {
    txint64 naxis[4];
    if (!currentArrayAxes(naxis)) return;
    functionName = QStringLiteral("rebin");
    addAxisSizeRows(mainLayout, naxis, 320000, false, xSizeSpin, ySizeSpin, zSizeSpin);
    addButtonRow(zSizeSpin, true, true);
}

void imRedRebin::createAndShow(QWidget *parent) { (new imRedRebin(parent))->show(); }

void imRedRebin::accepted() {
    // The spin boxes stay null when there was no array at opening, and then nothing is queued.
    if (!xSizeSpin) return finish();
    QString arguments = QStringLiteral(", ") + spinText(xSizeSpin) + QStringLiteral(", ") + spinText(ySizeSpin);
    // The Z box is enabled only if the array had a third axis longer than 1 at opening; otherwise
    // two lengths go, as in rebin a, 256, 256.
    if (zSizeSpin->isEnabled()) arguments += QStringLiteral(", ") + spinText(zSizeSpin);
    queueAndClose(inPlaceOrNew(QStringLiteral("rebin"), arguments));
}
