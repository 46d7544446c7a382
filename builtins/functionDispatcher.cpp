// The built-in function dispatcher: argument evaluation, count and type
// checks, output positions, the body table and the handler every body runs
// in; and the compiled user functions that follow the built-ins.
#include "functionDispatcher.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>


#include "Fits.h"
#include "builtinCallFilter.h"
#include "builtinRegistry.h"
#include "compiledEntry.h"
#include "cubeBuiltins.h"
#include "davaveType.h"
#include "davave_thread.h"
#include "evaluator.h"
#include "fitsFileBuiltins.h"
#include "imageBuiltins.h"
#include "deconvolveBuiltins.h"
#include "ds9Builtins.h"
#include "cubeSpectraBuiltins.h"
#include "ssaBuiltins.h"
#include "funcPgplot.h"
#include "raw3dBuiltins.h"
#include "temporaries.h"
#include "txNumeric.h"
#include "txOutput.h"
#include "txString.h"
#include "txStringList.h"
#include "variables.h"

// Runs compiled function `name` taking `count` arguments (compiled-code
// library); weak, so that the dispatcher reports it missing until that
// library is linked.
davaveType callCompiledFunction(const txString &name, int count, davaveType *args)
    __attribute__((weak));

namespace {

// The mask of an output argument: the function stores a result into the
// variable named there.
constexpr int32_t outputArgumentMask = 0x19eb;

// The dispatcher finds a row by its id, not by comparing names. The name lets functionBodyRowName
// report what a row stands for.
struct functionBodyRow {
    const char *name;
    builtinFunctionBody body;
    // The body hands the arguments on as davaveType values.
    bool passesValues;
};

// One row per built-in function, in registry order: the row of id k is
// entry k - 1. A null body is a function not built yet.
const functionBodyRow functionBodyTable[] = {
    {"sin", functionSin, false},
    {"cos", functionCos, false},
    {"tan", functionTan, false},
    {"sinh", functionSinh, false},
    {"cosh", functionCosh, false},
    {"tanh", functionTanh, false},
    {"asin", functionAsin, false},
    {"acos", functionAcos, false},
    {"atan", functionAtan, false},
    {"asinh", functionAsinh, false},
    {"acosh", functionAcosh, false},
    {"atanh", functionAtanh, false},
    {"exp", functionExp, false},
    {"log", functionLog, false},
    {"ln", functionLn, false},
    {"sqrt", functionSqrt, false},
    {"erf", functionErf, false},
    {"bessel", functionBessel, false},
    {"int", functionInt, false},
    {"round", functionRound, false},
    {"frac", functionFrac, false},
    {"abs", functionAbs, false},
    {"sign", functionSign, false},
    {"rad2deg", functionRad2deg, false},
    {"deg2rad", functionDeg2rad, false},
    {"float", functionFloat, false},
    {"strlen", functionStrlen, false},
    {"min", functionMin, false},
    {"max", functionMax, false},
    {"avg", functionAvg, false},
    {"total", functionTotal, false},
    {"median", functionMedian, false},
    {"naxis", functionNaxis, false},
    {"naxis1", functionNaxis1, false},
    {"naxis2", functionNaxis2, false},
    {"naxis3", functionNaxis3, false},
    {"xmax", functionXmax, false},
    {"ymax", functionYmax, false},
    {"xcen", functionXcen, false},
    {"ycen", functionYcen, false},
    {"real", functionReal, false},
    {"imag", functionImag, false},
    {"arg", functionArg, false},
    {"jd", functionJd, false},
    {"jdnumber", functionJdnumber, false},
    {"jdfraction", functionJdfraction, false},
    {"upper", functionUpper, false},
    {"lower", functionLower, false},
    {"string", functionString, false},
    {"calday", functionCalday, false},
    {"header", functionHeader, false},
    {"dayofweek", functionDayofweek, false},
    {"fits", functionFits, false},
    {"gauss", functionGauss, false},
    {"circle", functionCircle, false},
    {"ellipse", functionEllipse, false},
    {"rect", functionRect, false},
    {"delta", functionDelta, false},
    {"cosbell", functionCosbell, false},
    {"chinhat", functionChinhat, false},
    {"airy", functionAiry, false},
    {"cubemedian", functionCubemedian, false},
    {"cubeavg", functionCubeavg, false},
    {"ssa", functionSsa, false},
    {"mosaic", functionMosaic, false},
    {"shift", functionShift, false},
    {"rotate", functionRotate, false},
    {"fft", functionFft, false},
    {"reass", functionReass, false},
    {"norm", functionNorm, false},
    {"clip", functionClip, false},
    {"smooth", functionSmooth, false},
    {"boxcar", functionBoxcar, false},
    {"3dmerge", function3dmerge, false},
    {"3dmegacal", function3dmegacal, false},
    {"3dcal", function3dcal, false},
    {"3dcubin", function3dcubin, false},
    {"3dexpand", function3dexpand, false},
    {"dpixcreate", functionDpixcreate, false},
    {"dpixapply", functionDpixapply, false},
    {"flip", functionFlip, false},
    {"enlarge", functionEnlarge, false},
    {"resize", functionResize, false},
    {"wien", functionWien, false},
    {"lucy", functionLucy, false},
    {"center", functionCenter, false},
    {"3dnorm", function3dnorm, false},
    {"conj", functionConj, false},
    {"correl", functionCorrel, false},
    {"readfits", functionReadfits, false},
    {"3dspec", function3dspec, false},
    {"stddev", functionStddev, false},
    {"variance", functionVariance, false},
    {"meddev", functionMeddev, false},
    {"saomark", functionSaomark, false},
    {"random", functionRandom, false},
    {"import", functionImport, false},
    {"rebin", functionRebin, false},
    {"stringarray", functionStringarray, false},
    {"nelements", functionNelements, false},
    {"ssastat", functionSsastat, false},
    {"sssa", functionSssa, false},
    {"ssaselect", functionSsaselect, false},
    {"maxentropy", functionMaxentropy, false},
    {"cubeminimum", functionCubeminimum, false},
    {"cubemaximum", functionCubemaximum, false},
    {"fwhm", functionFwhm, false},
    {"setbitpix", functionSetbitpix, false},
    {"bytearray", functionBytearray, false},
    {"shortarray", functionShortarray, false},
    {"longarray", functionLongarray, false},
    {"floatarray", functionFloatarray, false},
    {"doublearray", functionDoublearray, false},
    {"complexarray", functionComplexarray, false},
    {"shrink", functionShrink, false},
    {"getfitskey", functionGetfitskey, false},
    {"polyfit", functionPolyfit, true},
    {"sprintf", functionSprintf, false},
    {"photometry", functionPhotometry, true},
    {"transcoords", functionTranscoords, false},
    {"findfile", functionFindfile, true},
    {"markpos", functionMarkpos, true},
    {"lmst", functionLmst, false},
    {"wsa", functionWsa, false},
    {"swsa", functionSwsa, false},
    {"centroids", functionCentroids, false},
    {"maxima", functionMaxima, false},
    {"fileexists", functionFileexists, false},
    {"filesize", functionFilesize, false},
    {"dir", functionDir, false},
    {"polyfitxy", functionPolyfitxy, true},
    {"sort", functionSort, true},
    {"char", functionChar, false},
    {"complex", functionComplex, false},
    {"strpos", functionStrpos, false},
    {"clean", functionClean, false},
    {"collapse", functionCollapse, false},
    {"magnify", functionMagnify, false},
    {"wsastat", functionWsastat, false},
    {"gaussfit", functionGaussfit, true},
    {"gauss2dfit", functionGauss2dfit, true},
    {"polyfitxyerr", functionPolyfitxyerr, true},
    {"psf", functionPsf, false},
    {"pwd", functionPwd, false},
    {"quickgauss", functionQuickgauss, false},
    {"getenv", functionGetenv, false},
    {"cblank", functionCblank, false},
    {"now", functionNow, false},
    {"pgband", functionPgband, false},
    {"pgbeg", functionPgbeg, false},
    {"pgbegin", functionPgbeg, false},
    {"pgcurs", functionPgcurs, false},
    {"pgcurse", functionPgcurs, false},
    {"pgopen", functionPgopen, false},
    {"pgrnd", functionPgrnd, false},
    {"polar", functionPolar, false},
    {"transmatrix", functionTransmatrix, false},
    {"transform", functionTransform, false},
    {"invert", functionInvert, false},
    {"transpose", functionTranspose, false},
    {"isvariable", functionIsvariable, false},
    {"pi", functionPi, false},
    {"convolve", functionConvolve, false},
    {"gammp", functionGammp, false},
    {"reform", functionReform, false},
    {"find", functionFind, true},
    {"histogram", functionHistogram, false},
    {"meandev", functionMeandev, false},
    {"version", functionVersion, true},
    {"vantricube", functionVantricube, false},
    {"vantriuncube", functionVantriuncube, false},
    {"vantrishift", functionVantrishift, false},
    {"bezier", functionBezier, false},
    {"bezier1d", functionBezier1d, false},
    {"moffat", functionMoffat, false},
    {"readfitsextension", functionReadfitsextension, false},
    {"multigauss2dfit", functionMultigauss2dfit, true},
    {"sincfit", functionSincfit, true},
    {"rebin1d", functionRebin1d, false},
    {"velmap", functionVelmap, false},
    {"fxcor", functionFxcor, false},
    {"correlmap", functionCorrelmap, false},
    {"longslit", functionLongslit, false},
    {"evalvelmap", functionEvalvelmap, false},
    {"sinfit", functionSinfit, true},
    {"indexbase", functionIndexbase, false},
    {"voronoi", functionVoronoi, false},
    {"gauss2dsimplefit", functionGauss2dsimplefit, true},
    {"transpoly", functionTranspoly, false},
    {"strtrim", functionStrtrim, false},
    {"right", functionRight, false},
    {"ten", functionTen, false},
    {"primes", functionPrimes, false},
    {"twodcut", functionTwodcut, false},
    {"simplifywhitespace", functionSimplifywhitespace, false},
    {"strsplit", functionStrsplit, false},
    {"interpol", functionInterpol, false},
    {"sersic2dfit", functionSersic2dfit, true},
    {"sersic2dsimplefit", functionSersic2dsimplefit, true},
    {"sersicfit", functionSersicfit, true},
    {"sersic2d", functionSersic2d, false},
    {"randomg", functionRandomg, true},
    {"poly", functionPoly, true},
    {"getbitpix", functionGetbitpix, true},
    {"isnan", functionIsnan, true},
    {"isinf", functionIsinf, true},
    {"polyfit2d", functionPolyfit2d, true},
    {"polyfit2derr", functionPolyfit2derr, true},
    {"interpolate", functionInterpolate, false},
    {"radialprofile", functionRadialprofile, false},
    {"ellipticalprofile", functionEllipticalprofile, false},
    {"identifylines", functionIdentifylines, true},
    {"multigaussfit", functionMultigaussfit, true},
    {"evalgaussfit", functionEvalgaussfit, true},
    {"polyroots", functionPolyroots, true},
    {"xmin", functionXmin, false},
    {"ymin", functionYmin, false},
    {"readfitsall", functionReadfitsall, false},
    {"cubequantile", functionCubequantile, false},
    {"quantile", functionQuantile, false},
    {"straightlinefit", functionStraightlinefit, true},
    {"sersic2dsmoothfit", functionSersic2dsmoothfit, true},
    {"sersic2dsmoothsimplefit", functionSersic2dsmoothsimplefit, true},
    {"test2dfit", functionTest2dfit, true},
    {"bintablecol", functionBintablecol, false},
    {"readfitsbintable", functionReadfitsbintable, false},
    {"listfitsextensions", functionListfitsextensions, false},
    {"listtablecolumns", functionListtablecolumns, false},
    {"list", functionList, false},
    {"where", functionWhere, false},
};
constexpr int32_t functionBodyCount =
    static_cast<int32_t>(sizeof functionBodyTable / sizeof functionBodyTable[0]);
// Stops the build when a row is added or lost. It cannot see two rows that changed places, so the
// order must be kept by hand: each row must match the registry entry of its id.
static_assert(functionBodyCount == 230, "one body row per built-in function");

// Closes the report of a failed call. The callers still have to set the failed result value
// themselves.
void printFailureLine(const char *name) {
    tx_output("%s: ", name);
    yyerror("Error processing function.");
}

void printNotImplemented(const char *name) { tx_output("Function %s not implemented.\n", name); }

// Assignments inside an argument list are run for their effect and take up no argument position,
// so both call paths ask this before they count.
bool isAssignmentNode(const parseNode *node) {
    return node && node->type == typeOpr && node->opr.oper == '=';
}

// Runs the body inside the one handler: an exception escaping a body would
// end the program.
bool runBody(builtinFunctionBody body, builtinFunctionCall &call) {
    // The engine's messages name the function as the user called it.
    const runningBuiltinScope running(call.name);
    // The running scope is opened before the try block and so still stands while a handler prints.
    // A caught exception ends as false, the same answer a body gives when it refuses its
    // arguments.
    try {
        return body(call);
    } catch (const davaveTypeException &e) {
        tx_output("%s", e.reason());
    } catch (const std::exception &e) {
        tx_output("%s: %s\n", call.name, e.what());
    }
    return false;
}

// A compiled user function: every identifier is passed by reference, no
// check is made, and the values the function leaves in by-reference
// arguments are written back.
void callCompiledUserFunction(conValue &result, parseNode *call) {
    // Ids of compiled functions follow the built-ins, so the first one, id builtinFunctionCount +
    // 1, gives index 0. The subtraction is done in 64 bits and a lower id gives a negative index,
    // which the test below refuses.
    const txint64 j = static_cast<txint64>(call->call.id) - builtinFunctionCount - 1;
    const txString name = functionNameOfId(call->call.id);
    if (j < 0 || j >= static_cast<txint64>(compiledFunctions.size())) {
        printNotImplemented(name.c_str());
        printFailureLine(name.c_str());
        result = makeFailedValue();
        return;
    }

    davaveType argumentSlots[builtinMaxArguments];
    // Runs parallel to argumentSlots: the row of the variable passed at that position, or -1 for
    // an expression, which has nowhere to write back to.
    int32_t variables[builtinMaxArguments];
    int32_t count = 0;
    bool failed = false;
    // The loop runs to the end even after a failure, so that later assignments in the list still
    // take effect.
    for (int32_t i = 0; i < call->call.nargs; ++i) {
        parseNode *node = call->call.args[i];
        conValue scratch = makeIntegerValue(0);
        if (isAssignmentNode(node)) {
            executeNode(scratch, node);
            continue;
        }
        // After a failure the remaining plain arguments are not evaluated; assignments were
        // already handled above.
        if (failed) continue;
        if (count >= builtinMaxArguments) {
            failed = true;
            continue;
        }
        variables[count] = -1;
        // A bare identifier with a valid row is passed by reference. Anything else is evaluated
        // and passed as a value.
        if (node && node->type == typeId && node->id >= 0 && node->id < variableSlotCount()) {
            variables[count] = node->id;
            argumentSlots[count] = variableRow(node->id);
        } else {
            executeNode(scratch, node);
            argumentSlots[count] = scratch;
            // A failed argument still takes its slot and does not prevent the call. The flag
            // replaces the result after the write-back below.
            if (scratch.type == typeUnknown) failed = true;
        }
        ++count;
    }

    tx_output("Executing selfmade function # %i\n", static_cast<int>(j));
    // The weak function has a null address while its library is not linked. By now the arguments
    // have been evaluated, so their effects remain even though the call is reported as missing.
    if (!callCompiledFunction) {
        printNotImplemented(name.c_str());
        printFailureLine(name.c_str());
        result = makeFailedValue();
        return;
    }
    davaveType value;
    try {
        value = callCompiledFunction(compiledFunctions[static_cast<size_t>(j)].name, count,
                                     argumentSlots);
    } catch (const callRefused &e) {
        // A refused call prints its reason alone; the two handlers below add the failure line. All
        // three return before the write-back loop, so nothing is stored into the variables from
        // here.
        tx_output("%s", e.reason());
        result = makeFailedValue();
        return;
    } catch (const davaveTypeException &e) {
        tx_output("%s", e.reason());
        printFailureLine(name.c_str());
        result = makeFailedValue();
        return;
    } catch (const std::exception &e) {
        tx_output("%s: %s\n", name.c_str(), e.what());
        printFailureLine(name.c_str());
        result = makeFailedValue();
        return;
    }
    // Goes through the slots in argument order. When the same variable was passed twice, it is
    // stored twice and the later position wins.
    for (int32_t p = 0; p < count; ++p) {
        if (variables[p] < 0) continue;
        storeVariable(variables[p], argumentSlots[p].toConValue());
        notifyVariableChanged(variables[p]);
    }
    // Tested after the write-back, so values the function left in its arguments are kept although
    // the call itself yields a failed value.
    if (failed) {
        printFailureLine(name.c_str());
        result = makeFailedValue();
        return;
    }
    result = value.toConValue();
}

} // namespace

// ---- The frame ---------------------------------------------------------------------

int32_t predefinedInteger(int32_t row) {
    // A row outside the variable table reads as 0, so callers need no check of their own.
    if (row < 0 || row >= variableSlotCount()) return 0;
    const conValue &v = peekVariableRow(row);
    // The real case below uses open bounds one beyond the integer range, because the cast drops
    // the fraction: 2147483647.9 still gives 2147483647, and -2147483648.5 gives -2147483648.
    if (v.type == typeCon) return v.lvalue;
    // A real is taken by its integer part while that fits.
    if (v.type == typeDbl && v.dvalue > -2147483649.0 && v.dvalue < 2147483648.0)
        return static_cast<int32_t>(v.dvalue);
    // Reached by other types, by reals outside the range and by NaN, which fails both comparisons.
    return 0;
}

// Writes back a number taken by predefinedInteger. The variable becomes an integer, so a real that
// was saved returns without its fraction. A row outside the table is ignored.
void restorePredefinedInteger(int32_t row, int32_t value) {
    if (row < 0 || row >= variableSlotCount()) return;
    storeVariable(row, makeIntegerValue(value));
}


// Lets a body read an argument without caring how it was passed: a reference is followed to the
// variable's row, anything else is returned as it stands. The position is not compared with
// argumentCount, so a body must check optional arguments first.
const conValue &builtinFunctionCall::value(int position) const {
    const conValue &a = args[position];
    if (a.type == typeId && a.lvalue >= 0 && a.lvalue < variableSlotCount())
        return variableRow(a.lvalue);
    return a;
}

// Gives the variable number of a by-reference argument and -1 for a value. The number is not
// checked against the table here; storeOutputArgument does that.
int32_t builtinFunctionCall::variableIndex(int position) const {
    const conValue &a = args[position];
    return a.type == typeId ? a.lvalue : -1;
}

// Returns false so that a body can report and leave in one statement. The failure line and the
// failed result then follow in runEvaluatedCall.
bool invalidFunctionArgument(const builtinFunctionCall &call) {
    tx_output("%s: ", call.name);
    yyerror("Invalid argument");
    return false;
}

// The id counts from 1 and the position from 0. The mask must be equal to the output mask; sharing
// some of its bits is not enough, since ordinary arguments may accept several of the same types.
bool isOutputArgumentPosition(int id, int position) {
    if (id < 1 || id > builtinFunctionCount || position < 0 || position >= builtinMaxArguments)
        return false;
    const builtinEntry *entry = builtinFunctionEntry(id);
    return entry && entry->masks[position] == outputArgumentMask;
}

// Does nothing when the argument names no variable, so a body may store without asking. The change
// is not announced here; runEvaluatedCall does that once the body has returned.
void storeOutputArgument(const builtinFunctionCall &call, int position, const conValue &value) {
    const int32_t index = call.variableIndex(position);
    if (index >= 0 && index < variableSlotCount()) storeVariable(index, value);
}

// Gives a body an array it may overwrite. An array that nothing refers to is handed out itself,
// which saves a copy; a referenced one, such as a variable's, is copied first. Null means there
// was no array or the copy failed.
Fits *workingArray(const builtinFunctionCall &call, int position) {
    Fits *source = call.value(position).fvalue;
    if (!source) return nullptr;
    if (!isReferenced(source)) return source;
    Fits *copy = newTempFits();
    if (!copy->copy(*source)) {
        freeTempFits(copy);
        return nullptr;
    }
    return copy;
}

// The result arrives with the type of the first argument, so a body must set type and value
// together. These setters do both; writing the value alone would leave it under the wrong type.
void setIntegerResult(builtinFunctionCall &call, int32_t value) {
    call.result->type = typeCon;
    call.result->lvalue = value;
}

void setRealResult(builtinFunctionCall &call, double value) {
    call.result->type = typeDbl;
    call.result->dvalue = value;
}

// A complex result is held through a pointer, so the two parts are put into a new temporary.
void setComplexResult(builtinFunctionCall &call, double re, double im) {
    call.result->type = typeCom;
    call.result->cvalue = newTempComplex(re, im);
}

// Stores the pointer and not a copy of the text, so the string must outlive the body. A local
// string would not do; the bodies of the system functions pass temporaries.
void setStringResult(builtinFunctionCall &call, txString *text) {
    call.result->type = typeStr;
    call.result->svalue = text;
}

void setStringListResult(builtinFunctionCall &call, txStringList *list) {
    call.result->type = typeStrarr;
    call.result->arrvalue = list;
}

// The pointer is taken over as with strings. Bodies pass an array from newTempFits, or one that
// workingArray gave them.
void setArrayResult(builtinFunctionCall &call, Fits *array) {
    call.result->type = typeFits;
    call.result->fvalue = array;
}

// For bodies that compute with davaveType values: type and value are replaced as a whole, whatever
// the result held before.
void setValueResult(builtinFunctionCall &call, const davaveType &value) {
    *call.result = value.toConValue();
}

// Ids count from 1, so id 1 reads entry 0. An id outside the table gives null.
const char *functionBodyRowName(int id) {
    return id >= 1 && id <= functionBodyCount ? functionBodyTable[id - 1].name : nullptr;
}

// False both for an id outside the table and for a row whose body is null, the two cases in which
// runEvaluatedCall reports the function as not implemented.
bool functionHasBody(int id) {
    return id >= 1 && id <= functionBodyCount && functionBodyTable[id - 1].body;
}

// ---- The dispatcher -------------------------------------------------------------------

namespace {
// Declared ahead because both ways into the dispatcher end here: callBuiltinFunction with
// evaluated nodes and callBuiltinFunctionOnValues with ready values.
void runEvaluatedCall(builtinFunctionCall &frame, conValue *args, int32_t count, bool tooMany);

// The frame of a call of the built-in, before its arguments: the predefined
// values its body may restore are taken now.
builtinFunctionCall startFrame(const char *name, const builtinEntry *entry, int32_t id, int32_t optionMask,
                               conValue &result) {
    builtinFunctionCall frame;
    frame.name = name;
    frame.entry = entry;
    frame.id = id;
    frame.optionMask = optionMask;
    // Stays null unless the table row asks for davaveType values. The arguments and their count
    // are filled in later, by runEvaluatedCall.
    frame.values = nullptr;
    frame.result = &result;
    // Taken before the arguments are evaluated, since an assignment or a nested call among them
    // can change these variables.
    frame.savedNaxis1 = predefinedInteger(naxis1VariableRow);
    frame.savedNaxis2 = predefinedInteger(naxis2VariableRow);
    frame.savedMethod = predefinedInteger(methodVariableRow);
    return frame;
}
} // namespace

// Runs a function node of the parse tree. It sorts out compiled functions, unknown ids and
// filtered names, evaluates the arguments and leaves the checks and the body to runEvaluatedCall.
// On failure the result has typeUnknown, which is how enclosing calls notice it.
void callBuiltinFunction(conValue &result, parseNode *call) {
    result = makeIntegerValue(0);
    const int32_t id = call->call.id;
    if (id > builtinFunctionCount) {
        callCompiledUserFunction(result, call);
        return;
    }
    const builtinEntry *entry = builtinFunctionEntry(id);
    if (!entry) {
        const txString name = functionNameOfId(id);
        printNotImplemented(name.c_str());
        printFailureLine(name.c_str());
        result = makeFailedValue();
        return;
    }
    const char *name = entry->name.c_str();
    // Asked before any argument is evaluated, so a refused call leaves no effects behind. The
    // filter is optional and is skipped when none is set.
    if (builtinCallFilter && builtinCallFilter(true, name)) {
        tx_output("%s: not available here\n", name);
        result = makeFailedValue();
        return;
    }

    builtinFunctionCall frame = startFrame(name, entry, id, call->call.optionMask, result);

    // 1. Evaluate the arguments; assignments run for their effect only.
    conValue args[builtinMaxArguments];
    // Counts values and not nodes: in a list of a value, an assignment and another value the count
    // is 2, and the last value is checked against the second mask.
    int32_t count = 0;
    bool tooMany = false;
    bool evaluationFailed = false;
    for (int32_t i = 0; i < call->call.nargs; ++i) {
        parseNode *node = call->call.args[i];
        if (isAssignmentNode(node)) {
            conValue scratch = makeIntegerValue(0);
            executeNode(scratch, node);
            continue;
        }
        if (evaluationFailed) continue;
        // Remembered instead of returned, so that assignments later in the list still run. The
        // message follows in step 2.
        if (count >= builtinMaxArguments) {
            tooMany = true;
            continue;
        }
        conValue &a = args[count];
        // Where the mask allows a reference, a bare identifier is passed as its variable number
        // and is not evaluated. The body reaches the content through value and the number through
        // variableIndex.
        if ((entry->masks[count] & typeId) && node && node->type == typeId) {
            a = makeIntegerValue(0);
            a.type = typeId;
            a.lvalue = node->id;
        } else {
            executeNode(a, node);
            if (a.type == typeUnknown) evaluationFailed = true;
        }
        ++count;
    }
    // Leaves before the output positions are touched, so variables named there keep their values.
    // No failure line is added for this call.
    if (evaluationFailed) {
        result = makeFailedValue();
        return;
    }
    runEvaluatedCall(frame, args, count, tooMany);
}

namespace {

// Steps 2 to 8 of a call whose arguments are evaluated into args: the
// checks, the body and the announcement of the output variables.
void runEvaluatedCall(builtinFunctionCall &frame, conValue *args, int32_t count, bool tooMany) {
    const builtinEntry *entry = frame.entry;
    const char *name = frame.name;
    const int32_t id = frame.id;
    // The same object the frame points to, so what a body sets through the frame is what the
    // caller receives.
    conValue &result = *frame.result;
    frame.args = args;
    frame.argumentCount = count;

    // 2. The count.
    bool failed = false;
    // A wrong count is noted and not returned at once, because step 4 has to treat the output
    // positions in this case too.
    if (count < entry->minimum) {
        tx_output("%s: ", name);
        yyerror("Too few arguments for function");
        failed = true;
    } else if (tooMany || count > entry->maximum) {
        tx_output("%s: ", name);
        yyerror("Too many arguments for function");
        failed = true;
    }

    // 3. Strings and FITS file names where the mask wants the other.
    for (int32_t p = 0; p < count; ++p) {
        conValue &a = args[p];
        const int32_t mask = entry->masks[p];
        // A string given where an array is expected becomes a file name, which step 5 then reads;
        // the other branch does the reverse. The pointer moves to the other field and the text is
        // not copied.
        if (a.type == typeStr && !(mask & typeStr) && (mask & (typeFitsFile | typeFits))) {
            a.type = typeFitsFile;
            a.ffvalue = a.svalue;
        } else if (a.type == typeFitsFile && !(mask & (typeFits | typeFitsFile)) &&
                   (mask & typeStr)) {
            a.type = typeStr;
            a.svalue = a.ffvalue;
        }
    }

    // 4. Output positions, before the types are checked and also when the
    // count was wrong: a bare word becomes a new variable, a named variable
    // is reset to 0; other expressions name no variable. A failing call
    // leaves them so.
    int32_t outputs[builtinMaxArguments];
    int32_t outputCount = 0;
    for (int32_t p = 0; p < count; ++p) {
        if (entry->masks[p] != outputArgumentMask) continue;
        conValue &a = args[p];
        int32_t index = -1;
        if (a.type == typeFitsFile && a.ffvalue) {
            index = createVariable(*a.ffvalue);
        } else if (a.type == typeId) {
            index = a.lvalue;
        }
        // An expression in an output position is left as it is and goes on to the type check like
        // any other argument.
        if (index < 0) continue;
        // The variable gets its 0 before the argument is rewritten as a reference to it. Step 5
        // then finds an integer variable there, and storeOutputArgument finds the row to fill.
        storeVariable(index, makeIntegerValue(0));
        a = makeIntegerValue(0);
        a.type = typeId;
        a.lvalue = index;
        outputs[outputCount++] = index;
    }
    // The announcement of the output variables, after the body or after a
    // failed check alike.
    const auto announceOutputs = [&]() {
        // Uses the list gathered in step 4. A variable named in two output positions is announced
        // twice.
        for (int32_t k = 0; k < outputCount; ++k) notifyVariableChanged(outputs[k]);
    };

    // 5. The types, once the count is right.
    if (!failed) {
        // Goes on after a wrong argument, so one call reports all of them.
        for (int32_t p = 0; p < count; ++p) {
            conValue &a = args[p];
            const int32_t mask = entry->masks[p];
            if (a.type == typeId) {
                const int32_t index = a.lvalue;
                const bool known = index >= 0 && index < variableSlotCount();
                // For a reference the type of the variable's content decides. The argument stays a
                // reference and is not converted to a real, unlike an integer value further down.
                if (!known || !(variableRow(index).type & mask)) {
                    tx_output("%s: Argument %i", name, static_cast<int>(p + 1));
                    yyerror(" is of wrong type");
                    failed = true;
                }
                continue;
            }
            if (a.type & mask) {
                if (a.type == typeCon) {
                    // The real field is filled for every accepted integer, so a body can read
                    // dvalue either way. The type changes when a real is the sole type allowed: 3
                    // becomes 3.0 there, but stays an integer where both are accepted.
                    a.dvalue = a.lvalue;
                    if (mask == typeDbl) a.type = typeDbl;
                }
                continue;
            }
            // The position wants the array and not the name, so the file is read now and the
            // argument is replaced in place. Where the mask accepts file names, the earlier test
            // has already let the name through.
            if (a.type == typeFitsFile && (mask & typeFits) && !(mask & typeFitsFile)) {
                if (!readFitsOperand(a)) failed = true;
                continue;
            }
            // Named as a by-reference argument is: the built-in and the
            // argument's position.
            tx_output("%s: Argument %i", name, static_cast<int>(p + 1));
            yyerror(" is of wrong type");
            failed = true;
        }
    }
    // The outputs were reset to 0 in step 4, so they are announced even though the body never
    // runs.
    if (failed) {
        printFailureLine(name);
        result = makeFailedValue();
        announceOutputs();
        return;
    }

    // 6. The result takes the first argument's type.
    if (count > 0) result.type = args[0].type;

    // 7. The body.
    const int32_t row = id - 1;
    // The table is indexed from 0 and ids from 1. A row beyond the table gives null and is handled
    // like a row without a body.
    const functionBodyRow *bodyRow = row < functionBodyCount ? &functionBodyTable[row] : nullptr;
    bool ok;
    if (!bodyRow || !bodyRow->body) {
        printNotImplemented(name);
        ok = false;
    } else if (bodyRow->passesValues) {
        // The values live in this block alone, so the frame's pointer is cleared again before they
        // go. References are resolved on the way: the body receives the variable's content.
        davaveType values[builtinMaxArguments];
        for (int32_t p = 0; p < count; ++p) values[p] = frame.value(p);
        frame.values = values;
        ok = runBody(bodyRow->body, frame);
        frame.values = nullptr;
    } else {
        ok = runBody(bodyRow->body, frame);
    }
    // Replaces whatever the body had put into the result before it failed. Values it had already
    // stored into output variables remain.
    if (!ok) {
        printFailureLine(name);
        result = makeFailedValue();
    }

    // 8. Announce the output variables.
    announceOutputs();
}

} // namespace

// Calls a built-in by name with values that are already computed. It runs the same checks as a
// call from the parse tree, but passes no call filter and reaches no compiled functions. On
// failure it returns false and leaves value unchanged.
bool callBuiltinFunctionOnValues(const char *name, const davaveType *values, int32_t count,
                                 int32_t optionMask, davaveType &value) {
    const int id = lookupFunctionId(name);
    // The range test keeps out names that are unknown as well as ids that lie behind the
    // built-ins.
    const builtinEntry *entry = id >= 1 && id <= builtinFunctionCount ? builtinFunctionEntry(id) : nullptr;
    if (!entry) {
        printNotImplemented(name);
        printFailureLine(name);
        return false;
    }
    conValue result = makeIntegerValue(0);
    builtinFunctionCall frame = startFrame(entry->name.c_str(), entry, id, optionMask, result);
    conValue args[builtinMaxArguments];
    // Copies no more than the array holds. A larger count is passed on as too many arguments, so
    // step 2 reports it instead of dropping the rest unnoticed.
    const int32_t n = count < builtinMaxArguments ? count : builtinMaxArguments;
    for (int32_t p = 0; p < n; ++p) args[p] = values[p].toConValue();
    runEvaluatedCall(frame, args, n, count > builtinMaxArguments);
    if (result.type == typeUnknown) return false;
    value = davaveType(result);
    return true;
}

// ---- Numeric formats --------------------------------------------------------------------

namespace {

// Skips the digits of a width or precision; true when their value is above
// what the output can hold (the C library would still pad to it, at any
// cost in time and memory).
bool fieldTooWide(const char *&p) {
    long value = 0;
    bool tooWide = false;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        value = value * 10 + (*p - '0');
        // Once above the limit the value is held just above it, so a long run of digits cannot
        // overflow. With a limit of 1023, the digits 99999 reach 9999, are set to 1024, reach
        // 10249 and are set to 1024 again. The pointer still moves past all digits.
        if (value > numericFormatMaximumField) tooWide = true, value = numericFormatMaximumField + 1;
        ++p;
    }
    return tooWide;
}

// Scans a format for its one conversion; conversion receives the
// conversion character of a valid format.
numericFormatKind scanNumericFormat(const char *format, char &modifier, char &conversion) {
    // Ends as 0 for no length modifier, h or l for a single letter, and H or L for a doubled one.
    modifier = 0;
    conversion = 0;
    if (!format) return formatInvalid;
    numericFormatKind kind = formatInvalid;
    int conversions = 0;
    for (const char *p = format; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        // A doubled percent sign is literal text and does not count, so "%5.2f%%" has one
        // conversion.
        if (*p == '%') continue;
        // One value is passed when the text is printed; a second conversion would read an argument
        // that is not there.
        if (++conversions > 1) return formatInvalid;
        while (*p && std::strchr("-+ #0", *p)) ++p;
        if (fieldTooWide(p)) return formatTooWide;
        if (*p == '.') {
            ++p;
            if (fieldTooWide(p)) return formatTooWide;
        }
        if (*p == 'h') {
            ++p;
            modifier = 'h';
            if (*p == 'h') {
                ++p;
                modifier = 'H';
            }
        } else if (*p == 'l') {
            ++p;
            modifier = 'l';
            if (*p == 'l') {
                ++p;
                modifier = 'L';
            }
        }
        // The test for the end of the text is needed because strchr also finds the terminating
        // zero of its list.
        if (*p && std::strchr("diouxX", *p)) {
            kind = formatInteger;
        } else if (*p && std::strchr("fFeEgGaA", *p) && modifier == 0) {
            // Real conversions take no length modifier, so "%lf" is refused and "%f" accepted.
            kind = formatReal;
        } else {
            // Also catches a percent sign at the very end, before the loop could step past the
            // terminating zero, and a star as width or precision, which would take a further
            // argument. Conversions such as s and n end here as well.
            return formatInvalid;
        }
        conversion = *p;
    }
    // Text without any conversion is invalid too, since the number would not appear in it.
    return conversions == 1 ? kind : formatInvalid;
}

} // namespace

// Checks a format without printing. The pointer for the modifier may be null, and a refused format
// reports 0 there, even if the scan had already met a modifier.
numericFormatKind validateNumericFormat(const char *format, char *lengthModifier) {
    char modifier, conversion;
    const numericFormatKind kind = scanNumericFormat(format, modifier, conversion);
    if (lengthModifier)
        *lengthModifier = kind == formatInvalid || kind == formatTooWide ? 0 : modifier;
    return kind;
}

// Meant for a format that was already refused: for a valid one the answer would still be "Invalid
// format".
const char *numericFormatRefusal(const char *format) {
    return validateNumericFormat(format) == formatTooWide ? "Field width or precision above 1023"
                                                          : "Invalid format";
}

// Prints one number through a format that is checked again here, so snprintf receives no unchecked
// text. When it returns false, out is unchanged.
bool formatNumericValue(txString &out, const char *format, const conValue &number) {
    char modifier, conversion;
    const numericFormatKind kind = scanNumericFormat(format, modifier, conversion);
    if (kind == formatInvalid || kind == formatTooWide) return false;
    // A real is not cut to fit an integer conversion: 2.5 with "%d" is refused, while 2 with "%f"
    // is printed as a real.
    if (kind == formatInteger && number.type != typeCon) return false;
    // An integer meets a real conversion as the same value in a real.
    if (kind == formatReal && number.type != typeDbl && number.type != typeCon) return false;
    const double real =
        number.type == typeCon ? static_cast<double>(number.lvalue) : realForText(number.dvalue);
    const bool isUnsigned = std::strchr("ouxX", conversion) != nullptr;

    // Room for the widest permitted field, 1023 characters, and the terminating zero. Longer
    // output, from literal text or many digits, is cut there by snprintf.
    char buffer[1024];
    buffer[0] = '\0';
    int written;
    {
        // Keeps the decimal sign a point whatever locale the program runs in, and ends with this
        // block.
        CNumericLocaleScope cLocale;
        const int32_t n = number.lvalue;
        if (kind == formatReal) {
            written = std::snprintf(buffer, sizeof buffer, format, real);
        } else if (modifier == 'l') {
            // The argument must have exactly the width the modifier announces, because a variadic
            // call does not convert it. Widening as signed first keeps the sign bits: with a
            // 64-bit long, -1 under "%lx" prints sixteen f.
            written = isUnsigned
                          ? std::snprintf(buffer, sizeof buffer, format,
                                          static_cast<unsigned long>(static_cast<long>(n)))
                          : std::snprintf(buffer, sizeof buffer, format, static_cast<long>(n));
        } else if (modifier == 'L') {
            written =
                isUnsigned
                    ? std::snprintf(buffer, sizeof buffer, format,
                                    static_cast<unsigned long long>(static_cast<long long>(n)))
                    : std::snprintf(buffer, sizeof buffer, format, static_cast<long long>(n));
        } else {
            // Serves no modifier, h and hh alike, since a short or char is passed as an int
            // anyway. The C library narrows it: 70000 under "%hd" prints 4464 where a short has 16
            // bits.
            written = isUnsigned ? std::snprintf(buffer, sizeof buffer, format,
                                                 static_cast<unsigned int>(n))
                                 : std::snprintf(buffer, sizeof buffer, format, n);
        }
    }
    // An output error gives an empty text, and the function still returns true.
    if (written < 0) buffer[0] = '\0';
    out = buffer;
    return true;
}
