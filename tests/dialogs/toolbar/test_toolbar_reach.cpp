// The tool bar at the window sizes a user meets, on a virtual X server:
// at the default 800 pixels every control lies inside the window, on top
// where it is drawn, and does its job when clicked (the arithmetic buttons
// then sit in two rows); at 1600 pixels the bar is as wide as all its
// controls in one row and nothing has moved.
#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "ZenMainWindow.h"
#include "ZenToolBar.h"
#include "gui_harness.h"
#include "x_display.h"

namespace {

// Closes every pop-up and modal window as it opens (a menu, a combo box's
// list, a file or print dialog) and counts them.
struct closer {
    QTimer timer;
    int popups = 0, modals = 0;
    closer() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (QWidget *p = QApplication::activePopupWidget()) {
                ++popups;
                p->close();
            } else if (QWidget *m = QApplication::activeModalWidget()) {
                ++modals;
                if (auto *d = qobject_cast<QDialog *>(m))
                    d->reject();
                else
                    m->close();
            }
        });
        timer.start(10);
    }
};

QString nameOf(const QWidget *w) {
    return w->toolTip().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                  : w->toolTip();
}

// The shown controls of the bar.
QList<QWidget *> shownControls(ZenToolBar *t) {
    QList<QWidget *> controls;
    for (QWidget *w : t->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (!w->isWindow() && w->isVisible()) controls << w;
    return controls;
}

// Every shown control lies inside the window, is what the window has at
// its middle, and reacts to a click there.
void clickEveryControl(gui::windowHarness &h, const char *what) {
    SCOPED_TRACE(what);
    ZenMainWindow *w = h.window;
    ZenToolBar *t = w->toolBar;
    QApplication::setActiveWindow(w);
    closer c;
    int arithmeticMenus = 0;
    const auto counting =
        QObject::connect(t->arithMenu, &QMenu::aboutToShow, [&] { ++arithmeticMenus; });
    const QList<QWidget *> controls = shownControls(t);
    EXPECT_GE(controls.size(), 20);
    for (QWidget *control : controls) {
        const std::string name = nameOf(control).toStdString();
        SCOPED_TRACE(name);
        const QRect area(control->mapTo(w, QPoint(0, 0)), control->size());
        EXPECT_TRUE(w->rect().contains(area)) << area.x() << "," << area.y() << " " << area.width();
        QWidget *hit = w->childAt(area.center());
        ASSERT_TRUE(hit == control || control->isAncestorOf(hit))
            << (hit ? nameOf(hit).toStdString() : "nothing");
        const int popups = c.popups + c.modals, menus = arithmeticMenus;
        // A dialog the last click opened and closed took the activation.
        QApplication::setActiveWindow(w);
        if (auto *b = qobject_cast<QAbstractButton *>(control)) {
            QSignalSpy pressed(b, &QAbstractButton::pressed);
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
            EXPECT_EQ(pressed.count(), 1);
            if (b == t->addButton || b == t->subtractButton || b == t->multiplyButton ||
                b == t->divideButton || b == t->powerButton || b == t->convolveButton) {
                EXPECT_EQ(arithmeticMenus, menus + 1);
            }
        } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
            QTest::mouseClick(combo, Qt::LeftButton, {},
                              QPoint(combo->width() - 8, combo->height() / 2));
            EXPECT_TRUE(gui::waitFor([&] { return c.popups + c.modals > popups; }, 30000));
        } else if (qobject_cast<QLineEdit *>(control) || qobject_cast<QSpinBox *>(control)) {
            QWidget *target = control;
            if (auto *spin = qobject_cast<QSpinBox *>(control))
                target = spin->findChild<QLineEdit *>();
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(8, target->height() / 2));
            EXPECT_TRUE(
                gui::waitFor([&] { return control->hasFocus() || target->hasFocus(); }, 30000));
        } else {
            QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        }
        // Whatever the click opened is closed before the next one.
        ASSERT_TRUE(gui::waitFor([] {
            return !QApplication::activePopupWidget() && !QApplication::activeModalWidget();
        }));
    }
    QObject::disconnect(counting);
}

QMultiMap<QString, QRect> geometries(ZenToolBar *t) {
    QMultiMap<QString, QRect> g;
    for (QWidget *w : shownControls(t)) g.insert(nameOf(w), w->geometry());
    return g;
}

} // namespace

TEST(ToolBarReach, EveryControlIsReachableAtTheDefaultWidthAndUnmovedWhenWide) {
    ON_X_DISPLAY_OR_SKIP("1920x1200x24", "no virtual X server (Xvfb)");
    gui::expectSeconds(40);
    gui::windowHarness h;
    ZenMainWindow *w = h.window;
    ASSERT_EQ(w->size(), QSize(800, 500));
    ZenToolBar *t = w->toolBar;
    EXPECT_EQ(t->width(), 800);
    ASSERT_TRUE(h.run("im = fits(64, 64)"));
    // In two rows of three right of the cube controls.
    EXPECT_EQ(t->addButton->geometry(), QRect(710, 0, 30, 30));
    EXPECT_EQ(t->multiplyButton->geometry(), QRect(770, 0, 30, 30));
    EXPECT_EQ(t->divideButton->geometry(), QRect(710, 30, 30, 30));
    EXPECT_EQ(t->convolveButton->geometry(), QRect(770, 30, 30, 30));
    clickEveryControl(h, "image");
    const QMultiMap<QString, QRect> narrowImage = geometries(t);
    ASSERT_TRUE(h.run("cb = fits(16, 16, 20)"));
    clickEveryControl(h, "cube");
    const QMultiMap<QString, QRect> narrowCube = geometries(t);

    // Wide: the one-row bar of 890 pixels, the arithmetic buttons in a row,
    // every other control where it was.
    w->resize(1600, 1000);
    ASSERT_TRUE(gui::waitFor([&] { return w->width() == 1600 && t->width() == 890; }));
    for (const auto &[button, i] : std::vector<std::pair<QWidget *, int>>{{t->addButton, 0},
                                                                          {t->subtractButton, 1},
                                                                          {t->multiplyButton, 2},
                                                                          {t->divideButton, 3},
                                                                          {t->powerButton, 4},
                                                                          {t->convolveButton, 5}})
        EXPECT_EQ(button->geometry(), QRect(710 + 30 * i, 0, 30, 30))
            << nameOf(button).toStdString();
    const QStringList arithmetic{"Add buffer",    "Subtract buffer",       "Multiply buffer",
                                 "Divide buffer", "Raise buffer to power", "Convolve buffer"};
    const QMultiMap<QString, QRect> wideCube = geometries(t);
    for (auto it = wideCube.constBegin(); it != wideCube.constEnd(); ++it)
        if (!arithmetic.contains(it.key())) {
            EXPECT_EQ(narrowCube.values(it.key()), wideCube.values(it.key()))
                << it.key().toStdString();
        }
    clickEveryControl(h, "cube, wide");
    ASSERT_TRUE(h.run("im2 = fits(64, 64)"));
    const QMultiMap<QString, QRect> wideImage = geometries(t);
    for (auto it = wideImage.constBegin(); it != wideImage.constEnd(); ++it)
        if (!arithmetic.contains(it.key())) {
            EXPECT_EQ(narrowImage.values(it.key()), wideImage.values(it.key()))
                << it.key().toStdString();
        }
    // Back to the default width: two rows again.
    w->resize(800, 500);
    ASSERT_TRUE(gui::waitFor([&] { return t->width() == 800; }));
    EXPECT_EQ(t->convolveButton->geometry(), QRect(770, 30, 30, 30));
}
