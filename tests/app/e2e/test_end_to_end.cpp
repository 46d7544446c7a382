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

namespace {

// key value lines of the run's result file.
std::map<std::string, std::string> runWindow(const std::string &work, const std::string &startup,
                                             const std::string &size = "") {
    const std::string cmd = std::string(ZZ_SOURCE_DIR "/tests/app/e2e/run_window.sh ") +
                            ZZ_BINARY_DIR "/bin/zizuziv '" + work + "' '" + startup + "' " + size;
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::map<std::string, std::string> result;
    std::istringstream in(readFile(work + "/result"));
    for (std::string key, value; in >> key >> value;) result[key] = value;
    return result;
}

std::string storeOf(const std::string &work) {
    return readFile(work + "/config/Zizuziv/zizuziv.conf");
}

} // namespace

TEST(EndToEnd, CtrlQEndsTheProgramDuringAnEndlessStartupLoop) {
    QTemporaryDir dir;
    const std::string work = dir.path().toStdString();
    auto r = runWindow(work, "k = 0\nwhile (k >= 0) k++", "900 600");
    ASSERT_EQ(r["status"], "0") << readFile(work + "/stderr");
    EXPECT_LT(std::stoi(r["elapsed"]), 2000);
    const std::string store = storeOf(work);
    EXPECT_NE(store.find("width=900\n"), std::string::npos) << store;
    EXPECT_NE(store.find("height=600\n"), std::string::npos) << store;
    EXPECT_NE(store.find("maximized=false\n"), std::string::npos) << store;
    executablePath = ZZ_BINARY_DIR "/bin/zizuziv";
    EXPECT_NE(store.find("helppath=" + defaultHelpPath().toStdString() + "\n"), std::string::npos)
        << store;

    // What the window showed: the viewing-tools column on the left in the
    // light window colour (no buffer yet),
    // the main view right of it, the white console output below.
    const std::string px = output("python3 " ZZ_SOURCE_DIR "/tests/app/e2e/xwd.py pixel '" + work +
                                  "/window.xwd' 20 200 500 200 450 520");
    std::istringstream in(px);
    int tools[3], view[3], console[3];
    in >> tools[0] >> tools[1] >> tools[2] >> view[0] >> view[1] >> view[2] >> console[0] >>
        console[1] >> console[2];
    ASSERT_TRUE(in) << px;
    EXPECT_TRUE(tools[0] == tools[1] && tools[1] == tools[2] && tools[0] >= 200) << px;
    EXPECT_NE(view[0] + view[1] + view[2], 3 * 255) << px;
    EXPECT_EQ(console[0] + console[1] + console[2], 3 * 255) << px;
}

TEST(EndToEnd, AnInterpreterThatNeverStopsStillLetsTheProgramEnd) {
    QTemporaryDir dir;
    const std::string work = dir.path().toStdString();
    auto r = runWindow(work, "sleep 60");
    ASSERT_EQ(r["status"], "0") << readFile(work + "/stderr");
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
    ASSERT_EQ(r["status"], "0") << readFile(work + "/stderr");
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
    auto r = runWindow(work, "pgbeg 0, \"/WINDOWS\", 1, 1\npgenv 0, 10, 0, 10, 0, 0\n"
                             "x = 0.0\ny = 0.0\nch = \"\"\nk = pgcurs(x, y, ch)");
    ASSERT_EQ(r["status"], "0") << readFile(work + "/stderr");
    EXPECT_LT(std::stoi(r["elapsed"]), 2000);
    // The plot window was open and showed its picture: black around the
    // white frame.
    const std::string px = output("python3 " ZZ_SOURCE_DIR "/tests/app/e2e/xwd.py pixel '" + work +
                                  "/plot.xwd' 2 2 320 240");
    std::istringstream in(px);
    int corner[3], inside[3];
    in >> corner[0] >> corner[1] >> corner[2] >> inside[0] >> inside[1] >> inside[2];
    ASSERT_TRUE(in) << px;
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 0) << px;
    EXPECT_EQ(inside[0] + inside[1] + inside[2], 0) << px;
    output("python3 " ZZ_SOURCE_DIR "/tests/app/e2e/xwd.py png '" + work + "/plot.xwd' " ZZ_BINARY_DIR
           "/test-artifacts/pgwindows-e2e-plot.png");
}
