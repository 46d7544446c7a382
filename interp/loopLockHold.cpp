#include "loopLockHold.h"

#include <chrono>
#include <cstdint>

#include "davave_thread.h"

namespace {

using Clock = std::chrono::steady_clock;

// Passes between two looks at the clock.
constexpr uint32_t passesPerWindow = 64;
// Passes of a window that take longer than this in all are not held over.
constexpr auto longWindow = std::chrono::milliseconds(1);
// After another thread's try found the lock taken, nothing is held for so long.
constexpr auto afterFailedTry = std::chrono::milliseconds(100);

bool holding = false;
bool holdingAllowed = false;
uint32_t passes = 0;
Clock::time_point windowStart;
Clock::time_point pausedUntil;

} // namespace

bool loopLockHeld() { return holding; }

void releaseLoopLockHold() {
    if (!holding) return;
    holding = false;
    dataLock().unlock();
}

void loopLockHoldAtPassEnd() {
    static DataLock &lock = dataLock();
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
