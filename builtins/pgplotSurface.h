#pragma once
// Devices that giza renders into its "/png" image surface and the router
// takes over: GIF and VGIF files, TPNG files with a transparent background,
// and the on-screen /WINDOWS device, whose pictures are handed to the
// screen driver. The capture interposes cairo's image-surface creation and
// PNG writing (giza has no public call for its surface).
#include <string>

#include "pgplotRouter.h"

struct pgSurfaceDevice;

struct pgSurfaceOpenParameters {
    int type = pgTypeNone;
    std::string file;
    pgWindowsDriverEntry windowsDriver = nullptr;
    pgWindowsHandOffEntry windowsHandOff = nullptr;
};

// The interposition is in force in this process.
bool pgSurfaceCaptureActive();
// Opens giza's device for the surface type; null (and *id 0) on failure.
pgSurfaceDevice *pgSurfaceOpen(const pgSurfaceOpenParameters &parameters, int *id);
// The screen driver's window number (0 for file devices).
int pgSurfaceWindowNumber(const pgSurfaceDevice *device);
// The router selected this device.
void pgSurfaceSelected(pgSurfaceDevice *device);
// PGPAGE and the page PGENV may begin.
void pgSurfacePage(pgSurfaceDevice *device);
void pgSurfaceBeforeEnv(pgSurfaceDevice *device);
void pgSurfaceAfterEnv(pgSurfaceDevice *device);
// PGQCOL on the screen device (the driver's physical limits).
void pgSurfaceColourRange(pgSurfaceDevice *device, int *low, int *high);
// Gives the current picture of a /WINDOWS device to its window.
void pgSurfaceHandOff(pgSurfaceDevice *device);
// Before giza closes the device (it is selected), and after.
void pgSurfaceBeforeClose(pgSurfaceDevice *device);
void pgSurfaceFinish(pgSurfaceDevice *device);
// Reads the cursor of a /WINDOWS device in band mode `mode` with the
// reference point and start position in world coordinates; false when it
// could not be read.
bool pgSurfaceReadCursor(pgSurfaceDevice *device, int mode, float xref, float yref, float x,
                         float y, float *rx, float *ry, char *key);

// ---- Pixels of a captured surface, for routines that move them ----------------

// The live surface of the selected captured device: ARGB32 pixels, rows
// from the top; null when the selected device is not captured.
unsigned char *pgSurfacePixels(int *width, int *height, int *stride);
// Tells cairo that the pixels were changed behind its back.
void pgSurfacePixelsChanged();
