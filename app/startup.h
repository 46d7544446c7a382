#pragma once
// The steps of the program's start that the main function and the tests
// share.
#include <QStringList>

class QSplashScreen;
class ZenMainWindow;

// Step 1: DAVAVE defaults to the working directory + "/davavelib".
void setDefaultDavaveDirectory();

class QApplication;

// Step 2: the application object, with the C locale as Qt's default and
// for the C runtime's number formatting (the application object sets the
// user's locale, which could give decimal commas).
QApplication *createApplication(int &argc, char **argv);

// Steps 3-10, once the application object exists: the queue mutex, the
// executable's path and the documentation path, the main window (sized and
// titled by the settings, published), the interpreter thread connected to
// it and started, the start-up buffer and one load command per argument.
// With a splash screen, its message names the first argument, and the
// splash closes as soon as any dialog or message box is about to show
// (an extension dialog for an argument, the box of a file that could not
// be read), so that it never covers one.
ZenMainWindow *createMainWindow(const QStringList &arguments, QSplashScreen *splash);

// Closes the splash screen when the first dialog or message box of the
// application is about to show; the watch ends with the splash.
void closeSplashBeforeDialogs(QSplashScreen *splash);

// Sets the wait cursor for its life, and restores only what it set.
class waitCursorGuard {
public:
    waitCursorGuard();
    ~waitCursorGuard();
    waitCursorGuard(const waitCursorGuard &) = delete;
    waitCursorGuard &operator=(const waitCursorGuard &) = delete;
private:
    bool set = false;
};
