#pragma once
// The PGPLOT device router. Every PGPLOT call of the language, of the plot
// routines and of compiled code that concerns devices goes through here:
// device names are parsed into the program's ten device types, files are
// named as PGPLOT names them, the router keeps its own table of open
// devices (giza's own answers to "is a device open" cannot be trusted), and
// the device queries, cursor routines and page ends are answered here.
// Drawing routines that do not concern the device are called through
// cpgplot.h directly. Free of the interpreter: C strings and numbers only.
//
// Messages go to the console (tx_output); a refused device prints one line
// and giza is never called.
#include <cstdint>
#include <string>

// The ten device types, numbered as the device list gives them.
enum pgDeviceType {
    pgTypeNone = 0,
    pgTypeGif = 1,
    pgTypeVgif = 2,
    pgTypeNull = 3,
    pgTypeWindows = 4,
    pgTypePng = 5,
    pgTypeTpng = 6,
    pgTypePs = 7,
    pgTypeVps = 8,
    pgTypeCps = 9,
    pgTypeVcps = 10,
};
constexpr int pgDeviceTypeCount = 10;

// The type named by a unique, case-insensitive abbreviation of one of the
// ten names (an exact name always wins); pgTypeNone when unknown or
// ambiguous.
int pgDeviceTypeOfName(const char *name);
// "GIF" .. "VCPS"; "" outside 1..10.
const char *pgDeviceTypeName(int type);

// PGOPEN: the new device's identifier (> 0), selected; 0 when refused
// (its message printed).
int pgRouterOpen(const char *device);
// PGBEG: 1 when the device opened (with nx x ny panels), else 0.
int pgRouterBegin(int unit, const char *device, int nx, int ny);
// PGCLOS: closes the selected device.
void pgRouterClose();
// PGEND: closes every open device.
void pgRouterEnd();
// PGSLCT: selects an open device; an unknown identifier changes nothing.
void pgRouterSelect(int id);
// PGQID: the selected device, 0 when none is open.
int pgRouterCurrentId();
bool pgRouterIsOpen();
// The guard of every routine that draws, sets or asks the state of a
// device: true while a device is open. Otherwise giza must not be called
// (it draws after reporting that no device is open); the text to follow
// "<routine>: " in the one line the caller prints or throws is
// pgNoDeviceText.
bool pgRouterRequireDevice(const char *routine);
// Names the routine (PGPLOT procedure, plotting procedure or entry point)
// now running: a warning or error giza prints while it runs reaches the
// console as "<routine>: <giza function>: <text>". pgRouterRequireDevice
// names its routine too.
void pgRouterRoutine(const char *name);
extern const char *const pgNoDeviceText;
// The type of the selected device, pgTypeNone when none is open.
int pgRouterCurrentType();

// PGQINF, PGQNDT, PGQDT, PGLDEV, PGASK.
void pgRouterQueryInfo(const char *item, char *value, int *length);
void pgRouterDeviceTypeCount(int *n);
void pgRouterDeviceType(int n, char *type, int *typeLength, char *description,
                        int *descriptionLength, int *interactive);
void pgRouterListDevices();
void pgRouterAsk(int flag);
// PGQCOL: the colour indices the selected device has.
void pgRouterQueryColourRange(int *low, int *high);

// PGPAGE and PGENV: a page end on the selected device.
void pgRouterPage();
void pgRouterEnv(float xmin, float xmax, float ymin, float ymax, int just, int axis);
// PGBBUF, PGEBUF: the buffer level of the selected device.
void pgRouterBeginBuffer();
void pgRouterEndBuffer();
// PGUPDT.
void pgRouterUpdate();

// Cursor routines, with PGPLOT's results: 1 when a key was read, 0 when the
// device has no cursor (x and y are then left as they are).
int pgRouterCursor(float *x, float *y, char *ch);
int pgRouterBand(int mode, int posn, float xref, float yref, float *x, float *y, char *ch);
// PGLCUR, PGNCUR, PGOLIN: at most maxpt points in x, y; *npt points given
// already, the new count returned through it.
void pgRouterLineCursor(int maxpt, int *npt, float *x, float *y);
void pgRouterPointCursor(int maxpt, int *npt, float *x, float *y, int symbol);
void pgRouterOutlineCursor(int maxpt, int *npt, float *x, float *y, int symbol);

// Called after every PGPLOT procedure or function body: hands the picture
// of an on-screen device to its window while no buffering is in force.
void pgRouterAfterCall();

// ---- The on-screen device ------------------------------------------------------

// The screen driver's entry, with the argument conventions of PGPLOT's
// device drivers: opcode, real buffer, count of reals, character buffer,
// count of characters, size of the character buffer.
using pgWindowsDriverEntry = void (*)(int *ifunc, float *rbuf, int *nbuf, char *chr, int *lchr,
                                      int lenchr);
// Copies a rendered RGB32 picture of the client size (rows from the top,
// width * height pixels) into the current window's backing image and
// flushes it.
using pgWindowsHandOffEntry = void (*)(const uint32_t *pixels, int width, int height);
// The desktop program installs its driver before the interpreter starts;
// null entries uninstall it. Without a driver "/WINDOWS" is refused.
void pgRouterInstallWindowsDriver(pgWindowsDriverEntry driver, pgWindowsHandOffEntry handOff);
