#pragma once
// The built-in function dispatcher: checks a function call against its row
// of the function registry (argument count, argument types, output
// positions), evaluates the arguments, runs the body of the built-in inside
// one exception handler and announces the output variables afterwards.
//
// The bodies of the families live in funcMath.cpp, funcStrings.cpp,
// funcSystem.cpp and the other func*.cpp files; the one body table over all
// function rows is in functionDispatcher.cpp.
#include <cstdint>
#include <cstdio>

#include "builtinTables.h"
#include "davaveNodes.h"

class builtinEntry;
class davaveType;
class txString;
class Fits;

// Fills result from the function-call node; typeUnknown when the call failed
// (its messages already printed).
void callBuiltinFunction(conValue &result, parseNode *call);

// Runs the built-in function `name` on values already evaluated, as the
// dispatcher runs a call of it: the count, the conversions and the type
// checks, the body with the options of optionMask, every message and the
// failure line. True with the call's value; false when it failed (its
// lines printed), value untouched. No argument names a variable.
bool callBuiltinFunctionOnValues(const char *name, const davaveType *values, int32_t count,
                                 int32_t optionMask, davaveType &value);

// ---- Numeric output formats (sprintf, printf) ---------------------------------

// What one validated conversion takes; formatTooWide is a conversion whose
// width or precision exceeds numericFormatMaximumField.
enum numericFormatKind { formatInvalid = 0, formatInteger, formatReal, formatTooWide };

// The largest width or precision a format may ask for: the formatted text
// is cut at 1023 characters anyway.
constexpr int numericFormatMaximumField = 1023;

// Checks a format for exactly one conversion: flags (- + blank # 0), a digit
// width and a precision (no '*'); d i o u x X with no, hh, h, l or ll modifier
// take an integer, f F e E g G a A (no modifier) a real. "%%" is text. Any
// other conversion (s, c, p, n, L, ...), none or two gives formatInvalid.
// lengthModifier (may be null) receives 0, 'H' for hh, 'h', 'l' or 'L' for ll.
numericFormatKind validateNumericFormat(const char *format, char *lengthModifier = nullptr);
// Why a format was refused, to follow "<name>: ": "Field width or precision
// above 1023" for a format too wide, else "Invalid format".
const char *numericFormatRefusal(const char *format);

// Applies a format to one number in the "C" numeric locale: an integer
// (typeCon) under an integer conversion is passed as the type its modifier
// names, under a real conversion as the same value in a real; a real
// (typeDbl) needs a real conversion. Returns false,
// out untouched and nothing printed, when the format is refused or the
// number is of another kind. The text is cut at 1023 characters.
bool formatNumericValue(txString &out, const char *format, const conValue &number);

// The Bessel function of the first (kind 1) or second (kind 2) kind of
// order >= 0 at x into *value. The C library's recurrence takes time in
// proportion to the order (seconds near 2^31) and cannot be stopped: a
// high order runs on a worker thread, and false means the operation
// interrupt came first (*value untouched).
bool besselValue(int kind, int32_t order, double x, double *value);

// Whether the limits and bin size of a histogram give bins: both limits
// finite (an array without a finite value gives none), the maximum not
// below the minimum, the bin size finite and not negative. Otherwise the
// reason is printed ("histogram: ...") and false returned.
bool histogramLimitsUsable(double low, double high, double binSize);

// ---- The frame every body runs in -------------------------------------------------

// One built-in call after the checks: the arguments are evaluated, converted
// and type-checked; result is preset to typeCon 0, its type the first
// argument's.
struct builtinFunctionCall {
    const char *name;          // the built-in's own name
    const builtinEntry *entry; // its registry row
    int32_t id;                // function id (row + 1)
    int32_t optionMask;        // bit i: option i of the entry was named
    int32_t argumentCount;     // arguments, assignments not counted
    conValue *args;            // the argument records; a by-reference one is
                               // typeId with lvalue = the variable index
    const davaveType *values;  // the argument values, only for rows that
                               // pass them on; else null
    conValue *result;          // the result record
    // The integer values of naxis1, naxis2 and method before any argument
    // was evaluated.
    int32_t savedNaxis1;
    int32_t savedNaxis2;
    int32_t savedMethod;

    // The argument's value: a by-reference argument reads its variable.
    const conValue &value(int position) const;
    // The variable index behind a by-reference or output argument, else -1.
    int32_t variableIndex(int position) const;
};

// A body fills *call.result and returns true, or prints its message and
// returns false (the frame then prints the failure line).
using builtinFunctionBody = bool (*)(builtinFunctionCall &call);

// The integer value a predefined variable (naxis1, naxis2, method) holds
// now: a real by its integer part, any other type 0.
int32_t predefinedInteger(int32_t row);
// Sets a predefined variable back to an integer (under the write side of
// the data lock).
void restorePredefinedInteger(int32_t row, int32_t value);

// Prints "%s: " with the built-in's name and the line "Invalid argument";
// returns false.
bool invalidFunctionArgument(const builtinFunctionCall &call);
// Stores a value into the variable named at an output position (under the
// write side of the data lock); nothing when no variable is named there.
void storeOutputArgument(const builtinFunctionCall &call, int position, const conValue &value);
// Whether argument `position` (from 0) of built-in function `id` is an
// output argument.
bool isOutputArgumentPosition(int id, int position);
// The array of argument p to work on in place: the argument's own Fits when
// it is an unshared temporary, else a new temporary copy (null after a
// failed copy).
Fits *workingArray(const builtinFunctionCall &call, int position);

// Result setters.
void setIntegerResult(builtinFunctionCall &call, int32_t value);
void setRealResult(builtinFunctionCall &call, double value);
// A new temporary complex number.
void setComplexResult(builtinFunctionCall &call, double re, double im);
// Takes a temporary string or string list (already registered).
void setStringResult(builtinFunctionCall &call, txString *text);
void setStringListResult(builtinFunctionCall &call, class txStringList *list);
void setArrayResult(builtinFunctionCall &call, Fits *array);
// A davaveType result of a library entry point becomes the result record.
void setValueResult(builtinFunctionCall &call, const davaveType &value);

// ---- Bodies ---------------------------------------------------------------------------

// Elementary mathematics (funcMath.cpp).
bool functionSin(builtinFunctionCall &call);
bool functionCos(builtinFunctionCall &call);
bool functionTan(builtinFunctionCall &call);
bool functionSinh(builtinFunctionCall &call);
bool functionCosh(builtinFunctionCall &call);
bool functionTanh(builtinFunctionCall &call);
bool functionAsin(builtinFunctionCall &call);
bool functionAcos(builtinFunctionCall &call);
bool functionAtan(builtinFunctionCall &call);
bool functionAsinh(builtinFunctionCall &call);
bool functionAcosh(builtinFunctionCall &call);
bool functionAtanh(builtinFunctionCall &call);
bool functionExp(builtinFunctionCall &call);
bool functionLog(builtinFunctionCall &call);
bool functionLn(builtinFunctionCall &call);
bool functionSqrt(builtinFunctionCall &call);
bool functionErf(builtinFunctionCall &call);
bool functionBessel(builtinFunctionCall &call);
bool functionInt(builtinFunctionCall &call);
bool functionRound(builtinFunctionCall &call);
bool functionFrac(builtinFunctionCall &call);
bool functionAbs(builtinFunctionCall &call);
bool functionSign(builtinFunctionCall &call);
bool functionRad2deg(builtinFunctionCall &call);
bool functionDeg2rad(builtinFunctionCall &call);
bool functionFloat(builtinFunctionCall &call);
bool functionReal(builtinFunctionCall &call);
bool functionImag(builtinFunctionCall &call);
bool functionArg(builtinFunctionCall &call);
bool functionConj(builtinFunctionCall &call);
bool functionComplex(builtinFunctionCall &call);
bool functionPolar(builtinFunctionCall &call);
bool functionIsnan(builtinFunctionCall &call);
bool functionIsinf(builtinFunctionCall &call);
bool functionPi(builtinFunctionCall &call);
bool functionRandom(builtinFunctionCall &call);
bool functionRandomg(builtinFunctionCall &call);
bool functionGammp(builtinFunctionCall &call);

// Strings and dates (funcStrings.cpp).
bool functionStrlen(builtinFunctionCall &call);
bool functionUpper(builtinFunctionCall &call);
bool functionLower(builtinFunctionCall &call);
bool functionString(builtinFunctionCall &call);
bool functionSprintf(builtinFunctionCall &call);
bool functionStrpos(builtinFunctionCall &call);
bool functionStrtrim(builtinFunctionCall &call);
bool functionRight(builtinFunctionCall &call);
bool functionSimplifywhitespace(builtinFunctionCall &call);
bool functionStrsplit(builtinFunctionCall &call);
bool functionChar(builtinFunctionCall &call);
bool functionSort(builtinFunctionCall &call);
bool functionJd(builtinFunctionCall &call);
bool functionJdnumber(builtinFunctionCall &call);
bool functionJdfraction(builtinFunctionCall &call);
bool functionCalday(builtinFunctionCall &call);
bool functionDayofweek(builtinFunctionCall &call);
bool functionLmst(builtinFunctionCall &call);
bool functionNow(builtinFunctionCall &call);
bool functionTen(builtinFunctionCall &call);

// System and interpreter queries (funcSystem.cpp).
bool functionFileexists(builtinFunctionCall &call);
bool functionFilesize(builtinFunctionCall &call);
bool functionDir(builtinFunctionCall &call);
bool functionFindfile(builtinFunctionCall &call);
bool functionPwd(builtinFunctionCall &call);
bool functionGetenv(builtinFunctionCall &call);
bool functionIsvariable(builtinFunctionCall &call);
bool functionIndexbase(builtinFunctionCall &call);

// Transformations between star lists (funcTransform.cpp).
bool functionTranscoords(builtinFunctionCall &call);
bool functionTransmatrix(builtinFunctionCall &call);
bool functionTransform(builtinFunctionCall &call);
bool functionTranspoly(builtinFunctionCall &call);

// Star positions refined by centroids and peaks (funcStars.cpp).
bool functionCentroids(builtinFunctionCall &call);
bool functionFind(builtinFunctionCall &call);
bool functionPhotometry(builtinFunctionCall &call);
bool functionMaxima(builtinFunctionCall &call);

// Spectra and cubes of spectra (funcSpectra.cpp).
bool functionEvalvelmap(builtinFunctionCall &call);

// Correlations of spectra, long slits and cuts (funcXcor.cpp).
bool functionFxcor(builtinFunctionCall &call);
bool functionCorrelmap(builtinFunctionCall &call);
bool functionLongslit(builtinFunctionCall &call);
bool functionTwodcut(builtinFunctionCall &call);

// Voronoi adaptive binning (funcVoronoi.cpp).
bool functionVoronoi(builtinFunctionCall &call);

// Through entry points of the compiled-code library (funcEntryPoints.cpp).
bool functionGetbitpix(builtinFunctionCall &call);
bool functionVersion(builtinFunctionCall &call);
bool functionPoly(builtinFunctionCall &call);
bool functionPolyroots(builtinFunctionCall &call);
bool functionEvalgaussfit(builtinFunctionCall &call);
bool functionIdentifylines(builtinFunctionCall &call);

// Statistics, reductions, positions and sizes (funcReduce.cpp).
bool functionMin(builtinFunctionCall &call);
bool functionMax(builtinFunctionCall &call);
bool functionAvg(builtinFunctionCall &call);
bool functionTotal(builtinFunctionCall &call);
bool functionMedian(builtinFunctionCall &call);
bool functionStddev(builtinFunctionCall &call);
bool functionVariance(builtinFunctionCall &call);
bool functionMeddev(builtinFunctionCall &call);
bool functionMeandev(builtinFunctionCall &call);
bool functionQuantile(builtinFunctionCall &call);
bool functionXmax(builtinFunctionCall &call);
bool functionYmax(builtinFunctionCall &call);
bool functionXmin(builtinFunctionCall &call);
bool functionYmin(builtinFunctionCall &call);
bool functionXcen(builtinFunctionCall &call);
bool functionYcen(builtinFunctionCall &call);
bool functionFwhm(builtinFunctionCall &call);
bool functionNaxis(builtinFunctionCall &call);
bool functionNaxis1(builtinFunctionCall &call);
bool functionNaxis2(builtinFunctionCall &call);
bool functionNaxis3(builtinFunctionCall &call);
bool functionNelements(builtinFunctionCall &call);
bool functionHistogram(builtinFunctionCall &call);
// The collapse axis code (1, 2, 3, 12, 13 or 23) of the axis options /x,
// /y, /z, /xy, /xz, /yz (option bits 1 .. 32): a table indexed by
// optionMask - 1, 3 above 32, 0 for no option.
int32_t collapseAxisOfOptions(int32_t optionMask);

// Array creation and conversion (funcCreate.cpp).
bool functionFits(builtinFunctionCall &call);
bool functionBytearray(builtinFunctionCall &call);
bool functionShortarray(builtinFunctionCall &call);
bool functionLongarray(builtinFunctionCall &call);
bool functionFloatarray(builtinFunctionCall &call);
bool functionDoublearray(builtinFunctionCall &call);
bool functionComplexarray(builtinFunctionCall &call);
bool functionStringarray(builtinFunctionCall &call);
bool functionPrimes(builtinFunctionCall &call);
bool functionSetbitpix(builtinFunctionCall &call);
bool functionReform(builtinFunctionCall &call);
bool functionInvert(builtinFunctionCall &call);
bool functionList(builtinFunctionCall &call);

// Model images (funcModels.cpp).
bool functionGauss(builtinFunctionCall &call);
bool functionCircle(builtinFunctionCall &call);
bool functionEllipse(builtinFunctionCall &call);
bool functionRect(builtinFunctionCall &call);
bool functionDelta(builtinFunctionCall &call);
bool functionCosbell(builtinFunctionCall &call);
bool functionChinhat(builtinFunctionCall &call);
bool functionAiry(builtinFunctionCall &call);
bool functionQuickgauss(builtinFunctionCall &call);
bool functionMoffat(builtinFunctionCall &call);
bool functionSersic2d(builtinFunctionCall &call);

// Image transforms, dead pixels, Bezier estimates and where (funcImageOps.cpp).
bool functionWhere(builtinFunctionCall &call);
bool functionNorm(builtinFunctionCall &call);
bool functionClip(builtinFunctionCall &call);
bool functionFlip(builtinFunctionCall &call);
bool functionResize(builtinFunctionCall &call);
// resize (function and procedure): whether the array resized to n1 x n2
// (x n3, -1 keeping the planes) may be made; prints the refusal.
bool resizedSizeAllowed(const char *name, const Fits &array, int n1, int n2, int n3);
bool functionBoxcar(builtinFunctionCall &call);
bool functionDpixcreate(builtinFunctionCall &call);
bool functionDpixapply(builtinFunctionCall &call);
bool functionBezier(builtinFunctionCall &call);
bool functionBezier1d(builtinFunctionCall &call);

// Fits (funcFit.cpp).
bool functionPolyfit(builtinFunctionCall &call);
bool functionPolyfitxy(builtinFunctionCall &call);
bool functionPolyfitxyerr(builtinFunctionCall &call);
bool functionPolyfit2d(builtinFunctionCall &call);
bool functionPolyfit2derr(builtinFunctionCall &call);
bool functionGaussfit(builtinFunctionCall &call);
bool functionMultigaussfit(builtinFunctionCall &call);
bool functionSincfit(builtinFunctionCall &call);
bool functionSinfit(builtinFunctionCall &call);
bool functionSersicfit(builtinFunctionCall &call);
bool functionGauss2dfit(builtinFunctionCall &call);
bool functionMultigauss2dfit(builtinFunctionCall &call);
bool functionSersic2dfit(builtinFunctionCall &call);
bool functionGauss2dsimplefit(builtinFunctionCall &call);
bool functionSersic2dsimplefit(builtinFunctionCall &call);
bool functionTest2dfit(builtinFunctionCall &call);
bool functionSersic2dsmoothfit(builtinFunctionCall &call);
bool functionSersic2dsmoothsimplefit(builtinFunctionCall &call);
bool functionStraightlinefit(builtinFunctionCall &call);

// The name written in the body table's row of a built-in id (null outside
// the table) and whether that row has a body; the rows must follow the
// registry.
const char *functionBodyRowName(int id);
bool functionHasBody(int id);

// ---- Helpers shared with tests ----------------------------------------------------------

// The text of string(x, /time), /deg or /rad: |v| split into fields rounded
// to the printed 0.001 of the last, "-" in front of a negative value.
// timeStyle selects "%02i:%02i:%06.3f", else "%id%02i'%06.3f\"".
txString sexagesimalText(double value, bool timeStyle);
// Local mean sidereal time in hours of a Julian date, at a longitude in
// degrees (east negative, as the built-in lmst takes it).
double localMeanSiderealTime(double julianDate, double longitude);
// A stream opened for binary reading ("rb") on a file that is no directory
// (fopen opens directories for reading on Linux); null otherwise.
FILE *openRegularFile(const char *name);
// The size of a file in bytes, -1 when it cannot be opened as a file.
long long fileSizeOf(const char *name);
