// The dialogs of functions that scripts register with userDialog: the
// "User" menu lists the names, an entry opens the form of its rows (spin
// box, array choice, real or plain text), and Ok queues the call of the
// function with the fields' texts, whose result then stands in the buffer.
#include <QComboBox>
#include "test_dir.h"
#include <QDir>
#include <QDoubleValidator>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>

#include "../imred/imred_support.h"
#include "ZenSettings.h"
#include "imRedUser.h"
#include "test_paths.h"
#include "artifacts.h"

namespace {

QStringList menuNames(gui::windowHarness &h) {
    emit h.window->userMenu->aboutToShow();
    QStringList names;
    for (QAction *a : h.window->userMenu->actions()) names << a->text();
    return names;
}

// Chooses the entry of the "User" menu; the user dialog it shows.
imRedUser *choose(gui::windowHarness &h, const char *name) {
    emit h.window->userMenu->aboutToShow();
    for (QAction *a : h.window->userMenu->actions())
        if (a->text() == QLatin1String(name)) a->trigger();
    return imred::openDialog<imRedUser>();
}

// The visible user dialogs.
int openUserDialogs() {
    int n = 0;
    for (imRedUser *d : zenMainWindow->findChildren<imRedUser *>()) n += d->isVisible();
    return n;
}

template <typename T> T *control(imRedUser *d, int row) { return qobject_cast<T *>(d->fields.value(row).control); }

} // namespace

TEST(UserDialog, RegisteredRealFieldsQueueTheCallIntoANewBuffer) {
    gui::windowHarness h;
    ASSERT_TRUE(h.run("function fit, a, b { fit = fits(3, 2) + a * b }"));
    ASSERT_TRUE(h.run("userDialog \"fit\", [\"First factor\", \"Second\"], [\"real\", \"real\"], [\"10\", \"20\"]"));
    ASSERT_TRUE(h.run("buffer1 = fits(4, 4)"));
    EXPECT_TRUE(menuNames(h).contains("fit"));
    imRedUser *d = choose(h, "fit");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "fit");
    EXPECT_EQ(d->functionName, "fit");
    EXPECT_EQ(d->bufferLabel->text(), "<b>Current buffer is:</b>  buffer1");
    ASSERT_EQ(d->rowLabels.size(), 2);
    ASSERT_EQ(d->fields.size(), 2);
    EXPECT_EQ(d->rowLabels[0]->text(), "First factor");
    EXPECT_EQ(d->rowLabels[1]->text(), "Second");
    for (QLabel *l : d->rowLabels) EXPECT_TRUE(l->alignment() & Qt::AlignRight);
    auto *first = control<QLineEdit>(d, 0), *second = control<QLineEdit>(d, 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(imred::fieldBeside<QLineEdit>(d, "First factor"), first);
    EXPECT_EQ(first->text(), "10");
    EXPECT_EQ(second->text(), "20");
    EXPECT_NE(qobject_cast<const QDoubleValidator *>(first->validator()), nullptr);
    ASSERT_NE(d->newBufferButton, nullptr);
    EXPECT_TRUE(d->newBufferButton->isChecked());
    EXPECT_TRUE(imred::button(d, "Help")->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_EQ(imred::nextTabStop(first), second);
    EXPECT_EQ(imred::nextTabStop(second), d->newBufferButton);
    // The labels stand right-aligned against the fields.
    const QImage g = d->grab().toImage();
    g.save(gui::artifactDir() + QStringLiteral("/user_dialog_fit.png"));
    EXPECT_LT(d->rowLabels[1]->geometry().left(), d->rowLabels[0]->geometry().left() + 30);
    EXPECT_EQ(d->rowLabels[0]->geometry().right(), d->rowLabels[1]->geometry().right());

    QPointer<imRedUser> alive(d);
    imred::ok(d);
    imred::settle(h);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(imred::lastEcho(), "buffer2 = fit(10, 20)");
    Fits f;
    ASSERT_TRUE(imred::variableArray("buffer2", f));
    ASSERT_EQ(f.elementCount, 6);
    for (txint64 i = 0; i < 6; ++i) EXPECT_EQ(f.valueAt(i), 200) << i;

    // Unchecked, the result replaces the current buffer's value; typed
    // texts go as typed.
    imred::makeCurrent("buffer1");
    d = choose(h, "fit");
    ASSERT_NE(d, nullptr);
    imred::retype(control<QLineEdit>(d, 0), QStringLiteral("1.5e1"));
    imred::click(d->newBufferButton);
    imred::ok(d);
    imred::settle(h);
    EXPECT_EQ(imred::lastEcho(), "buffer1 = fit(1.5e1, 20)");
    ASSERT_TRUE(imred::variableArray("buffer1", f));
    ASSERT_EQ(f.elementCount, 6);
    EXPECT_EQ(f.valueAt(0), 300);
}

TEST(UserDialog, FieldKindsDefaultsAndTheArrayChoice) {
    gui::windowHarness h;
    ASSERT_TRUE(h.run("a = fits(2, 2)"));
    ASSERT_TRUE(h.run("words = [\"x\", \"y\"]"));
    ASSERT_TRUE(h.run("b = fits(3, 3)"));
    ASSERT_TRUE(h.run("s = 5"));
    // Five labels; four kinds (one unknown, one in capitals), three defaults.
    ASSERT_TRUE(h.run("userDialog \"mix\", [\"n\", \"m\", \"image\", \"note\", \"x\"], "
                      "[\"int\", \"int\", \"fits\", \"Real\"], [\"150\", \"2.5\", \"ignored\"]"));
    imred::makeCurrent("b");
    imRedUser *d = choose(h, "mix");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->fields.size(), 5);
    EXPECT_EQ(d->fields[0].kind, imRedUser::IntegerField);
    EXPECT_EQ(d->fields[2].kind, imRedUser::ArrayField);
    EXPECT_EQ(d->fields[3].kind, imRedUser::TextField);
    EXPECT_EQ(d->fields[4].kind, imRedUser::TextField);
    auto *n = control<QSpinBox>(d, 0), *m = control<QSpinBox>(d, 1);
    ASSERT_TRUE(n && m);
    EXPECT_EQ(n->minimum(), 0);
    EXPECT_EQ(n->maximum(), 99);
    EXPECT_EQ(n->value(), 99); // 150 clamped
    EXPECT_EQ(m->value(), 0);  // 2.5 reads as no integer
    auto *image = control<QComboBox>(d, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->isEditable());
    QStringList items;
    for (int i = 0; i < image->count(); ++i) items << image->itemText(i);
    // Every array variable, whether shown in a buffer or not, in table
    // order; not the string array or the scalar.
    EXPECT_TRUE(items.contains("a") && items.contains("b")) << items.join(",").toStdString();
    EXPECT_FALSE(items.contains("words") || items.contains("s"));
    EXPECT_LT(items.indexOf("a"), items.indexOf("b"));
    EXPECT_EQ(image->currentText(), "b");
    auto *note = control<QLineEdit>(d, 3), *x = control<QLineEdit>(d, 4);
    ASSERT_TRUE(note && x);
    EXPECT_EQ(note->validator(), nullptr);
    EXPECT_EQ(note->text(), "");
    EXPECT_EQ(x->text(), "");
    // Tab follows the rows.
    EXPECT_EQ(imred::nextTabStop(n), m);
    EXPECT_EQ(imred::nextTabStop(m), image);
    EXPECT_EQ(imred::nextTabStop(image), note);
    EXPECT_EQ(imred::nextTabStop(note), x);
    EXPECT_EQ(imred::nextTabStop(x), d->newBufferButton);

    imred::retype(n, QStringLiteral("7"));
    image->setCurrentIndex(image->findText("a"));
    imred::retype(note, QStringLiteral("\"hello\""));
    imred::retype(x, QStringLiteral("abc"));
    imred::click(d->newBufferButton);
    imred::ok(d);
    imred::settle(h);
    EXPECT_EQ(imred::lastEcho(), "b = mix(7, 0, a, \"hello\", abc)");
}

TEST(UserDialog, EmptyFieldsReRegistrationHelpAndTheMenuOrder) {
    QDir(zz::qInTestDir("{tmp}/acc/user/help")).removeRecursively();
    QDir().mkpath(zz::qTestPath("acc/user/help"));
    gui::windowHarness h;
    settings.helppath = zz::qInTestDir("{tmp}/acc/user/help");
    ASSERT_TRUE(h.run("userDialog \"g\", [\"p\", \"q\"]"));
    ASSERT_TRUE(h.run("userDialog \"alpha\", [\"only\"], [\"fits\"]"));
    ASSERT_TRUE(h.run("userDialog \"Zed\", [\"z\"]"));
    // By code unit: capitals first.
    const QStringList names = menuNames(h);
    EXPECT_LT(names.indexOf("Zed"), names.indexOf("alpha"));
    EXPECT_LT(names.indexOf("alpha"), names.indexOf("g"));

    // Labels only: empty plain text fields, sent empty.
    imRedUser *d = choose(h, "g");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(control<QLineEdit>(d, 0)->text(), "");
    EXPECT_EQ(control<QLineEdit>(d, 1)->validator(), nullptr);
    // Re-registering the name leaves the open dialog as it is.
    ASSERT_TRUE(h.run("userDialog \"g\", [\"p\", \"q\", \"r\"], [\"int\"]"));
    EXPECT_EQ(d->fields.size(), 2);
    imred::click(imred::button(d, "Help"));
    EXPECT_TRUE(h.consoleLines().contains("no help available for function_g.html"));
    imred::ok(d);
    imred::settle(h);
    QString line = imred::lastEcho();
    EXPECT_EQ(line, "buffer2 = g(, )");
    // The next dialog of the name has the new rows.
    d = choose(h, "g");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->fields.size(), 3);
    EXPECT_NE(control<QSpinBox>(d, 0), nullptr);
    EXPECT_EQ(d->rowLabels[2]->text(), "r");
    const int queued = gui::queuedLines().size();
    imred::click(imred::button(d, "Cancel"));
    imred::settle(h);
    EXPECT_EQ(gui::queuedLines().size(), queued);
    EXPECT_EQ(openUserDialogs(), 0);

    // An array row with the current buffer's variable selected.
    d = choose(h, "alpha");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(control<QComboBox>(d, 0)->currentText(), "buffer1");
    imred::ok(d);
    imred::settle(h);
    // (The name the failed call above took stays taken.)
    line = imred::lastEcho();
    EXPECT_TRUE(line.startsWith("buffer") && line.endsWith(" = alpha(buffer1)")) << line.toStdString();

    // An unregistered name shows nothing.
    const int children = int(h.window->findChildren<imRedUser *>().size());
    imRedUser::createAndShow(h.window, QStringLiteral("nothere"));
    EXPECT_EQ(openUserDialogs(), 0);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(int(h.window->findChildren<imRedUser *>().size()), children);
}
