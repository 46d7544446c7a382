/*
 * Lays out one row of the dialog and turns changes in its four fields into a single signal, while
 * inUse and variableIndex read the choice straight from the list, with no copy kept.
 */
#include "txCombineItem.h"

#include <QGridLayout>
#include <QLabel>

#include "txPopup.h"

txCombineItem::txCombineItem(QWidget *parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    auto *grid = new QGridLayout(this);
    auto label = [this, grid](const char *text, int row, int column) {
        auto *l = new QLabel(QString::fromLatin1(text), this);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(l, row, column);
    };
    bufferList = new txPopup(this);
    auto field = [this](double low, double high, double step, double value) {
        auto *f = new QDoubleSpinBox(this);
        // Range and decimals come before the value, which setValue clamps and rounds to them.
        f->setRange(low, high);
        f->setDecimals(2);
        f->setSingleStep(step);
        f->setValue(value);
        return f;
    };
    xShift = field(-9999.9, 9999.9, 1, 0);
    yShift = field(-9999.9, 9999.9, 1, 0);
    scale = field(0, 99.99, 0.1, 1);
    label("Buffer:", 0, 0);
    grid->addWidget(bufferList, 0, 1, 1, 3);
    label("X shift:", 1, 0);
    grid->addWidget(xShift, 1, 1);
    label("Y shift:", 1, 2);
    grid->addWidget(yShift, 1, 3);
    label("Scale:", 2, 0);
    grid->addWidget(scale, 2, 1);

    // activated fires for a choice by the user, so refilling the list in code reports nothing. The
    // fields are connected after they got their starting values, so those are not reported either.
    connect(bufferList, QOverload<int>::of(&QComboBox::activated), this,
            &txCombineItem::somethingChanged);
    for (QDoubleSpinBox *f : {xShift, yShift, scale})
        connect(f, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &txCombineItem::somethingChanged);
}

bool txCombineItem::inUse() const { return bufferList->currentText() != QLatin1String("<none>"); }

int txCombineItem::variableIndex() const {
    // A list without a current entry yields invalid data and so gives -1 too.
    const QVariant data = bufferList->currentData();
    return data.isValid() ? data.toInt() : -1;
}
