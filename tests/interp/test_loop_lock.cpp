// The interpreter keeps the data lock over the passes of a short loop; the
// GUI must still get it: a reader that waits gets in after at most a pass,
// a reader that only tries succeeds again soon after a failed try, and a
// built-in called inside a loop runs without the hold.
#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

#include "davave_thread.h"
#include "interp_harness.h"
#include "variables.h"

namespace {

using interpHarness::runLines;
using interpHarness::variable;

// Runs `reader` on a thread of its own until the lines have run.
template <typename Reader> void runWhileReading(const std::vector<std::string> &lines, Reader reader) {
    std::atomic<bool> done{false};
    std::thread t([&] {
        while (!done.load()) reader();
    });
    runLines(lines);
    done = true;
    t.join();
}

// A loaded machine may leave the reader's thread few turns during one
// loop: each kind of reader is given up to 20 loops, and one loop in which
// it gets what it should is enough (a loop that never lets the lock go
// fails all of them).
constexpr int loopsAtMost = 20;

TEST(LoopLockHold, WaitingAndTryingReadersGetTheLockDuringAScalarLoop) {
    const std::vector<std::string> loop = {"x = 0", "for i=1,3000000 x = x + 1"};
    // A waiting reader: every wait ends; the loop's counts stay right.
    int readsInALoop = 0;
    for (int attempt = 0; attempt < loopsAtMost && readsInALoop <= 5; ++attempt) {
        std::atomic<int> reads{0};
        std::atomic<int> wrongRows{0};
        runWhileReading(loop, [&] {
            DataReadLocker lock(&dataLock());
            // As the GUI does: the global table, not the interpreter's current scope.
            const int32_t x = findVariableGlobal(txString("x"));
            if (x >= 0 && peekVariableRow(x).type != typeCon) ++wrongRows;
            ++reads;
            lock.unlock();
            QThread::usleep(500);
        });
        ASSERT_EQ(variable("x")->lvalue, 3000000);
        ASSERT_EQ(wrongRows.load(), 0);
        readsInALoop = reads.load();
    }
    EXPECT_GT(readsInALoop, 5);

    // A reader that only tries, as the pointer readout does: after a failed
    // try the loop lets the lock go between its stores for a while.
    int tries = 0, successes = 0;
    for (int attempt = 0; attempt < loopsAtMost && !(tries > 10 && successes * 2 > tries);
         ++attempt) {
        std::atomic<int> tried{0};
        std::atomic<int> got{0};
        runWhileReading(loop, [&] {
            ++tried;
            DataReadLocker lock(&dataLock(), tryLockNow);
            if (lock.isLocked()) ++got;
            lock.unlock();
            QThread::usleep(500);
        });
        ASSERT_EQ(variable("x")->lvalue, 3000000);
        tries = tried.load();
        successes = got.load();
    }
    ASSERT_GT(tries, 10);
    EXPECT_GT(successes * 2, tries) << successes << " of " << tries;
    EXPECT_FALSE(dataLock().heldForWriteByThisThread());
}

TEST(LoopLockHold, NoHoldOutlivesALoopAnErrorOrABreak) {
    const std::vector<std::vector<std::string>> cases = {
        {"x = 0", "for i=1,100000 x = x + 1"},
        {"x = 0", "for i=1,100000 x = x + 1", "for i=1,100000 x = [1, \"a\"]"},
        {"x = 0", "while (x < 100000) x = x + 1"},
        {"x = 0", "for i=1,1000 for j=1,100 x = x + 1"},
        {"x = 0", "for i=1,100000 { x = x + 1; if (x == 5000) break }"},
        {"x = 0", "for i=1,100000 { x = x + 1; y = sin(x) }"},
    };
    for (const auto &lines : cases) {
        runLines(lines);
        EXPECT_FALSE(dataLock().heldForWriteByThisThread()) << interpHarness::joined(lines);
        // Another thread gets the write side at once.
        std::atomic<bool> got{false};
        std::thread t([&] {
            if (dataLock().tryLockForWrite()) {
                got = true;
                dataLock().unlock();
            }
        });
        t.join();
        EXPECT_TRUE(got.load()) << interpHarness::joined(lines);
    }
}

} // namespace
