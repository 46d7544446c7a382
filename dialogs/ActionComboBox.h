#pragma once
// A combo box that mirrors a group of actions: item i stands for action i
// of the group. Choosing an item triggers its action, as a menu would, and
// an action triggered elsewhere (its menu) selects its item.
#include <QComboBox>

class QAction;
class QActionGroup;

class ActionComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ActionComboBox(QWidget *parent);

    // Items for the actions the group holds now, by their icon texts.
    void setActionGroup(QActionGroup *group);

    QActionGroup *actionGroup = nullptr; // not owned

public slots:
    void actionActivated(QAction *action);
    void itemTriggered(int index);
};
