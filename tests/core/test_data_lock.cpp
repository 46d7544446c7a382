// The data lock: recursion rules, exclusion between a writer and readers,
// timed tries, and a reader that must get in while a writer retakes the
// lock as fast as it can (the interpreter between statements).
#include "dataLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono;

TEST(DataLock, WriteSideIsRecursiveAndAdmitsItsOwnReads) {
    DataLock lock;
    lock.lockForWrite();
    lock.lockForWrite();
    lock.lockForRead(); // a read inside the write hold counts as one more level
    EXPECT_TRUE(lock.tryLockForWrite());
    EXPECT_TRUE(lock.heldForWriteByThisThread());
    bool otherGot = true;
    std::thread([&] { otherGot = lock.tryLockForRead() || lock.tryLockForWrite(); }).join();
    EXPECT_FALSE(otherGot);
    lock.unlock();
    lock.unlock();
    lock.unlock();
    EXPECT_TRUE(lock.heldForWriteByThisThread()); // one level left
    lock.unlock();
    EXPECT_FALSE(lock.heldForWriteByThisThread());
    std::thread([&] {
        otherGot = lock.tryLockForWrite();
        if (otherGot) lock.unlock();
    }).join();
    EXPECT_TRUE(otherGot);
}

TEST(DataLock, ReadersShareAndExcludeWriters) {
    DataLock lock;
    lock.lockForRead();
    lock.lockForRead(); // recursive read
    bool otherRead = false, otherWrite = true;
    std::thread([&] {
        otherRead = lock.tryLockForRead();
        if (otherRead) lock.unlock();
        otherWrite = lock.tryLockForWrite();
    }).join();
    EXPECT_TRUE(otherRead);
    EXPECT_FALSE(otherWrite);
    EXPECT_FALSE(lock.tryLockForWrite()); // own read hold: refused, never a self-wait
    lock.unlock();

    // A timed try waits for the last reader to go.
    std::atomic<bool> got{false};
    std::thread writer([&] {
        got = lock.tryLockForWrite(5000);
        if (got) lock.unlock();
    });
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_FALSE(got.load());
    lock.unlock();
    writer.join();
    EXPECT_TRUE(got.load());

    // And one that runs out gives up, leaving the lock usable.
    lock.lockForWrite();
    bool timedRead = true;
    const auto start = steady_clock::now();
    std::thread([&] { timedRead = lock.tryLockForRead(30); }).join();
    EXPECT_FALSE(timedRead);
    EXPECT_GE(steady_clock::now() - start, milliseconds(25));
    lock.unlock();
    EXPECT_TRUE(lock.tryLockForRead());
    lock.unlock();
}

// A writer that releases and retakes the lock in a tight loop, guarding two
// counters that must always agree, and a reader that, like the GUI, reads
// them now and then. The reader must get its turns and always see a
// consistent pair; run under the thread sanitizer as well.
TEST(DataLock, ABusyWriterNeitherStarvesNorRacesTheReader) {
    DataLock lock;
    long first = 0, second = 0;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            lock.lockForWrite();
            ++first;
            lock.lockForWrite(); // nested, as operators inside a statement
            ++second;
            lock.unlock();
            lock.unlock();
        }
    });
    int reads = 0;
    bool consistent = true;
    const auto deadline = steady_clock::now() + seconds(20);
    while (reads < 300 && steady_clock::now() < deadline) {
        DataReadLocker hold(&lock);
        consistent = consistent && first == second;
        ++reads;
        hold.unlock();
        std::this_thread::sleep_for(microseconds(200));
    }
    stop = true;
    writer.join();
    EXPECT_EQ(reads, 300);
    EXPECT_TRUE(consistent);
    EXPECT_GT(first, 0);
}

} // namespace
