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

// At the end of every loop pass (interpreter thread).
void loopLockHoldAtPassEnd();
// Lets the hold go, if there is one (interpreter thread).
void releaseLoopLockHold();

// Whether the hold is in place now: the interpreter thread then holds the
// write side and may change its rows without taking it again.
bool loopLockHeld();
