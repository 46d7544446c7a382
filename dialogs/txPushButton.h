#pragma once
// A push button that reports its click together with the two integers its
// owner gave it at construction (the extension dialog's unit and column).
#include <QPushButton>
#include <QString>

class txPushButton : public QPushButton {
    Q_OBJECT
public:
    txPushButton(const QString &text, QWidget *parent, int first, int second);

signals:
    void txPushButtonClicked(int &first, int &second);

public slots:
    void wasclicked();

private:
    int firstValue;
    int secondValue;
};
