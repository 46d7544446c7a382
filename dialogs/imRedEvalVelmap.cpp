/*
 * Turns two array variables picked in the form into one evalvelmap command whose result goes to
 * target(). The constructor does not check for a current array, so the form is complete without
 * one.
 */
#include "imRedEvalVelmap.h"

#include <QComboBox>
#include <QGridLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "imRedArrayChoice.h"

imRedEvalVelmap::imRedEvalVelmap(QWidget *parent) : imRedGeneric(parent) {
    functionName = QStringLiteral("evalvelmap");
    dataChoice = arrayVariableChoice();
    velmapChoice = arrayVariableChoice();
    auto *grid = new QGridLayout;
    addRow(grid, "Original data:", dataChoice);
    addRow(grid, "velocity map:", velmapChoice);
    mainLayout->addLayout(grid);
    QWidget::setTabOrder(dataChoice, velmapChoice);
    dataChoice->setFocus();
    addButtonRow(velmapChoice, true, true);
    // The button exists only once addButtonRow has run, so this must follow that call.
    newBufferButton->setChecked(true);
}

void imRedEvalVelmap::createAndShow(QWidget *parent) { (new imRedEvalVelmap(parent))->show(); }

void imRedEvalVelmap::accepted() {
    // The map is the first argument although the form lists it second, as in b = evalvelmap(map,
    // cube).
    queueAndClose(target() + QStringLiteral(" = evalvelmap(") + velmapChoice->currentText() + QStringLiteral(", ") +
                  dataChoice->currentText() + QLatin1Char(')'));
}
