/*
 * Asks for a replacement number and queues a cblank command for the current array.
 */
#include "imRedCblank.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

imRedCblank::imRedCblank(QWidget *parent) : imRedGeneric(parent) {
    if (!haveCurrentArray()) return;
    functionName = QStringLiteral("cblank");
    valueEdit = realEdit("0");
    auto *grid = new QGridLayout;
    addRow(grid, "Replacement value:", valueEdit);
    mainLayout->addLayout(grid);
    valueEdit->selectAll();
    valueEdit->setFocus();
    addButtonRow(valueEdit, true, true);
}

void imRedCblank::createAndShow(QWidget *parent) { (new imRedCblank(parent))->show(); }

void imRedCblank::accepted() {
    // valueEdit is null when the constructor found no array; the array is tested again because it
    // may have gone while the dialog was open.
    if (!valueEdit || !haveCurrentArray()) return finish();
    // The built-in's default is 0: the value is passed only when it is
    // written otherwise.
    const QString value = textOr(valueEdit->text(), "0");
    // The comparison is by text: "0" adds no argument, but "0.0" is passed as ", 0.0".
    queueAndClose(inPlaceOrNew(QStringLiteral("cblank"), value == QLatin1String("0") ? QString()
                                                                                    : QStringLiteral(", ") + value));
}
