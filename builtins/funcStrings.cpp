// Bodies of the string and date built-in functions: case, trimming,
// splitting, searching, numbers as text, sorting; Julian dates, calendar
// text, weekdays, sidereal time, the clock and sexagesimal values.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "CJulianDay.h"
#include "Fits.h"
#include "davaveType.h"
#include "functionDispatcher.h"
#include "temporaries.h"
#include "txComplex.h"
#include "txNumeric.h"
#include "txOutput.h"
#include "txString.h"
#include "txStringList.h"

// Entry points of the compiled-code library (sorting) and of the astronomy
// library (sexagesimal to decimal); weak, so that the built-ins report
// themselves missing until those libraries are linked.
davaveType davaveFunction_sort(davaveType x, txString option) __attribute__((weak));
// A weak function that is not linked has a null address, which is what functionSort and
// functionTen test before they call.
double ten(double d, double m, double s) __attribute__((weak));

namespace {

// 180 / pi, applied when string() gets an angle in radians.
constexpr double degreesPerRadian = 57.29577951308232;

bool isNumber(const conValue &v) { return v.type == typeCon || v.type == typeDbl; }
// Meaningful only after isNumber or for arguments known to be numbers: any type but typeCon is
// read from dvalue.
double numberOf(const conValue &v) { return v.type == typeCon ? v.lvalue : v.dvalue; }

// An integer argument, or a real one truncated (NaN and values beyond 32
// bits give -2147483648).
int32_t integerOf(const conValue &v) {
    // The range test is made before the cast because converting a double that does not fit is
    // undefined in C++. The limits are open by one so that values which truncate into range pass:
    // 2147483647.9 gives 2147483647. The negated form also catches NaN, for which both comparisons
    // are false.
    if (v.type == typeCon) return v.lvalue;
    const double d = v.dvalue;
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(d);
}

// Returns false so that a caller can report and fail in one return statement.
bool missingEntryPoint(const builtinFunctionCall &call) {
    tx_output("Function %s not implemented.\n", call.name);
    return false;
}

// The text of a number as string() without options writes it; null for
// other kinds.
txString *numberText(const conValue &x) {
    // A complex value without data gives null too, so callers must test the result before using
    // it.
    switch (x.type) {
    case typeCon:
        return newTempStringFromInt(static_cast<long>(x.lvalue));
    case typeDbl:
        return newTempStringFromReal(x.dvalue);
    case typeCom:
        return x.cvalue ? newTempStringFromComplex(*x.cvalue) : nullptr;
    default:
        return nullptr;
    }
}

// The date of the arguments day, month, year [, hour [, minute [, second]]].
CJulianDay dateOfArguments(const builtinFunctionCall &call) {
    // The year, args[2], is read without a count test, so the call needs at least three arguments.
    // Missing time fields count as 0: 1, 1, 2000, 12 is noon of 1 January 2000. The fields are
    // truncated to whole numbers except the second, which keeps its fraction.
    const int32_t n = call.argumentCount;
    const auto field = [&](int p) {
        return p < n ? static_cast<long long>(integerOf(call.args[p])) : 0LL;
    };
    return CJulianDay::fromFields(field(0), field(1), integerOf(call.args[2]), field(3), field(4),
                                  n > 5 ? numberOf(call.args[5]) : 0.0);
}

// A date from one real Julian date, or from a day number and a fraction.
// False after "<name>: Argument <k> is not a finite number" when one of the
// first `count` arguments is a real that is NaN or infinite: such a Julian
// date names no day.
bool finiteDateArguments(const builtinFunctionCall &call, const char *name, int count) {
    // Only reals are tested, as an integer is always finite. The loop stops at the arguments
    // present, so count = 2 also serves a call with one.
    for (int p = 0; p < count && p < call.argumentCount; ++p)
        if (call.args[p].type == typeDbl && !std::isfinite(call.args[p].dvalue)) {
            tx_output("%s: Argument %i is not a finite number\n", name, p + 1);
            return false;
        }
    // Finite values can still lie outside what CJulianDay holds, so the range is tested here,
    // before dateOfJulianArguments builds the date.
    const double whole = numberOf(call.args[0]);
    const double fraction = count > 1 && call.argumentCount > 1 ? numberOf(call.args[1]) : 0.0;
    if (!CJulianDay::holds(whole, fraction)) {
        tx_output("%s: The Julian date is out of range\n", name);
        return false;
    }
    return true;
}

CJulianDay dateOfJulianArguments(const builtinFunctionCall &call) {
    // With two arguments the first is the day number, truncated if it is a real, and the second
    // the fraction of a day. A single argument carries both in one real.
    if (call.argumentCount > 1) return CJulianDay(integerOf(call.args[0]), numberOf(call.args[1]));
    return CJulianDay(numberOf(call.args[0]));
}

} // namespace

// ---- Strings ---------------------------------------------------------------------------

bool functionStrlen(builtinFunctionCall &call) {
    const txString *s = call.args[0].svalue;
    if (!s) return invalidFunctionArgument(call);
    // The length is the size of the stored string, narrowed to the 32-bit integer of the language.
    setIntegerResult(call, static_cast<int32_t>(s->size()));
    return true;
}

bool functionUpper(builtinFunctionCall &call) {
    const txString *s = call.args[0].svalue;
    if (!s) return invalidFunctionArgument(call);
    setStringResult(call, newTempStringCopy(s->upper()));
    return true;
}

bool functionLower(builtinFunctionCall &call) {
    const txString *s = call.args[0].svalue;
    if (!s) return invalidFunctionArgument(call);
    setStringResult(call, newTempStringCopy(s->lower()));
    return true;
}

// Writes hours as 12:30:00.000 or degrees as 12d30'00.000" for 12.5. The work is done on the
// absolute value and the sign is put in front at the end, since a value such as -0.25 has 0 as its
// whole part and would lose it: it reads -00:15:00.000.
txString sexagesimalText(double value, bool timeStyle) {
    txString text;
    // Infinity and NaN have no fields: they read as the number does.
    if (!std::isfinite(value)) {
        text.setNum(value);
        return text;
    }
    const double v = std::fabs(value);
    // The whole degrees (or hours) as a real, so that no size overflows
    // them; the fields of the rest rounded to the printed thousandth of the
    // last field, so that no field reads 60.
    double whole = std::floor(v);
    // t counts thousandths of a second. Rounding can fill the whole hour or degree, which is then
    // carried: 1.9999999999 gives t = 3600000, so whole becomes 2 and t 0, and the text is
    // 02:00:00.000.
    long long t = std::llround((v - whole) * 3600000.0);
    if (t >= 3600000) {
        whole += 1.0;
        t -= 3600000;
    }
    // With t = 754321, the division gives 12 minutes and the remainder 34321 gives 34.321 seconds.
    const int minutes = static_cast<int>(t / 60000);
    const double seconds = static_cast<double>(t % 60000) / 1000.0;
    {
        // Holds the C numeric locale during the sprintf only, so that the seconds are written with
        // a decimal point and not with the comma of some locales.
        CNumericLocaleScope cLocale;
        text.sprintf(timeStyle ? "%s%02.0f:%02i:%06.3f" : "%s%.0fd%02i'%06.3f\"",
                     value < 0.0 ? "-" : "", whole, minutes, seconds);
    }
    return text;
}

bool functionString(builtinFunctionCall &call) {
    const conValue &x = call.args[0];
    // Complex values take this path even with an option, as they have no sexagesimal form. Strings
    // are copied as they are, numbers go through numberText.
    if (call.optionMask == 0 || x.type == typeCom) {
        txString *text =
            x.type == typeStr && x.svalue ? newTempStringCopy(*x.svalue) : numberText(x);
        if (!text) return invalidFunctionArgument(call);
        setStringResult(call, text);
        return true;
    }
    double v;
    if (isNumber(x))
        v = numberOf(x);
    else if (x.type == typeStr && x.svalue)
        v = x.svalue->toDouble();
    else
        return invalidFunctionArgument(call);
    txString *text = newTempString();
    if (call.optionMask == 1) {
        *text = sexagesimalText(v, true);
    } else if (call.optionMask == 2 || call.optionMask == 4) {
        // Option 4 takes radians, option 2 degrees: pi / 2 becomes 90 and reads 90d00'00.000".
        if (call.optionMask == 4) v *= degreesPerRadian;
        *text = sexagesimalText(v, false);
    }
    setStringResult(call, text);
    return true;
}

bool functionSprintf(builtinFunctionCall &call) {
    const txString *format = call.args[0].svalue;
    txString text;
    // The null test guards the c_str call. Formatting goes into a local string, so a refused
    // format leaves no half-made result; numericFormatRefusal then supplies the reason for the
    // same format.
    if (!format || !formatNumericValue(text, format->c_str(), call.args[1])) {
        tx_output("sprintf: %s\n", numericFormatRefusal(format ? format->c_str() : ""));
        return false;
    }
    setStringResult(call, newTempStringCopy(text));
    return true;
}

bool functionStrpos(builtinFunctionCall &call) {
    const txString *sub = call.args[1].svalue;
    if (!sub) return invalidFunctionArgument(call);
    // Option 1 makes the search ignore case.
    const bool caseSensitive = call.optionMask != 1;
    const conValue &x = call.args[0];
    const auto position = [&](const txString &s) {
        // Positions in the language count from 1 and a miss is -1: "lo" in "hello" is found at
        // index 3 and gives 4.
        const long p = s.strpos(*sub, caseSensitive);
        return p < 0 ? -1 : static_cast<int32_t>(p + 1);
    };
    if (x.type == typeStr && x.svalue) {
        setIntegerResult(call, position(*x.svalue));
        return true;
    }
    if (x.type == typeStrarr && x.arrvalue) {
        const txStringList &list = *x.arrvalue;
        // A list gives one integer for each string, in the order of the list. If the array cannot
        // be created, the temporary is released before the call fails.
        Fits *array = newTempFits();
        if (!array->create(list.count(), 1, Fits::I4)) {
            freeTempFits(array);
            return false;
        }
        for (txint64 i = 0; i < list.count(); ++i)
            array->i4data[i] = position(list[static_cast<size_t>(i)]);
        setArrayResult(call, array);
        return true;
    }
    return invalidFunctionArgument(call);
}

bool functionStrtrim(builtinFunctionCall &call) {
    const conValue &x = call.args[0];
    if (x.type == typeStrarr && x.arrvalue) {
        // The trimming is done on a copy, so a list held in a variable keeps its blanks.
        txStringList *list = newTempStringListCopy(*x.arrvalue);
        for (txString &s : *list) s.strtrim(0);
        setStringListResult(call, list);
        return true;
    }
    if (x.type == typeStr && x.svalue) {
        txString *text = newTempStringCopy(*x.svalue);
        text->strtrim(0);
        setStringResult(call, text);
        return true;
    }
    // Numbers are accepted and become their text. What has no text form, including a string or
    // list without data, gives a new empty string instead of an error.
    txString *text = numberText(x);
    setStringResult(call, text ? text : newTempString());
    return true;
}

bool functionRight(builtinFunctionCall &call) {
    const txString *s = call.args[0].svalue;
    if (!s) return invalidFunctionArgument(call);
    setStringResult(call, newTempStringCopy(s->right(call.args[1].lvalue)));
    return true;
}

bool functionSimplifywhitespace(builtinFunctionCall &call) {
    const txString *s = call.args[0].svalue;
    if (!s) return invalidFunctionArgument(call);
    setStringResult(call, newTempStringCopy(s->simplifyWhiteSpace()));
    return true;
}

bool functionStrsplit(builtinFunctionCall &call) {
    const txString *s = call.args[0].svalue;
    if (!s) return invalidFunctionArgument(call);
    // A space separates when no separator is given or the given one is empty. Only the first
    // character of a longer one counts: ", " splits at the commas and leaves the spaces in the
    // parts.
    char separator = ' ';
    if (call.argumentCount > 1) {
        const txString *given = call.args[1].svalue;
        if (!given) return invalidFunctionArgument(call);
        if (!given->empty()) separator = (*given)[0];
    }
    txStringList *list = newTempStringList();
    *list = txStringList::split(separator, *s);
    setStringListResult(call, list);
    return true;
}

bool functionChar(builtinFunctionCall &call) {
    // The character of the low byte of the code, as compiled code gives it;
    // code 0 is the empty string, not a string holding a NUL.
    txString *text = newTempString();
    // Codes wrap at 256: 321 gives 65, which is "A", and 256 gives 0 and so the empty string.
    const char c = static_cast<char>(call.args[0].lvalue & 0xff);
    if (c != '\0') text->push_back(c);
    setStringResult(call, text);
    return true;
}

bool functionSort(builtinFunctionCall &call) {
    if (!davaveFunction_sort) return missingEntryPoint(call);
    const davaveType r =
        davaveFunction_sort(call.values[0], txString(call.optionMask == 1 ? "reverse" : ""));
    // typeUnknown is taken as the sign that the sort failed; any other value becomes the result.
    if (r.type == typeUnknown) return false;
    setValueResult(call, r);
    return true;
}

// ---- Dates and times ---------------------------------------------------------------------

bool functionJd(builtinFunctionCall &call) {
    // Day and fraction are joined in one double. Near 2.45 million its steps are 2^-31 of a day,
    // about 40 microseconds.
    setRealResult(call, dateOfArguments(call).toDouble());
    return true;
}

bool functionJdnumber(builtinFunctionCall &call) {
    setIntegerResult(call, dateOfArguments(call).getDay());
    return true;
}

bool functionJdfraction(builtinFunctionCall &call) {
    // The fraction apart from the day number is not bound to the coarse steps of a full Julian
    // date; with jdnumber it describes the same date as jd.
    setRealResult(call, dateOfArguments(call).getFraction());
    return true;
}

bool functionCalday(builtinFunctionCall &call) {
    // This must run before dateOfJulianArguments, which does no checks of its own.
    if (!finiteDateArguments(call, "calday", 2)) return false;
    char buffer[64];
    if (!dateOfJulianArguments(call).toString(buffer, sizeof buffer)) return false;
    setStringResult(call, newTempStringFromChars(buffer));
    return true;
}

bool functionDayofweek(builtinFunctionCall &call) {
    // The number of arguments decides their meaning: one or two are a Julian date, three or more
    // are day, month, year and time. Only the Julian form goes through the check.
    if (call.argumentCount <= 2 && !finiteDateArguments(call, "dayofweek", 2)) return false;
    CJulianDay date;
    if (call.argumentCount > 2)
        date = dateOfArguments(call);
    else
        date = dateOfJulianArguments(call);
    setStringResult(call, newTempStringFromChars(date.dayName()));
    return true;
}

// Gives the mean sidereal time in hours for a Julian date and a longitude in degrees. The
// longitude is subtracted, so west counts as positive: 15 degrees west is one hour less.
double localMeanSiderealTime(double julianDate, double longitude) {
    // Changes to the modified Julian date, whose whole part d begins at midnight; t - d is then
    // the time of day.
    const double t = julianDate - 2400000.5;
    const double d = std::trunc(t);
    // Julian centuries from noon of 1 January 2000 to the midnight that starts the day.
    const double T = (d - 51544.5) / 36525.0;
    // The time of day is scaled to sidereal hours and added to the sidereal time at midnight; the
    // polynomial in T is in seconds, hence the 3600. For 2451545.0 and longitude 0, the terms are
    // 12.03285 + 6.69737 - 0.03285, or about 18.69737 hours.
    const double h = (t - d) * 24.0 * 1.0027379093 + 6.697374558 +
                     ((0.093104 - 6.2e-6 * T) * T + 8640184.812866) * T / 3600.0 - longitude / 15.0;
    // Takes off whole days: h = 25.5 gives 1.5.
    return 24.0 * positive_frac(h / 24.0);
}

bool functionLmst(builtinFunctionCall &call) {
    // Without a second argument the result is for longitude 0, that is Greenwich.
    const double longitude = call.argumentCount > 1 ? numberOf(call.args[1]) : 0.0;
    setRealResult(call, localMeanSiderealTime(numberOf(call.args[0]), longitude));
    return true;
}

bool functionNow(builtinFunctionCall &call) {
    const time_t now = std::time(nullptr);
    // Without arguments the result is the Unix time. Any argument, whatever its value, selects the
    // Julian date instead.
    if (call.argumentCount == 0) {
        // Seconds since 1970 outgrow 32 bits in 2038: a real then.
        const long long seconds = static_cast<long long>(now);
        if (seconds >= INT32_MIN && seconds <= INT32_MAX)
            setIntegerResult(call, static_cast<int32_t>(seconds));
        else
            setRealResult(call, static_cast<double>(seconds));
        return true;
    }
    struct tm utc;
    if (!gmtime_r(&now, &utc)) return false;
    CJulianDay date;
    // struct tm counts months from 0 and years from 1900, hence the + 1 and + 1900. The time is
    // UTC, in whole seconds.
    date.setDate(static_cast<uint16_t>(utc.tm_mday), static_cast<uint16_t>(utc.tm_mon + 1),
                 utc.tm_year + 1900, static_cast<uint16_t>(utc.tm_hour),
                 static_cast<uint16_t>(utc.tm_min), static_cast<double>(utc.tm_sec));
    setRealResult(call, date.toDouble());
    return true;
}

bool functionTen(builtinFunctionCall &call) {
    // Tested first, because calling an unlinked weak function would jump to a null address.
    if (!ten) return missingEntryPoint(call);
    setRealResult(call,
                  ten(numberOf(call.args[0]), numberOf(call.args[1]), numberOf(call.args[2])));
    return true;
}
