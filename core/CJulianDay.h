#pragma once
// CJulianDay: a point in time as an astronomical Julian date, held as a
// whole day number and a fraction of a day in [0, 1). A fraction of 0 is
// noon, 0.5 the following civil midnight. Converts to and from calendar
// dates, names the weekday and writes itself as text.
//
// Calendar years are counted astronomically by setDate (year 0 is the year
// before year 1) but toCalendar has no year 0 (the year before 1 is -1), so
// dates in years at or before 0 do not round-trip.
#include <cstddef>
#include <cstdint>

struct CalendarDate {
    uint16_t day = 1;   // 1 to 31
    uint16_t month = 1; // 1 to 12
    int32_t year = 0;
    uint16_t hour = 0;    // 0 to 23
    uint16_t minute = 0;  // 0 to 59
    double seconds = 0.0; // rounded to 1e-9
};

class CJulianDay {
public:
    CJulianDay() = default;
    CJulianDay(int32_t dayNumber, double fraction);
    // Day number = the date truncated toward zero, fraction = the rest.
    explicit CJulianDay(double julianDate);
    CJulianDay(uint16_t day, uint16_t month, int32_t year, uint16_t hour, uint16_t minute,
               double seconds);
    CJulianDay(const CJulianDay &other);
    CJulianDay &operator=(const CJulianDay &other);
    ~CJulianDay() = default;

    void set(int32_t dayNumber, double fraction);
    void set(const CJulianDay &other);
    int32_t getDay() const { return dayNumber; }
    double getFraction() const { return fraction; }
    void get(int32_t &dayNumberOut, double &fractionOut) const {
        dayNumberOut = dayNumber;
        fractionOut = fraction;
    }
    double toDouble() const { return dayNumber + fraction; }
    // Seconds since day 0, noon, rounded to 1e-9.
    double toSeconds() const;
    bool isZero() const { return dayNumber == 0 && fraction == 0.0; }

    // Replaces the value by the Julian date of the calendar date and time.
    // Dates before 15 October 1582 are Julian-calendar dates. The fields are
    // not checked: a day 31 in a 30-day month counts on into the next month.
    void setDate(uint16_t day, uint16_t month, int32_t year, uint16_t hour, uint16_t minute,
                 double seconds);
    void setDate(const CalendarDate &date);
    // setDate for fields as the language gives them, which may be negative
    // or beyond 16 bits, and months beyond 1 to 14: such fields count back
    // or on from the first of the month (a month outside the year from the
    // month of the year it falls in), where a 16-bit field would wrap
    // around to another date.
    static CJulianDay fromFields(long long day, long long month, int32_t year, long long hour,
                                 long long minute, double seconds);
    CalendarDate toCalendar() const;
    // Whether the Julian date whole + fraction is one that the day number
    // holds: finite and within 32 bits. Beyond, the constructors wrap it
    // around to another date.
    static bool holds(double whole, double fraction);

    // "dd.mm.yyyy hh:mm:ss.s..." with trailing zeros of the seconds removed
    // (at least one decimal kept). Returns buffer, or null with the buffer
    // untouched when length is below 38.
    char *toString(char *buffer, size_t length) const;

    // 0 (Sunday) to 6 (Saturday); -1 before 14 September 1752.
    int weekday() const;
    // The English name of the weekday; "" when weekday() is -1.
    const char *dayName() const;

    void addSeconds(double seconds);

    CJulianDay operator+(const CJulianDay &other) const;
    CJulianDay operator-(const CJulianDay &other) const;
    CJulianDay operator+=(const CJulianDay &other);
    CJulianDay operator-=(const CJulianDay &other);

    bool operator==(const CJulianDay &other) const {
        return dayNumber == other.dayNumber && fraction == other.fraction;
    }
    bool operator!=(const CJulianDay &other) const { return !(*this == other); }
    bool operator<(const CJulianDay &other) const {
        return dayNumber != other.dayNumber ? dayNumber < other.dayNumber
                                            : fraction < other.fraction;
    }
    bool operator>(const CJulianDay &other) const { return other < *this; }
    bool operator<=(const CJulianDay &other) const {
        return dayNumber != other.dayNumber ? dayNumber < other.dayNumber
                                            : fraction <= other.fraction;
    }
    bool operator>=(const CJulianDay &other) const { return other <= *this; }

private:
    // Moves whole days between fraction and day number so that the
    // fraction lies in [0, 1) and the sum is unchanged.
    void normalise();
    // Adds whole days; day numbers wrap at 32 bits instead of overflowing.
    void addDays(long long days);

    int32_t dayNumber = 0;
    double fraction = 0.0;
};
