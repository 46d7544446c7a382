#include "startup.h"

#include <clocale>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QFile>
#include <QLocale>
#include <QSplashScreen>

#include "ZenMainWindow.h"
#include "ZenSettings.h"
#include "davave_thread.h"
#include "helpPages.h"
#include "pgplotWindows.h"
#include "qtdavave.h"

void setDefaultDavaveDirectory() {
    if (qEnvironmentVariableIsSet("DAVAVE")) return;
    qputenv("DAVAVE", QFile::encodeName(QDir::currentPath() + QStringLiteral("/davavelib")));
}

QApplication *createApplication(int &argc, char **argv) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    QApplication::setColorSpec(QApplication::CustomColor); // no effect on X11
#pragma GCC diagnostic pop
    // Plain raster windows: only the volume view, which has an OpenGL window
    // of its own, needs OpenGL, so no driver is loaded before one is shown.
    QApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    auto *app = new QApplication(argc, argv);
    QLocale::setDefault(QLocale::c());
    setlocale(LC_NUMERIC, "C");
    return app;
}

namespace {

// Watches the application's Show events while the splash screen is up.
class splashDialogWatch : public QObject {
public:
    explicit splashDialogWatch(QSplashScreen *s) : QObject(s), splash(s) {}
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && splash && watched != splash) {
            auto *w = qobject_cast<QDialog *>(watched);
            if (w && w->isWindow()) {
                splash->close();
                qApp->removeEventFilter(this);
            }
        }
        return false;
    }
private:
    QPointer<QSplashScreen> splash;
};

} // namespace

void closeSplashBeforeDialogs(QSplashScreen *splash) {
    if (splash && qApp) qApp->installEventFilter(new splashDialogWatch(splash));
}

ZenMainWindow *createMainWindow(const QStringList &arguments, QSplashScreen *splash) {
    closeSplashBeforeDialogs(splash);
    // 3. The queue mutex exists from here on.
    commandQueueMutex();
    // 4.-5. The documentation location follows the executable.
    settleHelpPath();
    // 6. The splash message.
    if (splash && !arguments.isEmpty())
        splash->showMessage(QStringLiteral("Loading ") + arguments.first() + QStringLiteral("..."),
                            Qt::AlignBottom | Qt::AlignHCenter, Qt::black);
    // 7. The main window.
    auto *window = new ZenMainWindow(nullptr);
    zenMainWindow = window;
    window->resize(settings.width, settings.height);
    if (settings.maximized) window->showMaximized();
    window->setWindowTitle(QStringLiteral("Zizuziv"));
    // The plot windows' driver, before the interpreter can open one.
    installPgplotWindowsDriver();
    // 8. The interpreter, connected before anything is queued.
    connectInterpreterThread(window);
    // 9.-10. The start-up buffer and the files.
    if (davaveConsole) davaveConsole->executeCommand(QStringLiteral("buffer1 = fits(256, 256)"));
    for (int i = 0; i < arguments.size(); ++i) loadCommandLineFile(arguments.at(i), i + 1);
    return window;
}

waitCursorGuard::waitCursorGuard() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    set = true;
}

waitCursorGuard::~waitCursorGuard() {
    if (set) QApplication::restoreOverrideCursor();
}
