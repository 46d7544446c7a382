/*
 * Offers the array variables in a list that is rebuilt each time it opens, so it shows those
 * present at that moment.
 */
#include "txPopup.h"

#include "dataLock.h"
#include "davave_thread.h"
#include "variables.h"

txPopup::txPopup(QWidget *parent) : QComboBox(parent) {
    addItem(QStringLiteral("<none>"), -1);
}

void txPopup::refill() {
    clear();
    addItem(QStringLiteral("<none>"), -1);
    DataReadLocker lock(&dataLock());
    const int32_t n = variableSlotCount();
    for (int32_t i = 0; i < n; ++i) {
        const txString &name = variableName(i);
        if (name.length() == 0 || peekVariableRow(i).type != typeFits) continue;
        const QString text = QString::fromUtf8(name.c_str());
        if (text.contains(QLatin1Char('_'))) continue;
        // The index goes along as item data because skipped variables make list positions differ
        // from it.
        addItem(text, static_cast<int>(i));
    }
}

void txPopup::showPopup() {
    refill();
    QComboBox::showPopup();
}
