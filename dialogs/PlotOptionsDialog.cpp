/*
 * Lays out a small dialog of fixed size by hand, without layout managers. The labels are sized and
 * placed first, each field then takes its position and height from its label, and the group box
 * and the dialog are fitted around the result. The order matters, since each step reads geometry
 * set by an earlier one.
 */
#include "PlotOptionsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

void PlotOptionsDialog::alignLabels(QLabel *first, QLabel *second, QLabel *third) {
    if (!first) return;
    QLabel *labels[3] = {first, second, third};
    int w = 0, h = 0;
    for (QLabel *l : labels)
        if (l) {
            w = std::max(w, l->sizeHint().width());
            h = std::max(h, l->sizeHint().height());
        }
    // The fraction is dropped: a largest preferred height of 17 gives int(25.5) = 25.
    h = int(h * 1.5);
    QLabel *above = nullptr;
    for (QLabel *l : labels) {
        if (!l) continue;
        l->resize(w, h);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Each label goes below the last one present, so with a null second label the third takes
        // its place. The first is never moved: the caller positions it beforehand and with it the
        // whole column.
        if (above) l->move(first->x(), above->y() + above->height() + 5);
        above = l;
    }
}

PlotOptionsDialog::PlotOptionsDialog(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Zizuziv - Plot Options"));
    auto *box = new QGroupBox(QStringLiteral("Cuts Plot"), this);
    box->setGeometry(10, 10, 150, 100);
    auto *styleLabel = new QLabel(QStringLiteral("Style"), box);
    styleLabel->move(20, 30);
    auto *widthLabel = new QLabel(QStringLiteral("Width"), box);
    // With a label height of 25 the second label lands at y = 30 + 25 + 5 = 60.
    alignLabels(styleLabel, widthLabel);

    styleBox = new QComboBox(box);
    styleBox->addItems({QStringLiteral("horizontal"), QStringLiteral("vertical"),
                        QStringLiteral("radial average")});
    styleBox->setCurrentIndex(0);
    // 100 wide, or as wide as its longest entry needs.
    styleBox->setGeometry(styleLabel->x() + styleLabel->width() + 5, styleLabel->y(),
                          std::max(100, styleBox->sizeHint().width()), styleLabel->height());

    widthBox = new QSpinBox(box);
    widthBox->setSuffix(QStringLiteral(" Pixels"));
    widthBox->setRange(1, 300);
    widthBox->setSingleStep(5);
    widthBox->setValue(30);
    widthBox->setGeometry(widthLabel->x() + widthLabel->width() + 5, widthLabel->y(), 100,
                          widthLabel->height());

    limitsBox = new QCheckBox(QStringLiteral("Plot limits from display"), box);
    limitsBox->setChecked(false);
    // From the label's left edge to the field's right edge, or wider when
    // the font needs it: the text is never cut off.
    limitsBox->setGeometry(widthLabel->x(), widthLabel->y() + widthLabel->height() + 10,
                           std::max(widthBox->x() + widthBox->width() - widthLabel->x(),
                                    limitsBox->sizeHint().width()),
                           widthLabel->height());
    // Replaces the provisional 150 by 100 with a size taken from the children. The button below is
    // centred on this new width, so it has to be placed afterwards.
    box->adjustSize();

    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setGeometry(box->x() + box->width() / 2 - 50, box->y() + box->height() + 20, 100, 25);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

    adjustSize();
    // The children have absolute positions and would not follow a resize.
    setFixedSize(size());
}
