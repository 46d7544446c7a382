#pragma once
// The bounds that the PGPLOT routines apply before giza is called, one
// place for the language's procedures and for the compiled-code entry
// points. Each check gives the text of its refusal without the routine's
// name ("Argument 3 is not a finite number"), or an empty text when the
// call may go on: the procedures print "<name>: <text>" on the console, the
// entry points throw the same text.
#include <string>
#include <vector>

// A number handed to giza by value: giza loops without end or overflows its
// stack on coordinates, radii and sizes that are not finite as the
// single-precision real it takes. isReal is false for an integer, which is
// always finite.
std::string pgNumberRefusal(int position, bool isReal, double value);

// PGAXIS: at most 2000 major ticks of STEP (argument stepPosition) from
// `from` to `to`, and at most 100000 minor ticks of NSUB (subPosition) in
// the intervals the step gives.
std::string pgAxisTicksRefusal(int stepPosition, int subPosition, double step, double nsub,
                               double from, double to);

// PGBOX and PGTBOX: at most 2000 major ticks of XTICK (argument 2) and of
// YTICK (argument 5) over the current window.
std::string pgBoxTicksRefusal(double xtick, double ytick);

// PGCIRC: a radius (argument 3) at most 1e9 times the current window.
std::string pgCircleRefusal(double radius);

// PGSCH: a character height (argument 1) of at most 100 times the default
// in magnitude (2.5 times the height of the view surface): cairo leaks the
// font that giza asks for at some thousands of it.
std::string pgCharacterHeightRefusal(double height);

// PGPIXL onto the rectangle x1..x2 x y1..y2 draws something only when the
// rectangle has an area: giza leaks the cairo pattern it makes for one
// without, so the procedures then call nothing.
inline bool pgPixelAreaEmpty(float x1, float x2, float y1, float y2) {
    return x1 == x2 || y1 == y2;
}

// PGHIST: between 1 and max(200, min(n, 10000)) bins (argument 5).
std::string pgHistogramRefusal(long n, long nbin);

// PGPIXL: the cells i1..i2 x j1..j2 (within idim x jdim) of an array of colours, each
// taken as an integer, 0 where the array has no value. The idim x jdim array
// itself is never made, only the cells drawn (at most 2^24 of them or as many
// as the colours given). A refusal names argument `position` for a colour
// that is no integer.
std::string pgPixelCells(int position, const float *values, long available, long idim, long jdim,
                         long i1, long i2, long j1, long j2, std::vector<int> &cells);
