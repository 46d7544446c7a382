// The extra colour-map window and the save-as-image chooser.
#include <QActionGroup>
#include "test_dir.h"
#include <QFileDialog>
#include <QImageWriter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "ZenSettings.h"
#include "buffer_lookup.h"
#include "getSaveImageFileName.h"
#include "gui_harness.h"
#include "moreColourmaps.h"
#include "save_dialog.h"
#include "small_helpers.h"

namespace {

// The buttons come in the order of the dialog's child list, and the tests rely on this when they
// pair button i with action i.
QList<QToolButton *> buttonsOf(QDialog *d) { return d->findChildren<QToolButton *>(); }

// Finds the button by its label and returns null if there is none.
QPushButton *closeOf(QDialog *d) {
    for (QPushButton *b : d->findChildren<QPushButton *>())
        if (b->text() == "Close") return b;
    return nullptr;
}

} // namespace

TEST(MoreColourmaps, RowsOfFiveAndCloseBelow) {
    gui::application();
    // Declared first so that it outlives the groups and dialogs that take it as parent; locals are
    // destroyed in reverse order.
    QWidget parent;
    // Six tables: five in the first row, one at (0, 35).
    QActionGroup six(&parent);
    // The group creates and owns each action made from a text.
    for (int i = 0; i < 6; ++i) six.addAction(QStringLiteral("t%1").arg(i))->setCheckable(true);
    moreColourmaps d(&parent, &six);
    EXPECT_EQ(d.windowTitle(), "Zizuziv - More colourmaps...");
    const QList<QToolButton *> b = buttonsOf(&d);
    ASSERT_EQ(b.size(), 6);
    // Columns are 110 apart, a 100-wide button plus a gap of 10; rows are 35 apart, a height of 30
    // plus 5. Index 5 gives column 5 % 5 = 0 and row 5 / 5 = 1, hence (0, 35).
    const QPoint at[6] = {{0, 0}, {110, 0}, {220, 0}, {330, 0}, {440, 0}, {0, 35}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(b[i]->geometry(), QRect(at[i], QSize(100, 30))) << i;
        EXPECT_EQ(b[i]->text(), QStringLiteral("t%1").arg(i));
        EXPECT_EQ(b[i]->toolButtonStyle(), Qt::ToolButtonTextOnly);
    }
    // The buttons span 540 x 65: "Close" under them, centred.
    QPushButton *close = closeOf(&d);
    ASSERT_NE(close, nullptr);
    // The span is 440 + 100 = 540 wide and 35 + 30 = 65 high, which puts the button at (220, 75).
    // Its bottom edge at 75 + 30 = 105 is also the dialog's height.
    EXPECT_EQ(close->geometry(), QRect(540 / 2 - 50, 65 + 10, 100, 30));
    EXPECT_EQ(d.size(), QSize(540, 105));

    // An empty group: only "Close".
    QActionGroup none(&parent);
    moreColourmaps empty(&parent, &none);
    EXPECT_TRUE(buttonsOf(&empty).isEmpty());
    EXPECT_NE(closeOf(&empty), nullptr);
}

TEST(MoreColourmaps, ButtonsAndMenuShareTheCheckedTable) {
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    // An image is loaded first so that there is a current buffer to receive the chosen table.
    ASSERT_TRUE(h.run("img = fits(8, 8)"));
    QAction *more = small::entry(w->colourmapMenu, QStringLiteral("more..."));
    ASSERT_NE(more, nullptr);
    more->trigger();
    QDialog *d = w->moreColourmapsDialog;
    ASSERT_TRUE(d->isVisible());
    EXPECT_FALSE(d->isModal());
    const QList<QToolButton *> b = buttonsOf(d);
    const QList<QAction *> actions = w->colourmapGroup->actions();
    // The sizes must agree before the loop below indexes both lists with the same i.
    ASSERT_EQ(b.size(), actions.size());
    for (int i = 0; i < b.size(); ++i) EXPECT_EQ(b[i]->text(), actions[i]->text()) << i;
    small::saveArtifact(d, QStringLiteral("more-colourmaps.png"));

    // Chosen here: checked here and in the menu, applied to the buffer.
    QToolButton *halley = nullptr;
    for (QToolButton *t : b)
        if (t->text() == "halley") halley = t;
    ASSERT_NE(halley, nullptr);
    // One click has to show up in three places: the button, the group's checked action and the
    // action held by the current buffer.
    QTest::mouseClick(halley, Qt::LeftButton);
    EXPECT_TRUE(halley->isChecked());
    EXPECT_EQ(w->colourmapGroup->checkedAction()->text(), "halley");
    ZenBaseBuffer *buffer = w->getCurrentBuffer();
    ASSERT_NE(buffer, nullptr);
    ASSERT_NE(buffer->getColourmapAction(), nullptr);
    EXPECT_EQ(buffer->getColourmapAction()->text(), "halley");
    EXPECT_TRUE(d->isVisible());
    // Chosen in the menu: checked on its button.
    QAction *gray = small::entry(w->colourmapMenu, QStringLiteral("gray"));
    ASSERT_NE(gray, nullptr);
    // Works in the other direction: triggering the menu's action must move the check mark among
    // the buttons of the open dialog.
    gray->trigger();
    EXPECT_FALSE(halley->isChecked());
    for (QToolButton *t : b)
        if (t->text() == "gray") {
            EXPECT_TRUE(t->isChecked());
        }
    QTest::mouseClick(closeOf(d), Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
}

TEST(SaveImageChooser, PngFirstCatchAllLastAndTheSaveFolder) {
    gui::application();
    QDir().mkpath(zz::qTestPath("acc/saveimg"));
    // The chooser takes its start folder from this global setting, so it is set before the call
    // and compared with the reported start below.
    settings.savepath = zz::qInTestDir("{tmp}/acc/saveimg");
    const QString text = saveImageFilterText();
    const QStringList entries = text.split(QStringLiteral(";;"));
    // Guards the slice further down: its length is size - 2, and a negative length would make mid
    // return everything after the first entry.
    ASSERT_GE(entries.size(), 2);
    EXPECT_EQ(entries.first(), "*.png");
    EXPECT_EQ(entries.last(), "*");
    EXPECT_EQ(entries.count("*.png"), 1);
    // Every writable format once, in Qt's order after png.
    QStringList expected;
    for (const QByteArray &f : QImageWriter::supportedImageFormats())
        if (f != "png") expected << QStringLiteral("*.") + QString::fromLatin1(f);
    // Drops the leading "*.png" and the closing "*". With writable formats bmp, jpg and png, the
    // full list is "*.png", "*.bmp", "*.jpg", "*" and the slice is "*.bmp", "*.jpg".
    EXPECT_EQ(entries.mid(1, entries.size() - 2), expected);

    QString caption, start, first, filter;
    QStringList shown;
    // Both this handler and the answer below are set up before the call, because the chooser is
    // modal and the call returns only once it has been answered.
    gui::onNextModalOf<QFileDialog>([&](QFileDialog *d) { shown = d->nameFilters(); });
    gui::answerSaveDialog("*.bmp", QStringLiteral("picture"), &caption, &start, &first);
    const QString name = getSaveImageFileName(&filter);
    EXPECT_EQ(caption, "Zizuziv - Save as image");
    EXPECT_EQ(start, zz::qInTestDir("{tmp}/acc/saveimg"));
    EXPECT_EQ(first, "*.png");
    // The typed name comes back without a suffix even though "*.bmp" was chosen; the caller learns
    // the format from the filter argument alone.
    EXPECT_EQ(name, zz::qInTestDir("{tmp}/acc/saveimg/picture"));
    EXPECT_EQ(filter, "*.bmp");
    EXPECT_EQ(shown, entries);
    EXPECT_EQ(settings.savepath, zz::qInTestDir("{tmp}/acc/saveimg"));

    // Cancelled: an empty name.
    gui::answerSaveDialog("*.png", QString());
    EXPECT_TRUE(getSaveImageFileName(&filter).isEmpty());
    // No place for the filter: nothing is shown.
    bool opened = false;
    // If a dialog did appear, this would record it and reject it, so the test would fail instead
    // of hanging in a modal loop.
    gui::onNextModalOf<QFileDialog>([&](QFileDialog *d) {
        opened = true;
        d->reject();
    });
    EXPECT_TRUE(getSaveImageFileName(nullptr).isEmpty());
    // Gives a dialog opened late a chance to be noticed before the flag is read.
    QTest::qWait(50);
    EXPECT_FALSE(opened);
}
