/*
 * Scans the variable table for named arrays and offers their names in a combo box.
 */
#include "imRedArrayChoice.h"

#include <QComboBox>

#include "dataLock.h"
#include "davave_thread.h"
#include "variables.h"

QStringList arrayVariableNames() {
    QStringList names;
    // Held until the function returns, since the rows and names are read by reference; the list
    // keeps its own copies.
    DataReadLocker lock(&dataLock());
    const int32_t count = variableSlotCount();
    for (int32_t i = 0; i < count; ++i) {
        const conValue &v = peekVariableRow(i);
        const txString &name = variableName(i);
        // A row of array type without an array behind it is skipped.
        if (v.type == typeFits && v.fvalue && !name.empty()) names << QString::fromStdString(name);
    }
    return names;
}

QComboBox *arrayVariableChoice() {
    auto *combo = new QComboBox;
    combo->setEditable(false);
    combo->addItems(arrayVariableNames());
    combo->setCurrentIndex(combo->count() ? 0 : -1);
    return combo;
}
