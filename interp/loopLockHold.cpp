#include "loopLockHold.h"

#include <chrono>
#include <cstdint>

namespace loopLockDetail {
bool holding = false;
uint32_t passes = 0;
DataLock *heldLock = nullptr;
} // namespace loopLockDetail

namespace {

using Clock = std::chrono::steady_clock;
using loopLockDetail::holding;
using loopLockDetail::passes;
using loopLockDetail::passesPerWindow;

// Passes of a window that take longer than this in all are not held over.
constexpr auto longWindow = std::chrono::milliseconds(1);
// After another thread's try found the lock taken, nothing is held for so long.
constexpr auto afterFailedTry = std::chrono::milliseconds(100);

bool holdingAllowed = false;
Clock::time_point windowStart;
Clock::time_point pausedUntil;

} // namespace

void releaseLoopLockHoldSlow() {
    if (!holding) return;
    holding = false;
    dataLock().unlock();
}

void loopLockDetail::passEndSlow() {
    static DataLock &lock = dataLock();
    heldLock = &lock;
    if (holding && lock.othersWaiting()) releaseLoopLockHold();
    if (++passes % passesPerWindow == 0) {
        const Clock::time_point now = Clock::now();
        if (lock.takeFailedTry()) pausedUntil = now + afterFailedTry;
        holdingAllowed = now - windowStart < longWindow && now >= pausedUntil;
        windowStart = now;
        if (!holdingAllowed) releaseLoopLockHold();
    }
    if (holdingAllowed && !holding && !lock.othersWaiting()) {
        lock.lockForWrite();
        holding = true;
    }
}
