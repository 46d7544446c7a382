// Entry points of complex parts, dates, texts, header keys, array creation,
// model images, files and the environment, and single numbers: results by
// argument type, shared arrays and messages; the built-ins of the same names
// and numpy as peers.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "console_runner.h"
#include "entryPoints.h"
#include "entry_values.h"
#include "python_runner.h"
#include "subscripts.h"

using namespace entryvalues;

namespace {

// Calls the entry points directly with small davaveType values and checks the result's type tag,
// its value and, where it matters, whether it shares the argument's storage. Expected values are
// mostly written out by hand. The Julian date and agreement tests also run generated scripts
// through the console, and the former takes its reference values from astropy. Results are
// temporaries that stay usable until TearDown, so tables may hold them while a loop compares them.
class ValueEntries : public EntryPointTest {
protected:
    void TearDown() override { collectTemporaries(); }
};

// The marker text keeps a result of the wrong type, or one without a string, apart from a valid
// empty string, which several cases expect.
std::string textOf(const davaveType &v) { return v.type == typeStr && v.svalue ? *v.svalue : "<not a string>"; }

TEST_F(ValueEntries, TextsOfNumbersDatesAndStrings) {
    // Noon on 1 January 2000. Julian days begin at noon, so a whole number prints as 12:00:00.
    const davaveType jd2000(2451545.0);
    // The initialisers run all calls before the first comparison, so an exception in one of them
    // ends the test at once. Worked values: 1.5 as time is 1 h 30 min, and calday adds its second
    // argument to the first, 2451544 + 1.0. An integer given to a real conversion is printed as a
    // real, 7 with %.1f as 7.0. right returns the whole text for a negative or too large count but
    // nothing for 0.
    struct Case {
        const char *what;
        davaveType value;
        std::string expected;
    } cases[] = {
        {"string 5", davaveFunction_string(davaveType(5)), "5"},
        {"string 2.5", davaveFunction_string(davaveType(2.5)), "2.5"},
        {"string 3.0", davaveFunction_string(davaveType(3.0)), "3"},
        {"string 12345678.0", davaveFunction_string(davaveType(12345678.0)), "12345678"},
        {"string complex", davaveFunction_string(complexNumber(1, -2)), "1-2i"},
        {"time", davaveFunction_string(davaveType(1.5), "time"), "01:30:00.000"},
        {"deg", davaveFunction_string(davaveType(2.5), "deg"), "2d30'00.000\""},
        {"rad", davaveFunction_string(davaveType(3.141592653589793), "rad"), "180d00'00.000\""},
        {"unknown option", davaveFunction_string(davaveType(1.5), "hours"), ""},
        {"calday real", davaveFunction_calday(jd2000), "01.01.2000 12:00:00.0"},
        {"calday integer", davaveFunction_calday(davaveType(2451545)), "01.01.2000 12:00:00.0"},
        {"calday fraction 1", davaveFunction_calday(davaveType(2451544), davaveType(1.0)), "01.01.2000 12:00:00.0"},
        {"dayofweek jd", davaveFunction_dayofweek(jd2000), "Saturday"},
        {"dayofweek date", davaveFunction_dayofweek(davaveType(1), davaveType(1), davaveType(2000)), "Saturday"},
        {"dayofweek 1700", davaveFunction_dayofweek(davaveType(1), davaveType(1), davaveType(1700)), ""},
        {"upper", davaveFunction_upper(davaveType("aBc1")), "ABC1"},
        {"lower", davaveFunction_lower(davaveType("aBc1")), "abc1"},
        {"sprintf %d", davaveFunction_sprintf(davaveType("%d items"), davaveType(7)), "7 items"},
        {"sprintf %.3f", davaveFunction_sprintf(davaveType("%.3f"), davaveType(2.5)), "2.500"},
        {"sprintf integer as real", davaveFunction_sprintf(davaveType("%.1f"), davaveType(7)), "7.0"},
        {"sprintf integer %.2f", davaveFunction_sprintf(davaveType("%.2f"), davaveType(3)), "3.00"},
        {"sprintf integer %10.1E", davaveFunction_sprintf(davaveType("%10.1E|"), davaveType(12)), "   1.2E+01|"},
        {"sprintf integer %#g", davaveFunction_sprintf(davaveType("%#g"), davaveType(7)), "7.00000"},
        {"sprintf integer %+08.3f", davaveFunction_sprintf(davaveType("%+08.3f"), davaveType(-2)), "-002.000"},
        {"char 65", davaveFunction_char(davaveType(65)), "A"},
        {"char 0", davaveFunction_char(davaveType(0)), ""},
        {"char 256", davaveFunction_char(davaveType(256)), ""},
        {"right 2", davaveFunction_right(davaveType("abcdef"), davaveType(2)), "ef"},
        {"right 5", davaveFunction_right(davaveType("abc"), davaveType(5)), "abc"},
        {"right -1", davaveFunction_right(davaveType("abc"), davaveType(-1)), "abc"},
        {"right 0", davaveFunction_right(davaveType("abc"), davaveType(0)), ""},
        {"strtrim", davaveFunction_strtrim(davaveType("  ab  ")), "  ab"},
        {"strtrim 12", davaveFunction_strtrim(davaveType(12)), "12"},
        {"simplifywhitespace", davaveFunction_simplifywhitespace(davaveType(" a\t\tb  c ")), "a b c"},
        {"getenv unset", davaveFunction_getenv(davaveType("ZZ_SURELY_UNSET_VARIABLE")), ""},
    };
    for (const Case &c : cases) EXPECT_EQ(textOf(c.value), c.expected) << c.what;
    // A string conversion does not accept a number, unlike the real conversions above, which
    // accept an integer.
    EXPECT_EQ(thrown([] { davaveFunction_sprintf(davaveType("%s"), davaveType(1)); }),
              "sprintf: Invalid format");
    // upper refuses a number, whereas strtrim turns 12 into text.
    EXPECT_EQ(thrown([] { davaveFunction_upper(davaveType(1)); }), "First argument is of wrong type\n");

    // strtrim trims the caller's own strings.
    davaveType list = strings({"a ", "b\t"});
    // This call must come before the next check, which reads the strings it changed. Joining both
    // elements shows that the blank and the tab are gone.
    EXPECT_EQ(davaveFunction_strtrim(list).arrvalue, list.arrvalue);
    EXPECT_EQ((*list.arrvalue)[0] + (*list.arrvalue)[1], "ab");
}

TEST_F(ValueEntries, NumbersPartsAndPositions) {
    const double pi = 3.141592653589793;
    // The type is checked as well as the number, because it follows the argument: imag gives an
    // integer 0 for 3 but a real 0 for 2.5. Positions from strpos count from 1, with -1 for no
    // match and 1 for an empty pattern. In ten a minus sign on the degrees or the minutes makes
    // the whole angle negative, so (10, -30, 0) is -10.5 and not 9.5.
    struct Case {
        const char *what;
        davaveType value;
        nodeEnum type;
        double number;
    } cases[] = {
        {"real 3", davaveFunction_real(davaveType(3)), typeCon, 3},
        {"imag 3", davaveFunction_imag(davaveType(3)), typeCon, 0},
        {"imag 2.5", davaveFunction_imag(davaveType(2.5)), typeDbl, 0},
        {"arg -2", davaveFunction_arg(davaveType(-2)), typeDbl, pi},
        {"arg 2", davaveFunction_arg(davaveType(2)), typeDbl, 0},
        {"imag complex", davaveFunction_imag(complexNumber(1, -2)), typeDbl, -2},
        {"jd noon", davaveFunction_jd(davaveType(1), davaveType(1), davaveType(2000), davaveType(12)), typeDbl, 2451545.0},
        {"jd midnight", davaveFunction_jd(davaveType(1), davaveType(1), davaveType(2000)), typeDbl, 2451544.5},
        {"jd 30 s", davaveFunction_jd(davaveType(1), davaveType(1), davaveType(2000), davaveType(12), davaveType(0), davaveType(30)),
         typeDbl, 2451545.0 + 30.0 / 86400},
        {"strpos L", davaveFunction_strpos(davaveType("Hello"), davaveType("L")), typeCon, -1},
        {"strpos L nocase", davaveFunction_strpos(davaveType("Hello"), davaveType("L"), "nocase"), typeCon, 3},
        {"strpos l", davaveFunction_strpos(davaveType("Hello"), davaveType("l")), typeCon, 3},
        {"strpos empty", davaveFunction_strpos(davaveType("Hello"), davaveType("")), typeCon, 1},
        {"strpos empty in empty", davaveFunction_strpos(davaveType(""), davaveType("")), typeCon, 1},
        {"fileexists missing", davaveFunction_fileexists(davaveType("/nonexistent/zz")), typeCon, 0},
        {"filesize missing", davaveFunction_filesize(davaveType("/nonexistent/zz")), typeCon, -1},
        {"indexbase", davaveFunction_indexbase(), typeCon, 1},
        {"gammp 1 1", davaveFunction_gammp(davaveType(1.0), davaveType(1.0)), typeDbl, 1 - std::exp(-1.0)},
        {"ten 10 30 0", davaveFunction_ten(davaveType(10), davaveType(30), davaveType(0)), typeDbl, 10.5},
        {"ten -10 30 0", davaveFunction_ten(davaveType(-10), davaveType(30), davaveType(0)), typeDbl, -10.5},
        {"ten 10 -30 0", davaveFunction_ten(davaveType(10), davaveType(-30), davaveType(0)), typeDbl, -10.5},
        {"pi", davaveFunction_pi(), typeDbl, pi},
        {"isnan 5", davaveFunction_isnan(davaveType(5)), typeCon, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.value.type, c.type) << c.what;
        EXPECT_DOUBLE_EQ(c.value.toDouble(), c.number) << c.what;
    }
    const davaveType z = davaveFunction_complex(davaveType(1), davaveType(2));
    EXPECT_EQ(z.type, typeCom);
    EXPECT_EQ(z.cvalue->imag(), 2.0);
    EXPECT_EQ(davaveFunction_polar(davaveType(2.0), davaveType(0.0)).cvalue->real(), 2.0);
    // An integer and a real are not brought to a common type; the pair is refused.
    EXPECT_EQ(thrown([] { davaveFunction_complex(davaveType(1), davaveType(2.0)); }),
              "complex: Arguments must be of same type\n");
    EXPECT_EQ(thrown([] { davaveFunction_real(davaveType("a")); }), "real: Wrong argument type.");
    const davaveType c = complexNumber(1, 2);
    const davaveType conjugate = davaveFunction_conj(c);
    // conj of a single number builds a new value and leaves its argument as it was, in contrast to
    // real on an array below.
    EXPECT_NE(conjugate.cvalue, c.cvalue);
    EXPECT_EQ(c.cvalue->imag(), 2.0);
    EXPECT_EQ(conjugate.cvalue->imag(), -2.0);

    // real of a complex array leaves the caller's array the R8 real parts.
    davaveType parts = davaveFunction_complex(array({1, 2}), array({3, 4}));
    // The pointers must match: anyone who still needs the imaginary parts has to copy the array
    // before this call.
    EXPECT_EQ(davaveFunction_real(parts).fvalue, parts.fvalue);
    EXPECT_EQ(parts.fvalue->bitpix, Fits::R8);
    EXPECT_EQ(valuesOf(parts), (std::vector<double>{1, 2}));

    // A string array gives one position per element, in order, and elements without a match hold
    // -1.
    EXPECT_EQ(valuesOf(davaveFunction_strpos(strings({"abc", "xbz", "zz"}), davaveType("b"))),
              (std::vector<double>{2, 2, -1}));
    EXPECT_EQ(valuesOf(davaveFunction_strpos(strings({"", "ab"}), davaveType(""))),
              (std::vector<double>{1, 1}));
    // The argument is how many primes to return, not an upper limit.
    EXPECT_EQ(valuesOf(davaveFunction_primes(davaveType(5))), (std::vector<double>{2, 3, 5, 7, 11}));
    // Zero still returns a Fits object, with no elements in it.
    EXPECT_EQ(davaveFunction_primes(davaveType(0)).fvalue->elementCount, 0);

    const double lmst = davaveFunction_lmst(davaveType(2451545.0)).dvalue;
    // Sidereal time is in hours.
    EXPECT_NEAR(lmst, 18.697, 1e-3);
    // Fifteen degrees are one hour, and a positive longitude is subtracted.
    EXPECT_NEAR(davaveFunction_lmst(davaveType(2451545.0), davaveType(15.0)).dvalue, lmst - 1, 1e-9);
    // 300 degrees are 20 hours: 18.697 - 20 is negative, so 24 is added and the result is 22.697.
    EXPECT_NEAR(davaveFunction_lmst(davaveType(2451545.0), davaveType(300.0)).dvalue, lmst - 20 + 24, 1e-9);

    // A number as argument seeds the generator and the call without one takes the next value.
    // Seeding again must repeat both values, so no other random call may come between these lines.
    const double first = davaveFunction_random(davaveType(42)).dvalue;
    const double second = davaveFunction_random().dvalue;
    EXPECT_EQ(davaveFunction_random(davaveType(42)).dvalue, first);
    EXPECT_EQ(davaveFunction_random().dvalue, second);
    EXPECT_GE(first, 0.0);
    EXPECT_LT(first, 1.0);

    davaveType three = davaveFunction_stringarray(davaveType(3));
    EXPECT_EQ(three.arrvalue->count(), 3);
    EXPECT_EQ(davaveFunction_stringarray(davaveType(0)).arrvalue->count(), 0);
    // A text argument becomes the first element instead of being read as a count.
    EXPECT_EQ((*davaveFunction_stringarray(davaveType("x")).arrvalue)[0], "x");
}

TEST_F(ValueEntries, ArraysAndModelImages) {
    // n1 to n3 give the expected number of elements, and naxis the number of axes. Trailing axes
    // of length 1 are dropped, so (10, 1, 1) has one axis, while (4, 3, 2) keeps three and holds
    // 24 elements.
    struct Shape {
        const char *what;
        davaveType value;
        int bitpix;
        txint64 n1, n2, n3, naxis;
    } shapes[] = {
        {"fits 10", davaveFunction_fits(davaveType(10)), Fits::R4, 10, 1, 1, 1},
        {"fits 10 1 1", davaveFunction_fits(davaveType(10), davaveType(1), davaveType(1)), Fits::R4, 10, 1, 1, 1},
        {"fits 10 2", davaveFunction_fits(davaveType(10), davaveType(2)), Fits::R4, 10, 2, 1, 2},
        {"fits 4 3 2", davaveFunction_fits(davaveType(4), davaveType(3), davaveType(2)), Fits::R4, 4, 3, 2, 3},
        {"complexarray", davaveFunction_complexarray(davaveType(2), davaveType(2)), Fits::C16, 2, 2, 1, 2},
        {"bytearray", davaveFunction_bytearray(davaveType(3)), Fits::I1, 3, 1, 1, 1},
        {"shortarray", davaveFunction_shortarray(davaveType(3)), Fits::I2, 3, 1, 1, 1},
        {"longarray", davaveFunction_longarray(davaveType(3)), Fits::I4, 3, 1, 1, 1},
        {"doublearray", davaveFunction_doublearray(davaveType(3)), Fits::R8, 3, 1, 1, 1},
    };
    for (const Shape &s : shapes) {
        ASSERT_EQ(s.value.type, typeFits) << s.what;
        const Fits &f = *s.value.fvalue;
        EXPECT_EQ(f.bitpix, s.bitpix) << s.what;
        // Element 0 of naxis is the number of axes; the lengths follow from element 1.
        EXPECT_EQ(f.naxis[0], s.naxis) << s.what;
        EXPECT_EQ(f.elementCount, s.n1 * s.n2 * s.n3) << s.what;
        EXPECT_EQ(davaveFunction_total(s.value).dvalue, 0.0) << s.what;
    }
    // A real size is refused rather than cut down to 3.
    EXPECT_EQ(thrown([] { davaveFunction_bytearray(davaveType(3.7)); }), "First argument is of wrong type\n");

    // Coordinates count from 1 and the plane is fixed at 1. Reading through valueAt makes the
    // helper work for each pixel type used below.
    const auto at = [](const davaveType &image, int x, int y) {
        return image.fvalue->valueAt(image.fvalue->pixelIndex1(x, y, 1));
    };
    // With one argument the curve has its peak 1 at 0 and a full width at half maximum of 1, so it
    // falls to one half at 0.5.
    EXPECT_EQ(davaveFunction_gauss(davaveType(0.5)).dvalue, 0.5);
    EXPECT_EQ(davaveFunction_gauss(davaveType(0)).type, typeDbl);
    davaveType shorts = array({0, 1}, 1, Fits::I2);
    EXPECT_EQ(davaveFunction_gauss(shorts).fvalue, shorts.fvalue);
    EXPECT_EQ(shorts.fvalue->bitpix, Fits::R8);
    // At 1 the value is 2 to the power -4, or 0.0625. A 16-bit integer could not hold it, which is
    // why the array has to become R8 in place.
    EXPECT_EQ(valuesOf(shorts), (std::vector<double>{1, 0.0625}));

    const davaveType n16(16), n32(32), n4(4), n21(21);
    const davaveType round = davaveFunction_gauss(n16, n16, n4, n32, n32);
    // The short form with one width must equal the long form with that width on both axes and
    // angle 0.
    EXPECT_TRUE(sameData(*round.fvalue,
                         *davaveFunction_gauss(n16, n16, n4, n4, davaveType(0), n32, n32).fvalue));
    EXPECT_FLOAT_EQ(at(round, 16, 16), 1.0f);
    // Two pixels from the centre is half of the width 4, hence half the peak.
    EXPECT_FLOAT_EQ(at(round, 18, 16), 0.5f);
    const davaveType disc = davaveFunction_ellipse(davaveType(10), davaveType(10), davaveType(3), n21, n21);
    const davaveType circle = davaveFunction_circle(davaveType(10), davaveType(10), davaveType(3), n21, n21);
    for (const davaveType *mask : {&disc, &circle}) {
        EXPECT_EQ(mask->fvalue->bitpix, Fits::I1);
        // Offsets 0 and 2 lie inside radius 3 and offset 4 below lies outside. A pixel exactly on
        // the edge is not tested.
        EXPECT_EQ(at(*mask, 10, 10) + at(*mask, 12, 10), 2);
        EXPECT_EQ(at(*mask, 14, 10), 0);
    }
    const davaveType box = davaveFunction_rect(davaveType(5), davaveType(5), davaveType(1), davaveType(2),
                                               davaveType(10), davaveType(10));
    // The widths count to each side of the centre: columns 4 to 6 and rows 3 to 7 are set, 3 x 5 =
    // 15 pixels. The next check reads two opposite corners.
    EXPECT_EQ(davaveFunction_total(box).dvalue, 15.0);
    EXPECT_EQ(at(box, 4, 3) + at(box, 6, 7), 2);
    const davaveType point = davaveFunction_delta(davaveType(3.6), davaveType(2.2), davaveType(5), davaveType(5));
    // A fractional position goes to the nearest pixel, (3.6, 2.2) to (4, 2).
    EXPECT_EQ(at(point, 4, 2), 1);
    const davaveType scaled = davaveFunction_delta(davaveType(3), davaveType(2), davaveType(2.5), davaveType(5), davaveType(5));
    EXPECT_EQ(scaled.fvalue->bitpix, Fits::I1);
    // A byte cannot hold 2.5, so the height has to be read through valueAt and not from the raw I1
    // data.
    EXPECT_EQ(at(scaled, 3, 2), 2.5);
    const davaveType hat = davaveFunction_chinhat(davaveType(11), davaveType(11), davaveType(5), n21, n21);
    EXPECT_FLOAT_EQ(at(hat, 11, 11), 1.0f);
    // The cone drops linearly, 1 - 1/5 one pixel from the centre. At six pixels the formula would
    // give -0.2, and the image holds 0 instead.
    EXPECT_FLOAT_EQ(at(hat, 12, 11), 0.8f);
    EXPECT_FLOAT_EQ(at(hat, 17, 11), 0.0f);
    const davaveType airy = davaveFunction_airy(davaveType(8.0), davaveType(0.01), davaveType(2.2),
                                                davaveType(64), davaveType(64));
    // The peak of an image 64 pixels wide lies at 64/2 + 1 = 33, counted from 1.
    EXPECT_FLOAT_EQ(at(airy, 33, 33), 1.0f);

    davaveType image = array({1.5, 2.5});
    // The conversion changes the caller's image and returns it; 16 selects I2 and the next
    // argument becomes bscale.
    EXPECT_EQ(davaveFunction_setbitpix(image, davaveType(16), davaveType(2), davaveType(0)).fvalue, image.fvalue);
    EXPECT_EQ(image.fvalue->bitpix, Fits::I2);
    EXPECT_EQ(image.fvalue->bscale, 2.0);
}

TEST_F(ValueEntries, HeadersKeysAndFiles) {
    std::string dirText = zz::testPath("zzheadersXXXXXX");
    // mkdtemp writes the final name over the trailing X characters, so it needs a writable buffer.
    // dir points into dirText, which must stay unchanged while dir is in use.
    char *dir = &dirText[0];
    ASSERT_TRUE(mkdtemp(dir));
    const std::string file = std::string(dir) + "/two.fits";
    const std::string made = runPython(
        "from astropy.io import fits\nimport numpy as np\n"
        "p = fits.PrimaryHDU(np.zeros((2, 3), dtype=np.float32)); p.header['HALF'] = 1.5\n"
        "p.header['WHO'] = 'somebody'\n"
        "e1 = fits.ImageHDU(np.zeros(4, dtype=np.int16), name='ONE')\n"
        "e2 = fits.ImageHDU(np.zeros(5, dtype=np.int16), name='TWO')\n"
        "fits.HDUList([p, e1, e2]).writeto('" + file + "')\nprint('ok')\n");
    // The script prints ok only after the file is written, so later checks can rely on the file
    // being there.
    ASSERT_EQ(made, "ok\n");
    davaveType name;
    // This value holds a file name, not pixels. header and getfitskey accept it as well as a
    // loaded image or text name where used below.
    name.type = typeFitsFile;
    name.ffvalue = newTempStringCopy(txString(file.c_str()));
    // Without an extension number the primary header, number 0, is taken.
    EXPECT_EQ(textOf(davaveFunction_header(name)), textOf(davaveFunction_header(name, davaveType(0))));
    EXPECT_NE(textOf(davaveFunction_header(name)).find("HALF"), std::string::npos);
    // The closing quote is left out of the search because FITS pads short string values with
    // blanks before it.
    EXPECT_NE(textOf(davaveFunction_header(name, davaveType(2))).find("'TWO"), std::string::npos);

    const davaveType image = davaveFunction_readfits(davaveType(file.c_str()));
    // numpy lists the fastest axis last and FITS lists it first, so shape (2, 3) arrives with a
    // first axis of 3.
    EXPECT_EQ(image.fvalue->naxis[1], 3);
    // The type of the result follows the value in the header: integer, real or string. The option
    // "text" further down gives the string form of a number instead.
    const davaveType naxis = davaveFunction_getfitskey(image, davaveType("NAXIS"));
    EXPECT_EQ(naxis.type, typeCon);
    EXPECT_EQ(naxis.lvalue, 2);
    const davaveType half = davaveFunction_getfitskey(name, davaveType("HALF"));
    EXPECT_EQ(half.type, typeDbl);
    EXPECT_EQ(half.dvalue, 1.5);
    EXPECT_EQ(textOf(davaveFunction_getfitskey(image, davaveType("WHO"))), "somebody");
    EXPECT_EQ(textOf(davaveFunction_getfitskey(image, davaveType("HALF"), "text")), "1.5");
    // A missing key gives an empty string and no exception.
    EXPECT_EQ(textOf(davaveFunction_getfitskey(image, davaveType("NOPE"))), "");
    // A file that cannot be read fails as the interpreter's readfits fails.
    EXPECT_EQ(thrown([&] { davaveFunction_readfits(davaveType((std::string(dir) + "/none.fits").c_str())); }),
              "");
    EXPECT_EQ(davaveFunction_fileexists(davaveType(file.c_str())).lvalue, 1);
    // Three units, each with one header block and one data block of 2880 bytes, make 17280. The
    // small arrays are padded to a full block.
    EXPECT_EQ(davaveFunction_filesize(davaveType(file.c_str())).lvalue, 3 * 2880 * 2);
    EXPECT_EQ(std::system((std::string("rm -rf ") + dir).c_str()), 0);
}

// Calendar fields outside their ranges, negative ones too, count on or back
// from the first of the month, in the entry points and the built-ins alike:
// astropy adds the same days, hours, minutes and seconds.
TEST_F(ValueEntries, JulianDatesOfFieldsOutsideTheirRanges) {
    struct Fields {
        int day, month, year, hour, minute;
        double second;
    };
    // Examples: day -5 of January 2000 is six days before the 1st, 26 December 1999. Month -1 is
    // November 1999, month 0 is December 1999 and month 27 of 1999 is March 2001. Day 0 of March
    // 2000 is 29 February.
    const Fields cases[] = {{1, 1, 2000, -1, 0, 0},     {-5, 1, 2000, 0, 0, 0},
                            {0, 3, 2000, 0, 0, 0},      {1, 0, 2000, 0, 0, 0},
                            {1, -1, 2000, 0, 0, 0},     {15, -12, 2000, 6, -30, 0},
                            {1, 3, 2000, 0, -1, 0},     {1, 15, 2000, 0, 0, 0},
                            {1, 27, 1999, 12, 0, 0},    {1, 1, 2000, 100000, 0, 0},
                            {-400, 1, 2001, 0, 70000, -30.5}};
    std::ostringstream program, script;
    program << "from astropy.time import Time\nimport astropy.units as u\n"
               "for d, m, y, h, mi, s in [";
    // The marker line lets linesAfterStart separate the results from whatever the console prints
    // before them.
    script << "print \"--start--\"\n";
    // Both scripts are written from the same fields in the same order, so line i of each output
    // belongs to cases[i].
    for (const Fields &f : cases) {
        program << "(" << f.day << "," << f.month << "," << f.year << "," << f.hour << ","
                << f.minute << "," << f.second << "),";
        script << "print sprintf(\"%.9f\", jd(" << f.day << ", " << f.month << ", " << f.year
               << ", " << f.hour << ", " << f.minute << ", " << f.second << "))\n";
    }
    // Python's // and % round towards minus infinity, which makes months below 1 work: m = -1
    // gives -2 // 12 = -1 and -2 % 12 + 1 = 11. The same expressions in C++ would truncate towards
    // zero. The tt scale has no leap seconds, so each day counts 86400 seconds.
    program << "]:\n"
               "    t = Time('%04d-%02d-01' % (y + (m - 1) // 12, (m - 1) % 12 + 1), scale='tt')\n"
               "    t = t + (d - 1) * u.day + h * u.hour + mi * u.min + s * u.s\n"
               "    print('%.9f' % t.jd)\n";
    std::istringstream want(runPython(program.str()));
    bool seen = false;
    const std::vector<std::string> lines = linesAfterStart(runConsole(script.str()), &seen);
    ASSERT_TRUE(seen);
    // An error in the console adds or removes lines; the count must match before lines are paired
    // with cases by index.
    ASSERT_EQ(lines.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < lines.size(); ++i) {
        const Fields &f = cases[i];
        double expected = 0;
        ASSERT_TRUE(want >> expected) << i;
        const double entry = davaveFunction_jd(davaveType(f.day), davaveType(f.month),
                                               davaveType(f.year), davaveType(f.hour),
                                               davaveType(f.minute), davaveType(f.second))
                                 .toDouble();
        // 1e-8 day is about a millisecond. Doubles of this size are some 5e-10 apart, so the limit
        // leaves room for rounding only.
        EXPECT_NEAR(entry, expected, 1e-8) << i;
        EXPECT_NEAR(std::stod(lines[i]), expected, 1e-8) << i;
        // jdnumber drops the fraction downwards: midnight at 2451544.5 belongs to day 2451544,
        // which began at the noon before.
        EXPECT_EQ(davaveFunction_jdnumber(davaveType(f.day), davaveType(f.month),
                                          davaveType(f.year), davaveType(f.hour),
                                          davaveType(f.minute), davaveType(f.second))
                      .toDouble(),
                  std::floor(expected))
            << i;
    }
}

// A Julian date beyond the 32-bit day number, or not finite, names no day:
// the entry points and the built-ins refuse it with the same reason rather
// than write the date it wraps around to.
TEST_F(ValueEntries, JulianDatesBeyondTheDayNumberAreRefused) {
    // The largest signed 32-bit number is 2147483647, well below 1e10.
    EXPECT_EQ(thrown([] { davaveFunction_calday(davaveType(1e10)); }),
              "calday: The Julian date is out of range");
    // The day alone is valid here; the sum with the second argument is what leaves the range.
    EXPECT_EQ(thrown([] { davaveFunction_calday(davaveType(2451545), davaveType(3e9)); }),
              "calday: The Julian date is out of range");
    EXPECT_EQ(thrown([] { davaveFunction_dayofweek(davaveType(-3e9)); }),
              "dayofweek: The Julian date is out of range");
    // A value that is not a number has its own message, separate from the range check.
    EXPECT_EQ(thrown([] { davaveFunction_dayofweek(davaveType(std::nan(""))); }),
              "dayofweek: Argument 1 is not a finite number");
    // Just inside the limit a date is still written, and the fraction .5 makes it midnight.
    EXPECT_EQ(textOf(davaveFunction_calday(davaveType(2147483000.5))), "26.08.5874896 00:00:00.0");
    bool seen = false;
    const std::vector<std::string> lines = linesAfterStart(
        runConsole("print \"--start--\"\nprint calday(1e10)\nprint dayofweek(-3e9)\n"), &seen);
    ASSERT_TRUE(seen);
    // Each refused call prints three lines: the reason, the function name with an empty reason,
    // and the general error. The second group shows that the script goes on after the first
    // failure.
    EXPECT_EQ(lines, (std::vector<std::string>{"calday: The Julian date is out of range", "calday: ",
                                               "Error processing function.",
                                               "dayofweek: The Julian date is out of range",
                                               "dayofweek: ", "Error processing function."}));
}

// The built-ins of the same names give the texts the entry points give.
TEST_F(ValueEntries, EntriesAgreeWithTheBuiltins) {
    // An option written /time in the script is the text argument "time" of the entry point.
    // Numeric results pass through string on both sides, so they are compared as formatted text,
    // only to the digits string writes.
    struct Case {
        const char *expression;
        std::string entry;
    } cases[] = {
        {"string(-1.5, /time)", textOf(davaveFunction_string(davaveType(-1.5), "time"))},
        {"string(1.2345e-7)", textOf(davaveFunction_string(davaveType(1.2345e-7)))},
        {"calday(2451545.25)", textOf(davaveFunction_calday(davaveType(2451545.25)))},
        {"dayofweek(2460000.5)", textOf(davaveFunction_dayofweek(davaveType(2460000.5)))},
        {"sprintf(\"%08.3f\", 3.25)", textOf(davaveFunction_sprintf(davaveType("%08.3f"), davaveType(3.25)))},
        {"simplifywhitespace(\" x  y \")", textOf(davaveFunction_simplifywhitespace(davaveType(" x  y ")))},
        {"string(jd(3, 4, 1999, 5, 6, 7.5))",
         textOf(davaveFunction_string(davaveFunction_jd(davaveType(3), davaveType(4), davaveType(1999),
                                                        davaveType(5), davaveType(6), davaveType(7.5))))},
        {"string(lmst(2455000.3, -20))", textOf(davaveFunction_string(davaveFunction_lmst(davaveType(2455000.3), davaveType(-20))))},
        {"string(ten(-3, 20, 15))", textOf(davaveFunction_string(davaveFunction_ten(davaveType(-3), davaveType(20), davaveType(15))))},
        {"string(gammp(2.5, 1.5))", textOf(davaveFunction_string(davaveFunction_gammp(davaveType(2.5), davaveType(1.5))))},
    };
    std::string script = "print \"--start--\"\n";
    // Each expression is assigned before it is printed, and each must yield exactly one line for
    // the pairing by index below.
    for (const Case &c : cases) script += std::string("v = ") + c.expression + "\nprint v\n";
    bool seen = false;
    const std::vector<std::string> lines = linesAfterStart(runConsole(script), &seen);
    ASSERT_TRUE(seen);
    ASSERT_EQ(lines.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].entry) << cases[i].expression;
}

} // namespace
