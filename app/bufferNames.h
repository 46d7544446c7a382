#pragma once
// New buffer names handed out by the GUI. A name given to a command that
// the interpreter has not run yet stays reserved, so that two commands
// queued in a row get two different names.
#include <QString>

// "buffer" N with the smallest N >= 1 that names no variable and is not
// reserved; the name is reserved from now on. Takes the read side of the
// data lock itself: call it without holding the lock.
QString reserveBufferName();

// A reserved name leaves the set once its variable has been reported.
void releaseBufferName(const QString &name);

// Forgets every reservation (the interpreter has read the queue to its
// end and waits: every reserved name has either been assigned or failed).
void clearReservedBufferNames();
