#pragma once
// The ds9 link: arrays shown in the ds9 image display, scaled there, region
// markers drawn and cleared, and the interactive loops that read key presses
// over ds9's image. Everything goes over XPA (client side) to the access
// point "ds9"; images travel as the data of a set request, never through a
// shell. A missing ds9, a ds9 without image, a socket that cannot be opened
// and failed allocations are thrown as davaveTypeException; ds9's own error
// answers are printed as "ERROR: <message> (<server>)" and never thrown.
#include "davaveType.h"
#include "txString.h"

// ---- Images and scaling ------------------------------------------------------------

// Sends the array's first plane as stored (integers without their scaling),
// then "scale log" (option1 "log") or "scale linear", then "scale zscale"
// (option2 "zscale") or "scale minmax".
void davaveProcedure_sao(davaveType arg0, txString option1 = "", txString option2 = "");
// The same, with "scale limits low high" (arg1 and arg2 truncated to
// integers) unless option2 is "zscale", which sends "scale zscale" and says
// that the limits were left out.
void davaveProcedure_sao(davaveType arg0, davaveType arg1, davaveType arg2, txString option1 = "",
                         txString option2 = "");

// ---- Regions -----------------------------------------------------------------------

// "regions delete all".
void davaveProcedure_saoclear();
// A point (type bit 2), box (4), diamond (32) or circle of diameter size
// (64) at (x, y); the last of these bits that is set wins. Other types send
// nothing and print "This marker type is not supported anymore!".
void davaveProcedure_saomarkpoint(davaveType arg0, davaveType arg1, davaveType arg2,
                                  davaveType arg3);
// A text region holding the label at (x, y), between double quotes (single
// ones when it holds a double quote). A label ds9 could read as more than
// text (braces, brackets, a backslash, a semicolon, a control character,
// both kinds of quote) is refused before anything is sent.
void davaveProcedure_saomarklabel(davaveType arg0, davaveType arg1, davaveType arg2);

// ---- Key loops -----------------------------------------------------------------------
// Each reads "imexam key coordinate image" from ds9 until the key q, and
// ends quietly ("Lost connection to ds9.") when ds9 goes away.

// Sends a float copy of the array, then per key: c contours and s a surface
// of the window of +-imexaHalfWidth around the cursor, h and v the row and
// column cuts through it, r the radial profile, i and d widen and narrow
// the window; every key is printed as "<key> [x y]".
void davaveProcedure_imexa(davaveType arg0);
// A zero R4 array of the size of ds9's image; each key marks the pixel
// under the cursor with 1 and a point region, d unmarks it.
davaveType davaveFunction_saomark();
// Sends a float copy of X; each key gives a position, the centroid within
// radius of the brightest pixel within radius of the cursor (without
// option "nocenter": of the cursor; radius 0: the cursor itself). A key 1 to
// 9 puts it into that row, any other key into the next. The result holds
// one row (x, y) per position (2 x n, R4).
davaveType davaveFunction_markpos(davaveType X, davaveType radius, txString option = "");
davaveType davaveFunction_markpos(davaveType X, txString option = "");

// ---- The link's state and checks ------------------------------------------------------

// The access-point template every request goes to.
extern const char *const ds9AccessPoint;
// Half-width in pixels of imexa's windows and cuts; 25 at start, kept from
// one imexa to the next.
extern int imexaHalfWidth;
// The number of ds9 access points the XPA name server knows; when there is
// none, the cached connection is closed.
int ds9Available();
// Whether ds9 holds an image: "fits size" answers without an error and
// with a size other than 0 x 0.
bool ds9HasImage();
