#include "txPushButton.h"

txPushButton::txPushButton(const QString &text, QWidget *parent, int first, int second)
    : QPushButton(text, parent), firstValue(first), secondValue(second) {
    connect(this, &QPushButton::clicked, this, &txPushButton::wasclicked);
}

// The receivers get references to copies, so that a receiver which writes
// through them cannot change what the next click reports.
void txPushButton::wasclicked() {
    int first = firstValue, second = secondValue;
    emit txPushButtonClicked(first, second);
}
