/*
 * Supplies what the model-image dialogs share: size and centre fields preset from the current
 * array, and the pieces of command text made from them. The constructor puts the size row and the
 * centre row into grid and adds it to mainLayout; subclasses then append their own rows. Each
 * argument helper returns its own separators, so a subclass can join the pieces directly, with the
 * size last.
 */
#include "imFilterGeneric.h"

#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>

QGridLayout *filterSizeGrid(QSpinBox *&sizeX, QSpinBox *&sizeY, txint64 naxis[4]) {
    if (!imRedGeneric::currentArrayAxes(naxis)) return nullptr;
    auto *grid = new QGridLayout;
    const auto spin = [](txint64 value) {
        auto *s = new QSpinBox;
        s->setRange(1, 50000);
        // The clamp is done in 64 bits before the cast, so a huge axis becomes 50000 instead of
        // wrapping in int.
        s->setValue(int(std::min<txint64>(std::max<txint64>(value, 1), 50000)));
        return s;
    };
    sizeX = spin(naxis[1]);
    // naxis[0] is the number of axes; a one-dimensional array gets height 1.
    sizeY = spin(naxis[0] >= 2 ? naxis[2] : 1);
    auto *box = new QHBoxLayout;
    box->addWidget(sizeX);
    box->addWidget(sizeY);
    grid->addWidget(new QLabel(QStringLiteral("Size of array:")), 0, 0);
    grid->addLayout(box, 0, 1);
    return grid;
}

QString filterSizeArguments(const QSpinBox *sizeX, const QSpinBox *sizeY) {
    return QStringLiteral("naxis1 = ") + QString::number(sizeX->value()) + QStringLiteral(", naxis2 = ") +
           QString::number(sizeY->value());
}

// The second width and the angle, each with its separator: the width only
// when it is above 0, the angle only after it and when it is not 0.
QString filterShapeArguments(const QString &second, const QString &angle) {
    // The negated test also turns away a value that is not a number.
    if (!(imRedGeneric::textValue(second) > 0)) return QString();
    QString part = second + QStringLiteral(", ");
    if (imRedGeneric::textValue(angle) != 0) part += angle + QStringLiteral(", ");
    return part;
}

imFilterGeneric::imFilterGeneric(QWidget *parent) : imRedGeneric(parent) {
    txint64 naxis[4] = {0, 0, 0, 0};
    grid = filterSizeGrid(sizeX, sizeY, naxis);
    if (!grid) return;
    const txint64 n2 = naxis[0] >= 2 ? naxis[2] : 1;
    centerX = realEdit("");
    centerY = realEdit("");
    // The middle pixel counted from 1: a length of 255 gives 128, and 256 gives 129.
    centerX->setText(QString::number(naxis[1] / 2 + 1));
    centerY->setText(QString::number(std::max<txint64>(n2, 1) / 2 + 1));
    auto *box = new QHBoxLayout;
    box->addWidget(centerX);
    box->addWidget(centerY);
    grid->addWidget(new QLabel(QStringLiteral("Center:")), 1, 0);
    grid->addLayout(box, 1, 1);
    mainLayout->addLayout(grid);
    // setTabOrder needs both widgets in one window, so it comes after the grid has joined
    // mainLayout.
    QWidget::setTabOrder(sizeX, sizeY);
    QWidget::setTabOrder(sizeY, centerX);
    QWidget::setTabOrder(centerX, centerY);
}

QString imFilterGeneric::centerArguments() const {
    return imRedGeneric::textOr(centerX->text(), "0") + QStringLiteral(", ") + imRedGeneric::textOr(centerY->text(), "0") + QStringLiteral(", ");
}
