#pragma once
// Combinations of the planes of a cube: per-pixel averages over a range of
// planes (in memory or read plane by plane from a FITS file). The minimum,
// maximum and sum over planes are members of Fits (Fits.h), defined here
// in the cube library too.
//
// Plane numbers are 1-based and inclusive; a last plane below the first
// means up to the last plane, so (1, 0) is the whole cube. Every operation
// overwrites the result it is given and returns true on success, false
// after a console message.
//
// Values are read as Fits::valueAt reads them (integers scaled, complex
// elements by their modulus). Sums are 32-bit floats: each addition is done
// in double precision and rounded, every pixel's values added in plane
// order. The in-memory averages report progress (-NAXIS1, then 1 ..
// NAXIS1, one per column's worth of work) and read the operation interrupt
// flag after each such step: set, they report 0 and return false. Calls on
// the thread of the QCoreApplication object never read the flag (the
// interrupt of the GUI cannot act while that thread computes, and a flag
// left set while the interpreter is idle must not stop the display).
#include "Fits.h"

// Mean of the finite values of planes first .. last (clamped to the cube):
// a non-finite (blank) value is missing, each pixel is divided by its own
// count of finite values (0 where it has none). An image is a cube of one
// plane. False for an array without two or three axes ("cube_avg: input
// image is no cube.").
bool cube_avg(const Fits &cube, Fits &result, int first, int last);
// The plane range rule of cube_avg, sumPlanes and CubeMedianPlanes: last
// below first means the last plane, then both are kept within 1 .. NAXIS3.
void clampPlanes(const Fits &cube, int &first, int &last);
// Mean over all planes of the finite values unequal to reject, each pixel
// divided by its own count (0 where nothing was taken).
bool cube_avg_ignore(const Fits &cube, Fits &result, double reject);
// cube_avg_ignore over planes first .. last, which the caller keeps within
// 1 .. NAXIS3 (not clamped); first above last leaves every pixel 0.
bool cube_avg_range(const Fits &cube, Fits &result, int first, int last, double reject);
// The mean of planes first .. last of a FITS file read one plane at a time
// (last below first: to the last plane), frames added with
// Fits::operator+=, so an R8 file gives an R8 result. Non-finite values are
// missing, as in cube_avg. An interrupt ends the loop with the mean of the
// planes read (true). With `taken`, that becomes an I4 image of each
// pixel's count of finite values averaged.
bool cube_avg_file(const char *name, Fits &result, int first, int last, Fits *taken = nullptr);
// The mean over all planes of a file of the values unequal to reject, each
// pixel divided by its own count; non-finite values are not taken.
bool cube_avg_file_ignore(const char *name, Fits &result, double reject);

// Whether the calling thread reads the operation interrupt flag: every
// thread but the one of the QCoreApplication object (any thread while no
// application object exists).
bool cubeReadsInterrupt();

// ---- Medians and quantiles over planes -------------------------------------------
//
// Each pixel's values are held as 32-bit floats; the median is the middle
// value of the sorted values (the mean of the two middle ones for an even
// count, (a + b) / 2 in float), the quantile for a fraction f (clamped to
// [0, 1]) interpolates linearly at f (n - 1) between the sorted values. The
// result is R4, NAXIS1 x NAXIS2, with a copy of the cube's or file's header.
//
// The in-memory variants take every plane, leave out the non-finite values
// (and those equal to the reject value) and give 0 for a pixel with none;
// they report progress: -NAXIS1 with "CubeMedian" or "CubeQuantile", then
// 1 .. NAXIS1 with "", each before its column's worth of work. They never
// read the interrupt flag.
bool CubeMedian(Fits &result, const Fits &cube);
// CubeMedian over planes first .. last, clamped by clampPlanes.
bool CubeMedianPlanes(Fits &result, const Fits &cube, int first, int last);
// The reject value is widened to double and compared with each value.
bool CubeMedianIgnore(Fits &result, const Fits &cube, float reject);
// A NaN fraction prints "cubequantile: fraction is not a number." and fails.
bool CubeQuantile(Fits &result, const Fits &cube, double fraction);
// The file variants read blocks of rows of all wanted planes, as many rows
// as the memory budget (memoryBudget, davave_thread.h) holds: the largest
// power of two r with planes * r * NAXIS1 * 8 bytes within the budget (at
// least 1, at most NAXIS2). They leave out what the in-memory variants leave
// out (non-finite values, blank elements of integer files included, and
// those equal to the reject value), so a cube gives the same result read
// whole or from its file. They print their progress lines on the console.
//
// Planes first .. last (last below first: to the last plane); a range
// without planes or a first plane below 1 prints "CubeMedianFile: invalid
// plane range." and fails before anything is read.
bool CubeMedianFile(Fits &result, const char *name, int first, int last);
// All planes; a pixel without any value taken stays 0.
bool CubeMedianFileIgnore(Fits &result, const char *name, double reject);
bool CubeQuantileFile(Fits &result, const char *name, double fraction);
// The rows of a block: the largest power of two r whose r rows of all
// planes (8 bytes a value) fit the budget, at least 1, at most NAXIS2.
txint64 blockRows(txint64 planes, txint64 n1, txint64 n2, txint64 budget);
