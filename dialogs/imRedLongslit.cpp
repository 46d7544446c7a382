/*
 * Keeps the form and the slit in the main window in step, then queues a longslit or twodcut
 * command. A field edit runs someValueChanged, which emits all four values to the window; the
 * window's centre and angle signals come back through centerChanged and angleChanged, which set
 * the fields and so emit again. The exchange settles because Qt's setters signal only real
 * changes. Both ways of closing first emit a width of -1. Without a current array the constructor
 * stops early, and a null centerXBox marks that state.
 */
#include "imRedLongslit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ZenMainWindow.h"

imRedLongslit::imRedLongslit(QWidget *parent) : imRedGeneric(parent) {
    functionName = QStringLiteral("twodcut");
    txint64 naxis[4];
    if (!currentArrayAxes(naxis)) return;
    // A third axis of length 1 still counts as an image and gets twodcut.
    cube = naxis[0] >= 3 && naxis[3] > 1;
    if (cube) functionName = QStringLiteral("longslit");
    const txint64 n1 = naxis[1], n2 = naxis[0] >= 2 ? naxis[2] : 1;
    // A length of 512 gives 256; a length of 1 gives 0, which spinBox raises to 1.
    centerXBox = spinBox(1, n1, n1 / 2);
    centerYBox = spinBox(1, n2, n2 / 2);
    angleEdit = realEdit("0.0");
    zeroButton = new QPushButton(QStringLiteral("0.0"));
    ninetyButton = new QPushButton(QStringLiteral("90.0"));
    widthBox = spinBox(1, n1, 1);
    auto *grid = new QGridLayout;
    addRow(grid, "Center:", centerXBox);
    // The fixed rows 0 and 1 used here and for the buttons match the order of the addRow calls, so
    // moving a row means changing these numbers.
    grid->addWidget(centerYBox, 0, 2);
    addRow(grid, "Angle:", angleEdit);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(zeroButton);
    buttons->addWidget(ninetyButton);
    grid->addLayout(buttons, 1, 2);
    addRow(grid, "Width:", widthBox);
    mainLayout->addLayout(grid);
    QWidget::setTabOrder(centerXBox, centerYBox);
    QWidget::setTabOrder(centerYBox, angleEdit);
    QWidget::setTabOrder(angleEdit, widthBox);
    connect(zeroButton, &QPushButton::pressed, this, &imRedLongslit::zeroDegPressed);
    connect(ninetyButton, &QPushButton::pressed, this, &imRedLongslit::ninetyDegPressed);
    centerXBox->selectAll();
    centerXBox->setFocus();
    addButtonRow(widthBox, true, true);
    newBufferButton->setChecked(true);
}

void imRedLongslit::createAndShow(QWidget *parent) {
    auto *d = new imRedLongslit(parent);
    auto *window = qobject_cast<ZenMainWindow *>(parent);
    if (d->centerXBox) {
        // textChanged brings each new value as its text.
        for (QSpinBox *b : {d->centerXBox, d->centerYBox, d->widthBox})
            connect(b, &QSpinBox::textChanged, d, &imRedLongslit::someValueChanged);
        connect(d->angleEdit, &QLineEdit::textChanged, d, &imRedLongslit::someValueChanged);
        if (window) {
            connect(d, &imRedLongslit::longslitChangedValues, window, &ZenMainWindow::longslitChangedValues);
            connect(window, &ZenMainWindow::longslitCenterChanged, d, &imRedLongslit::centerChanged);
            connect(window, &ZenMainWindow::longslitAngleChanged, d, &imRedLongslit::angleChanged);
        }
        // The initial values were set before the connections existed, so this call sends them to
        // the window once.
        d->someValueChanged(QString());
    }
    d->show();
}

void imRedLongslit::someValueChanged(const QString &) {
    if (!centerXBox) return;
    emit longslitChangedValues(centerXBox->value(), centerYBox->value(), textValue(angleEdit->text()),
                               widthBox->value());
}

void imRedLongslit::angleChanged(double angle) {
    // Six significant digits are kept, so 33.3333333 becomes 33.3333, and that text is what
    // accepted() later sends.
    if (angleEdit) angleEdit->setText(QString::number(angle, 'g', 6));
}

void imRedLongslit::centerChanged(int x, int y) {
    if (!centerXBox) return;
    // Each box that changes emits on its own, so a move along both axes first sends the new x with
    // the old y.
    centerXBox->setValue(x);
    centerYBox->setValue(y);
}

void imRedLongslit::zeroDegPressed() { angleChanged(0.0); }

void imRedLongslit::ninetyDegPressed() { angleChanged(90.0); }

// Cancel, Escape and the close button: the slit goes, nothing is queued,
// and the dialog is not kept.
void imRedLongslit::reject() {
    // The width box starts at 1, so -1 cannot be mistaken for a field value.
    emit longslitChangedValues(0, 0, 0.0, -1);
    finish();
}

void imRedLongslit::accepted() {
    if (!centerXBox) return finish();
    emit longslitChangedValues(0, 0, 0.0, -1);
    // A result looks like b = longslit(a, 256, 256, 45, 1). With the new-buffer button unchecked
    // the target is the current buffer, which the result then replaces.
    queueAndClose(target() + (cube ? QStringLiteral(" = longslit(") : QStringLiteral(" = twodcut(")) +
                  currentBufferName() + QStringLiteral(", ") + spinText(centerXBox) + QStringLiteral(", ") +
                  spinText(centerYBox) + QStringLiteral(", ") + numberOrZero(angleEdit->text()) +
                  QStringLiteral(", ") + spinText(widthBox) + QLatin1Char(')'));
}
