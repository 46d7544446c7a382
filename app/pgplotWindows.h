#pragma once
// The PGPLOT screen device "/WINDOWS": one top-level plot window per opened
// plot, numbered 1 to 9, each with a black backing image into which all
// drawing goes, and a cursor with rubber bands.
//
// The driver entry runs on the thread that calls PGPLOT (the interpreter
// thread); the windows live on the GUI thread. The interpreter thread
// reaches the windows only through queued calls on a bridge object of the
// GUI thread, and the two threads share the backing images under one
// process-wide mutex. Two rules keep them free of deadlock: the calling
// thread never holds the mutex across a blocking call into the GUI, and the
// GUI thread never waits for the mutex without a bound.
#include <QImage>
#include <cstdint>

class QMutex;
class QWidget;

// PGPLOT's driver convention: opcode, real buffer, number of reals, character
// buffer, its used length and its declared length.
extern "C" void WNDRIV(int *ifunc, float *rbuf, int *nbuf, char *chr, int *lchr, int lenchr);

// Copies a rendered RGB32 picture (rows from the top, width * height pixels)
// into the current window's backing image under the mutex and flushes it.
void pgWindowsHandOff(const uint32_t *pixels, int width, int height);

// Called on the GUI thread once the application object exists and before
// the interpreter starts: makes the bridge object and installs both entries
// in the device router.
void installPgplotWindowsDriver();

// The shutdown: every cursor read that waits returns key "X" at its start
// position, and every later read returns "X" at once.
void pgWindowsShutdown();

// ---- For tests and the program's own checks ---------------------------------------------

// The process-wide mutex that guards the backing images.
QMutex &pgWindowsMutex();
// A copy of window n's backing image (null when it has none), taken under
// the mutex.
QImage pgWindowsBackingImage(int n);
// GUI thread only: window n's widget, null when the slot is free.
QWidget *pgWindowsWidget(int n);
// Whether a cursor read waits for its key, button or close.
bool pgWindowsCursorWaiting();
