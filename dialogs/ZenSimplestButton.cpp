/*
 * Turns a label's mouse events into signals and accepts them, so that they stop here; a left
 * double click gives clicked() twice, with doubleClicked() in between.
 */
#include "ZenSimplestButton.h"

#include <QMouseEvent>

ZenSimplestButton::ZenSimplestButton(const QPixmap &pixmap, QWidget *parent) : QLabel(parent) {
    setPixmap(pixmap);
}

ZenSimplestButton::ZenSimplestButton(const QString &text, QWidget *parent) : QLabel(text, parent) {
    setAlignment(Qt::AlignCenter);
}

void ZenSimplestButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) emit clicked();
    event->accept();
}

void ZenSimplestButton::mouseDoubleClickEvent(QMouseEvent *event) {
    emit doubleClicked();
    event->accept();
}
