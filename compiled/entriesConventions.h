#pragma once
// The small routines that every entry point of the compiled-code library
// may use: the whole-number test of reals, the sort comparators of strings,
// the revision text and the prompt-and-read routines of standard input.
#include "davaveNodes.h"
#include "davaveType.h"
// The sort comparators compareStringCharacters and compareStringArrayElements.
#include "reindex.h"

// A real whose lvalue, as a double, equals its dvalue exactly becomes the
// integer lvalue (dvalue 0); anything else (a NaN too) stays as it is.
void makeIntegerIfExact(davaveType &value);
void makeIntegerIfExact(conValue &value);

// The revision text of the banner, "Rev. 1118 ".
const char *interpreterRevision();

// Prompt-free readers of the C standard input (not the program's console).
// The ranged forms read again, after "BAD VALUE - REENTER CHOICE", until the
// value lies in range; the rest of the first input line is skipped.
void readIntPairInRange(int *x, int *y, int xmin, int xmax, int ymin, int ymax);
int readIntInRange(int min, int max);
void readFloatPair(float *x, float *y);
float readFloat();
void readDoublePair(double *x, double *y);
double readDouble();
