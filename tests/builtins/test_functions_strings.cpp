// The string and date built-in functions and the numeric format check that
// sprintf and printf share.
#include "test_functions_fixture.h"

#include <clocale>
#include <cmath>
#include <ctime>

#include "Fits.h"

namespace {

using Lines = std::vector<std::string>;

// Checks the string, formatting and date built-ins, mostly by calling them through the dispatcher
// and comparing the text print would show. Tables hold the calls that succeed, the formats sprintf
// refuses and the integers printed under real conversions. Other tests call the format check and
// the sidereal time function directly, switch the process locale, or compare with the system
// clock. Successful table calls must leave the captured console empty; refused ones must print
// their exact failure lines.
class FunctionStrings : public FunctionCallTest {};

struct Shown {
    const char *label;
    const char *function;
    // Builds the argument nodes when the row is run, not when the table is set up, so each call
    // gets nodes of its own.
    std::vector<callPiece> (*args)();
    const char *expected;
};

TEST_F(FunctionStrings, ResultsShowAsPrintShowsThem) {
    const Shown cases[] = {
        {"strpos", "strpos",
         [] {
             // Positions count from 1 and the first match is the one reported: c is the third
             // character, though it also ends the text.
             return std::vector<callPiece>{str("abcabc"), str("c")};
         },
         "3"},
        {"strpos none", "strpos",
         [] {
             // No match gives -1, which cannot be confused with a position because those start at
             // 1.
             return std::vector<callPiece>{str("abc"), str("x")};
         },
         "-1"},
        {"strpos nocase", "strpos",
         [] {
             return std::vector<callPiece>{str("ABC"), str("b"), opt("nocase")};
         },
         "2"},
        {"strpos case", "strpos",
         [] {
             // Without the option case matters, so the same texts that matched in the row above
             // are not found.
             return std::vector<callPiece>{str("ABC"), str("b")};
         },
         "-1"},
        // The empty text is found at the start of any text, itself included.
        {"strpos empty in empty", "strpos",
         [] {
             return std::vector<callPiece>{str(""), str("")};
         },
         "1"},
        {"strpos empty in abc", "strpos",
         [] {
             return std::vector<callPiece>{str("abc"), str("")};
         },
         "1"},
        {"strpos x in empty", "strpos",
         [] {
             return std::vector<callPiece>{str(""), str("x")};
         },
         "-1"},
        {"right -1", "right",
         [] {
             // A count of -1 gives the whole text, whereas 0 below gives an empty one.
             return std::vector<callPiece>{str("abc"), num(-1)};
         },
         "abc"},
        {"right 2", "right",
         [] {
             return std::vector<callPiece>{str("abc"), num(2)};
         },
         "bc"},
        {"right 0", "right",
         [] {
             return std::vector<callPiece>{str("abc"), num(0)};
         },
         ""},
        {"strtrim", "strtrim", [] { return std::vector<callPiece>{str("  ab  ")}; }, "  ab"},
        {"strtrim number", "strtrim", [] { return std::vector<callPiece>{real(2.5)}; }, "2.5"},
        {"char", "char", [] { return std::vector<callPiece>{num(65)}; }, "A"},
        // The low byte of the code, as compiled code takes it; code 0 holds
        // no character at all.
        {"char 0 length", "strlen",
         [] { return std::vector<callPiece>{nested(callNode("char", {num(0)}))}; }, "0"},
        {"char 256 length", "strlen",
         [] { return std::vector<callPiece>{nested(callNode("char", {num(256)}))}; }, "0"},
        {"char 321", "char", [] { return std::vector<callPiece>{num(321)}; }, "A"},
        {"char -191", "char", [] { return std::vector<callPiece>{num(-191)}; }, "A"},
        {"strlen", "strlen", [] { return std::vector<callPiece>{str("abc")}; }, "3"},
        {"upper", "upper", [] { return std::vector<callPiece>{str("aBc")}; }, "ABC"},
        {"lower", "lower", [] { return std::vector<callPiece>{str("aBc")}; }, "abc"},
        {"simplify", "simplifywhitespace", [] { return std::vector<callPiece>{str("  a \t b ")}; },
         "a b"},
        {"strsplit", "strsplit",
         [] {
             // Two separators in a row enclose an empty element, which is kept: four elements, the
             // third shown as an empty line.
             return std::vector<callPiece>{str("a,b,,c"), str(",")};
         },
         "a\nb\n\nc"},
        {"strsplit blank", "strsplit", [] { return std::vector<callPiece>{str("a b")}; }, "a\nb"},
        {"string 7", "string", [] { return std::vector<callPiece>{num(7)}; }, "7"},
        {"string real", "string", [] { return std::vector<callPiece>{real(2.5)}; }, "2.5"},
        {"string time", "string",
         [] {
             // The number is in hours, and the half hour becomes 30 minutes. Hours are filled up
             // to two digits, while degrees below are not.
             return std::vector<callPiece>{real(1.5), opt("time")};
         },
         "01:30:00.000"},
        {"string deg", "string",
         [] {
             return std::vector<callPiece>{real(2.5), opt("deg")};
         },
         "2d30'00.000\""},
        {"string -0.5 deg", "string",
         [] {
             // The whole degrees are 0, and an integer 0 has no sign, so the minus has to be
             // carried separately from the number.
             return std::vector<callPiece>{real(-0.5), opt("deg")};
         },
         "-0d30'00.000\""},
        {"string -1.51 deg", "string",
         [] {
             // The parts are taken from the size of the number, without its sign: 0.51 degrees are
             // 30.6 minutes, and 0.6 minutes are 36 seconds.
             return std::vector<callPiece>{real(-1.51), opt("deg")};
         },
         "-1d30'36.000\""},
        {"string no 60", "string",
         [] {
             // 0.9999999 hours are 3599.99964 seconds. Rounded to thousandths that is a full hour,
             // which must carry through rather than show 60 seconds.
             return std::vector<callPiece>{real(0.9999999), opt("time")};
         },
         "01:00:00.000"},
        // Degrees beyond any integer type, infinity and NaN.
        {"string 1e11 deg", "string",
         [] {
             return std::vector<callPiece>{real(100000000000.5), opt("deg")};
         },
         "100000000000d30'00.000\""},
        {"string 30000 h time", "string",
         [] {
             // The hours do not fit 32 bits, and the quarter is exact in a double at this size, so
             // it still gives 15 minutes.
             return std::vector<callPiece>{real(-3e9 - 0.25), opt("time")};
         },
         "-3000000000:15:00.000"},
        {"string -inf deg", "string",
         [] {
             // Infinity and NaN cannot be split into minutes and seconds, so they are written as
             // plain numbers whatever the option.
             return std::vector<callPiece>{real(-HUGE_VAL), opt("deg")};
         },
         "-inf"},
        {"string nan time", "string",
         [] {
             return std::vector<callPiece>{real(std::nan("")), opt("time")};
         },
         "nan"},
        {"string rad", "string",
         [] {
             // The value is taken as radians and shown in degrees, so pi gives 180.
             return std::vector<callPiece>{real(3.141592653589793), opt("rad")};
         },
         "180d00'00.000\""},
        {"string two options", "string",
         [] {
             // Two options that contradict each other give an empty string; the call still
             // succeeds and prints nothing.
             return std::vector<callPiece>{real(1.5), opt("time"), opt("deg")};
         },
         ""},
        {"string complex", "string",
         [] {
             // A complex number has no sexagesimal form, so the option has no effect and the usual
             // complex text comes back.
             return std::vector<callPiece>{nested(callNode("complex", {num(2), num(1)})),
                                           opt("time")};
         },
         "2+i"},
        {"sprintf width", "sprintf",
         [] {
             return std::vector<callPiece>{str("%5.1f"), real(3.14159)};
         },
         "  3.1"},
        {"sprintf long", "sprintf",
         [] {
             // The length modifier is accepted although the value is a 32-bit integer.
             return std::vector<callPiece>{str("%ld items"), num(7)};
         },
         "7 items"},
        {"sprintf percent", "sprintf",
         [] {
             // A doubled percent sign prints one and takes no value, so this format still has
             // exactly one conversion.
             return std::vector<callPiece>{str("100%% of %d"), num(3)};
         },
         "100% of 3"},
        {"sprintf hex", "sprintf",
         [] {
             return std::vector<callPiece>{str("%#x"), num(255)};
         },
         "0xff"},
        {"sprintf unsigned", "sprintf",
         [] {
             // The value is read as 32 bits, so -1 becomes 2 to the power 32 less 1; widened to 64
             // bits first it would print a far longer number.
             return std::vector<callPiece>{str("%u"), num(-1)};
         },
         "4294967295"},
        {"sprintf hh", "sprintf",
         [] {
             // The modifier cuts the value to its low byte: 257 - 256 = 1.
             return std::vector<callPiece>{str("%hhd"), num(257)};
         },
         "1"},
        {"sprintf jd", "sprintf",
         [] {
             // Formatted with one decimal because the six digits print gives a real would not show
             // the whole day number.
             return std::vector<callPiece>{
                 str("%.1f"), nested(callNode("jd", {num(1), num(1), num(2000), num(12)}))};
         },
         "2451545.0"},
        {"jdfraction", "jdfraction",
         [] {
             // A Julian day begins at noon, so 18 hours is a quarter of a day into it.
             return std::vector<callPiece>{num(1), num(1), num(2000), num(18)};
         },
         "  0.25"},
        {"jdnumber", "jdnumber",
         [] {
             // The same date as above gives the whole days; this part is an integer and so is
             // shown in full.
             return std::vector<callPiece>{num(1), num(1), num(2000), num(18)};
         },
         "2451545"},
        {"jd seconds", "jdfraction",
         [] {
             // 43.2 seconds after noon are 43.2 / 86400 = 0.0005 of a day.
             return std::vector<callPiece>{num(1), num(1), num(2000), num(12), num(0), real(43.2)};
         },
         "0.0005"},
        {"calday", "calday", [] { return std::vector<callPiece>{real(2451545.0)}; },
         "01.01.2000 12:00:00.0"},
        {"calday parts", "calday",
         [] {
             // The second argument is added to the day: half a day after noon on 1 January is
             // midnight, and so already 2 January.
             return std::vector<callPiece>{num(2451545), real(0.5)};
         },
         "02.01.2000 00:00:00.0"},
        {"dayofweek date", "dayofweek",
         [] {
             return std::vector<callPiece>{num(1), num(1), num(2000)};
         },
         "Saturday"},
        {"dayofweek jd", "dayofweek", [] { return std::vector<callPiece>{real(2451545.0)}; },
         "Saturday"},
        {"lmst", "lmst", [] { return std::vector<callPiece>{real(2451545.0)}; }, "18.6974"},
        {"lmst west", "lmst",
         [] {
             // Longitude counts positive to the west, and 15 degrees are one hour, so 18.6974
             // becomes 17.6974.
             return std::vector<callPiece>{real(2451545.0), real(15.0)};
         },
         "17.6974"},
    };
    for (const Shown &c : cases) {
        CapturedConsole console;
        // The arguments are made and the call is run while this row's capture is alive, so
        // messages from nested calls are caught too.
        EXPECT_EQ(shown(run(c.function, c.args())), c.expected) << c.label;
        EXPECT_TRUE(lines(console).empty()) << c.label;
    }
}

TEST_F(FunctionStrings, RefusedFormatsFailTheCall) {
    struct Case {
        const char *format;
        // Chooses the value passed: 1 as an integer when true, otherwise the real 2.5.
        bool integer;
    };
    // Some formats are refused only because of the value: %d, %i and "%lld %%" are integer
    // conversions meeting a real. Others are refused in themselves, such as %n, a width given by
    // *, two precisions, three h, a lone percent sign or a text with no conversion. %lf and %Lf
    // fail even with a real.
    const Case cases[] = {{"%s", false},      {"%d", false},   {"%i", false},     {"%f %f", false},
                          {"%n", true},       {"%*d", true},   {"none", true},    {"%Lf", false},
                          {"%c", true},       {"%p", true},    {"%", true},       {"%lf", false},
                          {"%5.2.1f", false}, {"%hhhd", true}, {"%lld %%", false}};
    for (const Case &c : cases) {
        CapturedConsole console;
        const conValue r = run("sprintf", {str(c.format), c.integer ? num(1) : real(2.5)});
        EXPECT_EQ(r.type, typeUnknown) << c.format;
        EXPECT_EQ(lines(console),
                  (Lines{"sprintf: Invalid format", "sprintf: ", "Error processing function."}))
            << c.format;
    }
}

// An integer under a real conversion is printed as that number in a real,
// with every flag, width and precision; the compiled library prints the same.
TEST_F(FunctionStrings, AnIntegerUnderARealConversionPrintsAsAReal) {
    struct Case {
        const char *format;
        int32_t value;
        const char *expected;
    };
    // The bars make padding at the end visible: 5.0 at width 6 is followed by three blanks. A
    // double holds each 32-bit integer exactly, so the largest one prints all its digits. The
    // smallest is written as a difference because 2147483648 does not fit an int before the minus
    // sign is applied.
    const Case cases[] = {
        {"%.2f", 3, "3.00"},           {"%f", -7, "-7.000000"},
        {"%e", 3, "3.000000e+00"},     {"%10.1E|", 12, "   1.2E+01|"},
        {"%g", 7, "7"},                {"%#g", 7, "7.00000"},
        {"%+08.3f", -2, "-002.000"},   {"%-6.1f|", 5, "5.0   |"},
        {"% .0f", 2147483647, " 2147483647"}, {"x = %G m", -2147483647 - 1, "x = -2.14748E+09 m"},
    };
    for (const Case &c : cases) {
        CapturedConsole console;
        EXPECT_EQ(shown(run("sprintf", {str(c.format), num(c.value)})), c.expected) << c.format;
        EXPECT_TRUE(lines(console).empty()) << c.format;
    }
}

TEST_F(FunctionStrings, FormatValidatorTellsTheConversionKind) {
    // Starts with a value the check should never report, so that the 0 expected below proves it
    // was written.
    char modifier = 'x';
    EXPECT_EQ(validateNumericFormat("%-+ #010.3e", &modifier), formatReal);
    EXPECT_EQ(modifier, 0);
    EXPECT_EQ(validateNumericFormat("n = %lli%%", &modifier), formatInteger);
    // The two letters ll are reported as the single character L, while a single h is reported as
    // itself.
    EXPECT_EQ(modifier, 'L');
    EXPECT_EQ(validateNumericFormat("%hX", &modifier), formatInteger);
    EXPECT_EQ(modifier, 'h');
    // An escaped percent sign is no conversion, so nothing is left to take the value. The modifier
    // pointer may be null, and so may the format in the next line.
    EXPECT_EQ(validateNumericFormat("%%", nullptr), formatInvalid);
    EXPECT_EQ(validateNumericFormat(nullptr, nullptr), formatInvalid);
}

TEST_F(FunctionStrings, NumbersAreWrittenInTheCNumericLocale) {
    const char *previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, since the text setlocale returns may be overwritten by the next call to it.
    const std::string saved = previous ? previous : "C";
    // German writes a decimal comma, so a result that followed the locale would read 1,50. A
    // failed setlocale changes nothing, and the test can be skipped without restoring.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale";
    const std::string text = shown(run("sprintf", {str("%.2f"), real(1.5)}));
    const std::string sexagesimal = shown(run("string", {real(1.5), opt("time")}));
    // The locale belongs to the whole process, so it is put back before the results are compared
    // and before other tests run.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text, "1.50");
    EXPECT_EQ(sexagesimal, "01:30:00.000");
}

TEST_F(FunctionStrings, StrposOfAStringArray) {
    const conValue r =
        run("strpos", {nested(callNode("strsplit", {str("ab,ba,cc"), str(",")})), str("a")});
    ASSERT_EQ(r.type, typeFits);
    ASSERT_EQ(r.fvalue->bitpix, Fits::I4);
    // An array gives an array, one position for each string: 1 in "ab", 2 in "ba" and -1 for "cc",
    // which has no a.
    ASSERT_EQ(r.fvalue->elementCount, 3);
    EXPECT_EQ(r.fvalue->i4data[0], 1);
    EXPECT_EQ(r.fvalue->i4data[1], 2);
    EXPECT_EQ(r.fvalue->i4data[2], -1);
}

TEST_F(FunctionStrings, StrposOfTheEmptyTextInAStringArray) {
    // The empty first element of ",ab" finds the empty text as "ab" does.
    const conValue r =
        run("strpos", {nested(callNode("strsplit", {str(",ab"), str(",")})), str("")});
    ASSERT_EQ(r.type, typeFits);
    // A leading separator produces an empty first element, so ",ab" splits into two strings.
    ASSERT_EQ(r.fvalue->elementCount, 2);
    EXPECT_EQ(r.fvalue->i4data[0], 1);
    EXPECT_EQ(r.fvalue->i4data[1], 1);
}

TEST_F(FunctionStrings, TheClock) {
    // Read before the call, so the time returned can only be the same or later.
    const time_t before = std::time(nullptr);
    const conValue seconds = run("now", {});
    ASSERT_EQ(seconds.type, typeCon);
    EXPECT_GE(seconds.lvalue, static_cast<int32_t>(before));
    // With the argument 1 the time comes back as a Julian date, a real instead of whole seconds.
    const conValue jd = run("now", {num(1)});
    ASSERT_EQ(jd.type, typeDbl);
    // 2440587.5 is the Julian date at which Unix time starts, and 86400 seconds make a day. The
    // tolerance of 1/1440 day is one minute, enough for the time between the two readings.
    EXPECT_NEAR(jd.dvalue, 2440587.5 + static_cast<double>(before) / 86400.0, 1.0 / 1440);
}

TEST_F(FunctionStrings, SiderealTimeWrapsIntoOneDay) {
    // Steps of three hours over two days, so the sidereal time passes from 24 back to 0 on the
    // way. 0.125 is exact in binary, so the dates gather no rounding error.
    for (double jd = 2451544.0; jd < 2451546.0; jd += 0.125) {
        const double h = localMeanSiderealTime(jd, 0.0);
        EXPECT_GE(h, 0.0);
        EXPECT_LT(h, 24.0);
        // 30 degrees east is two hours ahead. Adding 24 before the remainder keeps the difference
        // positive when only the eastern time has wrapped: with 23 here and 1 there, 1 - 23 + 24 =
        // 2.
        EXPECT_NEAR(std::fmod(localMeanSiderealTime(jd, -30.0) - h + 24.0, 24.0), 2.0, 1e-9);
    }
}

} // namespace
