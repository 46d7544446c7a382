/*
 * Converts between calendar dates and a Julian date kept as a whole day number plus a fraction of
 * a day, and does arithmetic, weekday lookup and text output on it. Constructors, setters and
 * arithmetic store a raw pair first and then call normalise, which carries whole days out of the
 * fraction through addDays. The readers toCalendar and weekday rely on that range, because a
 * fraction of 0.5 or more means that the civil day after the noon has begun. Text output goes
 * through toCalendar, and dayName through weekday.
 */
#include "CJulianDay.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "txNumeric.h"

namespace {

// Keeps the low 32 bits, the way integer conversions of the data library do.
inline int32_t low32(long long v) {
    // Going through unsigned types makes the cut a wrap modulo 2^32: 2147483648 becomes
    // -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
}

const double secondsPerDay = 86400.0;

} // namespace

CJulianDay::CJulianDay(int32_t day, double frac) : dayNumber(day), fraction(frac) { normalise(); }

// A negative date leaves a negative rest, which normalise turns round: -1.25 splits into day -1
// and -0.25, and ends as day -2 and 0.75.
CJulianDay::CJulianDay(double julianDate) {
    const double whole = std::trunc(julianDate);
    dayNumber = low32(truncToInt64(julianDate));
    fraction = julianDate - whole;
    normalise();
}

CJulianDay::CJulianDay(uint16_t day, uint16_t month, int32_t year, uint16_t hour, uint16_t minute,
                       double seconds) {
    setDate(day, month, year, hour, minute, seconds);
}

CJulianDay::CJulianDay(const CJulianDay &other)
    : dayNumber(other.dayNumber), fraction(other.fraction) {
    normalise();
}

CJulianDay &CJulianDay::operator=(const CJulianDay &other) {
    set(other);
    return *this;
}

void CJulianDay::set(int32_t day, double frac) {
    dayNumber = day;
    fraction = frac;
    normalise();
}

void CJulianDay::set(const CJulianDay &other) { set(other.dayNumber, other.fraction); }

// The day count wraps at 32 bits; the sum is taken unsigned, so even the
// day count of an infinite fraction (INT64_MIN) wraps instead of overflowing.
void CJulianDay::addDays(long long days) {
    dayNumber = low32(static_cast<long long>(static_cast<unsigned long long>(dayNumber) +
                                             static_cast<unsigned long long>(days)));
}

// A NaN fraction fails both comparisons and stays as it is, with the day number unchanged.
void CJulianDay::normalise() {
    if (fraction >= 1.0) {
        const double whole = std::trunc(fraction);
        addDays(truncToInt64(whole));
        fraction -= whole;
    } else if (fraction < 0.0) {
        // Rounding down, not toward zero, is what brings the rest above zero: -0.25 gives -1, so
        // one day is taken off and 0.75 remains.
        const double down = std::floor(fraction);
        addDays(truncToInt64(down));
        fraction -= down;
        // A tiny negative fraction gives exactly 1 after the subtraction;
        // that is the start of the next day.
        if (fraction >= 1.0) {
            addDays(1);
            fraction = 0.0;
        }
    }
}

double CJulianDay::toSeconds() const {
    // The double constant keeps the product out of 32-bit arithmetic, which day 2451545 times
    // 86400 would overflow.
    const double s = dayNumber * secondsPerDay + fraction * secondsPerDay;
    return std::floor(s * 1e9 + 0.5) / 1e9;
}

// Counts days from a year that starts in March, so that the leap day comes last. For 1 January
// 2000, 12:00, the month becomes 13 of 1999; the terms 730134 + 428 + 1 + 1720994 and the century
// correction of -13 give 2451544, and the fraction 0.5 + 0.5 carries to day 2451545, fraction 0.
void CJulianDay::setDate(uint16_t day, uint16_t month, int32_t year, uint16_t hour, uint16_t minute,
                         double seconds) {
    long long y = year;
    long long m = month;
    if (month == 1 || month == 2) {
        m = month + 12;
        y = static_cast<long long>(year) - 1;
    }
    // The test uses the shifted year and month: January 1583 is month 13 of 1582 here and still
    // counts as Gregorian.
    const bool gregorian = y > 1582 || (y == 1582 && (m > 10 || (m == 10 && day >= 15)));

    // The 0.75 makes the later truncation toward zero round down for negative years: year -1 gives
    // -366, not -365.
    const double yearDays =
        y < 0 ? 365.25 * static_cast<double>(y) - 0.75 : 365.25 * static_cast<double>(y);
    long long jd =
        truncToInt64(yearDays) + truncToInt64(30.6001 * static_cast<double>(m + 1)) + day + 1720994;
    if (gregorian) {
        // C integer division, truncating toward zero.
        const long long a = y / 100;
        jd += 2 - a + a / 4;
    }
    dayNumber = low32(jd);
    // The added half day is there because day numbers change at noon while the hours count from
    // midnight.
    fraction = hour / 24.0 + minute / 1440.0 + seconds / secondsPerDay + 0.5;
    normalise();
}

void CJulianDay::setDate(const CalendarDate &date) {
    setDate(date.day, date.month, date.year, date.hour, date.minute, date.seconds);
}

CJulianDay CJulianDay::fromFields(long long day, long long month, int32_t year, long long hour,
                                  long long minute, double seconds) {
    const auto fits = [](long long v) { return v >= 0 && v <= 65535; };
    // The month term of setDate holds for the months 1 to 14 only (13 and
    // 14 being January and February of the next year).
    if (fits(day) && month >= 1 && month <= 14 && fits(hour) && fits(minute))
        return CJulianDay(static_cast<uint16_t>(day), static_cast<uint16_t>(month), year,
                          static_cast<uint16_t>(hour), static_cast<uint16_t>(minute), seconds);
    // Whole years of the months, rounded down, so that month 0 is December
    // of the year before and month -1 its November.
    const long long years = (month - 1 >= 0 ? month - 1 : month - 12) / 12;
    const long long monthOfYear = month - 12 * years;
    CJulianDay date(1, static_cast<uint16_t>(monthOfYear), low32(year + years), 0, 0, 0.0);
    // The day is applied as an offset from the first of the month, so day 0 is the last day of the
    // month before.
    date.set(low32(static_cast<long long>(date.dayNumber) + (day - 1)), date.fraction);
    // The time may be negative: hour -1 ends at 23:00 of the previous day through normalise.
    date.addSeconds(static_cast<double>(hour) * 3600.0 + static_cast<double>(minute) * 60.0 +
                    seconds);
    return date;
}

bool CJulianDay::holds(double whole, double fraction) {
    const double sum = whole + fraction;
    // The strict bounds keep the sum, rounded down as normalise does, within the 32-bit day
    // number.
    return std::isfinite(sum) && sum > -2147483647.0 && sum < 2147483647.0;
}

CalendarDate CJulianDay::toCalendar() const {
    const double D = dayNumber;
    const double F = fraction;
    // Day 2415020 is noon of 31 December 1899. From fraction 0.5 on, the civil date is already the
    // next one, hence the extra 1.
    const double x = F >= 0.5 ? (D - 2415020) + 1 : D - 2415020;
    double d = std::floor(x);
    double c = x - d;
    if (c >= 1.0) {
        d += 1;
        c = 0;
    }
    if (d > -115860) {
        // Gregorian correction, for dates from 15 October 1582 on.
        const double e1 = std::floor(d / 36524.25 + 0.9983573);
        d = d + (14 + e1) + 1 - std::floor(0.25 * (14 + e1));
    }
    // Here e counts March-based years from 1900, and g numbers the months from 4 for March to 15
    // for February. Day 2451545 has d = 36538 after the correction, so e = 100, f = 36525 and g =
    // 14, which is 1 January 2000.
    const double e = std::floor(d / 365.25 + 0.802601);
    const double f = std::floor(365.25 * e + 0.750001);
    const double g = std::floor((d - f + 416) / 30.6001);

    CalendarDate cal;
    cal.day = static_cast<uint16_t>(truncToInt64(d - f + 416 - std::floor(30.6001 * g) + c));
    const double month = g > 13.5 ? g - 13 : g - 1;
    cal.month = static_cast<uint16_t>(truncToInt64(month));
    long long year = truncToInt64(month < 2.5 ? e + 1900 : e + 1899);
    if (year <= 0) year -= 1;
    cal.year = low32(year);

    // Hours since civil midnight: fraction 0 gives 12, and 0.75 gives 6.
    const double h = F >= 0.5 ? (F - 0.5) * 24 : (F + 0.5) * 24;
    cal.hour = static_cast<uint16_t>(truncToInt64(h));
    const double mins = (h - cal.hour) * 60;
    cal.minute = static_cast<uint16_t>(truncToInt64(mins));
    cal.seconds = std::floor((mins - cal.minute) * 60 * 1e9 + 0.5) / 1e9;
    // The seconds rounded up to 60, or a fraction a hair below the civil
    // midnight that gives 24 hours, carry into the minute, the hour and
    // the next day, so that no field reads 60 or 24.
    if (cal.seconds >= 60.0) {
        cal.seconds -= 60.0;
        ++cal.minute;
    }
    if (cal.minute >= 60) {
        cal.minute -= 60;
        ++cal.hour;
    }
    // A fraction just below 0.5 belongs to the midnight at 0.5 of the same day number. That
    // fraction yields hour 0, so the nested call does not recurse again.
    if (cal.hour >= 24)
        return CJulianDay(F >= 0.5 ? low32(static_cast<long long>(dayNumber) + 1) : dayNumber, 0.5)
            .toCalendar();
    return cal;
}

char *CJulianDay::toString(char *buffer, size_t length) const {
    if (!buffer || length < 38) return nullptr;
    const CalendarDate cal = toCalendar();
    int n;
    {
        const CNumericLocaleScope cLocale;
        n = snprintf(buffer, length, "%02u.%02u.%04ld %02u:%02u:%019.16f",
                     static_cast<unsigned>(cal.day), static_cast<unsigned>(cal.month),
                     static_cast<long>(cal.year), static_cast<unsigned>(cal.hour),
                     static_cast<unsigned>(cal.minute), cal.seconds);
    }
    if (n < 0) {
        buffer[0] = '\0';
        return buffer;
    }
    // The length is measured afresh because n counts the untruncated text and may exceed the
    // buffer.
    size_t len = std::strlen(buffer);
    while (len > 0 && buffer[len - 1] == '0') buffer[--len] = '\0';
    // Stripping stops at the point, so whole seconds such as 10 keep their zero, and one decimal
    // is put back: "10." becomes "10.0".
    if (len > 0 && buffer[len - 1] == '.' && len + 1 < length) {
        buffer[len] = '0';
        buffer[len + 1] = '\0';
    }
    return buffer;
}

int CJulianDay::weekday() const {
    const double base = static_cast<double>(dayNumber) - 2415020;
    const double x = fraction >= 0.5 ? base + 0.5 : base - 0.5;
    if (x < -53798.5) return -1;
    // Noon of 31 December 1899, a Sunday, gives x = -0.5 and w = 0. The remainder takes the sign
    // of the dividend, so earlier days need the 7 added below.
    int w = static_cast<int>((truncToInt64(std::floor(x - 0.5)) + 1) % 7);
    if (w < 0) w += 7;
    return w;
}

const char *CJulianDay::dayName() const {
    static const char *const names[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                         "Thursday", "Friday", "Saturday"};
    const int w = weekday();
    return w < 0 ? "" : names[w];
}

void CJulianDay::addSeconds(double seconds) {
    fraction += seconds / secondsPerDay;
    normalise();
}

CJulianDay CJulianDay::operator+(const CJulianDay &other) const {
    CJulianDay r(*this);
    r += other;
    return r;
}

CJulianDay CJulianDay::operator-(const CJulianDay &other) const {
    CJulianDay r(*this);
    r -= other;
    return r;
}

CJulianDay CJulianDay::operator+=(const CJulianDay &other) {
    addDays(other.dayNumber);
    fraction += other.fraction;
    normalise();
    return *this;
}

CJulianDay CJulianDay::operator-=(const CJulianDay &other) {
    // Widening before the negation matters for the lowest 32-bit day number, whose negative does
    // not fit in 32 bits.
    addDays(-static_cast<long long>(other.dayNumber));
    fraction -= other.fraction;
    normalise();
    return *this;
}
