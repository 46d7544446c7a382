/*
 * Builds the command that combines the current array with a second one, and the operation list and
 * command builder that the number dialog uses as well. The link between the two is the combo
 * index: arithmeticOperations fixes the order of the items, and arithmeticCommand maps the same
 * index to an operator. The dialog gathers its operand names once, in the constructor, so
 * variables made later do not appear in an open dialog.
 */
#include "imRedArithImage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QVBoxLayout>

#include "dataLock.h"
#include "davave_thread.h"
#include "variables.h"

QComboBox *arithmeticOperations(int count) {
    // The order must match operators in arithmeticCommand, and count must not exceed the seven
    // entries.
    static const char *const items[] = {"add",   "subtract", "multiply",       "divide",
                                        "power", "convolve", "matrix multiply"};
    auto *combo = new QComboBox;
    for (int i = 0; i < count; ++i) combo->addItem(QString::fromLatin1(items[i]));
    return combo;
}

QString arithmeticCommand(int op, const QString &cur, const QString &newName, const QString &operand) {
    // Entry 5 is null because convolve is a function call and returns before the table is read.
    static const char *const operators[] = {" + ", " - ", " * ", " / ", " ^ ", nullptr, " # "};
    if (op < 0 || op > 6) return QString();
    const QString target = newName.isEmpty() ? cur : newName;
    if (op == 5) return target + QStringLiteral(" = convolve(") + cur + QStringLiteral(", ") + operand + QLatin1Char(')');
    // left(2) keeps the blank and the sign: adding b to a in place gives "a += b". With the new
    // name c it is "c = a + b", and power in place is "a = a ^ b".
    const QString symbol = QString::fromLatin1(operators[op]);
    // The four basic operations change the variable in place.
    if (newName.isEmpty() && op < 4) return cur + symbol.left(2) + QStringLiteral("= ") + operand;
    return target + QStringLiteral(" = ") + cur + symbol + operand;
}

imRedArithImage::imRedArithImage(QWidget *parent) : imRedGeneric(parent) {
    functionName = QStringLiteral("arithmetics");
    operationCombo = arithmeticOperations(7);
    operandCombo = new QComboBox;
    operandCombo->setEditable(false);
    QStringList names;
    {
        // The names are copied while the lock is held; the block ends it before the combo is
        // filled.
        DataReadLocker lock(&dataLock());
        const int32_t count = variableSlotCount();
        for (int32_t i = 0; i < count; ++i) {
            const txString &name = variableName(i);
            if (!name.empty() && peekVariableRow(i).type == typeFits) names << QString::fromStdString(name);
        }
    }
    operandCombo->addItems(names);
    auto *grid = new QGridLayout;
    addRow(grid, "Operation:", operationCombo);
    addRow(grid, "Operand:", operandCombo);
    mainLayout->addLayout(grid);
    QWidget::setTabOrder(operationCombo, operandCombo);
    operationCombo->setFocus();
    addButtonRow(operandCombo, false, true);
}

void imRedArithImage::createAndShow(QWidget *parent) { (new imRedArithImage(parent))->show(); }

void imRedArithImage::accepted() {
    const QString cur = currentBufferName();
    // An empty new name is what tells arithmeticCommand to work in place.
    queueAndClose(arithmeticCommand(operationCombo->currentIndex(), cur, storeInNewBuffer() ? newBuffer() : QString(),
                                    operandCombo->currentText()));
}
