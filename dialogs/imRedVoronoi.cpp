/*
 * Queues a voronoi call on arrays picked by variable name. Signal, noise and the array to bin come
 * from three separate choices, so the current buffer is not an argument by itself. The constructor
 * builds the form and accepted() reads it.
 */
#include "imRedVoronoi.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "imRedArrayChoice.h"

imRedVoronoi::imRedVoronoi(QWidget *parent) : imRedGeneric(parent) {
    functionName = QStringLiteral("voronoi");
    snEdit = realEdit("20");
    signalChoice = arrayVariableChoice();
    noiseChoice = arrayVariableChoice();
    applyChoice = arrayVariableChoice();
    for (QComboBox *c : {signalChoice, noiseChoice, applyChoice}) c->resize(c->sizeHint());
    auto *grid = new QGridLayout;
    addRow(grid, "Signal map:", signalChoice);
    addRow(grid, "Noise map:", noiseChoice);
    addRow(grid, "Target S/N:", snEdit);
    addRow(grid, "Apply to:", applyChoice);
    mainLayout->addLayout(grid);
    QWidget::setTabOrder(signalChoice, noiseChoice);
    QWidget::setTabOrder(noiseChoice, snEdit);
    QWidget::setTabOrder(snEdit, applyChoice);
    signalChoice->setFocus();
    addButtonRow(applyChoice, true, true);
}

void imRedVoronoi::createAndShow(QWidget *parent) { (new imRedVoronoi(parent))->show(); }

// The argument order differs from the form: the array to bin comes before the target ratio,
// although its row stands below it. Keep this in mind when moving rows or arguments.
void imRedVoronoi::accepted() {
    queueAndClose(target() + QStringLiteral(" = voronoi(") + signalChoice->currentText() + QStringLiteral(", ") +
                  noiseChoice->currentText() + QStringLiteral(", ") + applyChoice->currentText() +
                  QStringLiteral(", ") + numberOrZero(snEdit->text()) + QLatin1Char(')'));
}
