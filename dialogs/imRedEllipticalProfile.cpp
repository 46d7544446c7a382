/*
 * Edits the centre, angle, aspect ratio and width of an ellipse and queues an ellipticalprofile()
 * command from them. While it is open, the dialog and the main window keep each other in step:
 * each edit sends the full set of values out, and the window's centre and angle signals are
 * written back into the fields. createAndShow makes these connections, so a dialog built by its
 * constructor alone stays silent. Cancelling or accepting a dialog with fields sends a closing
 * signal with width -1.
 */
#include "imRedEllipticalProfile.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ZenMainWindow.h"

imRedEllipticalProfile::imRedEllipticalProfile(QWidget *parent) : imRedGeneric(parent) {
    functionName = QStringLiteral("ellipticalprofile");
    txint64 naxis[4];
    // Without an array the fields stay null; centerXBox is the one the other methods test.
    if (!currentArrayAxes(naxis)) return;
    const txint64 n1 = naxis[1], n2 = naxis[0] >= 2 ? naxis[2] : 1;
    centerXBox = spinBox(1, n1, n1 / 2);
    centerYBox = spinBox(1, n2, n2 / 2);
    angleBox = new QDoubleSpinBox;
    angleBox->setRange(-360, 360);
    angleBox->setValue(0);
    ratioEdit = realEdit("0.5");
    widthBox = spinBox(1, n1, 1);
    auto *grid = new QGridLayout;
    addRow(grid, "Center:", centerXBox, centerYBox);
    addRow(grid, "Angle:", angleBox);
    addRow(grid, "Aspect Ratio:", ratioEdit);
    addRow(grid, "Width:", widthBox);
    mainLayout->addLayout(grid);
    QWidget::setTabOrder(centerXBox, centerYBox);
    QWidget::setTabOrder(centerYBox, angleBox);
    QWidget::setTabOrder(angleBox, ratioEdit);
    QWidget::setTabOrder(ratioEdit, widthBox);
    centerXBox->selectAll();
    centerXBox->setFocus();
    addButtonRow(widthBox, true, true);
    newBufferButton->setChecked(true);
}

void imRedEllipticalProfile::createAndShow(QWidget *parent) {
    auto *d = new imRedEllipticalProfile(parent);
    auto *window = qobject_cast<ZenMainWindow *>(parent);
    // The connections wait until the fields hold their presets, so building the dialog sends
    // nothing; the someValueChanged call below then sends the starting values once.
    if (d->centerXBox) {
        // textChanged brings each new value as its text.
        for (QSpinBox *b : {d->centerXBox, d->centerYBox, d->widthBox})
            connect(b, &QSpinBox::textChanged, d, &imRedEllipticalProfile::someValueChanged);
        connect(d->angleBox, &QDoubleSpinBox::textChanged, d, &imRedEllipticalProfile::someValueChanged);
        connect(d->ratioEdit, &QLineEdit::textChanged, d, &imRedEllipticalProfile::someValueChanged);
        // The cast gives null for a parent of another type; the dialog then works without the
        // exchange.
        if (window) {
            connect(d, &imRedEllipticalProfile::ellipticalProfileChangedValues, window,
                    &ZenMainWindow::ellipticalProfileChangedValues);
            // Writing a value back triggers someValueChanged in turn. The exchange settles because
            // a box that already holds the value sends no signal.
            connect(window, &ZenMainWindow::longslitCenterChanged, d, &imRedEllipticalProfile::centerChanged);
            connect(window, &ZenMainWindow::longslitAngleChanged, d, &imRedEllipticalProfile::angleChanged);
        }
        d->someValueChanged(QString());
    }
    d->show();
}

// The argument is there to fit the textChanged signals; the values are read from the fields, so
// one slot serves all five.
void imRedEllipticalProfile::someValueChanged(const QString &) {
    if (!centerXBox) return;
    emit ellipticalProfileChangedValues(centerXBox->value(), centerYBox->value(), angleBox->value(),
                                        textValue(ratioEdit->text()), widthBox->value());
}

// The drag reports the angle in the slit's sense; the ellipse keeps the
// opposite one.
void imRedEllipticalProfile::angleChanged(double angle) {
    // 30 becomes 330, and 0 becomes 360, which is inside the box's range.
    if (angleBox) angleBox->setValue(360 - angle);
}

void imRedEllipticalProfile::ratioChanged(double ratio) {
    if (ratioEdit) ratioEdit->setText(QString::number(ratio, 'g', 6));
}

void imRedEllipticalProfile::centerChanged(int x, int y) {
    if (!centerXBox) return;
    // Each setValue sends its own signal, so when both coordinates change, the first one still
    // carries the old y.
    centerXBox->setValue(x);
    centerYBox->setValue(y);
}

void imRedEllipticalProfile::reject() {
    // The width box starts at 1, so -1 cannot be an edited width and marks the end of the
    // exchange.
    emit ellipticalProfileChangedValues(0, 0, 0.0, 0.0, -1);
    finish();
}

// The angle as the box shows it once editing ends: two decimals, also
// while the user is still typing in it.
void imRedEllipticalProfile::accepted() {
    if (!centerXBox) return finish();
    // The same closing signal as in reject(), sent before the command is queued and the dialog
    // closes.
    emit ellipticalProfileChangedValues(0, 0, 0.0, 0.0, -1);
    queueAndClose(target() + QStringLiteral(" = ellipticalprofile(") + currentBufferName() + QStringLiteral(", ") +
                  spinText(centerXBox) + QStringLiteral(", ") + spinText(centerYBox) + QStringLiteral(", ") +
                  numberOrZero(angleBox->textFromValue(angleBox->value())) + QStringLiteral(", ") + numberOrZero(ratioEdit->text()) +
                  QStringLiteral(", ") + spinText(widthBox) + QLatin1Char(')'));
}
