// The real program under a virtual X server, as a user runs it: its window
// appears, Ctrl+Q ends it with status 0 even while the start-up script
// loops forever or sleeps, and the settings store keeps the window size.
#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "ZenSettings.h"
#include "e2e_text.h"
#include "test_paths.h"

namespace {

// key value lines of the run's result file. The main window's dump is kept
// once it shows `windowShows`, the plot window's once it shows `plotShows`
// (conditions of xwd.py await: "X Y kind" ...), each waited for up to a
// minute.
std::map<std::string, std::string> runWindow(const std::string &work, const std::string &startup,
                                             const std::string &windowShows = "",
                                             const std::string &plotShows = "",
                                             const std::string &size = "") {
    const std::string cmd = (ZZ_SOURCE_DIR + "/tests/app/e2e/run_window.sh ") +
                            ZZ_BINARY_DIR + "/bin/zizuziv '" + work + "' '" + startup + "' '" +
                            windowShows + "' '" + plotShows + "' " + size;
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::map<std::string, std::string> result;
    std::istringstream in(readFile(work + "/result"));
    for (std::string key, value; in >> key >> value;) result[key] = value;
    return result;
}

std::string storeOf(const std::string &work) {
    return readFile(work + "/config/Zizuziv/zizuziv.conf");
}

// What the program said on its standard error and what a failed wait of
// the run waited for.
std::string report(const std::string &work) {
    return readFile(work + "/stderr") + readFile(work + "/waits");
}

// The program ended through its shutdown, which stops the interpreter, and
// not by giving up on the interpreter after the shutdown limit; the time
// bound, far above both, only catches a program that does not end.
void endedByItsShutdown(const std::string &work, std::map<std::string, std::string> &r) {
    ASSERT_EQ(r["status"], "0") << report(work);
    EXPECT_EQ(readFile(work + "/stderr").find("did not stop"), std::string::npos) << report(work);
    EXPECT_LT(std::stoi(r["elapsed"]), 60000);
}

} // namespace

TEST(EndToEnd, CtrlQEndsTheProgramDuringAnEndlessStartupLoop) {
    QTemporaryDir dir;
    const std::string work = dir.path().toStdString();
    // What the window shows: the viewing-tools column on the left in the
    // light window colour (no buffer yet), the main view right of it, the
    // white console output below.
    auto r = runWindow(work, "k = 0\nwhile (k >= 0) k++",
                       "20 200 light 500 200 notwhite 450 520 white", "", "900 600");
    endedByItsShutdown(work, r);
    EXPECT_EQ(r["window"], "ok") << report(work);
    const std::string store = storeOf(work);
    EXPECT_NE(store.find("width=900\n"), std::string::npos) << store;
    EXPECT_NE(store.find("height=600\n"), std::string::npos) << store;
    EXPECT_NE(store.find("maximized=false\n"), std::string::npos) << store;
    executablePath = QString::fromStdString(ZZ_BINARY_DIR + "/bin/zizuziv");
    EXPECT_NE(store.find("helppath=" + defaultHelpPath().toStdString() + "\n"), std::string::npos)
        << store;
}

TEST(EndToEnd, AnInterpreterThatNeverStopsStillLetsTheProgramEnd) {
    QTemporaryDir dir;
    const std::string work = dir.path().toStdString();
    auto r = runWindow(work, "sleep 60");
    ASSERT_EQ(r["status"], "0") << report(work);
    // The program gives up on the interpreter after its shutdown limit
    // instead of waiting for the minute-long statement to end; the bound is
    // far from both, so a loaded machine does not change the verdict.
    EXPECT_LT(std::stoi(r["elapsed"]), 40000);
    const std::string store = storeOf(work);
    EXPECT_NE(store.find("width=800\n"), std::string::npos) << store;
    EXPECT_NE(store.find("maximized=false\n"), std::string::npos) << store;
}

TEST(EndToEnd, AMaximisedWindowStartsMaximisedAndKeepsItsNormalSize) {
    QTemporaryDir dir;
    const std::string work = dir.path().toStdString();
    QDir().mkpath(QString::fromStdString(work + "/config/Zizuziv"));
    std::ofstream(work + "/config/Zizuziv/zizuziv.conf")
        << "[gui]\nmaximized=true\nwidth=900\nheight=600\n";
    auto r = runWindow(work, "");
    ASSERT_EQ(r["status"], "0") << report(work);
    const std::string state = readFile(work + "/wmstate");
    EXPECT_NE(state.find("_NET_WM_STATE_MAXIMIZED_VERT"), std::string::npos) << state;
    EXPECT_NE(state.find("_NET_WM_STATE_MAXIMIZED_HORZ"), std::string::npos) << state;
    const std::string store = storeOf(work);
    EXPECT_NE(store.find("maximized=true\n"), std::string::npos) << store;
    EXPECT_NE(store.find("width=900\n"), std::string::npos) << store;
    EXPECT_NE(store.find("height=600\n"), std::string::npos) << store;
}

TEST(EndToEnd, CtrlQEndsTheProgramWhileAPlotCursorIsRead) {
    QTemporaryDir dir;
    const std::string work = dir.path().toStdString();
    // The plot window was open and showed its picture: black around the
    // white frame.
    auto r = runWindow(work,
                       "pgbeg 0, \"/WINDOWS\", 1, 1\npgenv 0, 10, 0, 10, 0, 0\n"
                       "x = 0.0\ny = 0.0\nch = \"\"\nk = pgcurs(x, y, ch)",
                       "", "2 2 black 320 240 black");
    endedByItsShutdown(work, r);
    EXPECT_EQ(r["plot"], "ok") << report(work);
    output(ZZ_PYTHON3 " " + ZZ_SOURCE_DIR + "/tests/app/e2e/xwd.py png '" + work +
           "/plot.xwd' " + ZZ_BINARY_DIR + "/test-artifacts/pgwindows-e2e-plot.png");
}
