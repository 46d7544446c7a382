/*
 * Offers the array variables as templates and queues a correlmap() call on the current array with
 * the chosen one.
 */
#include "imRedCorrmap.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "imRedArrayChoice.h"

imRedCorrmap::imRedCorrmap(QWidget *parent) : imRedGeneric(parent) {
    functionName = QStringLiteral("correlmap");
    templateChoice = arrayVariableChoice();
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Template spectrum:")));
    row->addWidget(templateChoice);
    mainLayout->addLayout(row);
    templateChoice->setFocus();
    addButtonRow(templateChoice, true, true);
    // Preselects storing the result in a new buffer.
    newBufferButton->setChecked(true);
}

void imRedCorrmap::createAndShow(QWidget *parent) { (new imRedCorrmap(parent))->show(); }

void imRedCorrmap::accepted() {
    // With target m, current array c and template t the command is "m = correlmap(c, t)".
    queueAndClose(target() + QStringLiteral(" = correlmap(") + currentBufferName() + QStringLiteral(", ") +
                  templateChoice->currentText() + QLatin1Char(')'));
}
