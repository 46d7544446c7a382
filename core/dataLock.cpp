/*
 * Lets many threads read or one thread write, and lets a thread that already holds the lock take
 * it again. One atomic word, state_, combines the writer bit, the number of holding readers and
 * the number of queued readers, so an uncontended lock needs a single compare-and-swap. Repeated
 * locking by the same thread is counted in writeDepth_ or in the thread-local readHolds, without
 * touching that word. Threads that must wait sleep on changed_ under mutex_, and queued readers go
 * ahead of waiting writers. Each successful lock needs one unlock() on the same thread.
 */
#include "dataLock.h"

#include "txTypes.h"

#include <cassert>
#include <chrono>

namespace {

// The address of this variable names the calling thread.
thread_local char threadMarker ZZ_FAST_TLS;

// Read depths of the calling thread, per lock (a thread rarely holds more
// than one lock; tests make their own).
struct ReadHold {
    const DataLock *lock;
    int depth;
};
constexpr int maxReadHolds = 8;
thread_local ReadHold readHolds[maxReadHolds] ZZ_FAST_TLS;

// A released slot keeps its old lock pointer, so depth must be tested as well.
ReadHold *findReadHold(const DataLock *lock) {
    for (ReadHold &h : readHolds)
        if (h.lock == lock && h.depth > 0) return &h;
    return nullptr;
}

// The slot still counts as free until the caller sets depth.
ReadHold *newReadHold(const DataLock *lock) {
    for (ReadHold &h : readHolds)
        if (h.depth == 0) {
            h.lock = lock;
            return &h;
        }
    assert(!"too many data locks held for reading by one thread");
    return nullptr;
}

using Clock = std::chrono::steady_clock;

} // namespace

bool DataLock::heldForWriteByThisThread() const {
    // Relaxed order is enough: a thread finds its own marker here only if it stored it itself.
    return owner_.load(std::memory_order_relaxed) == &threadMarker;
}

bool DataLock::takeNestedRead() {
    // A writer asking to read just deepens its write hold, so lockForWrite() then lockForRead()
    // gives depth 2, and the second unlock() releases.
    if (heldForWriteByThisThread()) {
        ++writeDepth_;
        return true;
    }
    if (ReadHold *h = findReadHold(this)) {
        ++h->depth;
        return true;
    }
    return false;
}

bool DataLock::takeNestedWrite() {
    if (!heldForWriteByThisThread()) return false;
    ++writeDepth_;
    return true;
}

void DataLock::lockForRead() {
    if (!takeNestedRead()) acquireRead(-1);
}

bool DataLock::tryLockForRead() { return tryLockForRead(0); }

bool DataLock::tryLockForRead(int timeoutMs) {
    // acquireRead() takes a negative timeout as "wait for ever", so a negative argument is turned
    // into an immediate try.
    if (takeNestedRead() || acquireRead(timeoutMs < 0 ? 0 : timeoutMs)) return true;
    failedTry_.store(true, std::memory_order_relaxed);
    return false;
}

void DataLock::lockForWrite() {
    if (takeNestedWrite()) return;
    // A writer needs state_ to be zero, and this thread's own read hold would keep it from getting
    // there.
    assert(!findReadHold(this) && "write side asked for while holding the read side");
    acquireWrite(-1);
}

bool DataLock::tryLockForWrite() { return tryLockForWrite(0); }

bool DataLock::tryLockForWrite(int timeoutMs) {
    if (takeNestedWrite()) return true;
    // Waiting cannot help here, so it returns at once and leaves failedTry_ alone.
    if (findReadHold(this)) return false; // would wait for itself
    if (acquireWrite(timeoutMs < 0 ? 0 : timeoutMs)) return true;
    failedTry_.store(true, std::memory_order_relaxed);
    return false;
}

void DataLock::unlock() {
    if (heldForWriteByThisThread()) {
        if (--writeDepth_ == 0) releaseWrite();
        return;
    }
    ReadHold *h = findReadHold(this);
    assert(h && "unlock without a hold");
    if (!h) return;
    if (--h->depth == 0) releaseRead();
}

bool DataLock::acquireRead(int timeoutMs) {
    uint32_t s = state_.load(std::memory_order_relaxed);
    // Fast path: no writer holds it and no reader queues ahead.
    while ((s & (writerBit | waitingMask)) == 0 && (s & readerMask) < readerMask) {
        // Acquire order pairs with the writer's release, so the reader sees the data written. On
        // failure s is reloaded and the loop tests it again.
        if (state_.compare_exchange_weak(s, s + 1, std::memory_order_acquire,
                                         std::memory_order_relaxed)) {
            newReadHold(this)->depth = 1;
            return true;
        }
    }
    if (timeoutMs == 0 && (s & writerBit)) return false;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> guard(mutex_);
    // From here new readers leave the fast path and writers find state_ non-zero, so queued
    // readers go first.
    state_.fetch_add(waitingReader);
    for (;;) {
        s = state_.load();
        // Both counts change in one step. Dropping the waiting count separately could show zero
        // for a moment and let a writer in.
        while (!(s & writerBit) && (s & readerMask) < readerMask) {
            // Turn one waiting reader into a holding one.
            if (state_.compare_exchange_weak(s, s - waitingReader + 1)) {
                newReadHold(this)->depth = 1;
                return true;
            }
        }
        if (timeoutMs < 0) {
            changed_.wait(guard);
        } else if (changed_.wait_until(guard, deadline) == std::cv_status::timeout) {
            s = state_.load();
            if (!(s & writerBit) && (s & readerMask) < readerMask) continue; // one last try
            // `left` is the whole remaining state. Zero means this reader's queue entry was the
            // last thing blocking a writer, and no later release would wake it.
            const uint32_t left = state_.fetch_sub(waitingReader) - waitingReader;
            // A writer may be waiting for the queued readers to go.
            if (left == 0 && writersWaiting_.load() > 0) changed_.notify_all();
            return false;
        }
    }
}

bool DataLock::acquireWrite(int timeoutMs) {
    uint32_t expected = 0;
    // Succeeds only from exactly zero: no writer, no holding reader and no queued one.
    if (state_.compare_exchange_strong(expected, writerBit, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
        owner_.store(&threadMarker, std::memory_order_relaxed);
        writeDepth_ = 1;
        return true;
    }
    if (timeoutMs == 0) return false;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> guard(mutex_);
    // Announced before state_ is tried, so a thread releasing the lock either sees this writer
    // waiting or has already made the attempt below succeed.
    writersWaiting_.fetch_add(1);
    for (;;) {
        expected = 0;
        if (state_.compare_exchange_strong(expected, writerBit)) {
            writersWaiting_.fetch_sub(1);
            owner_.store(&threadMarker, std::memory_order_relaxed);
            writeDepth_ = 1;
            return true;
        }
        if (timeoutMs < 0) {
            changed_.wait(guard);
        } else if (changed_.wait_until(guard, deadline) == std::cv_status::timeout) {
            // The lock may have come free just as the wait timed out.
            expected = 0;
            if (state_.compare_exchange_strong(expected, writerBit)) {
                writersWaiting_.fetch_sub(1);
                owner_.store(&threadMarker, std::memory_order_relaxed);
                writeDepth_ = 1;
                return true;
            }
            writersWaiting_.fetch_sub(1);
            return false;
        }
    }
}

void DataLock::releaseWrite() {
    // Cleared while the writer bit is still set; afterwards it could wipe out the next writer's
    // mark.
    owner_.store(nullptr, std::memory_order_relaxed);
    const uint32_t before = state_.fetch_and(~writerBit);
    if ((before & waitingMask) || writersWaiting_.load() > 0) wakeWaiters();
}

void DataLock::releaseRead() {
    // Only the last reader out wakes anyone: going from 2 to 1 holders cannot let a writer in.
    const uint32_t after = state_.fetch_sub(1) - 1;
    if ((after & readerMask) == 0 && ((after & waitingMask) || writersWaiting_.load() > 0))
        wakeWaiters();
}

void DataLock::wakeWaiters() {
    // Taking the mutex orders the wake-up after a waiter's last check.
    std::lock_guard<std::mutex> guard(mutex_);
    // Readers and writers share one condition variable, so waking a single thread might pick one
    // that cannot proceed.
    changed_.notify_all();
}
