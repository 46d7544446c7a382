// Entry points of text, files, the environment, the clock and the
// interpreter's state.
#include "entriesText.h"

#include <cstdio>
#include <string>
#include <cstdlib>
#include <ctime>

#include <unistd.h>

#include "CJulianDay.h"
#include "Fits.h"
#include "argumentCheckers.h"
#include "builtinRegistry.h"
#include "complexText.h"
#include "entryResults.h"
#include "functionDispatcher.h"
#include "safeFile.h"
#include "subscripts.h"
#include "txOutput.h"
#include "txStringList.h"
#include "variables.h"

using namespace entry;

// Gives the caller an object it may edit: when isReferenced says the value is held elsewhere, arg
// is pointed at a temporary copy, otherwise it keeps its pointer. String arrays take the default
// branch and are not copied, so a caller that edits one edits the very object it was handed.
void entry::own(davaveType &arg) {
    switch (arg.type) {
    case typeFits:
        if (arg.fvalue && isReferenced(arg.fvalue)) {
            Fits *copy = newTempFits();
            // The copy is freed before the throw, and arg.fvalue is only replaced once the copy
            // succeeded, so after a failure arg still points at the original array.
            if (!copy->copy(*arg.fvalue)) {
                freeTempFits(copy);
                throw davaveTypeException("Failed allocating memory");
            }
            arg.fvalue = copy;
        }
        break;
    case typeStr:
        if (arg.svalue && isReferenced(arg.svalue)) arg.svalue = newTempStringCopy(*arg.svalue);
        break;
    case typeCom:
        if (arg.cvalue && isReferenced(arg.cvalue)) arg.cvalue = newTempComplexCopy(*arg.cvalue);
        break;
    default:
        break;
    }
}

// The reason goes to the console here, which is why the exception carries no text of its own.
void entry::operationFailed(const char *name) {
    // The interpreter's failure line, in its two console texts.
    tx_output("%s: ", name);
    tx_output("Error processing function.\n");
    throw davaveTypeException("");
}

// Runs a built-in by its name. Each option text is looked up in the built-in's option list and
// sets the bit of its position there, so an option found at index 2 adds 4 to the mask. An empty
// option, the usual default argument, sets nothing, and neither does a text that is not in the
// list. The bound of 31 keeps the shift inside a signed 32-bit integer.
davaveType entry::asInterpreted(const char *name, std::initializer_list<davaveType> values,
                                std::initializer_list<txString> options) {
    int32_t mask = 0;
    const int id = lookupFunctionId(name);
    if (const builtinEntry *e = builtinFunctionEntry(id))
        for (const txString &o : options)
            for (int32_t i = 0; i < e->optionCount && i < 31; ++i)
                if (!o.empty() && e->options.at(i) == o) mask |= 1 << i;
    davaveType result;
    // A false return leaves result without an answer, so it becomes an exception with empty text.
    if (!callBuiltinFunctionOnValues(name, values.begin(), static_cast<int32_t>(values.size()), mask,
                                     result))
        throw davaveTypeException("");
    return result;
}

// Hands every value to davaveRefuseUnset before the built-in is even looked up, then goes the way
// of asInterpreted.
davaveType entry::notTaken(const char *name, std::initializer_list<davaveType> values,
                           std::initializer_list<txString> options) {
    for (const davaveType &v : values) davaveRefuseUnset(v);
    return asInterpreted(name, values, options);
}

bool entry::formatNumber(txString &out, const char *format, const davaveType &X) {
    // The format comes from the user: it must hold the one conversion that
    // the one number can feed, as the interpreter's sprintf and printf have it.
    return formatNumericValue(out, format, X.toConValue());
}

davaveType davaveFunction_sprintf(davaveType format, davaveType X) {
    checkFunctionArguments(txString("sprintf"), format, X);
    txString out;
    // On failure the format is passed on to numericFormatRefusal, which supplies the wording after
    // the "sprintf: " prefix.
    if (!formatNumber(out, format.svalue->c_str(), X))
        throw davaveTypeException(
            (std::string("sprintf: ") + numericFormatRefusal(format.svalue->c_str())).c_str());
    return stringValue(out);
}

davaveType davaveFunction_fileexists(davaveType filename) {
    checkFunctionArguments(txString("fileexists"), filename);
    // As the built-in: a regular file that opens, looked at without an
    // open that could wait on a pipe or a device.
    FILE *f = openStreamForReading(filename.svalue->c_str());
    if (f) std::fclose(f);
    return davaveType(f ? 1 : 0);
}

davaveType davaveFunction_filesize(davaveType filename) {
    checkFunctionArguments(txString("filesize"), filename);
    FILE *f = openStreamForReading(filename.svalue->c_str());
    if (!f) return davaveType(-1);
    // Stays -1 when the seek fails, and ftell also answers -1 on failure, so these cases look to
    // the caller like a file that would not open.
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fclose(f);
    return davaveType(static_cast<int>(size));
}

davaveType davaveFunction_char(davaveType n) {
    checkFunctionArguments(txString("char"), n);
    // Only the low byte counts: 321 & 255 is 65 and gives "A", while 256 gives 0, which ends the
    // text at once and leaves it empty.
    const char c[2] = {static_cast<char>(n.lvalue & 0xff), 0};
    return stringValue(txString(c));
}

davaveType davaveFunction_strpos(davaveType X, davaveType Y, txString option) {
    checkFunctionArguments(txString("strpos"), X, Y);
    // Any option other than "nocase", the empty default included, searches with case.
    const bool caseSensitive = option != "nocase";
    // Shared by the single text and the array branch. The search result counts from 0, so a match
    // at the very start becomes 1, and any negative result becomes -1.
    const auto position = [&](const txString &s) {
        const long p = s.strpos(*Y.svalue, caseSensitive);
        return p < 0 ? -1 : static_cast<int32_t>(p + 1);
    };
    if (isString(X)) return davaveType(static_cast<int>(position(*X.svalue)));
    davaveType result;
    result.type = typeFits;
    result.fvalue = newTempFits();
    // Reached for whatever is not a single string, so it relies on the argument check above having
    // let through nothing but string arrays besides.
    const txStringList &list = *X.arrvalue;
    if (!result.fvalue->create(list.count(), 1, Fits::I4))
        throw davaveTypeException("strpos: Failed allocating memory\n");
    for (size_t i = 0; i < list.size(); ++i) result.fvalue->i4data[i] = position(list[i]);
    return result;
}

davaveType davaveFunction_pwd() { return stringValue(currentDirectory()); }

davaveType davaveFunction_getenv(davaveType name) {
    checkFunctionArguments(txString("getenv"), name);
    const char *value = std::getenv(name.svalue->c_str());
    // getenv gives a null pointer for an unset name. It is replaced before the text is built, so
    // unset and set-but-empty variables give the same result.
    return stringValue(txString(value ? value : ""));
}

davaveType davaveFunction_now() {
    const time_t now = std::time(nullptr);
    struct tm utc;
    // gmtime_r fills the local struct instead of a static buffer shared with other callers. If the
    // time cannot be converted, the date returned is 0.
    if (!gmtime_r(&now, &utc)) return davaveType(0.0);
    CJulianDay date;
    // The C struct counts months from 0 and years from 1900: January 2024 arrives as tm_mon 0 and
    // tm_year 124 and is passed on as 1 and 2024.
    date.setDate(static_cast<uint16_t>(utc.tm_mday), static_cast<uint16_t>(utc.tm_mon + 1),
                 utc.tm_year + 1900, static_cast<uint16_t>(utc.tm_hour),
                 static_cast<uint16_t>(utc.tm_min), static_cast<double>(utc.tm_sec));
    return davaveType(date.toDouble());
}

davaveType davaveFunction_isvariable(davaveType S) {
    checkFunctionArguments(txString("isvariable"), S);
    // Index 0 is a valid variable, so only a negative lookup result means that the name is
    // unknown.
    return davaveType(lookupVariable(*S.svalue) >= 0 ? 1 : 0);
}

davaveType davaveFunction_indexbase() { return davaveType(static_cast<int>(indexBase)); }

davaveType davaveFunction_strtrim(davaveType X) {
    // Must come before the trimming below, which edits X.svalue directly: a string that a variable
    // holds is first exchanged for a copy.
    entry::own(X);
    checkFunctionArguments(txString("strtrim"), X);
    switch (X.type) {
    case typeStrarr:
        for (txString &s : *X.arrvalue) s.strtrim(0);
        return sharing(X);
    case typeStr:
        X.svalue->strtrim(0);
        return sharing(X);
    case typeCon:
    case typeDbl: {
        txString text;
        if (X.type == typeCon)
            text.setNum(static_cast<long>(X.lvalue));
        else
            text.setNum(X.dvalue);
        return stringValue(text.strtrim(0));
    }
    case typeCom:
        return stringValue(formatComplex(*X.cvalue).strtrim(0));
    default:
        // Any other type, such as a numeric array, gives the empty text instead of an error.
        return stringValue(txString());
    }
}

davaveType davaveFunction_right(davaveType str, davaveType nr) {
    checkFunctionArguments(txString("right"), str, nr);
    const txString &s = *str.svalue;
    const long n = nr.lvalue;
    // This test has to come first: with n below the length, the unsigned subtraction in the next
    // line cannot wrap. For "abcdef", n = 2 takes the text from index 4, "ef", and n = 0 takes it
    // from index 6, which is empty.
    if (n < 0 || static_cast<size_t>(n) >= s.size()) return stringValue(s);
    return stringValue(txString(s.substr(s.size() - static_cast<size_t>(n))));
}

davaveType davaveFunction_simplifywhitespace(davaveType s) {
    checkFunctionArguments(txString("simplifywhitespace"), s);
    return stringValue(s.svalue->simplifyWhiteSpace());
}
