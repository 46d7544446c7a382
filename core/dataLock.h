#pragma once
// The data lock: a read-write lock whose write side is recursive and cheap
// when nobody waits.
//
// The interpreter thread takes the write side around every statement and
// again, nested, inside the operators and built-ins; the GUI takes the read
// side between statements to paint. Qt's recursive QReadWriteLock locks an
// internal mutex twice per acquisition and release, which made the lock the
// largest cost of a scalar loop. Here an uncontended acquisition is one
// compare-and-swap and a nested one a plain increment; a mutex and a
// condition variable serve only the threads that have to wait.
//
// Rules:
// - The write side is recursive. The read side is recursive per thread.
// - A thread that holds the write side may take the read side too (it counts
//   as one more level of its write hold).
// - A thread that holds only the read side must not ask for the write side
//   (it would wait for itself; asserted in debug builds).
// - Readers that wait are let in before the next writer: the interpreter,
//   releasing and retaking the lock between statements, never starves the
//   GUI.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class DataLock {
public:
    DataLock() = default;
    DataLock(const DataLock &) = delete;
    DataLock &operator=(const DataLock &) = delete;

    void lockForRead();
    void lockForWrite();
    bool tryLockForRead();
    bool tryLockForRead(int timeoutMs);
    bool tryLockForWrite();
    bool tryLockForWrite(int timeoutMs);
    // Releases one level of whatever the calling thread holds.
    void unlock();

    // Whether the calling thread holds the write side.
    bool heldForWriteByThisThread() const;

    // For a writer that keeps its hold over many short steps (the
    // interpreter over the passes of a loop): whether another thread waits
    // for the lock now, and whether a try of another thread failed since the
    // last call (the flag is taken). Both are plain loads when nothing
    // happened.
    bool othersWaiting() const {
        return (state_.load(std::memory_order_relaxed) & waitingMask) != 0 ||
               writersWaiting_.load(std::memory_order_relaxed) > 0;
    }
    bool takeFailedTry() {
        return failedTry_.load(std::memory_order_relaxed) &&
               failedTry_.exchange(false, std::memory_order_relaxed);
    }

private:
    // state_: bit 31 a writer holds the lock; bits 16..30 readers waiting;
    // bits 0..15 readers holding it.
    static constexpr uint32_t writerBit = 0x80000000u;
    static constexpr uint32_t waitingReader = 0x00010000u;
    static constexpr uint32_t waitingMask = 0x7fff0000u;
    static constexpr uint32_t readerMask = 0x0000ffffu;

    // One more level of a hold the calling thread already has; false when
    // it has none of that kind.
    bool takeNestedRead();
    bool takeNestedWrite();
    bool acquireRead(int timeoutMs); // < 0: wait for good
    bool acquireWrite(int timeoutMs);
    void releaseWrite();
    void releaseRead();
    void wakeWaiters();

    std::atomic<uint32_t> state_{0};
    std::atomic<int> writersWaiting_{0};
    // The holding writer's thread marker (null when none) and its depth.
    // Only the owner writes them while it holds the lock.
    std::atomic<const void *> owner_{nullptr};
    int writeDepth_ = 0;
    // Set when a try of another thread found the lock taken.
    std::atomic<bool> failedTry_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
};

// Asks a scoped hold to try once instead of waiting.
struct TryLockNow {};
constexpr TryLockNow tryLockNow{};

// Scoped holds, in the manner of QReadLocker and QWriteLocker.
template <bool Write> class DataLocker {
public:
    explicit DataLocker(DataLock *lock) : lock_(lock) { relock(); }
    // Takes the lock only when that needs no wait; isLocked() tells.
    DataLocker(DataLock *lock, TryLockNow) : lock_(lock) {
        held_ = Write ? lock_->tryLockForWrite() : lock_->tryLockForRead();
    }
    bool isLocked() const { return held_; }
    ~DataLocker() { unlock(); }
    void unlock() {
        if (held_) {
            lock_->unlock();
            held_ = false;
        }
    }
    void relock() {
        if (held_) return;
        if (Write)
            lock_->lockForWrite();
        else
            lock_->lockForRead();
        held_ = true;
    }
    DataLocker(const DataLocker &) = delete;
    DataLocker &operator=(const DataLocker &) = delete;

private:
    DataLock *lock_;
    bool held_ = false;
};

using DataReadLocker = DataLocker<false>;
using DataWriteLocker = DataLocker<true>;
