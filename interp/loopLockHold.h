#pragma once
// The interpreter's hold of the data lock over the passes of a loop.
//
// A scalar loop stores its variables a few times per pass, and each store
// takes and releases the write side of the data lock: two atomic operations
// that cost as much as the rest of a short pass. While passes are short,
// the interpreter thread keeps one level of the write side from one pass
// end to the next, and the stores inside nest cheaply. The hold never
// delays the GUI by more than a pass: it is let go at a pass end as soon
// as another thread waits for the lock, whenever passes take long, for a
// while after another thread's try found the lock taken (so that the GUI's
// tries succeed as they did), and before every call of a built-in or
// user routine (which may wait for the GUI thread).
//
// The pass end of a held loop is inline: a pass counter and the two loads
// that tell whether another thread waits. Everything else (the clock every
// window of passes, taking and letting go of the lock) is out of line.
#include <cstdint>

#include "davave_thread.h"

namespace loopLockDetail {
// Passes between two looks at the clock.
constexpr uint32_t passesPerWindow = 64;
// Interpreter thread only.
extern bool holding;
extern uint32_t passes;
extern DataLock *heldLock;
// The pass end in every case the inline part does not settle.
void passEndSlow();
} // namespace loopLockDetail

// At the end of every loop pass (interpreter thread).
inline void loopLockHoldAtPassEnd() {
    using namespace loopLockDetail;
    if (holding && (passes + 1) % passesPerWindow != 0 && !heldLock->othersWaiting()) {
        ++passes;
        return;
    }
    passEndSlow();
}
// Lets the hold go, if there is one (interpreter thread).
void releaseLoopLockHoldSlow();
inline void releaseLoopLockHold() {
    if (loopLockDetail::holding) releaseLoopLockHoldSlow();
}

// Whether the hold is in place now: the interpreter thread then holds the
// write side and may change its rows without taking it again.
inline bool loopLockHeld() { return loopLockDetail::holding; }
