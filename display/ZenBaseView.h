#pragma once
// The common base of the views inside the display widgets (spectrum plot,
// image view, the table's placeholder view): the cursor position a buffer
// records on the view of a child, and the selection hook.
#include <QWidget>

class ZenBaseView : public QWidget {
    Q_OBJECT
public:
    explicit ZenBaseView(QWidget *parent = nullptr) : QWidget(parent) {}

    // The buffer calls it on the views of the previously and the newly
    // selected child of a multi buffer.
    virtual void selectionChanged() { setBackgroundRole(QPalette::Window); }
    virtual void setCursorPos(int x, int y) {
        cursorX = x;
        cursorY = y;
    }
    virtual void getCursorPos(int *x, int *y) const {
        if (x) *x = cursorX;
        if (y) *y = cursorY;
    }

protected:
    int cursorX = 0;
    int cursorY = 0;
};
