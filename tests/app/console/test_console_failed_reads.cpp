// Failed reads in quick succession, on an idle machine, with every core
// busy and with a GUI thread that is late to deliver: each warning box
// names the file of the very line that failed and gives the reason that
// line printed, never another line's.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <sched.h>

#include "gui_harness.h"
#include "test_dir.h"

namespace {

// Threads that keep every core busy while they live: as many as the
// calling thread may run on.
struct busyCores {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    busyCores() {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        unsigned n = std::thread::hardware_concurrency();
        if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) n = CPU_COUNT(&cpus);
        n = std::max(1u, n);
        for (unsigned i = 0; i < n; ++i)
            threads.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!stop.load(std::memory_order_relaxed)) ++spin;
            });
    }
    ~busyCores() {
        stop.store(true);
        for (std::thread &t : threads) t.join();
    }
};

// Files that cannot be read, each for another reason; the names in the
// order of the lines that read them.
QStringList unreadableFiles() {
    const QString dir = zz::qTestPath("unreadable");
    QDir().mkpath(dir + "/adir.fits");
    QFile text(dir + "/text.fits");
    EXPECT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray("just some text\n").repeated(200));
    text.close();
    QFile empty(dir + "/empty.fits");
    EXPECT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    // A header card that is no FITS start.
    QFile notSimple(dir + "/notsimple.fits");
    EXPECT_TRUE(notSimple.open(QIODevice::WriteOnly));
    notSimple.write(QByteArray("NAXIS   =                    0").leftJustified(2880, ' '));
    notSimple.close();
    const QStringList kinds{dir + "/none.fits", dir + "/adir.fits", dir + "/text.fits",
                            dir + "/empty.fits", dir + "/notsimple.fits"};
    // Each kind after each other kind, so that a box showing its
    // predecessor's detail names another file.
    QStringList files;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < kinds.size(); ++i) files << kinds[(i * (round + 1)) % kinds.size()];
    return files;
}

// Keeps the calling thread, and the threads it starts from now on, on one
// core: the interpreter and the GUI thread then take turns, as on a machine
// where every other core is taken.
void runOnOneCore() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int cpu = sched_getcpu();
    CPU_SET(cpu >= 0 ? cpu : 0, &cpus);
    ASSERT_EQ(sched_setaffinity(0, sizeof cpus, &cpus), 0);
}

enum class load { none, oneBusyCore, everyCoreBusy };

void readsInQuickSuccession(load kind) {
    gui::expectSeconds(30);
    if (kind == load::oneBusyCore) runOnOneCore();
    gui::harness h(true);
    const QStringList files = unreadableFiles();
    QStringList lines;
    for (int i = 0; i < files.size(); ++i) {
        lines << QString("r%1 = readfits(\"%2\")").arg(i).arg(files[i]);
        // A text that only mentions a failed read, between two failures.
        if (i == 6) lines << "print \"readfits: said by the script\"";
    }
    QStringList boxes;
    std::function<void(QMessageBox *)> close = [&](QMessageBox *box) {
        boxes << box->text();
        box->accept();
        if (boxes.size() < files.size() + 1) gui::onNextModalOf<QMessageBox>(close);
    };
    gui::onNextModalOf<QMessageBox>(close);
    const int before = h.consoleLines().size();
    {
        std::unique_ptr<busyCores> busy(
            kind == load::oneBusyCore || kind == load::everyCoreBusy ? new busyCores : nullptr);
        h.console->appendCommands(lines);
        ASSERT_TRUE(gui::waitFor([&] { return boxes.size() == files.size() + 1; }, 60000))
            << boxes.join("\n---\n").toStdString();
        ASSERT_TRUE(h.waitIdle());
    }
    // The reason of each failure is the console's line before "readfits: ".
    const QStringList shown = h.linesFrom(before);
    QStringList reasons;
    for (int i = 1; i < shown.size(); ++i)
        if (shown[i] == "readfits: ") reasons << shown[i - 1];
    ASSERT_EQ(reasons.size(), files.size()) << shown.join('\n').toStdString();
    QStringList expected;
    for (int i = 0; i < files.size(); ++i) {
        expected << "Could not read file " + files[i] + ":\n" + reasons[i];
        if (i == 6) expected << "Could not read file";
    }
    EXPECT_EQ(boxes, expected);
}

} // namespace

TEST(ConsoleFailedReads, EachBoxNamesItsOwnLinesFile) { readsInQuickSuccession(load::none); }

TEST(ConsoleFailedReads, EachBoxNamesItsOwnLinesFileOnOneBusyCore) {
    readsInQuickSuccession(load::oneBusyCore);
}

TEST(ConsoleFailedReads, EachBoxNamesItsOwnLinesFileWithEveryCoreBusy) {
    readsInQuickSuccession(load::everyCoreBusy);
}

TEST(ConsoleFailedReads, ATypedLineWhileTheFailureWaitsKeepsItsOwnBox) {
    gui::expectSeconds(30);
    gui::harness h(true);
    const QString missing = zz::qTestPath("late/none.fits");
    QStringList boxes;
    std::function<void(QMessageBox *)> close = [&](QMessageBox *box) {
        boxes << box->text();
        box->accept();
        if (boxes.size() < 3) gui::onNextModalOf<QMessageBox>(close);
    };
    gui::onNextModalOf<QMessageBox>(close);
    const int before = h.consoleLines().size();
    h.console->appendCommands({"r = readfits(\"" + missing + "\")"});
    // The GUI thread is busy: the interpreter has printed the failure and
    // waits for the next line, but nothing it sent is shown yet.
    QElapsedTimer waited;
    waited.start();
    auto idle = [] {
        QMutexLocker lock(&commandQueueMutex());
        return queueReaderIdleIndex.load() == commandQueue().size();
    };
    while (!idle() && waited.elapsed() < 20000) QThread::msleep(1);
    ASSERT_TRUE(idle());
    // Then a typed line that mentions a failed read: its echo opens a box
    // at once, one without a file.
    h.console->executeCommand("print \"readfits: typed\"");
    ASSERT_TRUE(gui::waitFor([&] { return boxes.size() == 3; }, 20000))
        << boxes.join("\n---\n").toStdString();
    ASSERT_TRUE(h.waitIdle());
    const QStringList shown = h.linesFrom(before);
    const int at = shown.indexOf("readfits: ");
    ASSERT_GT(at, 0) << shown.join('\n').toStdString();
    EXPECT_EQ(boxes, (QStringList{"Could not read file",
                                  "Could not read file " + missing + ":\n" + shown[at - 1],
                                  "Could not read file"}));
}
