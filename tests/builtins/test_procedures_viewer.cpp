// view, newbuffer, userDialog and free as the viewer sees them: the
// interpreter runs on a thread of its own, and a receiver on the main
// thread handles davaveVar through a blocking queued connection, as the
// main window does; it must always get the write side of the data lock.
#include "test_procedures_harness.h"
#include "test_dir.h"

#include <QObject>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "guiServices.h"

namespace {

struct viewerRun {
    QStringList lines;
    std::vector<int> announced;
    // The name of each announced variable when it was announced.
    QStringList names;
    int lockBusy = 0;
};

viewerRun runWithViewer(const std::vector<std::string> &lines) {
    procedureTestApplication();
    viewerRun run;
    QObject receiver;
    const QMetaObject::Connection connection = QObject::connect(
        &davave_thread::instance(), &davave_thread::davaveVar, &receiver,
        [&run](int index) {
            run.announced.push_back(index);
            if (dataLock().tryLockForWrite()) {
                run.names.append(QString::fromStdString(variableName(index)));
                dataLock().unlock();
            } else {
                ++run.lockBusy;
                run.names.append(QString());
            }
        },
        Qt::BlockingQueuedConnection);
    std::atomic<bool> done{false};
    std::thread interpreter([&] {
        run.lines = runProcedureLines(lines);
        done = true;
    });
    while (!done.load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    interpreter.join();
    QObject::disconnect(connection);
    return run;
}

class Viewer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string dir = acceptanceDirectory();
        const std::string command =
            ZZ_PYTHON3 " -c \"import numpy as np; from astropy.io import fits; "
            "a = np.array([[1, 2, 3], [4, 5, 6]], dtype=np.float32); "
            "fits.PrimaryHDU(a).writeto('" +
            dir +
            "/proc_t.fits', overwrite=True); "
            "fits.HDUList([fits.PrimaryHDU(a), fits.ImageHDU(a * 2), fits.ImageHDU(a * 3)])"
            ".writeto('" +
            dir + "/proc_mef.fits', overwrite=True)\"";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    void TearDown() override { setMainWindow(nullptr); }
};

TEST_F(Viewer, ViewAndNewbufferAnnounceWithTheLockReleased) {
    const viewerRun run = runWithViewer({
        "a = [[1, 2, 3], [4, 5, 6]]",
        "view a",
        zz::inTestDir("newbuffer \"{tmp}/acc/proc_t.fits\""),
        "print buffer1",
        zz::inTestDir("newbuffer \"{tmp}/acc/proc_t.fits\""),
        zz::inTestDir("newbuffer \"{tmp}/acc/proc_mef.fits\", -1"),
        "print buffer3",
        zz::inTestDir("newbuffer \"{tmp}/acc/proc_mef.fits\", 2"),
        "print buffer4, /values",
        "mem",
        "newbuffer \"/nonexistent.fits\"",
        "mem",
    });
    EXPECT_EQ(run.lockBusy, 0);
    // The assignment once, view twice; each new buffer once.
    EXPECT_EQ(run.names.count("a"), 3);
    for (const char *name : {"buffer1", "buffer2", "buffer3", "buffer4"}) {
        EXPECT_GE(lookupVariable(name), 0) << name;
        EXPECT_EQ(run.names.count(name), 1) << name;
    }
    EXPECT_EQ(variableRow(lookupVariable("buffer1")).type, typeFits);
    EXPECT_EQ(variableRow(lookupVariable("buffer2")).type, typeFits);
    ASSERT_EQ(variableRow(lookupVariable("buffer3")).type, typeTxArr);
    EXPECT_EQ(variableRow(lookupVariable("buffer3")).txarrvalue->size(), 3u);
    EXPECT_EQ(lookupVariable("buffer5"), -1);

    EXPECT_TRUE(run.lines.contains("array size        : 3 x 2"));
    EXPECT_TRUE(run.lines.contains("List with 3 elements"));
    // Extension 2 holds three times the primary array.
    EXPECT_TRUE(run.lines.contains("     3\t     6\t     9\t"));
    // The failed read left the variables as they were.
    const int first = run.lines.indexOf("\nUser defined functions:");
    const int second = run.lines.lastIndexOf("\nUser defined functions:");
    ASSERT_GT(second, first);
    const int firstStart = run.lines.indexOf("c:\tdouble\t= 299792458.000000");
    const int secondStart = run.lines.lastIndexOf("c:\tdouble\t= 299792458.000000");
    EXPECT_EQ(run.lines.mid(firstStart, first - firstStart),
              run.lines.mid(secondStart, second - secondStart));
    EXPECT_TRUE(run.lines.contains("buffer4:\tfits\t= 3 x 2, 24 bytes"));
}

TEST_F(Viewer, UserDialogStoresItsListsUnderTheName) {
    runWithViewer(
        {"userDialog \"D\", [\"a\", \"b\"]", "userDialog \"E\", [\"x\"], [\"y\"], [\"z\"]"});
    StringListTriple lists;
    ASSERT_TRUE(userMenuEntry("D", &lists));
    EXPECT_EQ(lists.first, QStringList({"a", "b"}));
    EXPECT_TRUE(lists.second.isEmpty());
    EXPECT_TRUE(lists.third.isEmpty());

    runWithViewer({"userDialog \"D\", [\"c\"], [\"d\"]"});
    ASSERT_TRUE(userMenuEntry("D", &lists));
    EXPECT_EQ(lists.first, QStringList({"c"}));
    EXPECT_EQ(lists.second, QStringList({"d"}));
    EXPECT_TRUE(lists.third.isEmpty());
    // The other entry stays.
    ASSERT_TRUE(userMenuEntry("E", &lists));
    EXPECT_EQ(lists.third, QStringList({"z"}));
    EXPECT_TRUE(userMenuNames().contains("D"));
}

TEST_F(Viewer, FreeDropsTheBuffersOfTheVariablesItFrees) {
    QObject window;
    setMainWindow(&window);
    const viewerRun run =
        runWithViewer({"buffer1 = fits(2, 2)", "x = 1", "y = 2", "free x", "z = 3", "free"});
    EXPECT_EQ(run.lockBusy, 0);
    // Each freed variable is announced once more when it goes, and
    // buffer1 after the whole table was freed.
    EXPECT_EQ(lookupVariable("x"), -1);
    EXPECT_EQ(lookupVariable("y"), -1);
    const int buffer1 = lookupVariable("buffer1");
    ASSERT_GE(buffer1, 0);
    EXPECT_EQ(run.announced.back(), buffer1);
    // x when free x ran, then y and z when free ran: each once by its
    // assignment and once as it went.
    for (const char *name : {"x", "y", "z"}) EXPECT_EQ(run.names.count(name), 2) << name;
}

} // namespace
