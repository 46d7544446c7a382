/*
 * Shows a list of checkable names and a time step, laid out at fixed positions that are widened
 * where button texts need more room. The object is filled through setNames, shown, and then read
 * through checkedNames; closing it with either button only sets the dialog result.
 */
#include "BlinkDialog.h"
#include "fitRowsToText.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

BlinkDialog::BlinkDialog(QWidget *parent) : QDialog(parent) {
    bufferList = new QListWidget(this);
    bufferList->setGeometry(10, 10, 400, 300);
    auto *select = new QPushButton(QStringLiteral("Select All"), this);
    select->setGeometry(10, 320, 80, 30);
    auto *deselect = new QPushButton(QStringLiteral("Deselect All"), this);
    deselect->setGeometry(100, 320, 80, 30);
    auto *label = new QLabel(QStringLiteral("Time step"), this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(190, 320, 120, 30);
    timeStepBox = new QSpinBox(this);
    timeStepBox->setRange(0, 10000);
    timeStepBox->setSingleStep(100);
    timeStepBox->setValue(200);
    timeStepBox->setSuffix(QStringLiteral("ms"));
    // A spin box shows this text in place of its minimum, here 0.
    timeStepBox->setSpecialValueText(QStringLiteral("fastest"));
    timeStepBox->setGeometry(320, 320, 90, 30);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setGeometry(90, 360, 100, 30);
    okButton = new QPushButton(QStringLiteral("Ok"), this);
    okButton->setGeometry(230, 360, 100, 30);

    connect(select, &QPushButton::clicked, this, &BlinkDialog::selectAll);
    connect(deselect, &QPushButton::clicked, this, &BlinkDialog::deselectAll);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    // The buttons as wide as their texts need; the right-aligned label
    // gives up the room they take, so the time step stays where it is.
    select->resize(std::max(select->width(), textWidthOf(select)), select->height());
    // right() is x + width - 1, so adding 11 leaves a gap of 10 pixels. At the default width of 80
    // it gives 89 + 11 = 100, the button's own x; a Select All 100 wide pushes it to 120.
    deselect->setGeometry(std::max(deselect->x(), select->geometry().right() + 11), deselect->y(),
                          std::max(deselect->width(), textWidthOf(deselect)), deselect->height());
    const int labelLeft = std::max(label->x(), deselect->geometry().right() + 11);
    // Keeps the right edge at 310 while the left one moves: a left of 220 leaves a width of 90.
    label->setGeometry(labelLeft, label->y(), label->geometry().right() + 1 - labelLeft, label->height());
    adjustSize();
    setFixedSize(size());
}

void BlinkDialog::setNames(const QStringList &names) {
    bufferList->clear();
    for (const QString &name : names) {
        // Passing the list as parent appends the item and gives the list ownership.
        auto *item = new QListWidgetItem(name, bufferList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An item shows a check box only once it has a check state; the flag alone is not enough.
        item->setCheckState(Qt::Checked);
    }
}

QStringList BlinkDialog::checkedNames() const {
    QStringList names;
    for (int i = 0; i < bufferList->count(); ++i)
        if (bufferList->item(i)->checkState() == Qt::Checked) names.append(bufferList->item(i)->text());
    return names;
}

void BlinkDialog::setAll(Qt::CheckState state) {
    for (int i = 0; i < bufferList->count(); ++i) bufferList->item(i)->setCheckState(state);
}

void BlinkDialog::deselectAll() { setAll(Qt::Unchecked); }

void BlinkDialog::selectAll() { setAll(Qt::Checked); }
