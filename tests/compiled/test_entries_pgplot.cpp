// The PGPLOT entry points draw what the language's PGPLOT procedures draw,
// throw their size-check messages before anything is drawn, and hand the
// results of queries, cursors and functions back through their result
// arguments.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Fits.h"
#include "console_runner.h"
#include "console_sink.h"
#include "davaveType.h"
#include "entryPoints.h"
#include "entry_values.h"

namespace {

// Makes sure the procedures are registered before any test runs. The tests open and close their
// own PGPLOT devices, so each has to end with pgclos or pgend to leave none behind for the next.
class PgplotEntries : public EntryPointTest {
protected:
    static void SetUpTestSuite() {
        EntryPointTest::SetUpTestSuite();
        if (procedureRegistry.empty()) registerProcedures();
    }
};

// Reads in binary so that no byte is translated. A file that is missing or cannot be opened gives
// an empty string, not an error, so callers must check the size before they compare.
std::string fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates f anew as floats and fills it with 0 to 6 over and over. At 4 x 3 the twelve values are
// 0 to 6 followed by 0 to 4.
void ramp(Fits &f, int nx, int ny) {
    f.create(nx, ny, Fits::R4);
    for (long k = 0; k < f.elementCount; ++k) f.r4data[k] = static_cast<float>(k % 7);
}

// Takes a plain function pointer, so only lambdas without captures fit; the arrays they use must
// therefore be static. An empty result means that nothing was thrown. An exception of another type
// passes through and fails the test.
std::string thrown(void (*call)()) {
    try {
        call();
    } catch (const davaveTypeException &e) {
        return e.reason();
    }
    return "";
}

TEST_F(PgplotEntries, DrawsAsTheBuiltinsDraw) {
    CapturedConsole console;
    // Images left by an earlier run are deleted first. Otherwise a run that drew nothing could
    // still compare two old files and pass.
    std::remove(zz::testPath("pge_entry.png").c_str());
    std::remove(zz::testPath("pge_console.png").c_str());
    Fits x, y;
    // The integer x and float y mirror the script's two lists, 0 to 4 and their squares 0.0 to
    // 16.0. Both sides have to plot the same points for the bytes to agree.
    x.create(5, 1, Fits::I2);
    y.create(5, 1, Fits::R4);
    for (int k = 0; k < 5; ++k) {
        x.i2data[k] = static_cast<int16_t>(k);
        y.r4data[k] = static_cast<float>(k * k);
    }

    // From here to pgclos the calls follow the script below one for one. Colour and fill style are
    // device state that affects what is drawn later, so a call added, dropped or moved here must
    // be changed there too.
    davaveFunction_pgopen(davaveType(zz::testPath("pge_entry.png/PNG").c_str()));
    davaveProcedure_pgenv(davaveType(0), davaveType(8), davaveType(0), davaveType(16), davaveType(0),
                          davaveType(0));
    davaveProcedure_pgsci(davaveType(2));
    davaveProcedure_pgline(davaveType(5), arrayValue(x), arrayValue(y));
    davaveProcedure_pgpoint(davaveType(5), arrayValue(x), arrayValue(y), davaveType(3));
    // Fill style 2 is PGPLOT's outline style, so the rectangle is drawn as a frame and the line
    // and markers under it stay visible.
    davaveProcedure_pgsfs(davaveType(2));
    davaveProcedure_pgrect(davaveType(1), davaveType(3.5), davaveType(2), davaveType(9.0));
    davaveProcedure_pglabel(davaveType("x"), davaveType("y"), davaveType("top"));
    // Closing the device completes the PNG. It has to happen before the file is read, and before
    // the script opens its own device.
    davaveProcedure_pgclos();

    const ConsoleRun run = runConsole(
        "x = [0, 1, 2, 3, 4]\ny = [0.0, 1.0, 4.0, 9.0, 16.0]\n"
        "id = pgopen(\"{tmp}/pge_console.png/PNG\")\npgenv 0, 8, 0, 16, 0, 0\npgsci 2\npgline 5, x, y\n"
        "pgpoint 5, x, y, 3\npgsfs 2\npgrect 1, 3.5, 2, 9.0\npglabel \"x\", \"y\", \"top\"\npgclos\n");
    const std::string entry = fileBytes(zz::inTestDir("{tmp}/pge_entry.png"));
    const std::string builtin = fileBytes(zz::inTestDir("{tmp}/pge_console.png"));
    // Two missing files would both read as empty and compare equal, so the size is checked first.
    ASSERT_GT(entry.size(), 100u) << run.output;
    // Compared as a boolean so that a mismatch prints the script's output instead of two binary
    // strings.
    EXPECT_TRUE(entry == builtin) << run.output;
}

TEST_F(PgplotEntries, SizeChecksThrowBeforeDrawing) {
    CapturedConsole console;
    davaveFunction_pgopen(davaveType("/NULL"));
    // Static storage lets the captureless lambdas below use these arrays. The names give the
    // number of elements; image is 4 columns by 3 rows.
    static Fits three, seven, six, image, four, five;
    three.create(3, 1, Fits::R4);
    seven.create(7, 1, Fits::R4);
    six.create(6, 1, Fits::R4);
    four.create(4, 1, Fits::R4);
    five.create(5, 1, Fits::R4);
    ramp(image, 4, 3);
    struct Case {
        void (*call)();
        const char *message;
    };
    // Each row calls an entry point with one inconsistent argument, so that a single check
    // answers. The first claims 4 points for arrays of 3.
    const Case cases[] = {
        {[] { davaveProcedure_pgline(davaveType(4), arrayValue(three), arrayValue(three)); },
         "pgline: Inconsistent number of points"},
        {[] { davaveProcedure_pgpoint(davaveType(4), arrayValue(three), arrayValue(three), davaveType(1)); },
         "pgpoint: Inconsistent number of points"},
        {[] {
             davaveProcedure_pgpnts(davaveType(3), arrayValue(three), arrayValue(three), arrayValue(three),
                                    davaveType(4));
         },
         "pgpnts: Inconsistent number of symbols"},
        {[] {
             // The dimensions 4 and 3 fit the image, and the only misfit is the transformation
             // array with 7 elements instead of 6.
             davaveProcedure_pggray(arrayValue(image), davaveType(4), davaveType(3), davaveType(1),
                                    davaveType(4), davaveType(1), davaveType(3), davaveType(1.0),
                                    davaveType(0.0), arrayValue(seven));
         },
         "pggray: Transformation matrix must have exactly 6 elements"},
        {[] {
             davaveProcedure_pgimag(arrayValue(image), davaveType(5), davaveType(3), davaveType(1),
                                    davaveType(4), davaveType(1), davaveType(3), davaveType(1.0),
                                    davaveType(0.0), arrayValue(six));
         },
         "pgimag: Dimensions don't match given array"},
        {[] {
             // Four contour levels are handed over with a count of -5. The sign is allowed, as the
             // passing call after the loop shows, but the magnitude has to match the array.
             davaveProcedure_pgconb(arrayValue(image), davaveType(4), davaveType(3), davaveType(1),
                                    davaveType(4), davaveType(1), davaveType(3), arrayValue(four),
                                    davaveType(-5), arrayValue(six), davaveType(0.0));
         },
         "pgconb: Args 8 and 9 don't match"},
        {[] {
             // Both component arrays hold 4 x 3 values, while the arguments claim 3 x 3.
             davaveProcedure_pgvect(arrayValue(image), arrayValue(image), davaveType(3), davaveType(3),
                                    davaveType(1), davaveType(3), davaveType(1), davaveType(3),
                                    davaveType(1.0), davaveType(0), arrayValue(six), davaveType(0.0));
         },
         "pgvect: Inconsistent array sizes"},
        {[] {
             // The column range runs from 2 to 2. Equal bounds are refused just as reversed ones
             // would be, since the upper must be greater.
             davaveProcedure_pghi2d(arrayValue(image), davaveType(4), davaveType(3), davaveType(2),
                                    davaveType(2), davaveType(1), davaveType(3), arrayValue(four),
                                    davaveType(0), davaveType(1.0), davaveType(0), arrayValue(four));
         },
         "pghi2d: IX2 must be greater than IX1"},
        {[] {
             // Columns 1 to 4 need four abscissae, and the array has three. The range itself is
             // valid here, so the check of the previous case does not answer first.
             davaveProcedure_pghi2d(arrayValue(image), davaveType(4), davaveType(3), davaveType(1),
                                    davaveType(4), davaveType(1), davaveType(3), arrayValue(three),
                                    davaveType(0), davaveType(1.0), davaveType(0), arrayValue(four));
         },
         "pghi2d: Number of elements of abscissae too small"},
        {[] { davaveProcedure_pgerrb(davaveType(1), davaveType(4), arrayValue(four), arrayValue(four),
                                     arrayValue(three), davaveType(1.0)); },
         "pgerrb: Inconsistent number of array elements"},
    };
    for (const Case &c : cases) EXPECT_EQ(thrown(c.call), c.message);
    // Within the limits they pass: n equal to the counts, a negative level count.
    EXPECT_EQ(thrown([] { davaveProcedure_pgline(davaveType(3), arrayValue(three), arrayValue(three)); }), "");
    // The same call as the refused one, but with five levels for the count of -5.
    EXPECT_EQ(thrown([] {
                  davaveProcedure_pgconb(arrayValue(image), davaveType(4), davaveType(3), davaveType(1),
                                         davaveType(4), davaveType(1), davaveType(3), arrayValue(five),
                                         davaveType(-5), arrayValue(six), davaveType(0.0));
              }),
              "");
    // A wrong argument type is the checker's.
    EXPECT_NE(thrown([] { davaveProcedure_pgsci(davaveType("red")); }), "");
    davaveProcedure_pgend();
}

TEST_F(PgplotEntries, ResultsReachTheResultArguments) {
    CapturedConsole console;
    davaveFunction_pgopen(davaveType("/NULL"));
    davaveProcedure_pgsci(davaveType(5));
    // The variable starts as text and must come back as an integer: a result argument takes the
    // type of the result, whatever it held before.
    davaveType ci("text");
    davaveProcedure_pgqci(ci);
    EXPECT_EQ(ci.type, typeCon);
    EXPECT_EQ(ci.lvalue, 5);
    davaveType height;
    davaveProcedure_pgqch(height);
    EXPECT_EQ(height.type, typeDbl);
    // No height was set on this newly opened device, so the query gives PGPLOT's default of 1.
    EXPECT_DOUBLE_EQ(height.dvalue, 1.0);

    davaveType xbox("old"), ybox(3);
    davaveProcedure_pgqtxt(davaveType(0.5), davaveType(0.5), davaveType(0.0), davaveType(0.0),
                           davaveType("abc"), xbox, ybox);
    // The types are asserted, not just expected, because fvalue is dereferenced next. The four
    // elements are the corners of the box around the text.
    ASSERT_EQ(xbox.type, typeFits);
    ASSERT_EQ(ybox.type, typeFits);
    EXPECT_EQ(xbox.fvalue->elementCount, 4);
    EXPECT_EQ(ybox.fvalue->elementCount, 4);

    davaveType value, length;
    davaveProcedure_pgqinf(davaveType("STATE"), value, length);
    ASSERT_EQ(value.type, typeStr);
    EXPECT_EQ(std::string(value.svalue->c_str()), "OPEN");
    EXPECT_EQ(length.lvalue, 4);

    davaveType lo, hi;
    davaveProcedure_pgrnge(davaveType(0), davaveType(10), lo, hi);
    EXPECT_EQ(lo.type, typeDbl);
    EXPECT_DOUBLE_EQ(lo.dvalue, 0.0);
    // The range is widened by a tenth of its length at each end: 10 + 1 = 11 above. Below, 0 - 1
    // would turn negative although the data do not, so the limit stays at 0.
    EXPECT_DOUBLE_EQ(hi.dvalue, 11.0);

    // Starts as a real so that the check for typeCon proves the subdivision count was written back
    // as an integer. Its value is looked for in the output of the same console call, so no number
    // is fixed here.
    davaveType nsub(2.5);
    const davaveType r = davaveFunction_pgrnd(davaveType(3), nsub);
    EXPECT_EQ(r.type, typeDbl);
    EXPECT_EQ(nsub.type, typeCon);
    const ConsoleRun run = runConsole("n = 0\nr = pgrnd(3, n)\nprint r\nprint n\n");
    EXPECT_NE(run.output.find(std::to_string(nsub.lvalue)), std::string::npos) << run.output;

    // No cursor on the null device: status 0, the start position kept as a real.
    davaveType x(3), y(4.0), ch;
    const davaveType status = davaveFunction_pgcurs(x, y, ch);
    EXPECT_EQ(status.lvalue, 0);
    EXPECT_EQ(x.type, typeDbl);
    EXPECT_DOUBLE_EQ(x.dvalue, 3.0);
    EXPECT_EQ(ch.type, typeStr);
    davaveProcedure_pgend();
}

} // namespace

namespace {

// Reads a numeric result whether it came back as integer or real. It is meant for those two types
// only; for any other it would return dvalue regardless of what the value holds.
double number(const davaveType &v) { return v.type == typeCon ? v.lvalue : v.dvalue; }

// The entry points give the queries after drawing and setting what the
// language's procedures give: the pen at the last point drawn, the viewport
// and character size in inches and pixels with y up, PGPLOT's hues, its
// default colours and no device selected after a close.
TEST_F(PgplotEntries, QueriesAfterDrawingGiveWhatPgplotGives) {
    CapturedConsole console;
    // Two devices are opened so that closing the second leaves the first open but unselected,
    // which the end of the test relies on.
    const davaveType first = davaveFunction_pgopen(davaveType("/NULL"));
    const davaveType second = davaveFunction_pgopen(davaveType("/NULL"));
    ASSERT_NE(number(first), number(second));
    // The window 0 to 10 on both axes fixes the world coordinates in which the pen positions below
    // are given.
    davaveProcedure_pgswin(davaveType(0), davaveType(10), davaveType(0), davaveType(10));
    davaveProcedure_pgmove(davaveType(1), davaveType(1));
    davaveProcedure_pgdraw(davaveType(3), davaveType(4));
    davaveType x, y;
    davaveProcedure_pgqpos(x, y);
    EXPECT_NEAR(number(x), 3.0, 1e-3);
    EXPECT_NEAR(number(y), 4.0, 1e-3);
    Fits xs, ys;
    xs.create(3, 1, Fits::R4);
    ys.create(3, 1, Fits::R4);
    for (int k = 0; k < 3; ++k) {
        // The points are (1, 1), (2, 4) and (3, 9), so the pen has to rest at (3, 9) after the
        // line. The move and draw before it left x at 3 as well, so it is y that tells the two
        // apart.
        xs.r4data[k] = static_cast<float>(k + 1);
        ys.r4data[k] = static_cast<float>((k + 1) * (k + 1));
    }
    davaveProcedure_pgline(davaveType(3), arrayValue(xs), arrayValue(ys));
    davaveProcedure_pgqpos(x, y);
    EXPECT_NEAR(number(x), 3.0, 1e-3);
    EXPECT_NEAR(number(y), 9.0, 1e-3);

    davaveProcedure_pgsvp(davaveType(0.1), davaveType(0.5), davaveType(0.1), davaveType(0.5));
    davaveType x1, x2, y1, y2;
    // Unit 1 asks for inches and unit 3 for pixels. The surface is 600 pixels high, so 0.1 of it
    // is 60 pixels or 0.6375 inches, counted from the bottom edge.
    davaveProcedure_pgqvp(davaveType(1), x1, x2, y1, y2);
    EXPECT_NEAR(number(y1), 0.6375, 1e-3);
    EXPECT_NEAR(number(y2), 3.1875, 1e-3);
    davaveProcedure_pgqvp(davaveType(3), x1, x2, y1, y2);
    EXPECT_NEAR(number(x2), 400.0, 0.1);
    EXPECT_NEAR(number(y1), 60.0, 0.1);
    EXPECT_NEAR(number(y2), 300.0, 0.1);
    davaveProcedure_pgqvsz(davaveType(3), x1, x2, y1, y2);
    EXPECT_NEAR(number(x2), 800.0, 0.1);
    EXPECT_NEAR(number(y2), 600.0, 0.1);
    davaveType xch, ych;
    davaveProcedure_pgqcs(davaveType(1), xch, ych);
    // This agrees with the pixel height of the text below: 60 pixels are 0.6375 inches, so 12
    // pixels are 0.1275.
    EXPECT_NEAR(number(xch), 0.1275, 1e-4);
    EXPECT_NEAR(number(ych), 0.1275, 1e-4);
    davaveType xl, yl;
    davaveProcedure_pglen(davaveType(3), davaveType("Hello"), xl, yl);
    EXPECT_NEAR(number(xl), 37.0, 0.1);
    EXPECT_NEAR(number(yl), 12.0, 0.1);

    // Hue 0 is blue in PGPLOT, not red as in the common colour wheel. With lightness 0.5 and
    // saturation 1 it gives the pure colour (0, 0, 1).
    davaveProcedure_pgshls(davaveType(6), davaveType(0), davaveType(0.5), davaveType(1));
    davaveType r, g, b;
    davaveProcedure_pgqcr(davaveType(6), r, g, b);
    EXPECT_NEAR(number(r), 0.0, 1e-6);
    EXPECT_NEAR(number(g), 0.0, 1e-6);
    EXPECT_NEAR(number(b), 1.0, 1e-6);
    davaveProcedure_pgqcr(davaveType(2), r, g, b);
    EXPECT_NEAR(number(r), 1.0, 1e-6);
    EXPECT_NEAR(number(g), 0.0, 1e-6);
    EXPECT_NEAR(number(b), 0.0, 1e-6);

    davaveProcedure_pgclos();
    // Starts at -1 so that the 0 expected next can only have come from the query.
    davaveType id(-1);
    davaveProcedure_pgqid(id);
    EXPECT_EQ(number(id), 0.0);
    // Selecting the first device works only because closing the second left it open. Its number is
    // the one pgopen returned.
    davaveProcedure_pgslct(first);
    davaveProcedure_pgqid(id);
    EXPECT_EQ(number(id), number(first));
    davaveProcedure_pgend();
}

// A warning giza prints while an entry point runs is a console line of
// that entry.
TEST_F(PgplotEntries, GizasMessagesNameTheEntry) {
    CapturedConsole console;
    davaveFunction_pgopen(davaveType("/NULL"));
    // The x range runs from 1.0 to 1.0 and has no width, which is what makes giza warn.
    davaveProcedure_pgenv(davaveType(1.0), davaveType(1.0), davaveType(0.0), davaveType(10.0),
                          davaveType(0), davaveType(0));
    davaveProcedure_pgend();
    // Joined without a separator, so the message is found even if it arrived in several pieces.
    const QString all = console.texts().join(QString());
    EXPECT_TRUE(all.contains("pgenv: giza_set_window: Invalid arguments, reverting to default"))
        << all.toStdString();
}

} // namespace
