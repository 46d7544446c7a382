#pragma once
// A long computation inside a library that cannot poll the operation
// interrupt (a GSL solver) run on a worker thread, while the calling
// thread waits for it or for the interrupt.
#include <functional>

// Runs work on a worker thread and waits: true when it finished, false
// when the operation interrupt arrived first. The worker then runs on to
// its end, so work must own (through shared pointers it captures)
// everything it touches. When no thread can be started, work runs here
// and the result says whether the interrupt is clear afterwards.
bool runWhileWaitingForInterrupt(std::function<void()> work);
