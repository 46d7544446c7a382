// The family base of the image-reduction dialogs: what a dialog shows, the
// button row and tab chain, the target (current buffer or a new one), the
// zero-value rule, Ok / Cancel / Escape / Enter, and the help request.
#include <QDir>
#include "test_dir.h"
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "imred_support.h"
#include "test_paths.h"
#include "artifacts.h"

namespace {

// The least dialog of the family: one field, rotate on the current buffer.
class probeDialog : public imRedGeneric {
public:
    QLineEdit *angle = nullptr;
    probeDialog(QWidget *parent, bool withHelp, bool withNewBuffer) : imRedGeneric(parent) {
        functionName = QStringLiteral("rotate");
        angle = new QLineEdit(QStringLiteral("0.0"));
        mainLayout->addWidget(angle);
        addButtonRow(angle, withHelp, withNewBuffer);
    }
    void accepted() override {
        queueAndClose(inPlaceOrNew(functionName, QStringLiteral(", ") + numberOrZero(angle->text())));
    }
    static QString zeroRule(const QString &t) { return numberOrZero(t); }
};

} // namespace

TEST(ImRedBase, WhatTheDialogShowsAndItsButtonRow) {
    gui::windowHarness h;
    auto *d = new probeDialog(h.window, true, true);
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    EXPECT_EQ(d->windowTitle(), "Zizuziv: rotate");
    EXPECT_EQ(d->bufferLabel->text(), "<b>Current buffer is:</b>  buffer1");
    EXPECT_TRUE(d->windowFlags() & Qt::WindowTitleHint);
    EXPECT_FALSE(d->windowFlags() & (Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint));
    EXPECT_FALSE(d->windowIcon().isNull());
    const QImage icon = d->windowIcon().pixmap(32, 32).toImage();
    EXPECT_EQ(icon.size(), QSize(32, 32));
    icon.scaled(128, 128).save(gui::artifactDir() + QStringLiteral("/imred_icon.png"));
    // Two colours, black on white.
    int black = 0, white = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) (qGray(icon.pixel(x, y)) < 128 ? black : white)++;
    EXPECT_GT(black, 20);
    EXPECT_GT(white, black);
    ASSERT_NE(d->newBufferButton, nullptr);
    EXPECT_EQ(d->newBufferButton->text(), "Store result in new buffer");
    EXPECT_FALSE(d->newBufferButton->isChecked());
    EXPECT_FALSE(d->newBufferButton->autoExclusive());
    QPushButton *ok = imred::button(d, "Ok"), *cancel = imred::button(d, "Cancel"), *help = imred::button(d, "Help");
    ASSERT_TRUE(ok && cancel && help);
    EXPECT_TRUE(ok->isDefault());
    EXPECT_TRUE(help->isVisible());
    // Help, (gap), Cancel, Ok from left to right.
    EXPECT_LT(help->geometry().right(), cancel->geometry().left());
    EXPECT_LT(cancel->geometry().right(), ok->geometry().left());
    EXPECT_GE(d->width(), 275);
    EXPECT_EQ(d->minimumSize(), d->maximumSize());
    // Tab chain: the field, the new-buffer button, Help, Cancel, Ok.
    EXPECT_EQ(d->angle->nextInFocusChain(), d->newBufferButton);
    EXPECT_EQ(d->newBufferButton->nextInFocusChain(), help);
    EXPECT_EQ(help->nextInFocusChain(), cancel);
    EXPECT_EQ(cancel->nextInFocusChain(), ok);
    // The radio button toggles on its own.
    imred::click(d->newBufferButton);
    EXPECT_TRUE(d->newBufferButton->isChecked());
    imred::click(d->newBufferButton);
    EXPECT_FALSE(d->newBufferButton->isChecked());

    delete d;

    // Without Help: the button stays hidden and Tab skips it.
    auto *plain = new probeDialog(h.window, false, false);
    plain->show();
    EXPECT_EQ(plain->newBufferButton, nullptr);
    EXPECT_FALSE(imred::button(plain, "Help")->isVisible());
    plain->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(plain));
    plain->angle->setFocus();
    QTest::keyClick(plain->angle, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), imred::button(plain, "Cancel"))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");

    delete plain;
}

TEST(ImRedBase, OkQueuesOneLineIntoTheCurrentOrANewBufferAndCancelNothing) {
    gui::windowHarness h;
    ASSERT_TRUE(h.run("buffer1 = fits(9, 9)"));
    ASSERT_TRUE(h.run("buffer1[3, 5] = 7"));
    ASSERT_TRUE(h.run("buffer2 = buffer1"));
    imred::makeCurrent("buffer1");

    // Cancel and Escape: nothing queued, nothing echoed, the dialog hidden.
    const int queued = gui::queuedLines().size();
    const int shown = h.consoleLines().size();
    auto *d = new probeDialog(h.window, true, true);
    d->show();
    imred::click(imred::button(d, "Cancel"));
    EXPECT_FALSE(d->isVisible());
    auto *e = new probeDialog(h.window, true, true);
    e->show();
    QTest::keyClick(e->angle, Qt::Key_Escape);
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(gui::queuedLines().size(), queued);
    EXPECT_EQ(h.consoleLines().size(), shown);

    // Untouched Ok: the procedure form on the current buffer, echoed once;
    // the dialog is gone afterwards.
    QPointer<probeDialog> f = new probeDialog(h.window, true, true);
    f->show();
    imred::click(imred::button(f, "Ok"));
    EXPECT_EQ(imred::lastQueued(), "rotate buffer1, 0");
    EXPECT_EQ(imred::lastEcho(), "rotate buffer1, 0");
    EXPECT_EQ(gui::queuedLines().size(), queued + 1);
    ASSERT_TRUE(imred::settle(h));
    EXPECT_TRUE(f.isNull());

    // Checked, with buffer1 and buffer2 present: buffer3, made by the
    // interpreter; Enter in the field presses Ok. The current buffer changes
    // while the dialog is open: the line shows the old name, the command
    // names the new one.
    QPointer<probeDialog> g = new probeDialog(h.window, true, true);
    g->show();
    imred::makeCurrent("buffer2");
    EXPECT_EQ(g->bufferLabel->text(), "<b>Current buffer is:</b>  buffer1");
    imred::click(g->newBufferButton);
    imred::retype(g->angle, "90");
    QTest::keyClick(g->angle, Qt::Key_Return);
    EXPECT_EQ(imred::lastQueued(), "buffer3 = rotate(buffer2, 90)");
    ASSERT_TRUE(imred::settle(h));
    EXPECT_TRUE(g.isNull());
    Fits before, after;
    ASSERT_TRUE(imred::variableArray("buffer2", before));
    ASSERT_TRUE(imred::variableArray("buffer3", after));
    EXPECT_EQ(imred::valueAt(before, 3, 5), 7.0);
    EXPECT_EQ(imred::valueAt(after, 3, 5), 0.0);
    // The main window shows the new buffer.
    ASSERT_NE(h.window->getCurrentBuffer(), nullptr);
    EXPECT_EQ(currentVariableName(h.window->mainView), "buffer3");

    // With buffer1 and buffer3 the first free name is buffer2.
    ASSERT_TRUE(h.run("free buffer2"));
    imred::makeCurrent("buffer3");
    auto *k = new probeDialog(h.window, true, true);
    k->show();
    imred::click(k->newBufferButton);
    imred::click(imred::button(k, "Ok"));
    EXPECT_EQ(imred::lastQueued(), "buffer2 = rotate(buffer3, 0)");
    ASSERT_TRUE(h.waitIdle());
    EXPECT_TRUE(imred::variableExists("buffer2"));
}

TEST(ImRedBase, ZeroValueRule) {
    const struct {
        const char *in, *out;
    } cases[] = {{"", "0"},    {"0.000", "0"}, {"-", "0"},       {"abc", "0"},   {"-0", "0"},
                 {"2.50", "2.50"}, {"1e-3", "1e-3"}, {"-0.5", "-0.5"}, {"1e3", "1e3"}};
    for (const auto &c : cases) EXPECT_EQ(probeDialog::zeroRule(c.in), c.out) << c.in;
}

TEST(ImRedBase, HelpAsksForTheFunctionPage) {
    gui::windowHarness h;
    QDir().mkpath(zz::qTestPath("imred/help"));
    settings.helppath = zz::qInTestDir("{tmp}/imred/help");
    auto *d = new probeDialog(h.window, true, true);
    d->show();
    const int queued = gui::queuedLines().size();
    imred::click(imred::button(d, "Help"));
    EXPECT_TRUE(h.consoleLines().contains("no help available for function_rotate.html"));
    EXPECT_EQ(gui::queuedLines().size(), queued);
    EXPECT_TRUE(d->isVisible());
    delete d;
}

TEST(ImRedBase, TwoQuickNewBufferCommandsNameTwoBuffers) {
    // No interpreter: the lines stay queued, unread.
    gui::windowHarness h({}, false);
    QStringList targets;
    for (int i = 0; i < 2; ++i) {
        auto *d = new probeDialog(h.window, true, true);
        d->show();
        imred::click(d->newBufferButton);
        imred::click(imred::button(d, "Ok"));
        targets << imred::lastQueued().section(QLatin1Char(' '), 0, 0);
    }
    EXPECT_EQ(targets, (QStringList{"buffer1", "buffer2"}));
}
