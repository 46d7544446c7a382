#pragma once
// Tests that need a real X display run again in a child process on a
// virtual X server of their own (tests/common/x-server, the xcb platform),
// where window geometry, the screen's pixels and xdotool input are real.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QThread>
#include <QtGlobal>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include "test_paths.h"

namespace gui {

inline bool onX() { return qgetenv("QT_QPA_PLATFORM") == "xcb"; }

// The exit status of a child that found no X server or OpenGL to run on.
constexpr int skipStatus = 77;

// Runs the current test in a child process on an X server of its own with
// a screen of that size; the child's exit status, skipStatus without Xvfb.
inline int rerunOnX(const char *screen = "1280x1024x24") {
    if (std::system("command -v '" ZZ_XVFB "' >/dev/null 2>&1") != 0) return skipStatus;
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return -1;
    exe[n] = '\0';
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string cmd = std::string("QT_QPA_PLATFORM=xcb " + ZZ_SOURCE_DIR + "/tests/common/x-server ") +
                            screen + " '" + exe + "' --gtest_filter=" + info->test_suite_name() + "." +
                            info->name();
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The screen's pixels in `rect` (global coordinates), as RGB32.
inline QImage screenPixels(const QRect &rect) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Waits until the screen in `rect` shows `picture` (a paint has reached the
// X server) and returns the last grab; after `milliseconds` without it, the
// grab as it is then.
inline QImage screenOnceItShows(const QRect &rect, const QImage &picture,
                                int milliseconds = 30000) {
    const QImage expected = picture.convertToFormat(QImage::Format_RGB32);
    QElapsedTimer t;
    t.start();
    QImage grab = screenPixels(rect);
    while (grab != expected && t.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
        grab = screenPixels(rect);
    }
    return grab;
}

} // namespace gui

// At the top of a test: on the offscreen platform the test runs again on X
// and takes that run's result.
#define ON_X_DISPLAY()                                                                             \
    if (!gui::onX()) {                                                                             \
        EXPECT_EQ(gui::rerunOnX(), 0);                                                             \
        return;                                                                                    \
    }

// The same for tests that may lack what they need on X (OpenGL): a child
// ending with skipStatus skips the test with the reason.
#define ON_X_DISPLAY_OR_SKIP(screen, reason)                                                       \
    if (!gui::onX()) {                                                                             \
        const int status = gui::rerunOnX(screen);                                                  \
        if (status == gui::skipStatus) GTEST_SKIP() << reason;                                     \
        EXPECT_EQ(status, 0);                                                                      \
        return;                                                                                    \
    }
