// Every fitting built-in, from the registry, on the data that break a fit:
// a flat spectrum or image, pure noise, points all at one x (or star
// positions all at one place, or on one line), errors of 0 and too few
// points; and once on data it fits well. A good fit converges (every error
// finite and above 0, no report); data that do not determine the fit make
// it say why in a line "NAME: ..." with NaN for the errors it does not
// know (a call refused with its reason, the dispatcher's "Error processing
// function.", says why too); on pure noise it does either. An error of 0
// or an infinite one is never a result.
#include "test_dir.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Fits.h"
#include "builtinRegistry.h"
#include "console_runner.h"
#include "davaveNodes.h"

namespace {

// Where a result keeps its errors: rows of p values then p errors; a
// solution without errors (p values); transpoly's 4 x 6 table, whose rows
// hold two coefficients and then their two errors.
enum class Layout { rows, values, table };

// What a case must do: converge; fail and say why (the data do not
// determine the fit); or either (pure noise).
enum class Expect { converges, fails, either };

// One row of the sweep. The registry test reads only name and scenario; the run test pastes call
// into a script and hands the whole row to judge, which compares the printed lines and the written
// result with p, layout and expect.
struct fitCase {
    // Must be spelled as in the registry: it is looked up there, and judge also takes it as the
    // prefix "NAME: " of a report line.
    const char *name;
    // The plain word "good" is required once for each built-in; variants such as "good, linear"
    // count as further scenarios but do not stand in for it.
    const char *scenario;
    const char *call; // Davave text; its value is the result
    // Fixes the size of the result that judge accepts: 2 * p elements for rows and table, p for
    // values. A gaussfit row with p = 4 must give 8 elements, a transmatrix row with p = 12 must
    // give 12.
    int p;            // parameters (values for Layout::values)
    Layout layout = Layout::rows;
    // A row that names no expectation is one that must fail, so a case that is meant to converge
    // has to say so.
    Expect expect = Expect::fails;
    // Counted from 0, so 7 is the eighth parameter; the default -1 equals no index and exempts
    // nothing.
    int heldIndex = -1; // a parameter held by the fit: its error is 0 by design
};

constexpr Layout V = Layout::values, T = Layout::table;
// Expect::fails gets no short name because it is the default of fitCase; rows that need a later
// field after it, such as heldIndex, spell it out.
constexpr Expect good = Expect::converges, either = Expect::either;

// The position of a row is its case number: it appears in the marker line, in the name of the
// result file and in the index of its output block. Rows may be added or moved freely, since the
// numbers are made anew in each run. The calls use variables that the prelude or the noise files
// define, so a new fixture must be added there first.
const fitCase fitCases[] = {
    // Spectra: x = 1 .. 30, errors e, flat and noise values, all at one x.
    {"gaussfit", "good", "gaussfit(x, gline, e, [0.5, 4, 14, 5])", 4, Layout::rows, good},
    {"gaussfit", "flat", "gaussfit(x, flat, e, [5, 1, 15, 3])", 4},
    {"gaussfit", "noise", "gaussfit(x, nz, e, [0, 1, 15, 3])", 4, Layout::rows, either},
    {"gaussfit", "one x", "gaussfit(same, nz, e, [0, 1, 15, 3])", 4},
    {"gaussfit", "zero errors", "gaussfit(x, gline, z, [0.5, 4, 14, 5])", 4},
    {"gaussfit", "too few", "gaussfit(few, few, fe, [1, 1, 1.5, 1])", 4},
    {"multigaussfit", "good", "multigaussfit(x, glines, e, [0.5, 0.1, 4, 9, 4, 2, 21, 4])", 8,
     Layout::rows, good},
    {"multigaussfit", "flat", "multigaussfit(x, flat, e, [5, 0, 1, 10, 3, 1, 20, 3])", 8},
    {"multigaussfit", "noise", "multigaussfit(x, nz, e, [0, 0, 1, 10, 3, 1, 20, 3])", 8,
     Layout::rows, either},
    {"multigaussfit", "one x", "multigaussfit(same, nz, e, [0, 0, 1, 10, 3, 1, 20, 3])", 8},
    {"multigaussfit", "zero errors", "multigaussfit(x, glines, z, [0.5, 0.1, 4, 9, 4, 2, 21, 4])",
     8},
    {"multigaussfit", "too few", "multigaussfit(few, few, fe, [0, 0, 1, 1, 1, 1, 2, 1])", 8},
    {"sincfit", "good", "sincfit(x, sline, e, [0.5, 3, 15, 1.5])", 4, Layout::rows, good},
    {"sincfit", "flat", "sincfit(x, flat, e, [5, 1, 15, 2])", 4},
    {"sincfit", "noise", "sincfit(x, nz, e, [0, 1, 15, 2])", 4, Layout::rows, either},
    {"sincfit", "one x", "sincfit(same, nz, e, [0, 1, 15, 2])", 4},
    {"sincfit", "zero errors", "sincfit(x, sline, z, [0.5, 3, 15, 1.5])", 4},
    {"sincfit", "too few", "sincfit(few, few, fe, [0, 1, 1.5, 1])", 4},
    {"sinfit", "good", "sinfit(xs, wave, e, [1, 2, 0.3])", 3, Layout::rows, good},
    {"sinfit", "good, no offset", "sinfit(xs, wave - 2, e, [2, 0.3])", 2, Layout::rows, good},
    {"sinfit", "flat", "sinfit(xs, flat, e, [5, 1, 0.3])", 3},
    {"sinfit", "flat, no offset", "sinfit(xs, flat * 0, e, [1, 0.3])", 2},
    {"sinfit", "noise", "sinfit(xs, nz, e, [0, 1, 0.3])", 3, Layout::rows, either},
    {"sinfit", "one x", "sinfit(same, nz, e, [0, 1, 0.3])", 3},
    {"sinfit", "zero errors", "sinfit(xs, wave, z, [1, 2, 0.3])", 3},
    {"sinfit", "too few", "sinfit(few, few, fe, [1, 1, 0.3])", 3},
    {"sersicfit", "good", "sersicfit(x, profile, e, [0.3, 8, 4, 1.2])", 4, Layout::rows, good},
    {"sersicfit", "flat", "sersicfit(x, flat, e, [5, 8, 4, 1.2])", 4},
    {"sersicfit", "noise", "sersicfit(x, nz, e, [0, 8, 4, 1.2])", 4, Layout::rows, either},
    {"sersicfit", "one x", "sersicfit(same, nz, e, [0, 8, 4, 1.2])", 4},
    {"sersicfit", "zero errors", "sersicfit(x, profile, z, [0.3, 8, 4, 1.2])", 4},
    {"sersicfit", "too few", "sersicfit(few, few, fe, [0, 8, 4, 1.2])", 4},
    {"polyfit", "good", "polyfit(curve, 2)", 3, Layout::rows, good},
    {"polyfit", "flat", "polyfit(flat, 2)", 3, Layout::rows, good},
    {"polyfit", "noise", "polyfit(nz, 2)", 3, Layout::rows, either},
    {"polyfit", "too few", "polyfit(few, 2)", 3},
    {"polyfitxy", "good", "polyfitxy(x, curve, 2)", 3, Layout::rows, good},
    {"polyfitxy", "flat", "polyfitxy(x, flat, 1)", 2, Layout::rows, good},
    {"polyfitxy", "noise", "polyfitxy(x, nz, 1)", 2, Layout::rows, either},
    {"polyfitxy", "one x", "polyfitxy(same, nz, 1)", 2},
    {"polyfitxy", "two x", "polyfitxy(twox, nz, 2)", 3},
    {"polyfitxy", "too few", "polyfitxy(few, few, 2)", 3},
    {"polyfitxyerr", "good", "polyfitxyerr(x, curve, 2, e)", 3, Layout::rows, good},
    {"polyfitxyerr", "flat", "polyfitxyerr(x, flat, 1, 0.1)", 2, Layout::rows, good},
    {"polyfitxyerr", "noise", "polyfitxyerr(x, nz, 1, e)", 2, Layout::rows, either},
    {"polyfitxyerr", "one x", "polyfitxyerr(same, nz, 1, e)", 2},
    {"polyfitxyerr", "zero errors", "polyfitxyerr(x, curve, 1, 0)", 2},
    {"polyfitxyerr", "too few", "polyfitxyerr(few, few, 2, fe)", 3},
    {"straightlinefit", "good", "straightlinefit(x, line, e, e)", 2, Layout::rows, good},
    {"straightlinefit", "flat", "straightlinefit(x, flat, e, e)", 2, Layout::rows, good},
    {"straightlinefit", "noise", "straightlinefit(x, nz, e, e)", 2, Layout::rows, either},
    {"straightlinefit", "one x", "straightlinefit(same, nz, e, e)", 2},
    {"straightlinefit", "zero errors", "straightlinefit(x, line, z, z)", 2},
    {"straightlinefit", "too few", "straightlinefit([1.0], [1.0], [0.1], [0.1])", 2},
    // Images: 21 x 21, errors e2, a flat field, noise, a 2 x 2 image.
    {"gauss2dfit", "good", "gauss2dfit(star, e2, [4, 8, 11, 10, 4, 3, 0.4])", 7, Layout::rows,
     good},
    {"gauss2dfit", "flat", "gauss2dfit(flat2, e2, [4, 1, 11, 11, 3, 3, 0])", 7},
    {"gauss2dfit", "noise", "gauss2dfit(nz2, e2, [0, 1, 11, 11, 3, 3, 0])", 7, Layout::rows,
     either},
    {"gauss2dfit", "zero errors", "gauss2dfit(star, z2, [4, 8, 11, 10, 4, 3, 0.4])", 7},
    {"gauss2dfit", "too few", "gauss2dfit(tiny, te, [4, 1, 1, 1, 3, 3, 0])", 7},
    {"gauss2dsimplefit", "good", "gauss2dsimplefit(star, 11, 10, 6)", 7, Layout::rows, good},
    {"gauss2dsimplefit", "flat", "gauss2dsimplefit(flat2, 11, 11, 5)", 7},
    {"gauss2dsimplefit", "noise", "gauss2dsimplefit(nz2, 11, 11, 5)", 7, Layout::rows, either},
    {"gauss2dsimplefit", "too few", "gauss2dsimplefit(tiny, 1, 1, 2)", 7},
    {"multigauss2dfit", "good", "multigauss2dfit(star, e2, [4, 3.5, 8, 11, 10])", 5, Layout::rows,
     good},
    {"multigauss2dfit", "flat", "multigauss2dfit(flat2, e2, [4, 3, 1, 8, 8, 1, 14, 14])", 8},
    {"multigauss2dfit", "noise", "multigauss2dfit(nz2, e2, [0, 3, 1, 8, 8, 1, 14, 14])", 8,
     Layout::rows, either},
    {"multigauss2dfit", "zero errors", "multigauss2dfit(star, z2, [4, 3.5, 8, 11, 10])", 5},
    {"multigauss2dfit", "too few", "multigauss2dfit(tiny, te, [4, 3, 1, 1, 1])", 5},
    {"sersic2dfit", "good", "sersic2dfit(galaxy, e2, [0.4, 8, 3.5, 11, 10, 0.4, 0.8, 1.2])", 8,
     Layout::rows, good},
    {"sersic2dfit", "flat", "sersic2dfit(flat2, e2, [4, 8, 4, 11, 11, 0.4, 0.8, 1.2])", 8},
    {"sersic2dfit", "noise", "sersic2dfit(nz2, e2, [0, 8, 4, 11, 11, 0.4, 0.8, 1.2])", 8,
     Layout::rows, either},
    {"sersic2dfit", "zero errors", "sersic2dfit(galaxy, z2, [0.4, 8, 3.5, 11, 10, 0.4, 0.8, 1.2])",
     8},
    {"sersic2dfit", "too few", "sersic2dfit(tiny, te, [4, 8, 4, 1, 1, 0.4, 0.8, 1.2])", 8},
    {"sersic2dsimplefit", "good", "sersic2dsimplefit(galaxy, 11, 10, 8)", 8, Layout::rows, good},
    {"sersic2dsimplefit", "flat", "sersic2dsimplefit(flat2, 11, 11, 5)", 8},
    {"sersic2dsimplefit", "noise", "sersic2dsimplefit(nz2, 11, 11, 5)", 8, Layout::rows, either},
    {"sersic2dsimplefit", "too few", "sersic2dsimplefit(tiny, 1, 1, 2)", 8},
    {"test2dfit", "good", "test2dfit(star, e2, [4, 8, 11, 10, 4, 3, 20])", 7, Layout::rows, good},
    {"test2dfit", "flat", "test2dfit(flat2, e2, [4, 1, 11, 11, 3, 3, 10])", 7},
    {"test2dfit", "noise", "test2dfit(nz2, e2, [0, 1, 11, 11, 3, 3, 10])", 7, Layout::rows, either},
    {"test2dfit", "zero errors", "test2dfit(star, z2, [4, 8, 11, 10, 3.5, 3.5, 10])", 7},
    {"test2dfit", "too few", "test2dfit(tiny, te, [4, 1, 1, 1, 3, 3, 10])", 7},
    {"sersic2dsmoothfit", "good",
     "sersic2dsmoothfit(blurred, e2, 2, [0.4, 8, 3.5, 11, 10, 30, 0.8, 1.2])", 8, Layout::rows,
     good},
    {"sersic2dsmoothfit", "flat",
     "sersic2dsmoothfit(flat2, e2, 2, [4, 8, 4, 11, 11, 30, 0.8, 1.2])", 8},
    {"sersic2dsmoothfit", "noise", "sersic2dsmoothfit(nz2, e2, 2, [0, 8, 4, 11, 11, 30, 0.8, 1.2])",
     8, Layout::rows, either},
    {"sersic2dsmoothfit", "zero errors",
     "sersic2dsmoothfit(blurred, z2, 2, [0.4, 8, 3.5, 11, 10, 30, 0.8, 1.2])", 8},
    {"sersic2dsmoothfit", "too few",
     "sersic2dsmoothfit(tiny, te, 2, [4, 8, 4, 1, 1, 30, 0.8, 1.2])", 8},
    {"sersic2dsmoothsimplefit", "good", "sersic2dsmoothsimplefit(blurred1, e2, 11, 10, 8, 2)", 8,
     Layout::rows, good, 7},
    {"sersic2dsmoothsimplefit", "flat", "sersic2dsmoothsimplefit(flat2, e2, 11, 11, 5, 2)", 8,
     Layout::rows, Expect::fails, 7},
    {"sersic2dsmoothsimplefit", "noise", "sersic2dsmoothsimplefit(nz2, e2, 11, 11, 5, 2)", 8,
     Layout::rows, either, 7},
    {"sersic2dsmoothsimplefit", "zero errors",
     "sersic2dsmoothsimplefit(blurred1, z2, 11, 10, 8, 2)", 8, Layout::rows, Expect::fails, 7},
    {"sersic2dsmoothsimplefit", "too few", "sersic2dsmoothsimplefit(tiny, te, 1, 1, 2, 2)", 8,
     Layout::rows, Expect::fails, 7},
    {"polyfit2d", "good", "polyfit2d(plane, 1)", 3, Layout::rows, good},
    {"polyfit2d", "flat", "polyfit2d(flat2, 2)", 6, Layout::rows, good},
    {"polyfit2d", "noise", "polyfit2d(nz2, 2)", 6, Layout::rows, either},
    {"polyfit2d", "one row", "polyfit2d(strip, 2)", 6},
    {"polyfit2d", "too few", "polyfit2d(tiny, 2)", 6},
    {"polyfit2derr", "good", "polyfit2derr(plane, 1, e2)", 3, Layout::rows, good},
    {"polyfit2derr", "flat", "polyfit2derr(flat2, 1, 0.1)", 3, Layout::rows, good},
    {"polyfit2derr", "noise", "polyfit2derr(nz2, 1, e2)", 3, Layout::rows, either},
    {"polyfit2derr", "zero errors", "polyfit2derr(plane, 1, 0)", 3},
    {"polyfit2derr", "too few", "polyfit2derr(tiny, 2, te)", 6},
    // Star lists: seven stars, the same seven all at one place and on one
    // line, one star; twelve stars for the cubic solution.
    {"transmatrix", "good", "transmatrix(r1, r2, /silent)", 12, V, good},
    {"transmatrix", "one place", "transmatrix(one1, one2, /silent)", 12, V},
    {"transmatrix", "one line", "transmatrix(line1, line2, /silent)", 12, V},
    // One star: the shift alone.
    {"transmatrix", "too few", "transmatrix(r1[*, 1], r2[*, 1], /silent)", 12, V, good},
    {"transmatrix", "good, linear", "transmatrix(r1, r2, /linear)", 12, V, good},
    {"transmatrix", "one line, linear", "transmatrix(line1, line2, /linear)", 12, V},
    {"transmatrix", "good, rotation", "transmatrix(r1, r2, /rotation)", 4, V, good},
    {"transmatrix", "one place, rotation", "transmatrix(one1, one2, /rotation)", 4, V},
    {"transmatrix", "too few, rotation", "transmatrix(r1[*, 1], r2[*, 1], /rotation)", 4, V},
    {"transmatrix", "good, cubic", "transmatrix(c1, c2, /cubic, /silent)", 20, V, good},
    {"transmatrix", "one line, cubic", "transmatrix(cline1, cline2, /cubic, /silent)", 20, V},
    {"transcoords", "good", "transcoords(at, r1, r2, /silent)", 4, V, good},
    {"transcoords", "one place", "transcoords(at, one1, one2, /silent)", 4, V},
    {"transcoords", "one line", "transcoords(at, line1, line2, /silent)", 4, V},
    {"transcoords", "good, rotation", "transcoords(at, r1, r2, /rotation)", 4, V, good},
    {"transcoords", "one place, rotation", "transcoords(at, one1, one2, /rotation)", 4, V},
    {"transpoly", "good", "transpoly(r1, r2, r1 * 0 + 0.1)", 12, T, good},
    {"transpoly", "one line", "transpoly(line1, line2, r1 * 0 + 0.1)", 12, T},
    {"transpoly", "zero errors", "transpoly(r1, r2, r1 * 0)", 12, T},
    {"transpoly", "too few", "transpoly(r1[*, 1:5], r2[*, 1:5], r1[*, 1:5] * 0 + 0.1)", 12, T},
};

// Registered names that look like fits but fit nothing, with the reason.
const std::map<std::string, std::string> notFits = {
    {"evalgaussfit", "evaluates a Gaussian fit's result"},
    {"transform", "applies a given matrix"},
    {"transpose", "transposes an array"},
};

// A fitting built-in by its name: "...fit..." but not "...fits..." (the
// file functions), or a solver of star-list transformations ("trans...").
bool looksLikeAFit(const std::string &name) {
    // Looks only at the first "fit" in the name. For "readfits" it is found at 4 and the four
    // characters there are "fits", so the name is no fit; for "polyfit" only "fit" is left at 4,
    // which differs from "fits", so it is one. The test against npos has to come first, because
    // compare throws for a position beyond the end.
    const size_t at = name.find("fit");
    const bool fit = at != std::string::npos && name.compare(at, 4, "fits") != 0;
    // rfind with position 0 can match only at the start, so this is a prefix test. It also takes
    // in names like "transpose", which is why notFits has to list them.
    return fit || name.rfind("trans", 0) == 0;
}

// The fixtures: noise of values in [-0.5, 0.5) made from the element
// number alone.
double noise(unsigned n) {
    // The element number is widened to 64 bits first; the products below then wrap modulo 2^64,
    // which is well defined for unsigned types, so the same n gives the same value in every run.
    uint64_t z = n + 0x9E3779B97F4A7C15ull;
    // Xor with a right shift and multiplication by an odd number are both one-to-one on 64-bit
    // values, so different element numbers never end in the same z.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // Keeps the upper 53 bits, as many as a double holds exactly, and divides by 2^53, which gives
    // [0, 1) before the shift down by a half. An upper part of 2^52 gives 0.5 - 0.5 = 0; the
    // largest one stays just below 0.5.
    return static_cast<double>(z >> 11) / 9007199254740992.0 - 0.5;
}

// Fills an n1 x n2 array of floats with noise between -amplitude and amplitude: noise() spans a
// width of 1 around 0, and the factor 2 * amplitude stretches it. The seed is added to the element
// number, so two arrays share no noise as long as their ranges do not overlap.
Fits noiseArray(txint64 n1, txint64 n2, double amplitude, unsigned seed) {
    Fits f;
    f.create(n1, n2, Fits::R4);
    // A single row is given the shape of a spectrum; this is the path nz takes, while nz2 with its
    // 21 rows skips it.
    if (n2 == 1) f.reshape(n1, 1);
    // Runs over the elements in storage order. With seed 0 and 30 elements the noise numbers are 0
    // to 29; with seed 1000 and 441 elements they are 1000 to 1440.
    for (txint64 i = 0; i < n1 * n2; ++i)
        f.r4data[i] = static_cast<float>(2.0 * amplitude * noise(static_cast<unsigned>(i) + seed));
    return f;
}

// The data of every case, made in Davave from the noise files.
const char *const prelude =
    "x = [1:30] * 1.0\ne = x * 0 + 0.1\nz = x * 0\nflat = x * 0 + 5\nsame = x * 0 + 3\n"
    "twox = x * 0 + 3\ntwox[1:15] = 4\nfew = [1.0, 2.0]\nfe = [0.1, 0.1]\nxs = x * 0.3\n"
    "gline = evalgaussfit(x, [0.5, 4, 14, 5]) + 0.3 * nz\n"
    "glines = evalgaussfit(x, [0, 4, 9, 4]) + evalgaussfit(x, [0, 2, 21, 4]) + 0.5 + 0.1 * x + 0.3 "
    "* nz\n"
    "u = (x - 15.3) / 1.5\nsline = 0.5 + 3 * sin(u) / u + 0.3 * nz\n"
    "wave = 1 + 2 * sin(xs + 0.3) + 0.3 * nz\n"
    "profile = 0.3 + 8 * exp(-1.6721 * x / 4 - 1) + 0.03 * nz\n"
    "curve = 3 + 0.5 * x - 0.01 * x * x + nz\nline = 2 + 0.5 * x + 0.3 * nz\n"
    "naxis1 = 21\nnaxis2 = 21\n"
    "flat2 = fits(21, 21) + 5\ne2 = flat2 * 0 + 0.1\nz2 = flat2 * 0\n"
    "star = 4 + 8 * gauss(11, 10, 4.5, 3, 0.5) + nz2\n"
    "galaxy = 0.4 + 8 * sersic2d(3.5, 11, 10, 30, 0.8, 1) + 0.3 * nz2\n"
    "blurred = 0.4 + 8 * smooth(sersic2d(3.5, 11, 10, 30, 0.8, 1), 2) + 0.3 * nz2\n"
    "blurred1 = 0.4 + 8 * smooth(sersic2d(3.5, 11, 10, 30, 0.8, 1), 2) + 0.03 * nz2\n"
    "plane = 3 + 0.2 * xx + 0.1 * yy + nz2\n"
    "strip = fits(21, 2) + 1\nstrip[*, 2] = 2\n"
    "tiny = fits(2, 2) + 5\ntiny[1, 1] = 6\nte = tiny * 0 + 0.1\n"
    "r1 = [[1, 1], [10, 2], [3, 12], [15, 15], [7, 4], [12, 9], [5, 8]]\n"
    "r2 = r1 * 2\nr2[1, *] = r2[1, *] + 10\nr2[1, 2] = 30.1\nr2[2, 3] = 24.05\n"
    "one1 = r1 * 0 + 5\none2 = r1 * 0 + 7\n"
    "line1 = [[1, 1], [2, 2], [3, 3], [4, 4], [5, 5], [6, 6], [7, 7]]\nline2 = line1 * 2 + 3\n"
    "c1 = [[1, 1], [10, 2], [3, 12], [15, 15], [7, 4], [12, 9], [5, 8], [20, 3], [18, 11], [2, "
    "19], [9, 17], [14, 6]]\n"
    "c2 = c1 * 1.5 + 4\nc2[1, 4] = 26.6\n"
    "cline1 = c1\ncline1[2, *] = c1[1, *]\ncline2 = cline1 + 2\n"
    "at = [[0, 0], [2, 3]]\n";

// The verdict of a case: empty when it holds.
std::string judge(const fitCase &c, const std::vector<std::string> &lines,
                  const std::string &path) {
    // The checks go from coarse to fine: a refused call, a missing result, a wrong element count,
    // impossible errors or values, and only then whether the outcome fits the expectation. Each
    // stage relies on the ones before it, so the first fault found is the one returned.
    std::ostringstream why;
    const std::string prefix = std::string(c.name) + ": ";
    bool refused = false, reason = false;
    // Both flags are gathered over all lines before either is used, since the reason is printed
    // ahead of the line that shows the refusal.
    for (const std::string &l : lines) {
        if (l == "Error processing function.") refused = true;
        // "NAME: " alone is the dispatcher's line before its failure one.
        if (l.rfind(prefix, 0) == 0 && l.size() > prefix.size()) reason = true;
    }
    // A refusal is settled here, without a look at the result file, because the call gave no value
    // to judge. Rows marked either are allowed to be refused just like those marked fails.
    if (refused) {
        // The reason is printed before the dispatcher's two lines.
        if (c.expect == Expect::converges) return "the call was refused";
        // Two lines belong to the dispatcher, so a block of three or more holds at least one line
        // that gives the reason, while a block of two holds none.
        if (lines.size() < 3) return "refused without a reason";
        return "";
    }
    Fits r;
    // Also catches a case whose result was never written, whatever the console printed about it.
    if (!r.ReadFits(path.c_str())) return "no result";
    std::vector<double> values, errors;
    // Sorts the elements into values and errors by layout. The element count is checked first in
    // each branch, so that valueAt is never asked for an index past the end.
    switch (c.layout) {
    case Layout::rows:
        if (r.elementCount != 2 * c.p) {
            why << r.elementCount << " elements, " << 2 * c.p << " expected";
            return why.str();
        }
        // With p = 4, elements 0 to 3 are the values and 4 to 7 their errors, so values[i] and
        // errors[i] belong to the same parameter.
        for (int i = 0; i < c.p; ++i) {
            values.push_back(r.valueAt(i));
            errors.push_back(r.valueAt(c.p + i));
        }
        break;
    case Layout::values:
        if (r.elementCount != c.p) {
            why << r.elementCount << " elements, " << c.p << " expected";
            return why.str();
        }
        // errors stays empty for this layout: the loop over errors below then does nothing, and a
        // NaN among the values is the only sign of a failed solution.
        for (int i = 0; i < c.p; ++i) values.push_back(r.valueAt(i));
        break;
    case Layout::table:
        if (r.elementCount != 2 * c.p) {
            why << r.elementCount << " elements, " << 2 * c.p << " expected";
            return why.str();
        }
        // Row k begins at element 4 * k: row 1 has its coefficients at 4 and 5 and their errors at
        // 6 and 7, and row 5 ends at 23. The bounds are fixed at 6 rows of 2, so a table row of
        // fitCases must have p = 12 for the count check to guard these reads.
        for (int k = 0; k < 6; ++k)
            for (int j = 0; j < 2; ++j) {
                values.push_back(r.valueAt(4 * k + j));
                errors.push_back(r.valueAt(4 * k + 2 + j));
            }
        break;
    }
    // Stays true only while each error that is not held is finite and above 0; one bad error turns
    // it off for good. It decides between the two halves of the verdict below.
    bool known = true;
    for (size_t i = 0; i < errors.size(); ++i) {
        const double e = errors[i];
        // A held parameter is skipped altogether, so neither its 0 nor any other error it may
        // carry affects the verdict.
        if (static_cast<int>(i) == c.heldIndex) continue;
        // Wrong under every expectation, noise included, since it would claim an exact parameter.
        // A NaN compares unequal to 0 and is not infinite, so it passes both this check and the
        // next and is dealt with by known.
        if (e == 0.0) {
            why << "the error of parameter " << i + 1 << " is 0";
            return why.str();
        }
        if (std::isinf(e)) {
            why << "the error of parameter " << i + 1 << " is infinite";
            return why.str();
        }
        known = known && std::isfinite(e) && e > 0.0;
    }
    for (size_t i = 0; i < values.size(); ++i) {
        // An infinite value is refused whether or not the fit reported a failure; NaN is the one
        // accepted way to say that a value is not known.
        if (std::isinf(values[i])) {
            why << "parameter " << i + 1 << " is infinite";
            return why.str();
        }
        // Where a layout has errors, they alone decide whether the fit is known; a NaN value
        // beside good errors is then caught as a contradiction below.
        if (std::isnan(values[i]) && errors.empty()) known = false;
    }
    // Every error is good here, or the layout has none and no value is NaN, so the result claims
    // to be a converged fit. It must then be consistent in itself before the expectation is
    // consulted.
    if (known) {
        // A converged fit: every value finite, no report.
        for (size_t i = 0; i < values.size(); ++i)
            if (!std::isfinite(values[i])) {
                why << "parameter " << i + 1 << " is NaN with a finite error";
                return why.str();
            }
        // Output and result must agree: a line that says the fit failed may not come with a full
        // set of errors, not even on noise.
        if (reason) return "a report, but every error is known";
        if (c.expect == Expect::fails) return "reported as a fit, but the data do not determine it";
        return "";
    }
    // From here on something is NaN or otherwise unknown. For a flat spectrum, four NaN errors
    // together with a line "gaussfit: ..." hold; the same errors without such a line do not.
    if (c.expect == Expect::converges) return "did not converge";
    if (!reason) return "NaN without a line \"" + prefix + "...\"";
    return "";
}

// Gives both tests filled registries, although only the first of them reads the registries
// directly.
class FitSweep : public ::testing::Test {
protected:
    // GoogleTest calls this once, before the first test of the suite. The registries are global to
    // the program, so each is filled only if nothing has filled it yet.
    static void SetUpTestSuite() {
        if (functionRegistry.empty()) registerFunctions();
        if (procedureRegistry.empty()) registerProcedures();
    }
};

// Every registered fitting built-in is swept with a good case and at least
// three of the cases that break fits; every name swept is registered.
TEST_F(FitSweep, EveryFittingBuiltinIsSwept) {
    // A set for each name, so that two rows with the same scenario count once towards the minimum
    // checked below.
    std::map<std::string, std::set<std::string>> scenarios;
    for (const fitCase &c : fitCases) scenarios[c.name].insert(c.scenario);
    // The flag says which registry is being walked, because a procedure is handled differently
    // from a function.
    for (const bool function : {true, false}) {
        for (const builtinEntry &e : function ? functionRegistry : procedureRegistry) {
            const std::string name = e.name;
            // Entries without a name, names that are no fits and the exceptions in notFits need no
            // rows.
            if (name.empty() || !looksLikeAFit(name) || notFits.count(name)) continue;
            // Each row of the table is run as "r = call", which needs a value, so a procedure
            // cannot be swept this way. One that looks like a fit must be given a sweep of its own
            // or an entry in notFits.
            ASSERT_TRUE(function) << "procedure " << name
                                  << " looks like a fit: sweep it or say why not";
            const auto found = scenarios.find(name);
            // Has to be an ASSERT, since found is dereferenced right after it.
            ASSERT_NE(found, scenarios.end())
                << name << " is a fitting built-in: sweep it or say why not";
            EXPECT_TRUE(found->second.count("good")) << name << " has no good case";
            // The good case and three others. polyfit just meets this with good, flat, noise and
            // too few.
            EXPECT_GE(found->second.size(), 4u) << name << " has too few cases";
        }
    }
    // The opposite direction: a row whose built-in was renamed or removed would otherwise go
    // unnoticed here, as the loop above starts from the registry.
    for (const auto &entry : scenarios) {
        bool registered = false;
        for (const builtinEntry &e : functionRegistry) registered |= entry.first == e.name;
        EXPECT_TRUE(registered) << entry.first << " is no registered function";
    }
    // Holds the exceptions to the same rule, so that no entry outlives the function it excuses.
    for (const auto &entry : notFits) {
        bool registered = false;
        for (const builtinEntry &e : functionRegistry) registered |= entry.first == e.name;
        EXPECT_TRUE(registered) << entry.first << " is no registered function";
    }
}

// Runs all cases in a single console session: the fixtures are written as files, one script makes
// the data and calls every fit, and the output is cut at marker lines into one block for each
// case. judge then gets the block and the result file of the same number.
TEST_F(FitSweep, EachFitConvergesOrSaysWhy) {
    const std::string dir = zz::newTestDir("fitsweep");
    ASSERT_FALSE(dir.empty());
    // The seeds 0 and 1000 keep the noise of the spectrum and of the image apart. Spectrum values
    // lie within 0.5 of zero, image values within 0.3.
    Fits nz = noiseArray(30, 1, 0.5, 0), nz2 = noiseArray(21, 21, 0.3, 1000);
    // Images of the pixel coordinates, counted from 1, from which the prelude builds the sloping
    // plane.
    Fits xx, yy;
    xx.create(21, 21, Fits::R4);
    yy.create(21, 21, Fits::R4);
    for (int j = 0; j < 21; ++j)
        for (int i = 0; i < 21; ++i) {
            // The first axis runs fastest: i = 2, j = 1 is element 23, with xx = 3 and yy = 2, so
            // the plane there is 3 + 0.6 + 0.2 = 3.8 before noise.
            xx.r4data[i + 21 * j] = static_cast<float>(i + 1);
            yy.r4data[i + 21 * j] = static_cast<float>(j + 1);
        }
    std::ostringstream script;
    // Comes ahead of every other statement, so that whatever the console prints on starting can be
    // told from the output of the script.
    script << "print \"--start--\"\n";
    // Each name serves as both the file name and the Davave variable. make_pair turns the literals
    // into plain pointers; as arrays, "nz" and "nz2" would differ in type and could not share one
    // braced list.
    for (const auto &item : {std::make_pair("nz", &nz), std::make_pair("nz2", &nz2),
                             std::make_pair("xx", &xx), std::make_pair("yy", &yy)}) {
        const std::string path = dir + "/" + item.first + ".fits";
        ASSERT_TRUE(item.second->WriteFITS(path.c_str())) << path;
        script << item.first << " = readfits(\"" << path << "\")\n";
    }
    // Must follow the readfits lines, because its statements use nz, nz2, xx and yy.
    script << prelude;
    const size_t count = sizeof fitCases / sizeof fitCases[0];
    // The number k ties together the marker, the row and the file r<k>.fits. Setting r to 0 first
    // matters when a call is refused: r would otherwise still hold the result of the case before,
    // and that would be written under this number.
    for (size_t k = 0; k < count; ++k)
        script << "print \"--case " << k << "--\"\nr = 0\nr = " << fitCases[k].call
               << "\nwritefits \"" << dir << "/r" << k << ".fits\", r\n";
    // Shows that the script ran to its end; a console that stops half way leaves this line out.
    script << "print \"--case end--\"\n";
    // Removes the variable DAVAVE and points HOME at a folder that should not exist, so that the
    // outcome does not hang on the settings of whoever runs the test.
    const ConsoleRun run = runConsole(script.str(), "env -u DAVAVE HOME=/nonexistent-home");
    ASSERT_EQ(run.status, 0) << run.output;
    bool seen = false;
    const std::vector<std::string> out = linesAfterStart(run, &seen);
    ASSERT_TRUE(seen) << run.output;
    // Sized beforehand, so a case that prints nothing still has a block, an empty one, as a silent
    // good fit should.
    std::vector<std::vector<std::string>> blocks(count);
    // -1 means that no case marker has been seen yet and the output still comes from making the
    // data.
    long current = -1;
    bool ended = false;
    for (const std::string &line : out) {
        if (line.rfind("--case ", 0) == 0) {
            // The 9 characters taken off are the 7 of "--case " and the closing "--": "--case
            // 12--" has 11, which leaves the 2 of "12".
            const std::string tag = line.substr(7, line.size() - 9);
            if (tag == "end") {
                ended = true;
                break;
            }
            // Apart from "end" the tag must be a number, since stol throws on other text; fits
            // must therefore not print lines that begin like a marker.
            current = std::stol(tag);
            continue;
        }
        // Making the data has to be silent: a line before the first marker means that a fixture
        // statement reported something, and the fits that use it would be judged on wrong data.
        // The upper bound protects the index into blocks.
        if (current >= 0 && static_cast<size_t>(current) < count)
            blocks[static_cast<size_t>(current)].push_back(line);
        else
            ADD_FAILURE() << "the data printed: " << line;
    }
    // Checked before any verdict, because without the end marker the last blocks may be cut short
    // or empty and would give misleading failures.
    ASSERT_TRUE(ended) << run.output;
    for (size_t k = 0; k < count; ++k) {
        const fitCase &c = fitCases[k];
        // Uses the same k for the row, the block and the file, as the script did when it wrote
        // them.
        const std::string verdict = judge(c, blocks[k], dir + "/r" + std::to_string(k) + ".fits");
        std::string printed;
        for (const std::string &l : blocks[k]) printed += "\n    " + l;
        // Set to anything, even to nothing, this variable prints each case with its verdict and
        // output, including those that hold and are otherwise passed over in silence.
        if (std::getenv("ZZ_FIT_SWEEP_SHOW"))
            std::fprintf(stderr, "%s (%s), %s: %s%s\n", c.name, c.scenario, c.call,
                         verdict.empty() ? "holds" : verdict.c_str(), printed.c_str());
        if (verdict.empty()) continue;
        // Does not end the test, so one run lists every case that fails together with the lines it
        // printed.
        ADD_FAILURE() << c.name << " (" << c.scenario << "), " << c.call << ": " << verdict
                      << printed;
    }
}

} // namespace
