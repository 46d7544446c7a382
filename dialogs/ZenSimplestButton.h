#pragma once
// A text or picture label that reports mouse clicks: clicked() when the left
// button is released over it, doubleClicked() for a double click with any
// button.
#include <QLabel>
#include <QPixmap>
#include <QString>

class ZenSimplestButton : public QLabel {
    Q_OBJECT
public:
    // A label without window flags that shows the pixmap.
    ZenSimplestButton(const QPixmap &pixmap, QWidget *parent);
    // A label that shows the text, centred both ways.
    ZenSimplestButton(const QString &text, QWidget *parent);

signals:
    void clicked();
    void doubleClicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};
