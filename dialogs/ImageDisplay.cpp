/*
 * Builds a dialog whose brightness and contrast can each be set with a slider or a number box, and
 * whose check box turns a text field on and off. A helper gives a slider and its box the same
 * range and start value, then ties them together so that they stay equal. The values are not used
 * here; they stay in the controls for others to read.
 */
#include "ImageDisplay.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

void pair(QSlider *slider, QSpinBox *box, int value) {
    // Ranges come before values: both controls start with Qt's default maximum of 99, which would
    // cut a start value of 500 down to 99.
    slider->setRange(0, 999);
    box->setRange(0, 999);
    slider->setValue(value);
    box->setValue(value);
    // The two connections do not loop, because valueChanged is emitted only on a real change: the
    // slider at 510 sets the box to 510, the box sets the slider to 510 again, and there it stops.
    QObject::connect(slider, &QSlider::valueChanged, box, &QSpinBox::setValue);
    QObject::connect(box, QOverload<int>::of(&QSpinBox::valueChanged), slider, &QSlider::setValue);
}

} // namespace

ImageDisplay::ImageDisplay(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Zizuziv - Image Display"));
    auto *group = new QGroupBox(QStringLiteral("Image display"), this);
    auto *grid = new QGridLayout(group);
    brightnessSlider = new QSlider(Qt::Horizontal, group);
    contrastSlider = new QSlider(Qt::Horizontal, group);
    contrastBox = new QSpinBox(group);
    brightnessBox = new QSpinBox(group);
    ignoreBox = new QCheckBox(QStringLiteral("Ignore value of:"), group);
    ignoreValueEdit = new QLineEdit(QStringLiteral("-1e10"), group);
    grid->addWidget(new QLabel(QStringLiteral("Brightness"), group), 0, 0);
    grid->addWidget(brightnessSlider, 0, 1);
    grid->addWidget(brightnessBox, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Contrast"), group), 1, 0);
    grid->addWidget(contrastSlider, 1, 1);
    grid->addWidget(contrastBox, 1, 2);
    grid->addWidget(ignoreBox, 2, 1);
    grid->addWidget(ignoreValueEdit, 2, 2);
    pair(brightnessSlider, brightnessBox, 500);
    pair(contrastSlider, contrastBox, 99);
    // The field starts enabled, so it agrees with the checked box although the connection is made
    // only afterwards.
    ignoreBox->setChecked(true);
    connect(ignoreBox, &QCheckBox::toggled, ignoreValueEdit, &QWidget::setEnabled);

    closeButton = new QPushButton(QStringLiteral("Close"), this);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(closeButton);
    row->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(row);
}
