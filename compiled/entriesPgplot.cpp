// Entry points of the PGPLOT routines: argument checks, size checks that
// throw, the conversion of values into PGPLOT's integers, floats, strings
// and float buffers, and one call each. Device, query and cursor routines
// go through the device router, as the language's own PGPLOT built-ins do;
// result arguments receive what PGPLOT gives back.
#include "entriesPgplot.h"

#include <cpgplot.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Fits.h"
#include "argumentCheckers.h"
#include "floatBuffer.h"
#include "pgplotBounds.h"
#include "pgplotGaps.h"
#include "pgplotRouter.h"
#include "txNumeric.h"

namespace {

// Size of the character buffers that the text queries hand to PGPLOT, and also the capacity they
// announce in the length argument. textOf keeps at most 255 characters, one less than this.
constexpr int textCapacity = 256;

// Throws a davaveTypeException reading "name: text", for example "pgline: Inconsistent number of
// points". It never returns, so the callers continue below it as if the tested condition were
// false.
[[noreturn]] void fail(const char *name, const char *text) {
    const std::string message = std::string(name) + ": " + text;
    throw davaveTypeException(message.c_str());
}

// The position is counted from 1, as the script's author counts arguments. The flag tells
// pgNumberRefusal whether the value is a real at all; integers, texts and arrays arrive with the
// flag false.
void numberFits(const char *name, int position, const davaveType &v) {
    refuseIf(name, pgNumberRefusal(position, v.type == typeDbl, v.dvalue));
}

// What a drawing routine asks before anything else, as the procedures do:
// an open device, and every number handed over by value (the values, in
// the order of the arguments, from the first) finite for giza.
template <typename... Values> void drawable(const char *name, const Values &...values) {
    // The device is asked for first, so with no device open that refusal comes before one about a
    // number.
    requirePgplotDevice(name);
    // The comma fold below runs from left to right, so the first value gets position 1 and the
    // second 2. Texts and arrays in the list use up a position too, which keeps the number equal
    // to the argument's place.
    int position = 0;
    (numberFits(name, ++position, values), ...);
}
// The same check for routines that keep their arguments in one array. count must not exceed the
// entries of that array: levelContour passes 11 with a blanking value and 10 without.
void drawableValues(const char *name, const davaveType *values, int count) {
    requirePgplotDevice(name);
    for (int k = 0; k < count; ++k) numberFits(name, k + 1, values[k]);
}

// The pointer is taken only when the type tag says typeFits. Any other value, a FITS file value
// included, gives null, which elementsOf and axisLength turn into a size of 0.
const Fits *arrayOf(const davaveType &v) { return v.type == typeFits ? v.fvalue : nullptr; }
// The size 0 of a value without an array makes the size checks refuse it as soon as a positive
// count is asked for.
long elementsOf(const davaveType &v) {
    const Fits *a = arrayOf(v);
    return a ? static_cast<long>(a->elementCount) : 0;
}
// Axis 1 or 2 of an array; a one-dimensional array has one row, a value
// without an array none.
long axisLength(const davaveType &v, int axis) {
    // naxis[0] holds the number of axes and the lengths start at naxis[1]. An array of 100
    // elements with one axis gives 100 for axis 1 and 1 for axis 2, so a script can pass it as 100
    // x 1.
    const Fits *a = arrayOf(v);
    if (!a || a->naxis[0] < 1) return 0;
    if (axis > a->naxis[0]) return 1;
    return static_cast<long>(a->naxis[axis]);
}

// A result argument that holds nothing yet passes the checker as an integer.
void prepared(davaveType &v) {
    // Only an unset value is replaced. A value that is already there keeps its type, so the
    // checker still judges what the script really passed.
    if (v.type == typeUnknown) v = 0;
}
// Takes one argument off the list at each step until the overload with a single argument ends the
// recursion.
template <typename... More> void prepared(davaveType &v, More &...more) {
    prepared(v);
    prepared(more...);
}

// Each listed array must hold at least n elements; longer ones are fine. With n = 10, sizes 12 and
// 10 pass while 12 and 9 fail. A count of 0 or less passes here, so the callers that draw test n >
// 0 themselves.
void pointsFit(const char *name, const davaveType &n, std::initializer_list<const davaveType *> arrays,
               const char *text) {
    for (const davaveType *a : arrays)
        if (n.toInt() > elementsOf(*a)) fail(name, text);
}
// The stated dimensions may be smaller than the array but not larger: a 100 x 50 array accepts 100
// and 40 but refuses 101. Zero or negative dimensions pass here and are caught by rangeFits, which
// needs 1 <= i1 <= i2 <= idim.
void dimensionsFit(const char *name, const davaveType &a, const davaveType &idim,
                   const davaveType &jdim, const char *text) {
    if (idim.toInt() > axisLength(a, 1) || jdim.toInt() > axisLength(a, 2)) fail(name, text);
}
// PGPLOT reads i1..i2, j1..j2 of an idim x jdim array: a range outside it
// would read beyond the data.
void rangeFits(const char *name, const davaveType *d) {
    // d must point at idim, followed by jdim, i1, i2, j1 and j2. Callers keep the data array in
    // v[0] and therefore pass v + 1.
    const int idim = d[0].toInt(), jdim = d[1].toInt();
    const int i1 = d[2].toInt(), i2 = d[3].toInt(), j1 = d[4].toInt(), j2 = d[5].toInt();
    // Indices are 1-based and both ends are included. With idim = 10, the range 3 to 10 passes, 3
    // to 11 fails, and a single column such as 4 to 4 is allowed.
    if (i1 < 1 || i1 > i2 || i2 > idim || j1 < 1 || j1 > j2 || j2 > jdim)
        fail(name, "Index range outside the array");
}
// PGPLOT reads six coefficients that map array indices to world coordinates. A shorter array would
// be read past its end, and a longer one is refused as well; a plain number counts as 0 elements.
void transformFits(const char *name, const davaveType &tr) {
    if (elementsOf(tr) != 6) fail(name, "Transformation matrix must have exactly 6 elements");
}


// count integers from the array's elements (0 past its end), truncated
// toward zero; complex elements give their modulus. An element that is not
// finite or lies outside the integer range is refused, naming argument
// `position`.
bool integerBuffer(const char *name, int position, const davaveType &v, long count,
                   std::vector<int> &out) {
    try {
        // A negative count gives an empty vector. The zero fill supplies the elements that the
        // array does not have.
        out.assign(static_cast<size_t>(std::max(0L, count)), 0);
    } catch (const std::bad_alloc &) {
        // fail throws out of the handler, so the code below never runs with a vector that was not
        // sized.
        fail(name, "Memory allocation error");
    }
    const Fits *a = arrayOf(v);
    // Without an array there is nothing to convert, and the vector keeps its zeros.
    if (!a) return true;
    // Converts the smaller of the two counts: with count 5 and an array of 3 elements, three are
    // converted and the last two stay 0.
    const long n = std::min(count, static_cast<long>(a->elementCount));
    for (long k = 0; k < n; ++k) {
        int32_t value = 0;
        // int32FromReal returns null on success and otherwise the reason as text; value is stored
        // only after a null.
        if (const char *why = int32FromReal(a->valueAt(k), &value)) {
            // k + 1 turns the C index into the script's 1-based one, so a bad third symbol reads
            // "Argument 4: element 3" followed by the reason.
            const std::string text = "Argument " + std::to_string(position) + ": element " +
                                     std::to_string(k + 1) + " " + why;
            fail(name, text.c_str());
        }
        out[static_cast<size_t>(k)] = value;
    }
    return true;
}

txString textOf(const char *buffer, int length) {
    // The length comes back from the library, so it is brought into 0 to 255 before it is used:
    // 300 becomes 255 and -1 becomes 0. The text is built from this length and does not depend on
    // a terminating zero.
    length = std::max(0, std::min(length, textCapacity - 1));
    return txString(std::string(buffer, static_cast<size_t>(length)));
}

// Replaces v with a new R4 array of four elements holding the corners. If the array cannot be
// created, v keeps the value it had.
void storeBox(davaveType &v, const float *corners) {
    Fits box;
    if (!box.create(4, 1, Fits::R4)) return;
    std::memcpy(box.r4data, corners, 4 * sizeof(float));
    v = box;
}

} // namespace

// ---- Routines without arguments or with plain numbers and texts ------------------

void davaveProcedure_pgbbuf() {
    requirePgplotDevice("pgbbuf");
    // In PGPLOT each pgbbuf is matched by a later pgebuf; output may be held back between the two.
    pgRouterBeginBuffer();
    // This hook follows the PGPLOT call in the drawing procedures. A check that throws leaves
    // before it, so it does not run for a refused call.
    pgRouterAfterCall();
}

// No device is required here, unlike in most neighbours; closing with nothing open is left to the
// router.
void davaveProcedure_pgclos() {
    pgRouterClose();
    pgRouterAfterCall();
}

void davaveProcedure_pgebuf() {
    requirePgplotDevice("pgebuf");
    pgRouterEndBuffer();
    pgRouterAfterCall();
}

// As with pgclos, the router is called without asking for an open device first.
void davaveProcedure_pgend() {
    pgRouterEnd();
    pgRouterAfterCall();
}

void davaveProcedure_pgeras() {
    requirePgplotDevice("pgeras");
    cpgeras();
    pgRouterAfterCall();
}

void davaveProcedure_pgetxt() {
    requirePgplotDevice("pgetxt");
    zzpgetxt();
    pgRouterAfterCall();
}

void davaveProcedure_pgiden() {
    requirePgplotDevice("pgiden");
    cpgiden();
    pgRouterAfterCall();
}

// Listing the device types makes sense before one is opened, so no device is asked for.
void davaveProcedure_pgldev() {
    pgRouterListDevices();
    pgRouterAfterCall();
}

void davaveProcedure_pgpage() {
    requirePgplotDevice("pgpage");
    pgRouterPage();
    pgRouterAfterCall();
}

// PGPLOT keeps the saved attributes on a stack; pgunsa takes back the latest set, so the two calls
// belong in pairs.
void davaveProcedure_pgsave() {
    requirePgplotDevice("pgsave");
    cpgsave();
    pgRouterAfterCall();
}

void davaveProcedure_pgunsa() {
    requirePgplotDevice("pgunsa");
    cpgunsa();
    pgRouterAfterCall();
}

void davaveProcedure_pgupdt() {
    requirePgplotDevice("pgupdt");
    pgRouterUpdate();
    pgRouterAfterCall();
}

// pgvstd and pgvstand make the same cpgvstd call and differ only in the name given to the device
// check.
void davaveProcedure_pgvstd() {
    requirePgplotDevice("pgvstd");
    cpgvstd();
    pgRouterAfterCall();
}

void davaveProcedure_pgvstand() {
    requirePgplotDevice("pgvstand");
    cpgvstd();
    pgRouterAfterCall();
}

// The plain drawing procedures below follow these steps: check the argument types, ask for a
// device and finite numbers, convert, call, then run the router's hook. The type check has to come
// first because the conversions rely on it.
void davaveProcedure_pgarro(davaveType a0, davaveType a1, davaveType a2, davaveType a3) {
    checkProcedureArguments(txString("pgarro"), a0, a1, a2, a3);
    drawable("pgarro", a0, a1, a2, a3);
    cpgarro(a0.toFloat(), a1.toFloat(), a2.toFloat(), a3.toFloat());
    pgRouterAfterCall();
}

void davaveProcedure_pgaxis(davaveType a0, davaveType a1, davaveType a2, davaveType a3, davaveType a4, davaveType a5, davaveType a6, davaveType a7, davaveType a8, davaveType a9, davaveType a10, davaveType a11, davaveType a12, davaveType a13) {
    checkProcedureArguments(txString("pgaxis"), a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13);
    drawable("pgaxis", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13);
    // 8 and 9 are the 1-based positions of a7, the major step, and a8, the number of subdivisions.
    // a5 and a6 are the values at the two ends of the axis, which the step has to suit.
    refuseIf("pgaxis", pgAxisTicksRefusal(8, 9, a7.toDouble(), a8.toDouble(), a5.toDouble(),
                                          a6.toDouble()));
    // The first argument is the option text and a8 is an integer; the rest go in as
    // single-precision numbers.
    zzpgaxis(a0.toString().c_str(), a1.toFloat(), a2.toFloat(), a3.toFloat(), a4.toFloat(), a5.toFloat(), a6.toFloat(), a7.toFloat(), a8.toInt(), a9.toFloat(), a10.toFloat(), a11.toFloat(), a12.toFloat(), a13.toFloat());
    pgRouterAfterCall();
}

void davaveProcedure_pgbox(davaveType a0, davaveType a1, davaveType a2, davaveType a3, davaveType a4, davaveType a5) {
    checkProcedureArguments(txString("pgbox"), a0, a1, a2, a3, a4, a5);
    drawable("pgbox", a0, a1, a2, a3, a4, a5);
    // Only the two tick intervals, a1 for x and a4 for y, are examined. The subdivision counts a2
    // and a5 go to PGPLOT as they are.
    refuseIf("pgbox", pgBoxTicksRefusal(a1.toDouble(), a4.toDouble()));
    cpgbox(a0.toString().c_str(), a1.toFloat(), a2.toInt(), a3.toString().c_str(), a4.toFloat(), a5.toInt());
    pgRouterAfterCall();
}

void davaveProcedure_pgcirc(davaveType a0, davaveType a1, davaveType a2) {
    checkProcedureArguments(txString("pgcirc"), a0, a1, a2);
    drawable("pgcirc", a0, a1, a2);
    // The radius is judged as a double, before it is narrowed to the float that PGPLOT takes.
    refuseIf("pgcirc", pgCircleRefusal(a2.toDouble()));
    cpgcirc(a0.toFloat(), a1.toFloat(), a2.toFloat());
    pgRouterAfterCall();
}

// Draws from the current pen position, which pgmove or an earlier pgdraw has set, to the new
// point, which then becomes the pen position.
void davaveProcedure_pgdraw(davaveType a0, davaveType a1) {
    checkProcedureArguments(txString("pgdraw"), a0, a1);
    drawable("pgdraw", a0, a1);
    zzpgdraw(a0.toFloat(), a1.toFloat());
    pgRouterAfterCall();
}

// a0 is the integer direction code; the point, the error length and the terminal size follow as
// floats.
void davaveProcedure_pgerr1(davaveType a0, davaveType a1, davaveType a2, davaveType a3, davaveType a4) {
    checkProcedureArguments(txString("pgerr1"), a0, a1, a2, a3, a4);
    drawable("pgerr1", a0, a1, a2, a3, a4);
    cpgerr1(a0.toInt(), a1.toFloat(), a2.toFloat(), a3.toFloat(), a4.toFloat());
    pgRouterAfterCall();
}

void davaveProcedure_pglab(davaveType a0, davaveType a1, davaveType a2) {
    checkProcedureArguments(txString("pglab"), a0, a1, a2);
    // All three arguments are texts, so the call serves to require a device; the texts reach the
    // number check with the real flag false.
    drawable("pglab", a0, a1, a2);
    cpglab(a0.toString().c_str(), a1.toString().c_str(), a2.toString().c_str());
    pgRouterAfterCall();
}

// The long name of pglab: the same call, with its own name in the messages.
void davaveProcedure_pglabel(davaveType a0, davaveType a1, davaveType a2) {
    checkProcedureArguments(txString("pglabel"), a0, a1, a2);
    drawable("pglabel", a0, a1, a2);
    cpglab(a0.toString().c_str(), a1.toString().c_str(), a2.toString().c_str());
    pgRouterAfterCall();
}

// Sets the pen position without drawing, as the starting point for pgdraw.
void davaveProcedure_pgmove(davaveType a0, davaveType a1) {
    checkProcedureArguments(txString("pgmove"), a0, a1);
    drawable("pgmove", a0, a1);
    zzpgmove(a0.toFloat(), a1.toFloat());
    pgRouterAfterCall();
}

// The order is side, displacement, coordinate, justification and text. Only the first and last are
// strings.
void davaveProcedure_pgmtxt(davaveType a0, davaveType a1, davaveType a2, davaveType a3, davaveType a4) {
    checkProcedureArguments(txString("pgmtxt"), a0, a1, a2, a3, a4);
    drawable("pgmtxt", a0, a1, a2, a3, a4);
    cpgmtxt(a0.toString().c_str(), a1.toFloat(), a2.toFloat(), a3.toFloat(), a4.toString().c_str());
    pgRouterAfterCall();
}

// The long name of pgmtxt; a change to the conversions there belongs here too.
void davaveProcedure_pgmtext(davaveType a0, davaveType a1, davaveType a2, davaveType a3, davaveType a4) {
    checkProcedureArguments(txString("pgmtext"), a0, a1, a2, a3, a4);
    drawable("pgmtext", a0, a1, a2, a3, a4);
    cpgmtxt(a0.toString().c_str(), a1.toFloat(), a2.toFloat(), a3.toFloat(), a4.toString().c_str());
    pgRouterAfterCall();
}

// PGPLOT numbers panels from 1, the column first and then the row, within the grid that pgsubp
// sets.
void davaveProcedure_pgpanl(davaveType a0, davaveType a1) {
    checkProcedureArguments(txString("pgpanl"), a0, a1);
    drawable("pgpanl", a0, a1);
    cpgpanl(a0.toInt(), a1.toInt());
    pgRouterAfterCall();
}

// Takes the width and then the ratio of height to width, not two lengths.
void davaveProcedure_pgpap(davaveType a0, davaveType a1) {
    checkProcedureArguments(txString("pgpap"), a0, a1);
    drawable("pgpap", a0, a1);
    cpgpap(a0.toFloat(), a1.toFloat());
    pgRouterAfterCall();
}

// The long name of pgpap, with the same two arguments.
void davaveProcedure_pgpaper(davaveType a0, davaveType a1) {
    checkProcedureArguments(txString("pgpaper"), a0, a1);
    drawable("pgpaper", a0, a1);
    cpgpap(a0.toFloat(), a1.toFloat());
    pgRouterAfterCall();
}

// Marks one point given by plain numbers, so the array size checks of pgpt are not needed.
void davaveProcedure_pgpt1(davaveType a0, davaveType a1, davaveType a2) {
    checkProcedureArguments(txString("pgpt1"), a0, a1, a2);
    drawable("pgpt1", a0, a1, a2);
    cpgpt1(a0.toFloat(), a1.toFloat(), a2.toInt());
    pgRouterAfterCall();
}

// The order is x, y, angle, justification and text; the text is the last argument here and in
// pgmtxt.
void davaveProcedure_pgptxt(davaveType a0, davaveType a1, davaveType a2, davaveType a3, davaveType a4) {
    checkProcedureArguments(txString("pgptxt"), a0, a1, a2, a3, a4);
    drawable("pgptxt", a0, a1, a2, a3, a4);
    cpgptxt(a0.toFloat(), a1.toFloat(), a2.toFloat(), a3.toFloat(), a4.toString().c_str());
    pgRouterAfterCall();
}

// The long name of pgptxt, with the same order of arguments.
void davaveProcedure_pgptext(davaveType a0, davaveType a1, davaveType a2, davaveType a3, davaveType a4) {
    checkProcedureArguments(txString("pgptext"), a0, a1, a2, a3, a4);
    drawable("pgptext", a0, a1, a2, a3, a4);
    cpgptxt(a0.toFloat(), a1.toFloat(), a2.toFloat(), a3.toFloat(), a4.toString().c_str());
    pgRouterAfterCall();
}

// The order is x1, x2, y1, y2, both x limits first, and not two corner points. pgsvp, pgswin,
// pgwnad and pgenv group their limits the same way.
void davaveProcedure_pgrect(davaveType a0, davaveType a1, davaveType a2, davaveType a3) {
    checkProcedureArguments(txString("pgrect"), a0, a1, a2, a3);
    drawable("pgrect", a0, a1, a2, a3);
    cpgrect(a0.toFloat(), a1.toFloat(), a2.toFloat(), a3.toFloat());
    pgRouterAfterCall();
}

// The fill style is an integer code; the angle of the arrow head and its barb fraction are floats.
void davaveProcedure_pgsah(davaveType a0, davaveType a1, davaveType a2) {
    checkProcedureArguments(txString("pgsah"), a0, a1, a2);
    drawable("pgsah", a0, a1, a2);
    cpgsah(a0.toInt(), a1.toFloat(), a2.toFloat());
    pgRouterAfterCall();
}

void davaveProcedure_pgscf(davaveType a0) {
    checkProcedureArguments(txString("pgscf"), a0);
    drawable("pgscf", a0);
    cpgscf(a0.toInt());
    pgRouterAfterCall();
}

void davaveProcedure_pgsch(davaveType a0) {
    checkProcedureArguments(txString("pgsch"), a0);
    drawable("pgsch", a0);
    // A height that is finite can still be refused here. The test sees the double, before the
    // conversion to float.
    refuseIf("pgsch", pgCharacterHeightRefusal(a0.toDouble()));
    cpgsch(a0.toFloat());
    pgRouterAfterCall();
}

void davaveProcedure_pgsci(davaveType a0) {
    checkProcedureArguments(txString("pgsci"), a0);
    drawable("pgsci", a0);
    cpgsci(a0.toInt());
    pgRouterAfterCall();
}

// Sets the lowest and highest colour index that the image routines may use; pgqcir reads the pair
// back.
void davaveProcedure_pgscir(davaveType a0, davaveType a1) {
    checkProcedureArguments(txString("pgscir"), a0, a1);
    drawable("pgscir", a0, a1);
    cpgscir(a0.toInt(), a1.toInt());
    pgRouterAfterCall();
}

void davaveProcedure_pgsclp(davaveType a0) {
    checkProcedureArguments(txString("pgsclp"), a0);
    drawable("pgsclp", a0);
    cpgsclp(a0.toInt());
    pgRouterAfterCall();
}

// Gives the colour index a0 a new red, green and blue, each from 0 to 1 in PGPLOT.
void davaveProcedure_pgscr(davaveType a0, davaveType a1, davaveType a2, davaveType a3) {
    checkProcedureArguments(txString("pgscr"), a0, a1, a2, a3);
    drawable("pgscr", a0, a1, a2, a3);
    zzpgscr(a0.toInt(), a1.toFloat(), a2.toFloat(), a3.toFloat());
    pgRouterAfterCall();
}

void davaveProcedure_pgscrl(davaveType a0, davaveType a1) {
    checkProcedureArguments(txString("pgscrl"), a0, a1);
    drawable("pgscrl", a0, a1);
    zzpgscrl(a0.toFloat(), a1.toFloat());
    pgRouterAfterCall();
}

void davaveProcedure_pgsfs(davaveType a0) {
    checkProcedureArguments(txString("pgsfs"), a0);
    drawable("pgsfs", a0);
    cpgsfs(a0.toInt());
    pgRouterAfterCall();
}

// Same role as pgscr, but the three floats are hue, lightness and saturation in that order.
void davaveProcedure_pgshls(davaveType a0, davaveType a1, davaveType a2, davaveType a3) {
    checkProcedureArguments(txString("pgshls"), a0, a1, a2, a3);
    drawable("pgshls", a0, a1, a2, a3);
    zzpgshls(a0.toInt(), a1.toFloat(), a2.toFloat(), a3.toFloat());
    pgRouterAfterCall();
}

// Sets the angle, spacing and phase of hatching; pgqhs returns them in the same order.
void davaveProcedure_pgshs(davaveType a0, davaveType a1, davaveType a2) {
    checkProcedureArguments(txString("pgshs"), a0, a1, a2);
    drawable("pgshs", a0, a1, a2);
    cpgshs(a0.toFloat(), a1.toFloat(), a2.toFloat());
    pgRouterAfterCall();
}

void davaveProcedure_pgsitf(davaveType a0) {
    checkProcedureArguments(txString("pgsitf"), a0);
    drawable("pgsitf", a0);
    zzpgsitf(a0.toInt());
    pgRouterAfterCall();
}

void davaveProcedure_pgsls(davaveType a0) {
    checkProcedureArguments(txString("pgsls"), a0);
    drawable("pgsls", a0);
    cpgsls(a0.toInt());
    pgRouterAfterCall();
}

void davaveProcedure_pgslw(davaveType a0) {
    checkProcedureArguments(txString("pgslw"), a0);
    drawable("pgslw", a0);
    cpgslw(a0.toInt());
    pgRouterAfterCall();
}

void davaveProcedure_pgstbg(davaveType a0) {
    checkProcedureArguments(txString("pgstbg"), a0);
    drawable("pgstbg", a0);
    cpgstbg(a0.toInt());
    pgRouterAfterCall();
}

// The two counts are panels across and down; pgpanl later picks one of them.
void davaveProcedure_pgsubp(davaveType a0, davaveType a1) {
    checkProcedureArguments(txString("pgsubp"), a0, a1);
    drawable("pgsubp", a0, a1);
    cpgsubp(a0.toInt(), a1.toInt());
    pgRouterAfterCall();
}

// The limits are fractions of the view surface in PGPLOT, whereas pgvsiz takes inches.
void davaveProcedure_pgsvp(davaveType a0, davaveType a1, davaveType a2, davaveType a3) {
    checkProcedureArguments(txString("pgsvp"), a0, a1, a2, a3);
    drawable("pgsvp", a0, a1, a2, a3);
    cpgsvp(a0.toFloat(), a1.toFloat(), a2.toFloat(), a3.toFloat());
    pgRouterAfterCall();
}

// The long name of pgsvp, with the limits in the same order.
void davaveProcedure_pgvport(davaveType a0, davaveType a1, davaveType a2, davaveType a3) {
    checkProcedureArguments(txString("pgvport"), a0, a1, a2, a3);
    drawable("pgvport", a0, a1, a2, a3);
    cpgsvp(a0.toFloat(), a1.toFloat(), a2.toFloat(), a3.toFloat());
    pgRouterAfterCall();
}

// Sets the world coordinates of the viewport's edges. Limits in descending order are valid in
// PGPLOT and reverse the axis.
void davaveProcedure_pgswin(davaveType a0, davaveType a1, davaveType a2, davaveType a3) {
    checkProcedureArguments(txString("pgswin"), a0, a1, a2, a3);
    drawable("pgswin", a0, a1, a2, a3);
    cpgswin(a0.toFloat(), a1.toFloat(), a2.toFloat(), a3.toFloat());
    pgRouterAfterCall();
}

// The long name of pgswin, calling the same routine.
void davaveProcedure_pgwindow(davaveType a0, davaveType a1, davaveType a2, davaveType a3) {
    checkProcedureArguments(txString("pgwindow"), a0, a1, a2, a3);
    drawable("pgwindow", a0, a1, a2, a3);
    cpgswin(a0.toFloat(), a1.toFloat(), a2.toFloat(), a3.toFloat());
    pgRouterAfterCall();
}

void davaveProcedure_pgtbox(davaveType a0, davaveType a1, davaveType a2, davaveType a3, davaveType a4, davaveType a5) {
    checkProcedureArguments(txString("pgtbox"), a0, a1, a2, a3, a4, a5);
    drawable("pgtbox", a0, a1, a2, a3, a4, a5);
    // The same tick test as in pgbox, since the arguments of the two routines have the same
    // layout.
    refuseIf("pgtbox", pgBoxTicksRefusal(a1.toDouble(), a4.toDouble()));
    cpgtbox(a0.toString().c_str(), a1.toFloat(), a2.toInt(), a3.toString().c_str(), a4.toFloat(), a5.toInt());
    pgRouterAfterCall();
}

void davaveProcedure_pgtext(davaveType a0, davaveType a1, davaveType a2) {
    checkProcedureArguments(txString("pgtext"), a0, a1, a2);
    drawable("pgtext", a0, a1, a2);
    cpgtext(a0.toFloat(), a1.toFloat(), a2.toString().c_str());
    pgRouterAfterCall();
}

// Ten arguments, of which only the last, the label, is a text; the first four give the ends of the
// axis.
void davaveProcedure_pgtick(davaveType a0, davaveType a1, davaveType a2, davaveType a3, davaveType a4, davaveType a5, davaveType a6, davaveType a7, davaveType a8, davaveType a9) {
    checkProcedureArguments(txString("pgtick"), a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
    drawable("pgtick", a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
    zzpgtick(a0.toFloat(), a1.toFloat(), a2.toFloat(), a3.toFloat(), a4.toFloat(), a5.toFloat(), a6.toFloat(), a7.toFloat(), a8.toFloat(), a9.toString().c_str());
    pgRouterAfterCall();
}

// The limits are in inches, the x pair before the y pair.
void davaveProcedure_pgvsiz(davaveType a0, davaveType a1, davaveType a2, davaveType a3) {
    checkProcedureArguments(txString("pgvsiz"), a0, a1, a2, a3);
    drawable("pgvsiz", a0, a1, a2, a3);
    cpgvsiz(a0.toFloat(), a1.toFloat(), a2.toFloat(), a3.toFloat());
    pgRouterAfterCall();
}

// The long name of pgvsiz; only the name in the messages differs.
void davaveProcedure_pgvsize(davaveType a0, davaveType a1, davaveType a2, davaveType a3) {
    checkProcedureArguments(txString("pgvsize"), a0, a1, a2, a3);
    drawable("pgvsize", a0, a1, a2, a3);
    cpgvsiz(a0.toFloat(), a1.toFloat(), a2.toFloat(), a3.toFloat());
    pgRouterAfterCall();
}

// The first and last arguments are texts, the side with its options and the label; the floats
// between them are displacement, width and the two intensity limits.
void davaveProcedure_pgwedg(davaveType a0, davaveType a1, davaveType a2, davaveType a3, davaveType a4, davaveType a5) {
    checkProcedureArguments(txString("pgwedg"), a0, a1, a2, a3, a4, a5);
    drawable("pgwedg", a0, a1, a2, a3, a4, a5);
    cpgwedg(a0.toString().c_str(), a1.toFloat(), a2.toFloat(), a3.toFloat(), a4.toFloat(), a5.toString().c_str());
    pgRouterAfterCall();
}

// Like pgswin, but PGPLOT also shrinks the viewport so that x and y have the same scale.
void davaveProcedure_pgwnad(davaveType a0, davaveType a1, davaveType a2, davaveType a3) {
    checkProcedureArguments(txString("pgwnad"), a0, a1, a2, a3);
    drawable("pgwnad", a0, a1, a2, a3);
    cpgwnad(a0.toFloat(), a1.toFloat(), a2.toFloat(), a3.toFloat());
    pgRouterAfterCall();
}

// Goes to the router without asking for a device, so drawable's finite-number check does not run
// either.
void davaveProcedure_pgask(davaveType a0) {
    checkProcedureArguments(txString("pgask"), a0);
    pgRouterAsk(a0.toInt());
    pgRouterAfterCall();
}

// The number is the identifier that the function form of pgopen returns; whether it names an open
// device is left to the router.
void davaveProcedure_pgslct(davaveType a0) {
    checkProcedureArguments(txString("pgslct"), a0);
    pgRouterSelect(a0.toInt());
    pgRouterAfterCall();
}

// Goes through the router rather than straight to cpgenv. Besides setting window and viewport,
// PGENV starts a new page, just as pgpage does.
void davaveProcedure_pgenv(davaveType a0, davaveType a1, davaveType a2, davaveType a3, davaveType a4, davaveType a5) {
    checkProcedureArguments(txString("pgenv"), a0, a1, a2, a3, a4, a5);
    drawable("pgenv", a0, a1, a2, a3, a4, a5);
    pgRouterEnv(a0.toFloat(), a1.toFloat(), a2.toFloat(), a3.toFloat(), a4.toInt(), a5.toInt());
    pgRouterAfterCall();
}
// ---- Device routines ---------------------------------------------------------

void davaveProcedure_pgbeg(davaveType unit, davaveType file, davaveType nx, davaveType ny) {
    // No device is required because this is the call that opens one.
    checkProcedureArguments(txString("pgbeg"), unit, file, nx, ny);
    // The router's status is not passed on here; a script that wants it uses the function form,
    // davaveFunction_pgbeg.
    pgRouterBegin(unit.toInt(), file.toString().c_str(), nx.toInt(), ny.toInt());
    pgRouterAfterCall();
}
// The long name of pgbeg, checked under its own name.
void davaveProcedure_pgbegin(davaveType unit, davaveType file, davaveType nx, davaveType ny) {
    checkProcedureArguments(txString("pgbegin"), unit, file, nx, ny);
    pgRouterBegin(unit.toInt(), file.toString().c_str(), nx.toInt(), ny.toInt());
    pgRouterAfterCall();
}
void davaveProcedure_pgopen(davaveType device) {
    checkProcedureArguments(txString("pgopen"), device);
    // The identifier of the new device is dropped in this form; davaveFunction_pgopen returns it.
    pgRouterOpen(device.toString().c_str());
    pgRouterAfterCall();
}
void davaveProcedure_pgscrn(davaveType ci, davaveType name) {
    checkProcedureArguments(txString("pgscrn"), ci, name);
    // Only the colour index can fail the number check; the colour name is a text.
    drawable("pgscrn", ci, name);
    int ier = 0;
    zzpgscrn(ci.toInt(), name.toString().c_str(), &ier);
    pgRouterAfterCall();
}

// ---- Array routines ----------------------------------------------------------

void davaveProcedure_pgline(davaveType n, davaveType x, davaveType y) {
    checkProcedureArguments(txString("pgline"), n, x, y);
    drawable("pgline", n, x, y);
    // The sizes are checked before any buffer is built, because PGPLOT gets bare pointers and
    // cannot tell how long the arrays are.
    pointsFit("pgline", n, {&x, &y}, "Inconsistent number of points");
    floatBuffer bx(x), by(y);
    // A count of 0 or less draws nothing and is no error, and so is a buffer that is not ok. The
    // router's hook runs in either case.
    if (n.toInt() > 0 && bx.ok() && by.ok()) zzpgline(n.toInt(), bx.data(), by.data());
    pgRouterAfterCall();
}
// Same steps as pgline, but the points are the corners of a polygon, which PGPLOT closes from the
// last to the first.
void davaveProcedure_pgpoly(davaveType n, davaveType x, davaveType y) {
    checkProcedureArguments(txString("pgpoly"), n, x, y);
    drawable("pgpoly", n, x, y);
    pointsFit("pgpoly", n, {&x, &y}, "Inconsistent number of points");
    floatBuffer bx(x), by(y);
    if (n.toInt() > 0 && bx.ok() && by.ok()) cpgpoly(n.toInt(), bx.data(), by.data());
    pgRouterAfterCall();
}
// Common body of pgpt and pgpoint. The name passed in appears in the messages, and one symbol
// serves all the points.
static void pointsBody(const char *name, davaveType &n, davaveType &x, davaveType &y,
                       davaveType &symbol) {
    checkProcedureArguments(txString(name), n, x, y, symbol);
    drawable(name, n, x, y, symbol);
    pointsFit(name, n, {&x, &y}, "Inconsistent number of points");
    floatBuffer bx(x), by(y);
    if (n.toInt() > 0 && bx.ok() && by.ok()) cpgpt(n.toInt(), bx.data(), by.data(), symbol.toInt());
    pgRouterAfterCall();
}
void davaveProcedure_pgpt(davaveType n, davaveType x, davaveType y, davaveType symbol) {
    pointsBody("pgpt", n, x, y, symbol);
}
void davaveProcedure_pgpoint(davaveType n, davaveType x, davaveType y, davaveType symbol) {
    pointsBody("pgpoint", n, x, y, symbol);
}
void davaveProcedure_pgpnts(davaveType n, davaveType x, davaveType y, davaveType symbol,
                            davaveType ns) {
    checkProcedureArguments(txString("pgpnts"), n, x, y, symbol, ns);
    drawable("pgpnts", n, x, y, symbol, ns);
    pointsFit("pgpnts", n, {&x, &y}, "Inconsistent number of points");
    // There are two counts: n is held against the coordinates and ns against the symbols, and the
    // two need not be equal.
    pointsFit("pgpnts", ns, {&symbol}, "Inconsistent number of symbols");
    // With no points the symbols are not converted, so a bad symbol is not reported, but the hook
    // still runs.
    if (n.toInt() <= 0) return pgRouterAfterCall();
    std::vector<int> symbols;
    // 4 is the place of symbol in the argument list, used when an element is refused. The symbols
    // are integers in PGPLOT, so they cannot go through floatBuffer like the coordinates.
    if (!integerBuffer("pgpnts", 4, symbol, ns.toInt(), symbols)) return;
    floatBuffer bx(x), by(y);
    if (bx.ok() && by.ok())
        zzpgpnts(n.toInt(), bx.data(), by.data(), symbols.data(), ns.toInt());
    pgRouterAfterCall();
}
void davaveProcedure_pgbin(davaveType nbin, davaveType x, davaveType data, davaveType center) {
    checkProcedureArguments(txString("pgbin"), nbin, x, data, center);
    drawable("pgbin", nbin, x, data, center);
    // PGPLOT reads nbin values of both arrays: a larger count is refused.
    pointsFit("pgbin", nbin, {&x, &data}, "Inconsistent number of points");
    floatBuffer bx(x), bd(data);
    // center is a logical in PGPLOT, so 0 means that x holds the left edges of the bins and
    // another value means their centres.
    if (nbin.toInt() > 0 && bx.ok() && bd.ok()) cpgbin(nbin.toInt(), bx.data(), bd.data(), center.toInt());
    pgRouterAfterCall();
}
void davaveProcedure_pgerrb(davaveType dir, davaveType n, davaveType x, davaveType y,
                            davaveType e, davaveType t) {
    checkProcedureArguments(txString("pgerrb"), dir, n, x, y, e, t);
    drawable("pgerrb", dir, n, x, y, e, t);
    // The array of error lengths is held against n along with both coordinates; t is a single
    // number and needs no size check.
    pointsFit("pgerrb", n, {&x, &y, &e}, "Inconsistent number of array elements");
    floatBuffer bx(x), by(y), be(e);
    if (n.toInt() > 0 && bx.ok() && by.ok() && be.ok())
        cpgerrb(dir.toInt(), n.toInt(), bx.data(), by.data(), be.data(), t.toFloat());
    pgRouterAfterCall();
}
void davaveProcedure_pgerrx(davaveType n, davaveType x1, davaveType x2, davaveType y,
                            davaveType t) {
    checkProcedureArguments(txString("pgerrx"), n, x1, x2, y, t);
    drawable("pgerrx", n, x1, x2, y, t);
    // Both ends of each bar come as arrays, so three arrays must reach n elements.
    pointsFit("pgerrx", n, {&x1, &x2, &y}, "Inconsistent number of array elements");
    floatBuffer b1(x1), b2(x2), by(y);
    if (n.toInt() > 0 && b1.ok() && b2.ok() && by.ok())
        cpgerrx(n.toInt(), b1.data(), b2.data(), by.data(), t.toFloat());
    pgRouterAfterCall();
}
void davaveProcedure_pgerry(davaveType n, davaveType x, davaveType y1, davaveType y2,
                            davaveType t) {
    checkProcedureArguments(txString("pgerry"), n, x, y1, y2, t);
    drawable("pgerry", n, x, y1, y2, t);
    // The vertical counterpart of pgerrx: one x and two y ends for each bar.
    pointsFit("pgerry", n, {&x, &y1, &y2}, "Inconsistent number of array elements");
    floatBuffer bx(x), b1(y1), b2(y2);
    if (n.toInt() > 0 && bx.ok() && b1.ok() && b2.ok())
        cpgerry(n.toInt(), bx.data(), b1.data(), b2.data(), t.toFloat());
    pgRouterAfterCall();
}
void davaveProcedure_pghist(davaveType n, davaveType data, davaveType datmin, davaveType datmax,
                            davaveType nbin, davaveType flag) {
    checkProcedureArguments(txString("pghist"), n, data, datmin, datmax, nbin, flag);
    drawable("pghist", n, data, datmin, datmax, nbin, flag);
    pointsFit("pghist", n, {&data}, "Inconsistent number of array elements");
    // n and nbin are judged together after the size check and before the buffer is built, so a
    // refused histogram costs no conversion.
    refuseIf("pghist", pgHistogramRefusal(n.toInt(), nbin.toInt()));
    floatBuffer bd(data);
    if (n.toInt() > 0 && bd.ok())
        cpghist(n.toInt(), bd.data(), datmin.toFloat(), datmax.toFloat(), nbin.toInt(),
                flag.toInt());
    pgRouterAfterCall();
}
void davaveProcedure_pgctab(davaveType l, davaveType r, davaveType g, davaveType b,
                            davaveType nc, davaveType contra, davaveType bright) {
    checkProcedureArguments(txString("pgctab"), l, r, g, b, nc, contra, bright);
    drawable("pgctab", l, r, g, b, nc, contra, bright);
    // One count covers all four tables: nc = 16 needs at least 16 elements in each of l, r, g and
    // b.
    pointsFit("pgctab", nc, {&l, &r, &g, &b}, "Inconsistent number of color entries");
    floatBuffer bl(l), br(r), bg(g), bb(b);
    if (nc.toInt() > 0 && bl.ok() && br.ok() && bg.ok() && bb.ok())
        zzpgctab(bl.data(), br.data(), bg.data(), bb.data(), nc.toInt(), contra.toFloat(),
                bright.toFloat());
    pgRouterAfterCall();
}

// The contour routines share their checks: dimensions, then the levels
// (when the routine has them), then the transform.
static void contourChecks(const char *name, davaveType *v, bool levels) {
    // v must follow the order of the script's arguments: v[0] the array, v[1] and v[2] its
    // dimensions, v[3] to v[6] the index range, v[7] the levels, v[8] their count and v[9] the
    // transform.
    dimensionsFit(name, v[0], v[1], v[2], "Args 2 and 3 don't match given array");
    rangeFits(name, v + 1);
    // The count may be negative, since PGPLOT uses its sign to choose the line styles; only its
    // size is compared, so -5 needs at least 5 levels. Widening to long first keeps the absolute
    // value of the smallest int in range where long is wider than int.
    if (levels && std::abs(static_cast<long>(v[8].toInt())) > elementsOf(v[7]))
        fail(name, "Args 8 and 9 don't match");
    transformFits(name, levels ? v[9] : v[9]);
}

// Common body of pgconb, pgcons and pgcont. v must have eleven entries when blank is true, because
// v[10] is then read as the blanking value; otherwise it has ten.
static void levelContour(const char *name, davaveType *v, bool blank) {
    drawableValues(name, v, blank ? 11 : 10);
    contourChecks(name, v, true);
    floatBuffer ba(v[0]), bc(v[7]), bt(v[9]);
    if (ba.ok() && bc.ok() && bt.ok()) {
        // The order is idim, jdim, i1, i2, j1, j2, as the three contour calls expect.
        const int d[6] = {v[1].toInt(), v[2].toInt(), v[3].toInt(),
                          v[4].toInt(), v[5].toInt(), v[6].toInt()};
        // blank is tested first, and after that the name decides between pgcons and pgcont. The
        // name therefore selects the routine as well as labelling the messages, and any name other
        // than "pgcons" ends in cpgcont.
        if (blank)
            zzpgconb(ba.data(), d[0], d[1], d[2], d[3], d[4], d[5], bc.data(), v[8].toInt(),
                    bt.data(), v[10].toFloat());
        else if (std::strcmp(name, "pgcons") == 0)
            cpgcons(ba.data(), d[0], d[1], d[2], d[3], d[4], d[5], bc.data(), v[8].toInt(),
                    bt.data());
        else
            cpgcont(ba.data(), d[0], d[1], d[2], d[3], d[4], d[5], bc.data(), v[8].toInt(),
                    bt.data());
    }
    pgRouterAfterCall();
}

void davaveProcedure_pgconb(davaveType a, davaveType idim, davaveType jdim, davaveType i1,
                            davaveType i2, davaveType j1, davaveType j2, davaveType c,
                            davaveType nc, davaveType tr, davaveType blank) {
    checkProcedureArguments(txString("pgconb"), a, idim, jdim, i1, i2, j1, j2, c, nc, tr, blank);
    // The order of the entries is what levelContour and contourChecks index by, so it must not
    // change on its own.
    davaveType v[] = {a, idim, jdim, i1, i2, j1, j2, c, nc, tr, blank};
    levelContour("pgconb", v, true);
}
void davaveProcedure_pgcons(davaveType a, davaveType idim, davaveType jdim, davaveType i1,
                            davaveType i2, davaveType j1, davaveType j2, davaveType c,
                            davaveType nc, davaveType tr) {
    checkProcedureArguments(txString("pgcons"), a, idim, jdim, i1, i2, j1, j2, c, nc, tr);
    // Ten entries and no blanking value, hence false in the call below: true would read past the
    // end of v.
    davaveType v[] = {a, idim, jdim, i1, i2, j1, j2, c, nc, tr};
    levelContour("pgcons", v, false);
}
void davaveProcedure_pgcont(davaveType a, davaveType idim, davaveType jdim, davaveType i1,
                            davaveType i2, davaveType j1, davaveType j2, davaveType c,
                            davaveType nc, davaveType tr) {
    checkProcedureArguments(txString("pgcont"), a, idim, jdim, i1, i2, j1, j2, c, nc, tr);
    // The same layout as for pgcons; only the name steers levelContour to cpgcont.
    davaveType v[] = {a, idim, jdim, i1, i2, j1, j2, c, nc, tr};
    levelContour("pgcont", v, false);
}
void davaveProcedure_pgconf(davaveType a, davaveType idim, davaveType jdim, davaveType i1,
                            davaveType i2, davaveType j1, davaveType j2, davaveType c1,
                            davaveType c2, davaveType tr) {
    checkProcedureArguments(txString("pgconf"), a, idim, jdim, i1, i2, j1, j2, c1, c2, tr);
    drawable("pgconf", a, idim, jdim, i1, i2, j1, j2, c1, c2, tr);
    // Only the first seven arguments are collected, which is as far as rangeFits reads from v + 1.
    // c1 and c2 are single levels here, so contourChecks with its level array does not fit.
    davaveType v[] = {a, idim, jdim, i1, i2, j1, j2};
    dimensionsFit("pgconf", a, idim, jdim, "Args 2 and 3 don't match given array");
    rangeFits("pgconf", v + 1);
    // The transform is passed by itself because v stops before it.
    transformFits("pgconf", tr);
    floatBuffer ba(a), bt(tr);
    if (ba.ok() && bt.ok())
        zzpgconf(ba.data(), idim.toInt(), jdim.toInt(), i1.toInt(), i2.toInt(), j1.toInt(),
                j2.toInt(), c1.toFloat(), c2.toFloat(), bt.data());
    pgRouterAfterCall();
}
void davaveProcedure_pgconl(davaveType a, davaveType idim, davaveType jdim, davaveType i1,
                            davaveType i2, davaveType j1, davaveType j2, davaveType c,
                            davaveType tr, davaveType label, davaveType intval,
                            davaveType minint) {
    checkProcedureArguments(txString("pgconl"), a, idim, jdim, i1, i2, j1, j2, c, tr, label,
                            intval, minint);
    drawable("pgconl", a, idim, jdim, i1, i2, j1, j2, c, tr, label, intval, minint);
    // As in pgconf, v carries just the dimensions and the range. This routine labels a single
    // level c, so there is no count of levels to check.
    davaveType v[] = {a, idim, jdim, i1, i2, j1, j2};
    dimensionsFit("pgconl", a, idim, jdim, "Args 2 and 3 don't match given array");
    rangeFits("pgconl", v + 1);
    transformFits("pgconl", tr);
    floatBuffer ba(a), bt(tr);
    // intval and minint, which control the spacing of the labels along the contour, are passed as
    // integers unchanged.
    if (ba.ok() && bt.ok())
        zzpgconl(ba.data(), idim.toInt(), jdim.toInt(), i1.toInt(), i2.toInt(), j1.toInt(),
                j2.toInt(), c.toFloat(), bt.data(), label.toString().c_str(), intval.toInt(),
                minint.toInt());
    pgRouterAfterCall();
}

// Common body of pggray and pgimag, whose ten arguments have the same layout: array, dimensions,
// range, two limiting values and transform. Unlike levelContour, it also runs the argument check
// itself.
static void imageBody(const char *name, davaveType *v, bool gray) {
    checkProcedureArguments(txString(name), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
                            v[9]);
    drawableValues(name, v, 10);
    // The order matters: the dimensions are proved to lie within the array first, and then the
    // range within the dimensions. Together they keep PGPLOT's reads inside the data.
    dimensionsFit(name, v[0], v[1], v[2], "Dimensions don't match given array");
    rangeFits(name, v + 1);
    transformFits(name, v[9]);
    floatBuffer ba(v[0]), bt(v[9]);
    if (ba.ok() && bt.ok()) {
        // Both routines have the same signature, so the choice is a function pointer and the call
        // is written once.
        auto routine = gray ? zzpggray : zzpgimag;
        routine(ba.data(), v[1].toInt(), v[2].toInt(), v[3].toInt(), v[4].toInt(), v[5].toInt(),
                v[6].toInt(), v[7].toFloat(), v[8].toFloat(), bt.data());
    }
    pgRouterAfterCall();
}
void davaveProcedure_pggray(davaveType a, davaveType idim, davaveType jdim, davaveType i1,
                            davaveType i2, davaveType j1, davaveType j2, davaveType fg,
                            davaveType bg, davaveType tr) {
    // fg and bg take the places v[7] and v[8] that imageBody passes on as the two limits.
    davaveType v[] = {a, idim, jdim, i1, i2, j1, j2, fg, bg, tr};
    imageBody("pggray", v, true);
}
void davaveProcedure_pgimag(davaveType a, davaveType idim, davaveType jdim, davaveType i1,
                            davaveType i2, davaveType j1, davaveType j2, davaveType a1,
                            davaveType a2, davaveType tr) {
    // a1 and a2 stand where pggray has fg and bg; false selects zzpgimag.
    davaveType v[] = {a, idim, jdim, i1, i2, j1, j2, a1, a2, tr};
    imageBody("pgimag", v, false);
}
void davaveProcedure_pghi2d(davaveType data, davaveType nxv, davaveType nyv, davaveType ix1,
                            davaveType ix2, davaveType iy1, davaveType iy2, davaveType x,
                            davaveType ioff, davaveType bias, davaveType center,
                            davaveType ylims) {
    checkProcedureArguments(txString("pghi2d"), data, nxv, nyv, ix1, ix2, iy1, iy2, x, ioff, bias,
                            center, ylims);
    drawable("pghi2d", data, nxv, nyv, ix1, ix2, iy1, iy2, x, ioff, bias, center, ylims);
    dimensionsFit("pghi2d", data, nxv, nyv, "Dimensions don't match given array");
    // The subtraction is done in long, which avoids int overflow for extreme indices where long is
    // wider than int. The span is one less than the number of columns drawn.
    const long span = static_cast<long>(ix2.toInt()) - ix1.toInt();
    // Stricter than rangeFits, which would let a single column pass: equal indices are refused
    // here.
    if (span <= 0) fail("pghi2d", "IX2 must be greater than IX1");
    // With ix1 = 3 and ix2 = 7 the span is 4 but five columns are drawn, so x needs five elements:
    // 4 >= 4 is refused and 4 >= 5 is not.
    if (span >= elementsOf(x)) fail("pghi2d", "Number of elements of abscissae too small");
    // The work array needs one element per column, by the same rule as x.
    if (span >= elementsOf(ylims)) fail("pghi2d", "Work array too small");
    davaveType v[] = {data, nxv, nyv, ix1, ix2, iy1, iy2};
    rangeFits("pghi2d", v + 1);
    floatBuffer bd(data), bx(x), by(ylims);
    if (bd.ok() && bx.ok() && by.ok()) {
        // PGHI2D writes its work array: a private copy, never the caller's.
        std::vector<float> work(by.data(), by.data() + elementsOf(ylims));
        // The offset is an integer and the bias a float; center becomes a true or false value, any
        // number but 0 being true.
        zzpghi2d(bd.data(), nxv.toInt(), nyv.toInt(), ix1.toInt(), ix2.toInt(), iy1.toInt(),
                 iy2.toInt(), bx.data(), ioff.toInt(), bias.toFloat(), center.toInt() != 0,
                 work.data());
    }
    pgRouterAfterCall();
}
void davaveProcedure_pgvect(davaveType a, davaveType b, davaveType idim, davaveType jdim,
                            davaveType i1, davaveType i2, davaveType j1, davaveType j2,
                            davaveType c, davaveType nc, davaveType tr, davaveType blank) {
    checkProcedureArguments(txString("pgvect"), a, b, idim, jdim, i1, i2, j1, j2, c, nc, tr,
                            blank);
    drawable("pgvect", a, b, idim, jdim, i1, i2, j1, j2, c, nc, tr, blank);
    // The sizes must be equal here, not just large enough as in dimensionsFit. With a and b both
    // 20 x 30, idim has to be 20 and jdim 30.
    if (axisLength(a, 1) != axisLength(b, 1) || axisLength(a, 2) != axisLength(b, 2) ||
        idim.toInt() != axisLength(a, 1) || jdim.toInt() != axisLength(a, 2))
        fail("pgvect", "Inconsistent array sizes");
    transformFits("pgvect", tr);
    // b is left out because it has just been shown to have the same dimensions as a, so a range
    // that fits one fits the other.
    davaveType v[] = {a, idim, jdim, i1, i2, j1, j2};
    rangeFits("pgvect", v + 1);
    floatBuffer ba(a), bb(b), bt(tr);
    if (ba.ok() && bb.ok() && bt.ok())
        cpgvect(ba.data(), bb.data(), idim.toInt(), jdim.toInt(), i1.toInt(), i2.toInt(),
                j1.toInt(), j2.toInt(), c.toFloat(), nc.toInt(), bt.data(), blank.toFloat());
    pgRouterAfterCall();
}
void davaveProcedure_pgpixl(davaveType ia, davaveType idim, davaveType jdim, davaveType i1,
                            davaveType i2, davaveType j1, davaveType j2, davaveType x1,
                            davaveType x2, davaveType y1, davaveType y2) {
    checkProcedureArguments(txString("pgpixl"), ia, idim, jdim, i1, i2, j1, j2, x1, x2, y1, y2);
    drawable("pgpixl", ia, idim, jdim, i1, i2, j1, j2, x1, x2, y1, y2);
    davaveType v[] = {ia, idim, jdim, i1, i2, j1, j2};
    // This only holds the range against the stated dimensions. The real number of elements goes to
    // pgPixelCells below, in place of a dimensionsFit call.
    rangeFits("pgpixl", v + 1);
    floatBuffer colours(ia);
    // A buffer that is not ok throws here instead of skipping the drawing, because pgPixelCells is
    // handed its data straight afterwards.
    if (!colours.ok()) fail("pgpixl", "Memory allocation error");
    std::vector<int> cells;
    // cells receives the colour indices as integers, and a refusal ends the call before anything
    // is drawn.
    refuseIf("pgpixl", pgPixelCells(1, colours.data(), elementsOf(ia), idim.toInt(), jdim.toInt(),
                                    i1.toInt(), i2.toInt(), j1.toInt(), j2.toInt(), cells));
    // Both ends of the range count: i1 = 3, i2 = 7 gives ni = 5, and j1 = 2, j2 = 4 gives nj = 3.
    // The call below then addresses cells as a 5 x 3 array from 1, no longer by the caller's
    // indices.
    const int ni = i2.toInt() - i1.toInt() + 1, nj = j2.toInt() - j1.toInt() + 1;
    // An empty target area draws nothing, but only after the arguments have passed the refusals
    // above.
    if (!pgPixelAreaEmpty(x1.toFloat(), x2.toFloat(), y1.toFloat(), y2.toFloat()))
        zzpgpixl(cells.data(), ni, nj, 1, ni, 1, nj, x1.toFloat(), x2.toFloat(), y1.toFloat(),
                y2.toFloat());
    pgRouterAfterCall();
}

// ---- Queries: every result argument receives its value ------------------------

#define PGQ_INT1(name, routine)                                                                    \
    void davaveProcedure_##name(davaveType &r0) {                                                  \
        prepared(r0);                                                                              \
        checkProcedureArguments(txString(#name), r0);                                              \
        requirePgplotDevice(#name);                                                                      \
        int v0 = 0;                                                                                \
        routine(&v0);                                                                              \
        r0 = v0;                                                                                   \
    }
// Each of these lines defines one procedure. It prepares the result argument, checks it, requires
// a device, calls the routine on a local int and stores that at the end, so a refusal does not
// leave half a result. The name also supplies the text in the messages.
PGQ_INT1(pgqcf, cpgqcf)
PGQ_INT1(pgqci, cpgqci)
PGQ_INT1(pgqclp, cpgqclp)
PGQ_INT1(pgqfs, cpgqfs)
PGQ_INT1(pgqitf, zzpgqitf)
PGQ_INT1(pgqls, cpgqls)
PGQ_INT1(pgqlw, cpgqlw)
PGQ_INT1(pgqtbg, cpgqtbg)
#undef PGQ_INT1

// The number of device types needs no device.
void davaveProcedure_pgqndt(davaveType &r0) {
    // Has to come before the check, which would otherwise meet an unset variable. The other
    // queries keep this order too.
    prepared(r0);
    checkProcedureArguments(txString("pgqndt"), r0);
    int v0 = 0;
    pgRouterDeviceTypeCount(&v0);
    r0 = v0;
}

void davaveProcedure_pgqid(davaveType &id) {
    prepared(id);
    checkProcedureArguments(txString("pgqid"), id);
    // No device is required, so a script can ask for the current identifier at any time.
    id = pgRouterCurrentId();
}
void davaveProcedure_pgqch(davaveType &size) {
    prepared(size);
    checkProcedureArguments(txString("pgqch"), size);
    requirePgplotDevice("pgqch");
    float v = 0;
    cpgqch(&v);
    // PGPLOT answers in single precision; the value is widened to the double that davaveType holds
    // for reals. The other queries with real results do the same.
    size = static_cast<double>(v);
}

// The form for two integer results. Both are stored after the routine returns, r0 first, so if a
// script passes one variable twice it ends up with the second result.
#define PGQ_INT2(name, routine)                                                                    \
    void davaveProcedure_##name(davaveType &r0, davaveType &r1) {                                  \
        prepared(r0, r1);                                                                          \
        checkProcedureArguments(txString(#name), r0, r1);                                          \
        requirePgplotDevice(#name);                                                                      \
        int v0 = 0, v1 = 0;                                                                        \
        routine(&v0, &v1);                                                                         \
        r0 = v0;                                                                                   \
        r1 = v1;                                                                                   \
    }
// pgqcir calls PGPLOT directly, while pgqcol asks the router.
PGQ_INT2(pgqcir, cpgqcir)
PGQ_INT2(pgqcol, pgRouterQueryColourRange)

void davaveProcedure_pgqpos(davaveType &x, davaveType &y) {
    // The old contents of x and y are not used; they only have to satisfy the checker.
    prepared(x, y);
    checkProcedureArguments(txString("pgqpos"), x, y);
    requirePgplotDevice("pgqpos");
    float a = 0, b = 0;
    zzpgqpos(&a, &b);
    x = static_cast<double>(a);
    y = static_cast<double>(b);
}
void davaveProcedure_pgqah(davaveType &fs, davaveType &angle, davaveType &barb) {
    prepared(fs, angle, barb);
    checkProcedureArguments(txString("pgqah"), fs, angle, barb);
    requirePgplotDevice("pgqah");
    // The fill style comes back as an integer and the other two as floats, so the locals differ in
    // type, matching what pgsah takes.
    int f = 0;
    float a = 0, b = 0;
    cpgqah(&f, &a, &b);
    fs = f;
    angle = static_cast<double>(a);
    barb = static_cast<double>(b);
}
void davaveProcedure_pgqhs(davaveType &angle, davaveType &sepn, davaveType &phase) {
    prepared(angle, sepn, phase);
    checkProcedureArguments(txString("pgqhs"), angle, sepn, phase);
    requirePgplotDevice("pgqhs");
    float a = 0, s = 0, p = 0;
    // The three results have the order and meaning of pgshs's arguments, so they can be passed
    // back to it.
    cpgqhs(&a, &s, &p);
    angle = static_cast<double>(a);
    sepn = static_cast<double>(s);
    phase = static_cast<double>(p);
}
void davaveProcedure_pgqcr(davaveType ci, davaveType &cr, davaveType &cg, davaveType &cb) {
    // Only the results are prepared. ci is an input, so an unset one reaches the checker as it is.
    prepared(cr, cg, cb);
    checkProcedureArguments(txString("pgqcr"), ci, cr, cg, cb);
    // The results are left out, since their old contents do not matter; only the index is tested.
    drawable("pgqcr", ci);
    float r = 0, g = 0, b = 0;
    zzpgqcr(ci.toInt(), &r, &g, &b);
    cr = static_cast<double>(r);
    cg = static_cast<double>(g);
    cb = static_cast<double>(b);
}
void davaveProcedure_pgqcs(davaveType units, davaveType &xch, davaveType &ych) {
    prepared(xch, ych);
    checkProcedureArguments(txString("pgqcs"), units, xch, ych);
    drawable("pgqcs", units);
    float a = 0, b = 0;
    // units picks the unit of both results and is passed on as an integer without a range check
    // here.
    zzpgqcs(units.toInt(), &a, &b);
    xch = static_cast<double>(a);
    ych = static_cast<double>(b);
}
void davaveProcedure_pglen(davaveType units, davaveType string, davaveType &xl, davaveType &yl) {
    prepared(xl, yl);
    checkProcedureArguments(txString("pglen"), units, string, xl, yl);
    // The results xl and yl stay out of the test; the positions 1 and 2 still match the script's
    // argument list.
    drawable("pglen", units, string);
    float a = 0, b = 0;
    zzpglen(units.toInt(), string.toString().c_str(), &a, &b);
    xl = static_cast<double>(a);
    yl = static_cast<double>(b);
}
void davaveProcedure_pgrnge(davaveType x1, davaveType x2, davaveType &xlo, davaveType &xhi) {
    prepared(xlo, xhi);
    checkProcedureArguments(txString("pgrnge"), x1, x2, xlo, xhi);
    float a = 0, b = 0;
    // Pure arithmetic on the two limits, widening the range for an axis, so no device is asked for
    // and the router's hook is not called.
    cpgrnge(x1.toFloat(), x2.toFloat(), &a, &b);
    xlo = static_cast<double>(a);
    xhi = static_cast<double>(b);
}

// Common body of pgqvp and pgqvsz. The routine comes in as a pointer and must return its four
// floats in the order x1, x2, y1, y2.
static void viewportQuery(const char *name, void (*routine)(int, float *, float *, float *, float *),
                          davaveType &units, davaveType &x1, davaveType &x2, davaveType &y1,
                          davaveType &y2) {
    prepared(x1, x2, y1, y2);
    checkProcedureArguments(txString(name), units, x1, x2, y1, y2);
    drawable(name, units);
    float v[4] = {0, 0, 0, 0};
    routine(units.toInt(), &v[0], &v[1], &v[2], &v[3]);
    x1 = static_cast<double>(v[0]);
    x2 = static_cast<double>(v[1]);
    y1 = static_cast<double>(v[2]);
    y2 = static_cast<double>(v[3]);
}
void davaveProcedure_pgqvp(davaveType units, davaveType &x1, davaveType &x2, davaveType &y1,
                           davaveType &y2) {
    // Returns the limits of the current viewport, in the units asked for.
    viewportQuery("pgqvp", zzpgqvp, units, x1, x2, y1, y2);
}
void davaveProcedure_pgqvsz(davaveType units, davaveType &x1, davaveType &x2, davaveType &y1,
                            davaveType &y2) {
    // Differs from pgqvp only in the routine: PGQVSZ describes the whole view surface, not the
    // viewport.
    viewportQuery("pgqvsz", zzpgqvsz, units, x1, x2, y1, y2);
}
void davaveProcedure_pgqwin(davaveType &x1, davaveType &x2, davaveType &y1, davaveType &y2) {
    prepared(x1, x2, y1, y2);
    checkProcedureArguments(txString("pgqwin"), x1, x2, y1, y2);
    requirePgplotDevice("pgqwin");
    float v[4] = {0, 0, 0, 0};
    // There is no units argument because the window is always given in world coordinates. The
    // order is the one pgswin takes, so the results can restore the window later.
    cpgqwin(&v[0], &v[1], &v[2], &v[3]);
    x1 = static_cast<double>(v[0]);
    x2 = static_cast<double>(v[1]);
    y1 = static_cast<double>(v[2]);
    y2 = static_cast<double>(v[3]);
}

void davaveProcedure_pgqinf(davaveType item, davaveType &value, davaveType &length) {
    prepared(value, length);
    checkProcedureArguments(txString("pgqinf"), item, value, length);
    char buffer[textCapacity] = {};
    // n goes in as the capacity of buffer and comes back as the length of the text. It must be set
    // before the call.
    int n = textCapacity;
    // No device check is made here, so questions that do not depend on an open device reach the
    // router.
    pgRouterQueryInfo(item.toString().c_str(), buffer, &n);
    value = textOf(buffer, n);
    length = n;
}
void davaveProcedure_pgqdt(davaveType n, davaveType &type, davaveType &tlen, davaveType &descr,
                           davaveType &dlen, davaveType &inter) {
    // The five results are prepared in two calls only for the sake of layout; the order among them
    // has no effect.
    prepared(type, tlen, descr, dlen);
    prepared(inter);
    checkProcedureArguments(txString("pgqdt"), n, type, tlen, descr, dlen, inter);
    char t[textCapacity] = {}, d[textCapacity] = {};
    // Each text has its own length, set to the full capacity before the call as in pgqinf.
    int tl = textCapacity, dl = textCapacity, in = 0;
    // n counts the device types from 1 up to the number that pgqndt gives.
    pgRouterDeviceType(n.toInt(), t, &tl, d, &dl, &in);
    type = textOf(t, tl);
    tlen = tl;
    descr = textOf(d, dl);
    dlen = dl;
    inter = in;
}
void davaveProcedure_pgnumb(davaveType mm, davaveType pp, davaveType form, davaveType &string,
                            davaveType &nc) {
    prepared(string, nc);
    checkProcedureArguments(txString("pgnumb"), mm, pp, form, string, nc);
    char buffer[textCapacity] = {};
    int n = textCapacity;
    // Writes the number mm times 10 to the power pp as text, so 314 with -2 stands for 3.14; form
    // chooses the notation. It draws nothing, so no device is required.
    cpgnumb(mm.toInt(), pp.toInt(), form.toInt(), buffer, &n);
    string = textOf(buffer, n);
    nc = n;
}
void davaveProcedure_pgqtxt(davaveType x, davaveType y, davaveType angle, davaveType fjust,
                            davaveType text, davaveType &xbox, davaveType &ybox) {
    prepared(xbox, ybox);
    checkProcedureArguments(txString("pgqtxt"), x, y, angle, fjust, text, xbox, ybox);
    drawable("pgqtxt", x, y, angle, fjust, text);
    // PGPLOT fills in the four corners of the box around the text, the x values in one array and
    // the y values in the other.
    float bx[4] = {0, 0, 0, 0}, by[4] = {0, 0, 0, 0};
    cpgqtxt(x.toFloat(), y.toFloat(), angle.toFloat(), fjust.toFloat(),
            text.toString().c_str(), bx, by);
    // The results become arrays of four elements, replacing whatever the variables held.
    storeBox(xbox, bx);
    storeBox(ybox, by);
}

// ---- Cursor routines ----------------------------------------------------------

static int cursorBody(const char *name, bool function, davaveType &x, davaveType &y, davaveType &ch) {
    // Only ch is prepared, because it is a pure result. x and y are read, so an unset one is left
    // for the checker to judge.
    prepared(ch);
    if (function)
        checkFunctionArguments(txString(name), x, y, ch);
    else
        checkProcedureArguments(txString(name), x, y, ch);
    float fx = x.toFloat(), fy = y.toFloat();
    // One character and a terminating zero, so key can be turned into a string even if nothing is
    // written to it.
    char key[2] = {0, 0};
    // The status is kept until the results are stored and the hook has run; the procedure forms
    // then ignore it.
    const int status = pgRouterCursor(&fx, &fy, key);
    x = static_cast<double>(fx);
    y = static_cast<double>(fy);
    ch = txString(key);
    pgRouterAfterCall();
    return status;
}
// The counterpart of cursorBody for pgband. Of the reference arguments only x, y and ch are
// written; mode, posn, xref and yref are just read.
static int bandBody(bool function, davaveType &mode, davaveType &posn, davaveType &xref, davaveType &yref,
                    davaveType &x, davaveType &y, davaveType &ch) {
    prepared(ch);
    if (function)
        checkFunctionArguments(txString("pgband"), mode, posn, xref, yref, x, y, ch);
    else
        checkProcedureArguments(txString("pgband"), mode, posn, xref, yref, x, y, ch);
    float fx = x.toFloat(), fy = y.toFloat();
    char key[2] = {0, 0};
    // The reference point goes in by value, while fx and fy go in as the start and come out as the
    // final position.
    const int status = pgRouterBand(mode.toInt(), posn.toInt(), xref.toFloat(), yref.toFloat(),
                                    &fx, &fy, key);
    x = static_cast<double>(fx);
    y = static_cast<double>(fy);
    ch = txString(key);
    pgRouterAfterCall();
    return status;
}
void davaveProcedure_pgcurs(davaveType &x, davaveType &y, davaveType &ch) {
    // The returned status is dropped; the function form of pgcurs hands it to the script.
    cursorBody("pgcurs", false, x, y, ch);
}
void davaveProcedure_pgcurse(davaveType &x, davaveType &y, davaveType &ch) {
    // The long name of pgcurs, which here also appears in the messages.
    cursorBody("pgcurse", false, x, y, ch);
}
void davaveProcedure_pgband(davaveType mode, davaveType posn, davaveType xref, davaveType yref,
                            davaveType &x, davaveType &y, davaveType &ch) {
    // false selects the procedure check; the status is dropped, as in pgcurs.
    bandBody(false, mode, posn, xref, yref, x, y, ch);
}

// Tells pointCursorBody which router call to make. points and outline also read the symbol; line
// does not.
enum class pointCursor { line, points, outline };
// Common body of pglcur, pgncur, pgncurse and pgolin. symbol may be null only for line, since the
// other two kinds dereference it.
static void pointCursorBody(const char *name, pointCursor kind, davaveType &maxpt,
                            davaveType &npt, davaveType &x, davaveType &y, davaveType *symbol) {
    if (symbol)
        checkProcedureArguments(txString(name), maxpt, npt, x, y, *symbol);
    else
        checkProcedureArguments(txString(name), maxpt, npt, x, y);
    // These point at the arrays held by x and y themselves, because the router writes the new
    // points straight into them.
    Fits *fx = x.type == typeFits ? x.fvalue : nullptr;
    Fits *fy = y.type == typeFits ? y.fvalue : nullptr;
    if (!fx || !fy) fail(name, "Arguments 3 and 4 must be arrays");
    // The conversion must come before r4data is used below, as the router writes floats. The
    // variables stay R4 arrays afterwards, even if they came in as another type.
    fx->setType(Fits::R4);
    fy->setType(Fits::R4);
    // PGPLOT writes up to maxpt points: never more than the arrays hold.
    const long room = std::min(elementsOf(x), elementsOf(y));
    // With maxpt 50 and arrays of 40 and 30 elements the limit is 30; a negative maxpt gives 0.
    const int limit = static_cast<int>(std::max(0L, std::min<long>(maxpt.toInt(), room)));
    // npt comes in as the number of points already in the arrays and is held within 0 and the
    // limit: 45 with a limit of 30 starts at 30.
    int count = std::max(0, std::min(npt.toInt(), limit));
    // With no room at all the cursor is not started, and npt is set to 0 below.
    if (limit > 0) {
        switch (kind) {
        case pointCursor::line: pgRouterLineCursor(limit, &count, fx->r4data, fy->r4data); break;
        case pointCursor::points:
            pgRouterPointCursor(limit, &count, fx->r4data, fy->r4data, symbol->toInt());
            break;
        case pointCursor::outline:
            pgRouterOutlineCursor(limit, &count, fx->r4data, fy->r4data, symbol->toInt());
            break;
        }
    }
    // Tells the script how many leading elements of x and y are now points; the elements after
    // them carry no meaning from this call.
    npt = count;
    pgRouterAfterCall();
}
void davaveProcedure_pglcur(davaveType maxpt, davaveType &npt, davaveType &x, davaveType &y) {
    // A null symbol is allowed here because the line kind never reads it.
    pointCursorBody("pglcur", pointCursor::line, maxpt, npt, x, y, nullptr);
}
void davaveProcedure_pgncur(davaveType maxpt, davaveType &npt, davaveType &x, davaveType &y,
                            davaveType symbol) {
    // The address of the by-value parameter stays valid for the whole call, which is as long as
    // the body needs it.
    pointCursorBody("pgncur", pointCursor::points, maxpt, npt, x, y, &symbol);
}
void davaveProcedure_pgncurse(davaveType maxpt, davaveType &npt, davaveType &x, davaveType &y,
                              davaveType symbol) {
    // The long name of pgncur, with the same kind of cursor.
    pointCursorBody("pgncurse", pointCursor::points, maxpt, npt, x, y, &symbol);
}
void davaveProcedure_pgolin(davaveType maxpt, davaveType &npt, davaveType &x, davaveType &y,
                            davaveType symbol) {
    // Takes the same arguments as pgncur; only the kind, and so the router call, differs.
    pointCursorBody("pgolin", pointCursor::outline, maxpt, npt, x, y, &symbol);
}

// ---- Functions: the routine's own result as the value ---------------------------

davaveType davaveFunction_pgbeg(davaveType unit, davaveType file, davaveType nx, davaveType ny) {
    // The function forms use checkFunctionArguments where the procedures use
    // checkProcedureArguments; the PGPLOT work is the same.
    checkFunctionArguments(txString("pgbeg"), unit, file, nx, ny);
    // The status is stored first so that the router's hook can still run before the function
    // returns.
    const int status =
        pgRouterBegin(unit.toInt(), file.toString().c_str(), nx.toInt(), ny.toInt());
    pgRouterAfterCall();
    return davaveType(status);
}
davaveType davaveFunction_pgbegin(davaveType unit, davaveType file, davaveType nx, davaveType ny) {
    // Hands over completely, so a refusal is reported under the name pgbeg, unlike in the
    // procedure form.
    return davaveFunction_pgbeg(unit, file, nx, ny);
}
davaveType davaveFunction_pgopen(davaveType device) {
    checkFunctionArguments(txString("pgopen"), device);
    // This identifier is what pgslct takes to return to the device later.
    const int id = pgRouterOpen(device.toString().c_str());
    pgRouterAfterCall();
    return davaveType(id);
}
davaveType davaveFunction_pgcurs(davaveType &x, davaveType &y, davaveType &ch) {
    // true selects the function check; x, y and ch are updated just as by the procedure, and the
    // status becomes the value.
    return davaveType(cursorBody("pgcurs", true, x, y, ch));
}
davaveType davaveFunction_pgcurse(davaveType &x, davaveType &y, davaveType &ch) {
    // Goes through pgcurs, so messages carry that name and not pgcurse.
    return davaveFunction_pgcurs(x, y, ch);
}
davaveType davaveFunction_pgband(davaveType mode, davaveType posn, davaveType xref,
                                 davaveType yref, davaveType &x, davaveType &y, davaveType &ch) {
    // The value is the router's status; the position and the key come back through x, y and ch.
    return davaveType(bandBody(true, mode, posn, xref, yref, x, y, ch));
}
davaveType davaveFunction_pgrnd(davaveType x, davaveType &nsub) {
    // nsub is the only result argument. It is prepared before the check, as in the queries above.
    prepared(nsub);
    checkFunctionArguments(txString("pgrnd"), x, nsub);
    // giza takes the logarithm and then the integer part: a value that is
    // not finite as a single-precision real has no round number.
    refuseIf("pgrnd", pgNumberRefusal(1, true, x.toDouble()));
    int n = 0;
    // Returns the rounded value and, through n, a fitting number of subdivisions for a tick
    // interval of that size. It is arithmetic only, so no device is needed and the router's hook
    // is not called.
    const float r = cpgrnd(x.toFloat(), &n);
    nsub = n;
    return davaveType(static_cast<double>(r));
}
