/*
 * Ties combo box items to the actions of a group purely by position, in both directions, so the
 * items match only while the group's actions keep the order they had in setActionGroup.
 */
#include "ActionComboBox.h"

#include <QAction>
#include <QActionGroup>

ActionComboBox::ActionComboBox(QWidget *parent) : QComboBox(parent) {}

void ActionComboBox::setActionGroup(QActionGroup *group) {
    if (actionGroup) disconnect(actionGroup, nullptr, this, nullptr);
    // Without this a second call would leave two connections, and one choice would trigger its
    // action twice.
    disconnect(this, QOverload<int>::of(&QComboBox::activated), this, &ActionComboBox::itemTriggered);
    actionGroup = group;
    clear();
    if (!group) return;
    for (QAction *a : group->actions()) addItem(a->iconText());
    connect(group, &QActionGroup::triggered, this, &ActionComboBox::actionActivated);
    connect(this, QOverload<int>::of(&QComboBox::activated), this, &ActionComboBox::itemTriggered);
}

void ActionComboBox::actionActivated(QAction *action) {
    if (!actionGroup) return;
    const int i = actionGroup->actions().indexOf(action);
    // setCurrentIndex does not emit activated, so the action is not triggered again.
    if (i >= 0 && i < count()) setCurrentIndex(i);
}

void ActionComboBox::itemTriggered(int index) {
    if (!actionGroup) return;
    const QList<QAction *> actions = actionGroup->actions();
    if (index >= 0 && index < actions.size()) actions.at(index)->trigger();
}
