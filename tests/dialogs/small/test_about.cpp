// The clickable label, the value-carrying push button and the About dialog
// with its game.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "About.h"
#include "ZenSimplestButton.h"
#include "gui_harness.h"
#include "small_helpers.h"
#include "tetrix.h"
#include "txPushButton.h"

namespace {

// Builds the mouse event by hand and delivers it synchronously, so the widget need not be shown
// and the caller can check signal counts on the next line. The buttons argument follows Qt's rule
// that the held state no longer includes a button being released: a left press carries LeftButton,
// the left release carries NoButton.
void send(QWidget *w, QEvent::Type type, Qt::MouseButton button) {
    const QPoint p(5, 5);
    QMouseEvent e(type, p, w->mapToGlobal(p), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(SmallButtons, LabelReportsLeftReleasesAndDoubleClicks) {
    // Qt widgets need an application object, so this has to run before the first one is built.
    gui::application();
    ZenSimplestButton text(QStringLiteral("Tools"), nullptr);
    EXPECT_EQ(text.text(), "Tools");
    EXPECT_EQ(text.alignment(), Qt::AlignCenter);
    QPixmap pixmap(8, 6);
    pixmap.fill(Qt::red);
    ZenSimplestButton picture(pixmap, nullptr);
    EXPECT_EQ(picture.pixmap(Qt::ReturnByValue).size(), QSize(8, 6));

    QSignalSpy clicked(&text, &ZenSimplestButton::clicked);
    QSignalSpy doubled(&text, &ZenSimplestButton::doubleClicked);
    send(&text, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 0);
    send(&text, QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    // A full press and release of another button must leave the count at the 1 reached by the left
    // button.
    for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton}) {
        send(&text, QEvent::MouseButtonPress, b);
        send(&text, QEvent::MouseButtonRelease, b);
    }
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(doubled.count(), 0);
    // A double click: press, release, double click, release.
    clicked.clear();
    // Qt delivers the second press of a double click as MouseButtonDblClick instead of a press.
    // Both releases still count, so clicked reaches 2 while doubleClicked reaches 1. Only clicked
    // was cleared; the other spy runs on, so the right-button double click below brings it to 2.
    send(&text, QEvent::MouseButtonPress, Qt::LeftButton);
    send(&text, QEvent::MouseButtonRelease, Qt::LeftButton);
    send(&text, QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(&text, QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 2);
    EXPECT_EQ(doubled.count(), 1);
    // Any button double-clicks.
    send(&text, QEvent::MouseButtonDblClick, Qt::RightButton);
    EXPECT_EQ(doubled.count(), 2);
}

TEST(SmallButtons, PushButtonCarriesItsTwoValues) {
    gui::application();
    QWidget host;
    host.resize(200, 100);
    // The host owns the button and deletes it when it goes out of scope at the end of the test.
    auto *button = new txPushButton(QStringLiteral("Load"), &host, 3, -7);
    button->setGeometry(10, 10, 80, 30);
    host.show();
    EXPECT_EQ(button->text(), "Load");
    std::vector<std::pair<int, int>> seen;
    QObject::connect(button, &txPushButton::txPushButtonClicked, [&](int &a, int &b) {
        seen.emplace_back(a, b);
        // A receiver that writes through the references changes nothing
        // the button reports later.
        a = 99;
        b = 99;
    });
    // Pressed, then released outside the button: no click.
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The position is relative to the button, which is 80 x 30, so (150, 80) lies beyond its right
    // and bottom edges.
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(150, 80));
    EXPECT_TRUE(seen.empty());
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    // An assertion rather than an expectation, because the next lines index both entries.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(3, -7));
    // The handler had already written 99 into both references during the first click, so a second
    // pair of 3 and -7 shows that the button's stored values were not touched.
    EXPECT_EQ(seen[1], std::make_pair(3, -7));
}

TEST(AboutDialog, ShowsVersionPictureAndStartsTheGameOnDoubleClick) {
    gui::windowHarness h({}, false);
    ZenMainWindow *w = h.window;
    About *about = w->aboutDialog;
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(about->isVisible());
    QAction *entry = small::entry(w->helpMenu, QStringLiteral("About"));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    // The first opening is polled for with a generous limit; the reopening at the end is expected
    // to be visible at once.
    ASSERT_TRUE(gui::waitFor([&] { return about->isVisible(); }, 30000));
    EXPECT_FALSE(about->isModal());
    EXPECT_EQ(about->windowTitle(), "About Zizuziv");
    EXPECT_TRUE(about->versionLabel->text().contains("Version 3.2 RC1 Rev. 1118 "));
    EXPECT_TRUE(about->descriptionLabel->text().contains(QString::fromLatin1(qVersion())));
    EXPECT_EQ(about->okButton->text(), "OK");

    // Placement: picture and logo sizes, the version label right of the
    // picture and below the logo, the description under both, "OK" centred
    // under it; the dialog fixed at its size.
    QLabel *logo = nullptr;
    // The logo is reached by elimination, as the one label that is none of the three the dialog
    // exposes. Another unnamed label added to the dialog could be picked up here instead, since
    // the last match wins.
    for (QLabel *l : about->findChildren<QLabel *>())
        if (l != about->picture && l != about->versionLabel && l != about->descriptionLabel) logo = l;
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->geometry(), QRect(410, 10, 115, 109));
    EXPECT_EQ(about->picture->size(), QSize(273, 203));
    const QRect v = about->versionLabel->geometry();
    // The x is the picture's left edge 20 plus its width 273 plus a gap of 20, giving 313. The y
    // is the logo's bottom 10 + 109 = 119 plus a gap of 10, giving 129.
    EXPECT_EQ(v.topLeft(), QPoint(313, 129));
    // Only a lower bound, since the text's width depends on the font; the later checks are
    // computed from the measured rectangle for the same reason.
    EXPECT_GE(v.width(), 310);
    // Centres the 203-high picture against the bottom of the version label, then shifts it down by
    // 10. With a label 100 high this is (129 + 100 - 203) / 2 + 10 = 23.
    EXPECT_EQ(about->picture->pos(), QPoint(20, (v.y() + v.height() - 203) / 2 + 10));
    const QRect d = about->descriptionLabel->geometry();
    EXPECT_EQ(d.topLeft(), QPoint(10, v.y() + v.height() + 10));
    EXPECT_GE(d.width(), 273 + v.width());
    EXPECT_EQ(about->okButton->geometry(),
              QRect(d.x() + d.width() / 2 - 75, d.y() + d.height() + 10, 150, 30));
    EXPECT_EQ(about->minimumSize(), about->maximumSize());
    // The picture is a drawn one, not an empty field.
    const QImage shot = about->picture->grab().toImage();
    // Compares the middle of the 273 x 203 picture with a point near its corner; a plain fill
    // would give the same colour at both.
    EXPECT_NE(shot.pixelColor(136, 101), shot.pixelColor(2, 2));
    small::saveArtifact(about, QStringLiteral("about-dialog.png"));

    // A double click on the logo opens nothing; on the picture the game.
    int games = 0;
    // Closes and counts the game windows on screen. Hidden ones are skipped, so a window closed
    // earlier is not counted again.
    auto closeGame = [&games] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *game = qobject_cast<TetrixWindow *>(top))
                if (game->isVisible()) {
                    ++games;
                    game->close();
                }
    };
    QTest::mouseDClick(logo, Qt::LeftButton);
    QApplication::processEvents();
    closeGame();
    EXPECT_EQ(games, 0);
    // The timer must be armed before the double click. The count is checked straight after it with
    // no event processing between, so the game has to be closed from an event loop that runs
    // inside the double click.
    QTimer::singleShot(50, closeGame);
    QTest::mouseDClick(about->picture, Qt::LeftButton);
    EXPECT_EQ(games, 1);

    QTest::mouseClick(about->okButton, Qt::LeftButton);
    EXPECT_FALSE(about->isVisible());
    // Reopens the same dialog object, showing that "OK" hides it without making it unusable.
    entry->trigger();
    EXPECT_TRUE(about->isVisible());
    about->close();
}
