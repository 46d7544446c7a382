/*
 * Adds axis lengths and a rotation to the size and centre fields of its base class and queues an
 * ellipse() command from them. A null grid from the base constructor means no current array, so no
 * rows are added and accepted() just finishes.
 */
#include "imFilterEllipse.h"

#include <QLineEdit>
#include <QSpinBox>

imFilterEllipse::imFilterEllipse(QWidget *parent) : imFilterGeneric(parent) {
    if (!grid) return;
    functionName = QStringLiteral("ellipse");
    const auto axis = [](int value) {
        auto *s = new QSpinBox;
        s->setRange(0, 4096);
        s->setValue(value);
        return s;
    };
    major = axis(5);
    minor = axis(0);
    angle = realEdit("0.0");
    addRow(grid, "Major Axis (Pixels):", major);
    addRow(grid, "Minor (0 for circle):", minor);
    addRow(grid, "Rotation angle (degrees):", angle);
    QWidget::setTabOrder(centerY, major);
    QWidget::setTabOrder(major, minor);
    QWidget::setTabOrder(minor, angle);
    major->setFocus();
    addButtonRow(angle, true, true);
}

void imFilterEllipse::createAndShow(QWidget *parent) { (new imFilterEllipse(parent))->show(); }

void imFilterEllipse::accepted() {
    if (!grid) return finish();
    // With the minor axis at 0 the angle is dropped too: major 5 gives "5, naxis1 = ...", while
    // minor 3 and angle 30 give "5, 3, 30, naxis1 = ...".
    queueAndClose(target() + QStringLiteral(" = ellipse(") + centerArguments() + QString::number(major->value()) +
                  QStringLiteral(", ") + filterShapeArguments(QString::number(minor->value()), angle->text()) +
                  filterSizeArguments(sizeX, sizeY) + QStringLiteral(")"));
}
