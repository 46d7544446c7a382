// zizuziv: the desktop program.
#include <QApplication>
#include <QPainter>
#include <QSplashScreen>

#include <memory>

#include "ZenMainWindow.h"
#include "ZenSettings.h"
#include "davave_thread.h"
#include "guiServices.h"
#include "startup.h"
#include "volumeSurfaceFormat.h"

namespace {

// The process-wide objects of the lower libraries live in accessors that
// build them on first use; touching them here, before main, builds them in
// their order (after the settings, which their library builds when it is
// loaded), so they are destroyed in the reverse order after main returns
// and the settings are written last.
const bool processObjectsBuilt = [] {
    dataLock();
    userMenuNames();
    commandQueue();
    davave_thread::instance();
    return true;
}();

QPixmap splashPicture() {
    QPixmap pixmap(420, 180);
    pixmap.fill(QColor(230, 236, 246));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPointSize(30);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 60));
    painter.drawText(QRect(0, 30, 420, 70), Qt::AlignCenter, QStringLiteral("Zizuziv"));
    font.setPointSize(11);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(QRect(0, 95, 420, 30), Qt::AlignCenter,
                     QStringLiteral("FITS data and the Davave language"));
    return pixmap;
}

} // namespace

int main(int argc, char **argv) {
    (void)processObjectsBuilt;
    // 1.
    setDefaultDavaveDirectory();
    // The volume view's OpenGL format, before the application object.
    QSurfaceFormat::setDefaultFormat(volumeViewSurfaceFormat());
    // 2. The C locale for Qt and for the C runtime's number formatting
    // (QApplication sets the user's locale).
    std::unique_ptr<QApplication> app(createApplication(argc, argv));

    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments.append(QString::fromUtf8(argv[i]));

    int result;
    {
        QSplashScreen splash(splashPicture());
        splash.show();
        ZenMainWindow *window = createMainWindow(arguments, &splash);
        {
            waitCursorGuard cursor;
            window->show();
            splash.finish(window);
        }
        result = app->exec();
        // 12. The window first (its destructor stops the interpreter), then
        // the splash screen and the application object.
        delete window;
    }
    return result;
}
