#pragma once
// Entry points that give their results back through result arguments: read
// (console lines into values), centroid (the intensity-weighted centroid,
// 1-based reals) and limits (the 1-based bounding box of the non-zero
// elements, integers x1, x2, y1, y2, z1, z2 as far as given).
#include "davaveType.h"
#include "txString.h"

// Prints the prompt once, then reads one input line per value (the running
// script's next line, else the console's): a real value takes the line's
// number, an integer its integer (both 0 without one), a string the line's
// text; any other value is left as it is, the line used up all the same.
void readValueLines(const txString &prompt, davaveType *const *values, int count);

void davaveProcedure_read(davaveType prompt, davaveType &r1);
void davaveProcedure_read(davaveType prompt, davaveType &r1, davaveType &r2);
void davaveProcedure_read(davaveType prompt, davaveType &r1, davaveType &r2, davaveType &r3);
void davaveProcedure_read(davaveType prompt, davaveType &r1, davaveType &r2, davaveType &r3, davaveType &r4);
void davaveProcedure_read(davaveType prompt, davaveType &r1, davaveType &r2, davaveType &r3, davaveType &r4,
                          davaveType &r5);
void davaveProcedure_read(davaveType prompt, davaveType &r1, davaveType &r2, davaveType &r3, davaveType &r4,
                          davaveType &r5, davaveType &r6);
void davaveProcedure_read(davaveType prompt, davaveType &r1, davaveType &r2, davaveType &r3, davaveType &r4,
                          davaveType &r5, davaveType &r6, davaveType &r7);
void davaveProcedure_read(davaveType prompt, davaveType &r1, davaveType &r2, davaveType &r3, davaveType &r4,
                          davaveType &r5, davaveType &r6, davaveType &r7, davaveType &r8);
void davaveProcedure_read(davaveType prompt, davaveType &r1, davaveType &r2, davaveType &r3, davaveType &r4,
                          davaveType &r5, davaveType &r6, davaveType &r7, davaveType &r8, davaveType &r9);

void davaveProcedure_centroid(davaveType image, davaveType &x);
void davaveProcedure_centroid(davaveType image, davaveType &x, davaveType &y);
void davaveProcedure_centroid(davaveType image, davaveType &x, davaveType &y, davaveType &z);

void davaveProcedure_limits(davaveType image, davaveType &x1, davaveType &x2);
void davaveProcedure_limits(davaveType image, davaveType &x1, davaveType &x2, davaveType &y1);
void davaveProcedure_limits(davaveType image, davaveType &x1, davaveType &x2, davaveType &y1, davaveType &y2);
void davaveProcedure_limits(davaveType image, davaveType &x1, davaveType &x2, davaveType &y1, davaveType &y2,
                            davaveType &z1);
void davaveProcedure_limits(davaveType image, davaveType &x1, davaveType &x2, davaveType &y1, davaveType &y2,
                            davaveType &z1, davaveType &z2);
