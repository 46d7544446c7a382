/*
 * Lays out tool buttons for the actions of a colour-map group at fixed positions, with a Close
 * button below. Both constructors end in build(), which accepts a null group.
 */
#include "moreColourmaps.h"

#include <QAction>
#include <QActionGroup>
#include <QPushButton>
#include <QToolButton>

#include "ZenMainWindow.h"

moreColourmaps::moreColourmaps(QWidget *parent) : QDialog(parent) {
    // The cast gives null for a parent of another class, and then no colour-map buttons appear.
    auto *window = qobject_cast<ZenMainWindow *>(parent);
    build(window ? window->colourmapGroup : nullptr);
}

moreColourmaps::moreColourmaps(QWidget *parent, QActionGroup *group) : QDialog(parent) { build(group); }

void moreColourmaps::build(QActionGroup *group) {
    resize(500, 300);
    setWindowTitle(QStringLiteral("Zizuziv - More colourmaps..."));
    int x = 0, y = 0;
    if (group)
        for (QAction *action : group->actions()) {
            auto *button = new QToolButton(this);
            button->setGeometry(x, y, 100, 30);
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            button->setDefaultAction(action);
            x += 110;
            // x runs 0, 110, 220, 330, 440; the next value, 550, starts a new row 35 lower.
            if (x > 500) {
                y += 35;
                x = 0;
            }
        }
    // Shrinks the window round the buttons first, since Close is placed by the resulting size; the
    // second call takes Close in.
    adjustSize();
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setGeometry(width() / 2 - 50, height() + 10, 100, 30);
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    adjustSize();
}
