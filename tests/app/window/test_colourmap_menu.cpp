// The colour-map menu made from the colour tables the main window fills.
#include <QActionGroup>
#include <QMenu>

#include "colourTables.h"
#include "gui_harness.h"

// Checks that the action group holds one action for each of the 47 tables in key order, from alex
// to velmap, while the menu lists just seven of them directly, in an order of its own, with bb
// checked at the start.
TEST(ColourmapMenu, OneActionPerTableInMapOrder) {
    gui::windowHarness h({}, false);
    ZenMainWindow *w = h.window;
    ASSERT_EQ(colourTables.size(), 47);
    QStringList group;
    for (QAction *a : w->colourmapGroup->actions()) group << a->text();
    EXPECT_EQ(group, colourTables.keys());
    EXPECT_EQ(group.first(), "alex");
    EXPECT_EQ(group.last(), "velmap");
    QStringList shown;
    for (QAction *a : w->colourmapMenu->actions())
        if (a->isCheckable() && a->actionGroup() == w->colourmapGroup) shown << a->text();
    EXPECT_EQ(shown, (QStringList{"gray", "bb", "rainbow", "red", "green", "blue", "sauron"}));
    EXPECT_EQ(w->colourmapGroup->checkedAction()->text(), "bb");
}
