// The splash screen never covers a message: started with a file that
// cannot be read, the program closes the splash before the "Could not read
// file" box opens.
#include <QMessageBox>
#include <QSplashScreen>
#include <QTemporaryDir>

#include "ZenMainWindow.h"
#include "gui_harness.h"
#include "startup.h"

TEST(Splash, ClosesBeforeTheBoxOfAFileThatCannotBeRead) {
    gui::application();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QPixmap picture(200, 100);
    picture.fill(Qt::white);
    QSplashScreen splash(picture);
    splash.show();
    bool boxSeen = false, splashVisibleWithBox = true;
    QString boxText;
    gui::onNextModalOf<QMessageBox>([&](QMessageBox *box) {
        boxSeen = true;
        boxText = box->text();
        splashVisibleWithBox = splash.isVisible();
        box->accept();
    });
    ZenMainWindow *window = createMainWindow({dir.path() + QStringLiteral("/missing.fits")}, &splash);
    window->show();
    splash.finish(window);
    EXPECT_TRUE(gui::waitFor([&] { return boxSeen; }));
    EXPECT_TRUE(boxText.startsWith("Could not read file " + dir.path() + "/missing.fits:\n"))
        << boxText.toStdString();
    EXPECT_FALSE(splashVisibleWithBox);
    gui::waitIdle(davaveConsole);
    delete window;
}
