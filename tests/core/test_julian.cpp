/*
 * Checks a day count that starts at noon against calendar dates, weekdays, text and arithmetic. A
 * value is a whole day number plus a fraction from 0 up to but not including 1, so fraction 0 is
 * noon and 0.5 is the civil midnight that follows. The table tests push dates in through setDate
 * or a constructor and read them back through toCalendar, weekday and toString; the later ones
 * cover normalising, operators, seconds and buffer limits. Each test builds its own values, and
 * only the locale test touches process-wide state, which it puts back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "CJulianDay.h"

namespace {

// Turns a null result into a visible marker, because building a std::string from a null pointer is
// undefined; a refused conversion then shows up as an ordinary mismatch.
std::string text(const CJulianDay &jd) {
    char buf[64];
    const char *s = jd.toString(buf, sizeof buf);
    return s ? std::string(s) : std::string("<null>");
}

} // namespace

TEST(JulianDay, CalendarTable) {
    struct Case {
        CalendarDate in;
        int32_t day;       // expected day number
        // Part of a day since noon: 06:30:15.25 is 66615.25 seconds after the previous noon, and
        // 66615.25 / 86400 gives 0.771009837962963.
        double fraction;   // expected fraction
        CalendarDate back; // expected toCalendar
        // 0 is Sunday and 6 is Saturday; -1, paired with an empty name, marks dates before 14
        // September 1752.
        int weekday;
        const char *name;
        const char *text; // nullptr: not checked
    };
    // The reform rows show consecutive day numbers: 4 October 1582 is 2299159 and 15 October is
    // 2299160. The 14th, read as Julian, lies ten days after the 4th, at 2299169, which is 24
    // October Gregorian.
    const Case cases[] = {
        {{1, 1, 2000, 12, 0, 0},
         2451545,
         0,
         {1, 1, 2000, 12, 0, 0},
         6,
         "Saturday",
         "01.01.2000 12:00:00.0"},
        {{1, 1, 1900, 0, 0, 0},
         2415020,
         0.5,
         {1, 1, 1900, 0, 0, 0},
         1,
         "Monday",
         "01.01.1900 00:00:00.0"},
        {{15, 10, 1582, 0, 0, 0}, 2299160, 0.5, {15, 10, 1582, 0, 0, 0}, -1, "", nullptr},
        {{4, 10, 1582, 0, 0, 0}, 2299159, 0.5, {4, 10, 1582, 0, 0, 0}, -1, "", nullptr},
        // A Julian-calendar date inside the gap comes back as a Gregorian one.
        {{14, 10, 1582, 0, 0, 0}, 2299169, 0.5, {24, 10, 1582, 0, 0, 0}, -1, "", nullptr},
        // setDate counts year 0; toCalendar does not.
        {{1, 1, -4712, 12, 0, 0}, 0, 0, {1, 1, -4713, 12, 0, 0}, -1, "", nullptr},
        {{14, 9, 1752, 12, 0, 0}, 2361222, 0, {14, 9, 1752, 12, 0, 0}, 4, "Thursday", nullptr},
        // The proleptic Julian year -4713 (astronomical) has 365 days.
        {{1, 1, -4713, 12, 0, 0}, -365, 0, {1, 1, -4714, 12, 0, 0}, -1, "", nullptr},
        {{13, 9, 1752, 12, 0, 0}, 2361221, 0, {13, 9, 1752, 12, 0, 0}, -1, "", nullptr},
        {{29, 2, 2024, 6, 30, 15.25},
         2460369,
         0.771009837962963,
         {29, 2, 2024, 6, 30, 15.25},
         4,
         "Thursday",
         "29.02.2024 06:30:15.25"},
        {{31, 12, 1999, 23, 59, 59.5},
         2451544,
         0.49999421296296296,
         {31, 12, 1999, 23, 59, 59.5},
         5,
         "Friday",
         "31.12.1999 23:59:59.5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.in.day) + "." + std::to_string(c.in.month) + "." +
                     std::to_string(c.in.year));
        CJulianDay jd;
        jd.setDate(c.in);
        EXPECT_EQ(jd.getDay(), c.day);
        EXPECT_NEAR(jd.getFraction(), c.fraction, 1e-12);
        const CalendarDate b = jd.toCalendar();
        EXPECT_EQ(b.day, c.back.day);
        EXPECT_EQ(b.month, c.back.month);
        EXPECT_EQ(b.year, c.back.year);
        EXPECT_EQ(b.hour, c.back.hour);
        EXPECT_EQ(b.minute, c.back.minute);
        EXPECT_EQ(b.seconds, c.back.seconds); // exact: rounded to 1e-9
        EXPECT_EQ(jd.weekday(), c.weekday);
        // Compares characters, not pointers, and a null pointer would not match "", so dayName has
        // to return a real empty string when there is no weekday.
        EXPECT_STREQ(jd.dayName(), c.name);
        if (c.text) {
            EXPECT_EQ(text(jd), c.text);
        }
        // The six-field constructor is setDate.
        EXPECT_TRUE(CJulianDay(c.in.day, c.in.month, c.in.year, c.in.hour, c.in.minute,
                               c.in.seconds) == jd);
    }
}

TEST(JulianDay, TimeFieldsCarryAtTheEdgeOfTheDay) {
    // Fractions a hair below a whole minute, hour or civil midnight: the
    // rounded seconds carry on, into the next day, month, year or across the
    // calendar reform, and never read 60 nor the hour 24.
    struct Case {
        int32_t day;
        double fraction;
        const char *text;
    };
    // The first row is about 5e-12 seconds short of the midnight ending 31 December 1999. Rounding
    // to 1e-9 makes the seconds 60, and the carry runs through minute, hour, day, month and year
    // to 01.01.2000.
    const Case cases[] = {
        {2451544, 0.49999999999999994, "01.01.2000 00:00:00.0"},
        {2451544, 0.9999999999999999, "01.01.2000 12:00:00.0"},
        {2451544, 0.5416666666666666, "01.01.2000 01:00:00.0"},
        {2451544, 0.5 + 1.0 / 1440 - 1e-16, "01.01.2000 00:01:00.0"},
        {2451604, 0.4999999999999999, "01.03.2000 00:00:00.0"},
        {2451910, 0.4999999999999999, "01.01.2001 00:00:00.0"},
        {2299160, 0.4999999999999999, "15.10.1582 00:00:00.0"},
    };
    for (const Case &c : cases) {
        const CJulianDay jd(c.day, c.fraction);
        EXPECT_EQ(text(jd), c.text) << c.day << " " << c.fraction;
        const CalendarDate b = jd.toCalendar();
        EXPECT_LT(b.hour, 24);
        EXPECT_LT(b.minute, 60);
        EXPECT_LT(b.seconds, 60.0);
    }
}

TEST(JulianDay, WeekdaysRunThroughTheWeek) {
    // 2 to 8 January 2000 are Sunday to Saturday; the day changes at midnight.
    for (int i = 0; i < 7; ++i) {
        // Morning and evening of one civil day have different day numbers: 2 January 2000 begins
        // at 2451545.5 and ends just before 2451546.5. The weekday therefore depends on the
        // fraction as well as the day number.
        const CJulianDay morning(static_cast<uint16_t>(2 + i), 1, 2000, 0, 0, 0.0);
        const CJulianDay evening(static_cast<uint16_t>(2 + i), 1, 2000, 23, 59, 59.0);
        EXPECT_EQ(morning.weekday(), i);
        EXPECT_EQ(evening.weekday(), i);
    }
    // The weekdays start at the civil midnight of 14 September 1752.
    EXPECT_EQ(CJulianDay(14, 9, 1752, 0, 0, 0.0).weekday(), 4);
    // One minute before the cutoff, yet the same day number, 2361221, as the midnight above; only
    // the fraction separates -1 from 4.
    EXPECT_EQ(CJulianDay(13, 9, 1752, 23, 59, 0.0).weekday(), -1);
}

TEST(JulianDay, RoundTripsExceptForYearZero) {
    // Calendar fields come back unchanged; years at or before 0 come back
    // one lower because toCalendar has no year 0.
    const int32_t years[] = {-5000, -4713, -1001, -100, -1, 0, 1, 99, 1000, 1582, 1583, 1752, 2024};
    for (int32_t y : years)
        for (uint16_t m = 1; m <= 12; ++m)
            for (uint16_t d : {1, 15, 28}) {
                if (y == 1582 && m == 10 && d > 4 && d < 15) continue;
                const CalendarDate b = CJulianDay(d, m, y, 18, 45, 30.0).toCalendar();
                // Year 0 comes back as -1 and -4713 as -4714, while year 1 stays 1.
                EXPECT_EQ(b.year, y <= 0 ? y - 1 : y) << d << "." << m << "." << y;
                EXPECT_EQ(b.month, m) << d << "." << m << "." << y;
                EXPECT_EQ(b.day, d) << d << "." << m << "." << y;
                EXPECT_EQ(b.hour, 18);
                EXPECT_EQ(b.minute, 45);
                EXPECT_EQ(b.seconds, 30.0);
            }
}

TEST(JulianDay, Normalising) {
    struct Case {
        CJulianDay jd;
        int32_t day;
        double fraction;
    };
    // Whole days move out of the fraction, rounding downwards: 10 with -0.25 becomes 9 with 0.75,
    // and -0.5 becomes day -1 with 0.5, not day 0 with -0.5.
    const Case cases[] = {
        {CJulianDay(10, -0.25), 9, 0.75},
        {CJulianDay(10, 2.5), 12, 0.5},
        {CJulianDay(10, -1.0), 9, 0},
        {CJulianDay(-0.5), -1, 0.5},
        {CJulianDay(2451545.25), 2451545, 0.25},
        // A negative fraction too small to survive adding 1 starts the day.
        {CJulianDay(10, -1e-20), 10, 0},
        {CJulianDay(), 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.jd.getDay(), c.day);
        // Exact comparison works because these quarters and halves have exact binary forms.
        EXPECT_EQ(c.jd.getFraction(), c.fraction);
        EXPECT_GE(c.jd.getFraction(), 0.0);
        EXPECT_LT(c.jd.getFraction(), 1.0);
    }
    EXPECT_TRUE(CJulianDay().isZero());
    EXPECT_FALSE(CJulianDay(0, 0.5).isZero());
    CJulianDay s;
    // set normalises just as the constructor does: 5 + 3.25 is stored as day 8, fraction 0.25.
    s.set(5, 3.25);
    int32_t d;
    double f;
    s.get(d, f);
    EXPECT_EQ(d, 8);
    EXPECT_EQ(f, 0.25);
    EXPECT_EQ(s.toDouble(), 8.25);
}

TEST(JulianDay, Arithmetic) {
    const CJulianDay sum = CJulianDay(2451545, 0.75) + CJulianDay(0, 0.5);
    EXPECT_EQ(sum.getDay(), 2451546);
    EXPECT_EQ(sum.getFraction(), 0.25);
    // Borrows a day: 0.25 - 0.5 is -0.25, so the day drops from 2451544 to 2451543 and the
    // fraction becomes 0.75.
    const CJulianDay diff = CJulianDay(2451545, 0.25) - CJulianDay(1, 0.5);
    EXPECT_EQ(diff.getDay(), 2451543);
    EXPECT_EQ(diff.getFraction(), 0.75);

    CJulianDay a(100, 0.25);
    // The fractions add up to exactly 1, which must carry to day 102 with fraction 0 and not stay
    // as 101 with 1.0.
    const CJulianDay r = (a += CJulianDay(1, 0.75));
    EXPECT_EQ(a.getDay(), 102);
    EXPECT_EQ(a.getFraction(), 0.0);
    EXPECT_TRUE(r == a);
    a -= CJulianDay(2, 0.5);
    EXPECT_EQ(a.getDay(), 99);
    EXPECT_EQ(a.getFraction(), 0.5);

    CJulianDay b(2451545, 0.25);
    // 129600 seconds are 1.5 days, so 0.25 grows to 1.75 and one day carries; the negative call
    // below borrows it back.
    b.addSeconds(129600);
    EXPECT_EQ(b.getDay(), 2451546);
    EXPECT_EQ(b.getFraction(), 0.75);
    b.addSeconds(-129600);
    EXPECT_EQ(b.getDay(), 2451545);
    EXPECT_EQ(b.getFraction(), 0.25);
}

TEST(JulianDay, Comparisons) {
    // The earlier value has the larger fraction, so an ordering that looked at fractions before
    // days would fail here.
    const CJulianDay early(10, 0.9), late(11, 0.1), same(10, 0.9);
    EXPECT_TRUE(early < late);
    EXPECT_TRUE(early <= late);
    EXPECT_TRUE(late > early);
    EXPECT_TRUE(late >= early);
    EXPECT_FALSE(late < early);
    EXPECT_TRUE(early == same);
    EXPECT_FALSE(early != same);
    EXPECT_TRUE(early <= same);
    EXPECT_TRUE(early >= same);
    EXPECT_FALSE(early < same);
    EXPECT_TRUE(CJulianDay(10, 0.1) < early);
    EXPECT_TRUE(early != late);
}

TEST(JulianDay, ToSecondsRoundsToNanoseconds) {
    EXPECT_EQ(CJulianDay(1, 0.5).toSeconds(), 129600.0);
    EXPECT_EQ(CJulianDay(0, 1.0 / 3).toSeconds(), 28800.0);
    // The fraction counts forward even from a negative day: -1 + 0.25 is -0.75 days, or -64800
    // seconds.
    EXPECT_EQ(CJulianDay(-1, 0.25).toSeconds(), -64800.0);
}

TEST(JulianDay, ToStringBufferLength) {
    const CJulianDay jd(29, 2, 2024, 6, 30, 15.25);
    // The text needs only 22 characters, yet 37 bytes are refused: the required size is a fixed
    // 38, room for the longest text and its terminator. The fill pattern shows that a refusal
    // leaves the buffer unwritten.
    char small[37];
    std::memset(small, 'q', sizeof small);
    char before[37];
    std::memcpy(before, small, sizeof small);
    EXPECT_EQ(jd.toString(small, sizeof small), nullptr);
    EXPECT_EQ(std::memcmp(small, before, sizeof small), 0);

    char exact[38];
    EXPECT_EQ(jd.toString(exact, sizeof exact), exact);
    EXPECT_STREQ(exact, "29.02.2024 06:30:15.25");

    // The longest text fills 37 characters.
    const CJulianDay odd(0, 1.0 / 3);
    char buf[38];
    // Must stop the test on null, since strlen below would read through the pointer's unfilled
    // buffer.
    ASSERT_NE(odd.toString(buf, sizeof buf), nullptr);
    EXPECT_LE(std::strlen(buf), 37u);
}

TEST(JulianDay, TextIgnoresTheProcessLocale) {
    // Copied into a string because a later setlocale call may overwrite the returned buffer.
    const std::string before = setlocale(LC_NUMERIC, nullptr);
    // German formatting uses a decimal comma, so locale-dependent output would give 15,25. A null
    // return means the locale is unavailable and the setting is unchanged, so skipping needs no
    // restore.
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    const std::string s = text(CJulianDay(29, 2, 2024, 6, 30, 15.25));
    // Restored before the check, so later tests in the process do not inherit the German setting
    // whatever the outcome.
    setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(s, "29.02.2024 06:30:15.25");
}
