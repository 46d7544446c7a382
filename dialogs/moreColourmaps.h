#pragma once
// The colour-map menu's "more..." window: one text-only tool button per
// action of the main window's colour-map group, five to a row, and
// "Close". Each button is a view of its action: it shows the action's
// checked state and triggers it.
#include <QDialog>

class QActionGroup;

class moreColourmaps : public QDialog {
    Q_OBJECT
public:
    // The buttons of the main window's colour-map group.
    explicit moreColourmaps(QWidget *parent);
    // The buttons of the given group (none for a null group).
    moreColourmaps(QWidget *parent, QActionGroup *group);

private:
    void build(QActionGroup *group);
};
