#pragma once
// The main window's status bar. Its messages (the views' key and mouse
// hints are long) are never cut: a message wider than the room left of the
// permanent widgets is drawn in a smaller font, and in two lines when even
// that does not fit.
#include <QStatusBar>

class ZenStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit ZenStatusBar(QWidget *parent = nullptr);

    // The room for the message: from the left margin to the first visible
    // permanent widget.
    QRect messageRect() const;
    // The font and the lines the message is drawn with in that room.
    QFont messageFont(const QString &text, QStringList *lines) const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
