// The arithmetic dialogs (with an array variable, with a number): the
// operand list, the command of every operation in place and into a new
// buffer, and the values the interpreter computes.
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

#include "imRedArithImage.h"
#include "imRedArithNumber.h"
#include "imred_support.h"

namespace {

// Chooses a combo item as a user does: focus, then arrow keys from the top.
void choose(QComboBox *combo, int index) {
    // Home comes first so that index counts from the top whatever item was selected before; index
    // 0 then needs no Down key at all.
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(combo, Qt::Key_Down);
}

} // namespace

TEST(ImRedArith, WithAnArray) {
    gui::windowHarness h;
    ASSERT_TRUE(h.run("buffer1 = fits(3, 3) + 6"));
    ASSERT_TRUE(h.run("kern = fits(3, 3) + 2"));
    // A scalar, there so that the operand list checked below has something to leave out.
    ASSERT_TRUE(h.run("s = 5"));
    imred::makeCurrent("buffer1");
    auto *d = imred::openEntry<imRedArithImage>(h, "Arithmetics (Image)...");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Zizuziv: arithmetics");
    EXPECT_FALSE(imred::button(d, "Help")->isVisible());
    EXPECT_EQ(imred::fieldBeside<QComboBox>(d, "Operand:"), d->operandCombo);
    QStringList items, operands;
    for (int i = 0; i < d->operationCombo->count(); ++i) items << d->operationCombo->itemText(i);
    for (int i = 0; i < d->operandCombo->count(); ++i) operands << d->operandCombo->itemText(i);
    EXPECT_EQ(items, (QStringList{"add", "subtract", "multiply", "divide", "power", "convolve", "matrix multiply"}));
    // Array variables only, in table order, the current one included.
    EXPECT_EQ(operands, (QStringList{"buffer1", "kern"}));
    EXPECT_FALSE(d->operandCombo->isEditable());
    // openEntry returns the first visible dialog of its class, so this one is closed before the
    // loop opens its own.
    d->reject();

    // op is the row in operationCombo and fresh selects the new-buffer button. In place, rows 0 to
    // 3 give compound assignments, while power, convolve and matrix multiply write out the whole
    // assignment.
    const struct {
        int op;
        bool fresh;
        const char *command;
    } cases[] = {
        {0, false, "buffer1 += kern"},          {1, false, "buffer1 -= kern"},
        {2, false, "buffer1 *= kern"},          {3, false, "buffer1 /= kern"},
        {4, false, "buffer1 = buffer1 ^ kern"}, {5, false, "buffer1 = convolve(buffer1, kern)"},
        {6, false, "buffer1 = buffer1 # kern"}, {0, true, "buffer2 = buffer1 + kern"},
        {4, true, "buffer2 = buffer1 ^ kern"},  {5, true, "buffer2 = convolve(buffer1, kern)"},
        {6, true, "buffer2 = buffer1 # kern"},
    };
    for (const auto &c : cases) {
        d = imred::openEntry<imRedArithImage>(h, "Arithmetics (Image)...");
        choose(d->operationCombo, c.op);
        choose(d->operandCombo, 1);
        if (c.fresh) imred::click(d->newBufferButton);
        // Return is pressed in the combo instead of clicking Ok, so these cases also check that
        // the key submits the dialog from there.
        d->operationCombo->setFocus();
        QTest::keyClick(d->operationCombo, Qt::Key_Return);
        // Read before settle, which lets the interpreter work off the queue.
        EXPECT_EQ(imred::lastQueued(), c.command);
        imred::settle(h);
        // Fresh cases expect the name buffer2, so it has to be unused again before the next one.
        // buffer1 is also rebuilt, since the in-place cases change it.
        ASSERT_TRUE(h.run("free buffer2"));
        ASSERT_TRUE(h.run("buffer1 = fits(3, 3) + 6"));
        imred::makeCurrent("buffer1");
    }

    // The current buffer with itself; then the values.
    d = imred::openEntry<imRedArithImage>(h, "Arithmetics (Image)...");
    // The operand combo is left alone, so this also checks that it starts on the current buffer: 6
    // - 6 gives 0 in each element.
    choose(d->operationCombo, 1);
    imred::ok(d);
    EXPECT_EQ(imred::lastQueued(), "buffer1 -= buffer1");
    ASSERT_TRUE(imred::settle(h));
    Fits f;
    ASSERT_TRUE(imred::variableArray("buffer1", f));
    EXPECT_EQ(imred::valueAt(f, 2, 2), 0.0);
    // The subtraction left zeros; with 6 restored, dividing by kern gives 6 / 2 = 3 in buffer2.
    ASSERT_TRUE(h.run("buffer1 = fits(3, 3) + 6"));
    d = imred::openEntry<imRedArithImage>(h, "Arithmetics (Image)...");
    choose(d->operationCombo, 3);
    choose(d->operandCombo, 1);
    imred::click(d->newBufferButton);
    imred::ok(d);
    ASSERT_TRUE(imred::settle(h));
    ASSERT_TRUE(imred::variableArray("buffer2", f));
    EXPECT_EQ(imred::valueAt(f, 3, 1), 3.0);
}

TEST(ImRedArith, WithANumber) {
    gui::windowHarness h;
    ASSERT_TRUE(h.run("buffer1 = fits(2, 2) + 3"));
    auto *d = imred::openEntry<imRedArithNumber>(h, "Arithmetics (Number)...");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->operationCombo->count(), 5);
    EXPECT_EQ(d->operandEdit->text(), "0.0");
    EXPECT_EQ(imred::nextTabStop(d->operationCombo), d->operandEdit);
    imred::ok(d);
    // The untouched "0.0" is echoed as 0, and an emptied field below also gives 0, whereas "2.50"
    // keeps its text as typed.
    EXPECT_EQ(imred::lastEcho(), "buffer1 += 0");

    const struct {
        int op;
        const char *value;
        bool fresh;
        const char *command;
    } cases[] = {
        {0, "", false, "buffer1 += 0"},          {0, "2.50", false, "buffer1 += 2.50"},
        {3, "10", true, "buffer2 = buffer1 / 10"}, {4, "2", false, "buffer1 = buffer1 ^ 2"},
        {2, "-0.5", false, "buffer1 *= -0.5"},   {1, "1e1", true, "buffer2 = buffer1 - 1e1"},
    };
    // buffer1 isn't reset between cases, so their order determines the values checked at the end.
    for (const auto &c : cases) {
        if (c.fresh) {
            // Freed before a fresh case instead of after it, so that the last buffer2 outlives the
            // loop and can be checked.
            ASSERT_TRUE(h.run("free buffer2"));
        }
        // Each command must start from buffer1, whichever buffer the previous case left current.
        imred::makeCurrent("buffer1");
        d = imred::openEntry<imRedArithNumber>(h, "Arithmetics (Number)...");
        choose(d->operationCombo, c.op);
        imred::retype(d->operandEdit, c.value);
        if (c.fresh) imred::click(d->newBufferButton);
        imred::ok(d);
        EXPECT_EQ(imred::lastQueued(), c.command);
        ASSERT_TRUE(imred::settle(h));
    }
    // 3 + 2.50, squared, times -0.5; buffer2 last got that minus 10.
    Fits f;
    ASSERT_TRUE(imred::variableArray("buffer1", f));
    // In full: 3 + 0 + 2.5 = 5.5, squared 30.25, times -0.5 = -15.125. The division by 10 went to
    // buffer2 and left buffer1 alone.
    EXPECT_DOUBLE_EQ(imred::valueAt(f, 1, 2), -15.125);
    ASSERT_TRUE(imred::variableArray("buffer2", f));
    EXPECT_DOUBLE_EQ(imred::valueAt(f, 2, 2), -25.125);
}
