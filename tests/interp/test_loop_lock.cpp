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

TEST(LoopLockHold, WaitingAndTryingReadersGetTheLockDuringAScalarLoop) {
    const std::vector<std::string> loop = {"x = 0", "for i=1,3000000 x = x + 1"};
    // A waiting reader: every wait ends; the loop's counts stay right.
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
    EXPECT_EQ(variable("x")->lvalue, 3000000);
    EXPECT_GT(reads.load(), 5);
    EXPECT_EQ(wrongRows.load(), 0);

    // A reader that only tries, as the pointer readout does: after a failed
    // try the loop lets the lock go between its stores for a while.
    std::atomic<int> tries{0};
    std::atomic<int> successes{0};
    runWhileReading(loop, [&] {
        ++tries;
        DataReadLocker lock(&dataLock(), tryLockNow);
        if (lock.isLocked()) ++successes;
        lock.unlock();
        QThread::usleep(500);
    });
    EXPECT_EQ(variable("x")->lvalue, 3000000);
    ASSERT_GT(tries.load(), 10);
    EXPECT_GT(successes.load() * 2, tries.load()) << successes.load() << " of " << tries.load();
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
