// The entry points that compiled code calls refuse what the language's
// built-ins refuse: PGPLOT and surface-kit routines while no device is
// open, the PGPLOT bounds that keep giza from calls without end, reals that
// give no integer, an estimate without a whole line, a format wider than the
// output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Fits.h"
#include "console_runner.h"
#include "console_sink.h"
#include "davaveType.h"
#include "entryPoints.h"
#include "entry_values.h"
#include "interpreterMain.h"
#include "temporaries.h"

namespace {

// Calls the entry points with arguments the language refuses and compares the refusal with a fixed
// text, with what a child console prints for the same call, or with both. thrown() yields just the
// exception's text, while entryText() also gathers what the call printed; consoleLinesAfter() and
// consoleTextsAfter() cut the child's output into one piece per typed case. The tests share
// process-wide state: the open PGPLOT device, the temporaries and the interrupt flag. A test that
// opens a device therefore closes it again with pgend, and the interrupt test clears its flag.
class HostileEntries : public EntryPointTest {
protected:
    static void SetUpTestSuite() {
        EntryPointTest::SetUpTestSuite();
        if (procedureRegistry.empty()) registerProcedures();
    }
    // The temporaries the calls made (texts, arrays) go with the test.
    void TearDown() override { collectTemporaries(); }
};

// An empty string stands for a call that returned. Other exception types, such as
// davaveInterrupted, are not caught here and would end the test.
std::string thrown(const std::function<void()> &call) {
    try {
        call();
    } catch (const davaveTypeException &e) {
        return e.reason();
    }
    return "";
}

// f becomes the R8 vector of the values.
void fill(Fits &f, std::initializer_list<double> values) {
    // The storage has to exist before r8data is written, and its length is the count of the
    // values, laid out as one row.
    f.create(static_cast<txint64>(values.size()), 1, Fits::R8);
    txint64 k = 0;
    for (double v : values) f.r8data[k++] = v;
}

TEST_F(HostileEntries, DrawingWithoutADeviceIsRefusedBeforeGiza) {
    CapturedConsole console;
    // The open device belongs to the process, so one left by an earlier test would let the calls
    // below through; pgend closes it first.
    davaveProcedure_pgend();
    // Static storage lets the lambdas below use these arrays without capturing them.
    static Fits xs, grid;
    fill(xs, {1, 2});
    grid.create(3, 3, Fits::R4);
    EXPECT_EQ(thrown([] { davaveProcedure_pgcirc(davaveType(1), davaveType(2), davaveType(3)); }),
              "pgcirc: No PGPLOT device open");
    EXPECT_EQ(thrown([] { davaveProcedure_pgline(davaveType(2), arrayValue(xs), arrayValue(xs)); }),
              "pgline: No PGPLOT device open");
    EXPECT_EQ(thrown([] { davaveProcedure_pgeras(); }), "pgeras: No PGPLOT device open");
    EXPECT_EQ(thrown([] {
                  // The answer is written into the argument, so the call gets a named variable
                  // rather than a temporary.
                  davaveType ci(7);
                  davaveProcedure_pgqci(ci);
              }),
              "pgqci: No PGPLOT device open");
    EXPECT_EQ(thrown([] {
                  davaveProcedure_brisko(arrayValue(grid), davaveType(3), davaveType(3), davaveType(1.0),
                                         davaveType(30.0));
              }),
              "brisko: No PGPLOT device open");
    EXPECT_EQ(thrown([] { davaveProcedure_sbfcls(davaveType(1)); }), "sbfcls: No PGPLOT device open");
    // Routines that need no device still answer.
    EXPECT_EQ(thrown([] {
                  davaveType id(-1);
                  davaveProcedure_pgqid(id);
              }),
              "");
}

// Two kinds of bad real are told apart: a finite one too large for an integer is out of range,
// while NaN and infinity are not finite numbers. The messages count arguments from 1, with the
// array as argument 1.
TEST_F(HostileEntries, RealsThatGiveNoIntegerAreRefusedNamingTheArgument) {
    CapturedConsole console;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    static Fits image, eye, vert, symbols, xs;
    image.create(5, 5, Fits::R4);
    fill(eye, {1, 2, 3});
    fill(vert, {1, 1, 1, 1, 1, 1, 1, 1, 1});
    fill(symbols, {1, nan});
    fill(xs, {1, 2});
    EXPECT_EQ(thrown([] {
                  // 1e10 is finite but lies above 2147483647, the largest 32-bit integer, so the
                  // text speaks of the range.
                  davaveFunction_gauss2dsimplefit(arrayValue(image), davaveType(1e10), davaveType(2), davaveType(2));
              }),
              "gauss2dsimplefit: Argument 2 is out of range");
    EXPECT_EQ(thrown([nan] {
                  davaveType chisq(0.0);
                  davaveFunction_sersic2dsimplefit(arrayValue(image), davaveType(2), davaveType(nan), davaveType(2),
                                                   chisq, davaveType(-1.0));
              }),
              "sersic2dsimplefit: Argument 3 is not a finite number");
    // With a device open, the refusals of the two drawing calls below have to come from their
    // arguments and not from a missing device.
    davaveFunction_pgopen(davaveType("/NULL"));
    EXPECT_EQ(thrown([inf] {
                  davaveProcedure_sbplan(arrayValue(eye), davaveType(inf), arrayValue(vert), davaveType(1),
                                         davaveType(1), arrayValue(eye));
              }),
              "sbplan: Argument 2 is not a finite number");
    EXPECT_EQ(thrown([] {
                  // The bad value sits inside an array here: symbols holds 1 and NaN, so the text
                  // names argument 4 and then element 2, also counted from 1.
                  davaveProcedure_pgpnts(davaveType(2), arrayValue(xs), arrayValue(xs), arrayValue(symbols),
                                         davaveType(2));
              }),
              "pgpnts: Argument 4: element 2 is not a finite number");
    davaveProcedure_pgend();
}

TEST_F(HostileEntries, ShortEstimatesAndWideFormatsAreRefused) {
    CapturedConsole console;
    static Fits x, estimate;
    x.create(10, 1, Fits::R4);
    // One value is given where the routine asks for at least 5, so it must be refused before any
    // later element of the estimate is read.
    fill(estimate, {0});
    EXPECT_EQ(thrown([] {
                  davaveType chisq(0.0);
                  davaveFunction_multigaussfit(arrayValue(x), arrayValue(x), arrayValue(x), arrayValue(estimate),
                                               chisq);
              }),
              "multigaussfit: estimate must have at least 5 elements");
    // The limit of 1023 covers both numbers of a format: the width is tried here with the largest
    // 32-bit integer, the precision in the next call with 5000.
    EXPECT_EQ(thrown([] { davaveFunction_sprintf(davaveType("%2147483647d"), davaveType(1)); }),
              "sprintf: Field width or precision above 1023");
    EXPECT_EQ(thrown([] { davaveProcedure_printf(davaveType("%.5000f"), davaveType(1.5)); }),
              "printf: Field width or precision above 1023");
}

// The first console line of each of the lines typed after the prelude at
// davave-console ("" for a line that prints nothing).
std::vector<std::string> consoleLinesAfter(const std::string &prelude,
                                           const std::vector<std::string> &lines) {
    // Markers split the output. If the first line prints e1 and the second nothing, the child
    // prints --, e1, --, -- and the result is "e1" and "". Whatever the prelude prints comes
    // before the first marker and is dropped.
    std::string script = prelude;
    for (const std::string &line : lines) script += "print \"--\"\n" + line + "\n";
    script += "print \"--\"\n";
    const ConsoleRun run = runConsole(script);
    // A refused line must not end the session with an error, as all the cases run in one child
    // process.
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::string> first;
    // Writing k + 1 on the left keeps the test right for empty output, where size() - 1 would wrap
    // around. It also leaves out the closing marker, which has no line after it.
    for (size_t k = 0; k + 1 < run.lines.size(); ++k)
        if (run.lines[k] == "--") first.push_back(run.lines[k + 1] == "--" ? "" : run.lines[k + 1]);
    return first;
}

// All console lines of each of the lines typed at davave-console, joined
// by newlines ("" for a line that prints nothing).
std::vector<std::string> consoleTextsAfter(const std::vector<std::string> &lines) {
    std::string script;
    // A case may itself hold several lines, such as an assignment followed by a procedure call;
    // with one marker before the whole case, their output stays in one text.
    for (const std::string &line : lines) script += "print \"--\"\n" + line + "\n";
    script += "print \"--\"\nprint 1+1\n";
    const ConsoleRun run = runConsole(script);
    EXPECT_EQ(run.status, 0) << run.output;
    // The session answers after the last of them.
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), "2"), run.lines.end()) << run.output;
    std::vector<std::string> texts;
    // Null until the first marker, so that anything the console prints at its start is skipped.
    std::string *current = nullptr;
    for (const std::string &line : run.lines) {
        if (line == "--") {
            // Growing the vector can move its strings, so the pointer is taken again right after
            // each new element and never kept across one.
            texts.emplace_back();
            current = &texts.back();
        } else if (current) {
            *current += (current->empty() ? "" : "\n") + line;
        }
    }
    // The text after the last marker is the answer of "print 1+1".
    if (!texts.empty()) texts.pop_back();
    return texts;
}

// What a call of an entry point printed, as the console shows it (each
// console text a line), with the text of the exception it threw printed
// as the compiled routine prints it; "(returned)" last when it gave a
// result.
std::string entryText(CapturedConsole &console, const std::function<void()> &call) {
    // Texts of earlier calls are dropped, so the result holds this call's output alone.
    console.clear();
    // This mark survives just when nothing is thrown. A call that goes through thus ends in
    // "(returned)" and cannot pass for a refusal; an exception with an empty or null reason adds
    // no line.
    std::string reason = "(returned)";
    try {
        call();
    } catch (const davaveTypeException &e) {
        reason = e.reason() ? e.reason() : "";
    }
    QStringList texts = console.texts();
    if (!reason.empty()) texts.append(QString::fromStdString(reason));
    std::string out;
    for (QString t : texts) {
        // Takes off one trailing newline, since the join adds its own: the texts "a\n" and "b"
        // become "a\nb" without a blank line between them. The loop variable is a copy because
        // chop changes it.
        if (t.endsWith('\n')) t.chop(1);
        out += (out.empty() ? "" : "\n") + t.toStdString();
    }
    return out;
}

// Each call of a PGPLOT bound, typed at the console and made through its
// entry point on a /NULL device, is refused with one and the same text.
TEST_F(HostileEntries, PgplotBoundsRefuseCompiledCallsAsTheProceduresDo) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    static Fits data, colours;
    fill(data, {0.1, 0.5, 0.9});
    fill(colours, {1, 2, 3, 4});
    // Holds one call in two forms, as typed and as compiled code makes it, with the text both must
    // give. A change to the arguments of one form has to be made in the other as well.
    struct Case {
        const char *line;
        std::function<void()> call;
        const char *message;
    };
    // Some numbers are chosen for how they convert: 1e999 overflows a double to infinity,
    // 1e999-1e999 is a way to type NaN, and 1e39 is a finite double but exceeds the largest
    // single-precision value of about 3.4e38, so pgsch reports it as not finite.
    const std::vector<Case> cases = {
        {"pgaxis \"N\", 0, 0, 1, 0, 0, 10, 1, 100000, 0.5, 0.5, 0.5, 1, 0",
         [] {
             // The axis runs from 0 to 10 in steps of 1, so 10 intervals with 100000 subdivisions
             // each come to a million minor ticks, although the major ticks are few.
             davaveProcedure_pgaxis(davaveType("N"), davaveType(0), davaveType(0), davaveType(1),
                                    davaveType(0), davaveType(0), davaveType(10), davaveType(1),
                                    davaveType(100000), davaveType(0.5), davaveType(0.5),
                                    davaveType(0.5), davaveType(1), davaveType(0));
         },
         "pgaxis: Argument 9 asks for more than 100000 minor ticks"},
        {"pgaxis \"N\", 0, 0, 1, 0, 0, 1, 1e-9, 2, 0.5, 0.5, 0.5, 1, 0",
         [] {
             // From 0 to 1 in steps of 1e-9 is a billion major ticks; the small subdivision count
             // of 2 keeps the other limit out of the way of the expected text.
             davaveProcedure_pgaxis(davaveType("N"), davaveType(0), davaveType(0), davaveType(1),
                                    davaveType(0), davaveType(0), davaveType(1), davaveType(1e-9),
                                    davaveType(2), davaveType(0.5), davaveType(0.5),
                                    davaveType(0.5), davaveType(1), davaveType(0));
         },
         "pgaxis: Argument 8 asks for more than 2000 major ticks"},
        {"pgbox \"BCN\", 1e-6, 0, \"BCN\", 0, 0",
         [] {
             // The step is judged against the window: 2000 steps of 1e-6 cover just 0.002, so a
             // wider window passes the limit. The same holds for pgtbox below with 1e-7.
             davaveProcedure_pgbox(davaveType("BCN"), davaveType(1e-6), davaveType(0),
                                   davaveType("BCN"), davaveType(0), davaveType(0));
         },
         "pgbox: Argument 2 asks for more than 2000 major ticks"},
        {"pgtbox \"BC\", 0, 0, \"BC\", 1e-7, 0",
         [] {
             davaveProcedure_pgtbox(davaveType("BC"), davaveType(0), davaveType(0),
                                    davaveType("BC"), davaveType(1e-7), davaveType(0));
         },
         "pgtbox: Argument 5 asks for more than 2000 major ticks"},
        {"pgcirc 0.5, 0.5, 1e20",
         [] { davaveProcedure_pgcirc(davaveType(0.5), davaveType(0.5), davaveType(1e20)); },
         "pgcirc: Argument 3 is too large a radius for the window"},
        {"pghist 3, hdata, 0, 1, 2147483647, 0",
         [] {
             // The largest integer and, in the next case, 0 lie on either side of the allowed 1 to
             // 200 bins; the end of this test shows that 200 itself is accepted.
             davaveProcedure_pghist(davaveType(3), arrayValue(data), davaveType(0), davaveType(1),
                                    davaveType(2147483647), davaveType(0));
         },
         "pghist: Argument 5 must be between 1 and 200"},
        {"pghist 3, hdata, 0, 1, 0, 0",
         [] {
             davaveProcedure_pghist(davaveType(3), arrayValue(data), davaveType(0), davaveType(1),
                                    davaveType(0), davaveType(0));
         },
         "pghist: Argument 5 must be between 1 and 200"},
        {"pgpixl hcolours, 100000, 100000, 1, 100000, 1, 100000, 0, 1, 0, 1",
         [] {
             // 100000 x 100000 is 10000000000 cells, which does not fit in 32 bits, so the
             // comparison with the 4 colours depends on a wider product.
             davaveProcedure_pgpixl(arrayValue(colours), davaveType(100000), davaveType(100000),
                                    davaveType(1), davaveType(100000), davaveType(1),
                                    davaveType(100000), davaveType(0), davaveType(1),
                                    davaveType(0), davaveType(1));
         },
         "pgpixl: Index range of 100000 x 100000 cells beyond the 4 colours given"},
        {"pgdraw 0, 1e999-1e999",
         [nan] { davaveProcedure_pgdraw(davaveType(0), davaveType(nan)); },
         "pgdraw: Argument 2 is not a finite number"},
        {"pgsch 1e39", [] { davaveProcedure_pgsch(davaveType(1e39)); },
         "pgsch: Argument 1 is not a finite number"},
        {"pgconb hcolours, 2, 2, 1, 2, 1, 2, hdata, 1, hcolours, -1e999",
         [inf] {
             // The infinite value is the last of eleven arguments, so this case also shows that
             // the check reaches the end of a long list.
             davaveType v[] = {arrayValue(colours), arrayValue(data)};
             davaveProcedure_pgconb(v[0], davaveType(2), davaveType(2), davaveType(1),
                                    davaveType(2), davaveType(1), davaveType(2), v[1],
                                    davaveType(1), v[0], davaveType(-inf));
         },
         "pgconb: Argument 11 is not a finite number"},
        {"x = pgrnd(1e999, hn)",
         [inf] {
             // pgrnd also returns a value through its second argument, so a variable is needed, as
             // hn is in the typed form.
             davaveType nsub(0);
             davaveFunction_pgrnd(davaveType(inf), nsub);
         },
         "pgrnd: Argument 1 is not a finite number"},
    };
    std::vector<std::string> lines;
    for (const Case &c : cases) lines.push_back(c.line);
    // The child gets its own device and arrays. hcolours differs from colours in its values but
    // also has 4 elements, and that count is what the pgpixl text reports.
    const std::vector<std::string> refusals = consoleLinesAfter(
        "hdata = [0.1, 0.5, 0.9]\nhcolours = fits(2,2)+1\nhn = 0\npgopen \"/NULL\"\n", lines);
    // The loop below indexes refusals by case, so a missing piece of output has to stop the test
    // here.
    ASSERT_EQ(refusals.size(), cases.size());

    CapturedConsole console;
    // The child's device was its own; the direct calls need one open in this process.
    davaveFunction_pgopen(davaveType("/NULL"));
    for (size_t k = 0; k < cases.size(); ++k) {
        EXPECT_EQ(refusals[k], cases[k].message) << cases[k].line;
        EXPECT_EQ(thrown(cases[k].call), cases[k].message) << cases[k].line;
    }
    // Within the bounds the same routines draw.
    EXPECT_EQ(thrown([] { davaveProcedure_pgcirc(davaveType(0.5), davaveType(0.5), davaveType(1e3)); }),
              "");
    // 200 bins is the upper limit itself and must still draw.
    EXPECT_EQ(thrown([] {
                  davaveProcedure_pghist(davaveType(3), arrayValue(data), davaveType(0),
                                         davaveType(1), davaveType(200), davaveType(0));
              }),
              "");
    // 2 x 2 cells use exactly the 4 colours given, the largest index range this array allows.
    EXPECT_EQ(thrown([] {
                  davaveProcedure_pgpixl(arrayValue(colours), davaveType(2), davaveType(2),
                                         davaveType(1), davaveType(2), davaveType(1),
                                         davaveType(2), davaveType(0), davaveType(1),
                                         davaveType(0), davaveType(1));
              }),
              "");
    davaveProcedure_pgend();
}

// Results whose size comes from the caller's numbers are bound as the
// built-ins bind them, with the same text: no model image or array of
// gigabytes is drawn or filled, no list of billions of strings is asked for.
TEST_F(HostileEntries, ResultsSizedByTheCallersNumbersAreBoundAsTheBuiltinsBindThem) {
    // No text is stored here: the expected one is whatever the child console prints for the typed
    // form.
    struct Case {
        const char *line;
        std::function<void()> call;
    };
    // 65536 x 65536 is 2^32, which becomes 0 in 32-bit arithmetic, so a size check made in that
    // width would see an empty array and let it pass.
    const davaveType big(65536);
    const std::vector<Case> cases = {
        {"x = gauss(1, 1, 2, naxis1 = 65536, naxis2 = 65536)",
         [big] { davaveFunction_gauss(davaveType(1), davaveType(1), davaveType(2), big, big); }},
        {"x = rect(1, 1, 2, 2, naxis1 = 65536, naxis2 = 65536)",
         [big] {
             davaveFunction_rect(davaveType(1), davaveType(1), davaveType(2), davaveType(2), big, big);
         }},
        {"x = moffat(1, 1, 2, 2, naxis1 = 65536, naxis2 = 65536)",
         [big] {
             davaveFunction_moffat(davaveType(1), davaveType(1), davaveType(2), davaveType(2), big,
                                   big);
         }},
        {"x = sersic2d(2, 1, 1, 0, 1, 1, naxis1 = 65536, naxis2 = 65536)",
         [big] {
             // The order differs from the typed form: the entry point takes both axis lengths
             // first, while the console line names them last.
             davaveFunction_sersic2d(big, big, davaveType(2), davaveType(1), davaveType(1),
                                     davaveType(0), davaveType(1), davaveType(1));
         }},
        {"x = doublearray(65536, 65536, 65536)",
         [big] { davaveFunction_doublearray(big, big, big); }},
        {"x = stringarray(2147483647)",
         [] { davaveFunction_stringarray(davaveType(2147483647)); }},
        {"x = polyfit([1, 2, 3], 2147483647)",
         [] {
             // A polynomial has one coefficient more than its degree, and adding 1 to 2147483647
             // overflows a 32-bit integer, so the degree must be bounded before that sum is
             // formed.
             static Fits y;
             fill(y, {1, 2, 3});
             davaveFunction_polyfit(arrayValue(y), davaveType(2147483647));
         }},
        {"x = polyfit2d(fits(3, 3), 100000)",
         [] {
             // A full polynomial of degree d in two variables has (d + 1)(d + 2) / 2 terms, which
             // for 100000 makes 5000150001, far more than the 9 pixels could determine.
             static Fits z;
             z.create(3, 3, Fits::R4);
             davaveType image = arrayValue(z), degree(100000), chisq(0.0);
             davaveFunction_polyfit2d(image, degree, chisq);
         }},
    };
    std::vector<std::string> lines;
    for (const Case &c : cases) lines.push_back(c.line);
    const std::vector<std::string> refusals = consoleTextsAfter(lines);
    ASSERT_EQ(refusals.size(), cases.size());
    CapturedConsole console;
    for (size_t k = 0; k < cases.size(); ++k) {
        // Asks for a refusal text from the console, since two empty texts would otherwise count as
        // agreement.
        EXPECT_FALSE(refusals[k].empty()) << cases[k].line;
        const std::string text = entryText(console, cases[k].call);
        // Compares the first lines alone. Without a newline find returns npos, and substr then
        // takes the whole text.
        EXPECT_EQ(text.substr(0, text.find('\n')), refusals[k].substr(0, refusals[k].find('\n')))
            << cases[k].line;
    }
}

// Every entry point that makes data whose size comes from the caller's
// numbers (image transforms, array creators, the range literal, the model
// images) refuses 2^31 and 65536 x 65536 before it takes any memory, with
// the text the console gives for the same call, and its statement fails.
TEST_F(HostileEntries, EveryUserSizedResultIsRefusedWithTheConsolesText) {
    struct Case {
        const char *line;
        std::function<void()> call;
    };
    // The smallest integer is written as a difference because 2147483648 does not fit an int, so
    // negating that literal would give a wider type.
    const davaveType big(65536), huge(2147483647), lowest(-2147483647 - 1);
    // 2^31 is passed as a real, being one more than a 32-bit integer holds; it tests the
    // conversion of an axis length as well as the size.
    const davaveType two31(2147483648.0), one(1), two(2);
    static Fits small;
    small.create(4, 4, Fits::R4);
    // Makes a new array whenever a case runs. The call sits inside the case's lambda, so the array
    // is created after the loop has collected the temporaries of the case before it.
    const auto image = [] {
        Fits *f = newTempFits();
        f->create(4, 4, Fits::R4);
        return arrayValue(*f);
    };
    // The sizes are chosen to go wrong in 32 bits: 2147483647 x 2 becomes -2, and the range from
    // the smallest to the largest integer has 2^32 elements, which becomes 0. The reversed range
    // has the same count, so the direction must not matter.
    const std::vector<Case> cases = {
        {"x = rebin(fits(4,4), 65536, 65536)", [=] { davaveFunction_rebin(image(), big, big); }},
        {"x = rebin(fits(4,4), 2147483647, 2)", [=] { davaveFunction_rebin(image(), huge, two); }},
        {"x = rebin(fits(4,4), 2, 2147483647)", [=] { davaveFunction_rebin(image(), two, huge); }},
        {"x = magnify(fits(4,4), 65536)", [=] { davaveFunction_magnify(image(), big); }},
        {"x = magnify(fits(4,4), 2147483647)", [=] { davaveFunction_magnify(image(), huge); }},
        {"x = magnify(fits(4,4), 65536, 2)", [=] { davaveFunction_magnify(image(), big, two); }},
        {"x = enlarge(fits(4,4), 65536)", [=] { davaveFunction_enlarge(image(), big); }},
        {"x = resize(fits(4,4), 65536, 65536)", [=] { davaveFunction_resize(image(), big, big); }},
        {"x = resize(fits(4,4), 2147483647, 2)", [=] { davaveFunction_resize(image(), huge, two); }},
        {"hp = fits(4,4)\nrebin hp, 65536, 65536",
         [=] { davaveProcedure_rebin(image(), big, big); }},
        {"hp = fits(4,4)\nrebin hp, 2147483647, 2",
         [=] { davaveProcedure_rebin(image(), huge, two); }},
        {"hp = fits(4,4)\nresize hp, 65536, 65536",
         [=] { davaveProcedure_resize(image(), big, big); }},
        {"hp = fits(4,4)\nresize hp, 65536, 65536, 65536",
         [=] { davaveProcedure_resize(image(), big, big, big); }},
        {"hp = fits(4,4)\nenlarge hp, 65536", [=] { davaveProcedure_enlarge(image(), big); }},
        {"x = [1:2147483647]", [=] { createrange(one, huge); }},
        {"x = [-2147483647-1:2147483647]", [=] { createrange(lowest, huge); }},
        {"x = [2147483647:-2147483647-1]", [=] { createrange(huge, lowest); }},
        {"x = fits(65536, 65536)", [=] { davaveFunction_fits(big, big); }},
        {"x = fits(2147483647, 2)", [=] { davaveFunction_fits(huge, two); }},
        {"x = fits(65536, 65536, 65536)", [=] { davaveFunction_fits(big, big, big); }},
        {"x = fits(2147483647, 2147483647, 2147483647)",
         [=] { davaveFunction_fits(huge, huge, huge); }},
        {"x = bytearray(65536, 65536, 16)",
         [=] { davaveFunction_bytearray(big, big, davaveType(16)); }},
        {"x = bytearray(2147483647, 2147483647)", [=] { davaveFunction_bytearray(huge, huge); }},
        {"x = shortarray(65536, 65536)", [=] { davaveFunction_shortarray(big, big); }},
        {"x = longarray(65536, 65536)", [=] { davaveFunction_longarray(big, big); }},
        {"x = floatarray(2147483647, 2)", [=] { davaveFunction_floatarray(huge, two); }},
        {"x = doublearray(65536, 65536)", [=] { davaveFunction_doublearray(big, big); }},
        {"x = complexarray(65536, 65536)", [=] { davaveFunction_complexarray(big, big); }},
        {"x = stringarray(2147483647)", [=] { davaveFunction_stringarray(huge); }},
        {"x = rebin1d(fits(16) + 1, 0, 1e9, 1)",
         [=] {
             // The size follows from real arguments here, not from an axis length. The typed form
             // adds 1 to its array and this one does not, so the refusal must not depend on the
             // contents.
             Fits *f = newTempFits();
             f->create(16, 1, Fits::R4);
             davaveFunction_rebin1d(arrayValue(*f), davaveType(0), davaveType(1e9), one);
         }},
        {"x = gauss(1, 1, 2, naxis1 = 65536, naxis2 = 65536)",
         [=] { davaveFunction_gauss(one, one, two, big, big); }},
        {"x = gauss(1, 1, 2, naxis1 = 2^31, naxis2 = 2)", [=] { davaveFunction_gauss(one, one, two, two31, two); }},
        {"x = circle(1, 1, 2, naxis1 = 65536, naxis2 = 65536)",
         [=] { davaveFunction_circle(one, one, two, big, big); }},
        {"x = circle(1, 1, 2, naxis1 = 2, naxis2 = 2^31)", [=] { davaveFunction_circle(one, one, two, two, two31); }},
        {"x = ellipse(1, 1, 2, naxis1 = 65536, naxis2 = 65536)",
         [=] { davaveFunction_ellipse(one, one, two, big, big); }},
        {"x = rect(1, 1, 2, 2, naxis1 = 65536, naxis2 = 65536)",
         [=] { davaveFunction_rect(one, one, two, two, big, big); }},
        {"x = delta(1, 1, naxis1 = 65536, naxis2 = 65536)", [=] { davaveFunction_delta(one, one, big, big); }},
        {"x = delta(1, 1, naxis1 = 2^31, naxis2 = 2)", [=] { davaveFunction_delta(one, one, two31, two); }},
        {"x = cosbell(1, 1, 2, 2, naxis1 = 65536, naxis2 = 65536)",
         [=] { davaveFunction_cosbell(one, one, two, two, big, big); }},
        {"x = chinhat(1, 1, 2, naxis1 = 65536, naxis2 = 65536)",
         [=] { davaveFunction_chinhat(one, one, two, big, big); }},
        {"x = airy(1, 1, 1, naxis1 = 65536, naxis2 = 65536)", [=] { davaveFunction_airy(one, one, one, big, big); }},
        {"x = moffat(1, 1, 2, 2, naxis1 = 65536, naxis2 = 65536)",
         [=] { davaveFunction_moffat(one, one, two, two, big, big); }},
        {"x = sersic2d(2, 1, 1, 0, 1, 1, naxis1 = 65536, naxis2 = 65536)",
         [=] { davaveFunction_sersic2d(big, big, two, one, one, davaveType(0), one, one); }},
        {"x = sersic2d(2, 1, 1, 0, 1, 1, naxis1 = 2^31, naxis2 = 2)",
         [=] { davaveFunction_sersic2d(two31, two, two, one, one, davaveType(0), one, one); }},
    };
    std::vector<std::string> lines;
    for (const Case &c : cases) lines.push_back(c.line);
    const std::vector<std::string> refusals = consoleTextsAfter(lines);
    ASSERT_EQ(refusals.size(), cases.size());
    CapturedConsole console;
    for (size_t k = 0; k < cases.size(); ++k) {
        EXPECT_FALSE(refusals[k].empty()) << cases[k].line;
        // Compares everything printed, unlike the test before, so an extra or missing line in
        // either form fails.
        EXPECT_EQ(entryText(console, cases[k].call), refusals[k]) << cases[k].line;
        // Frees what each case made before the next one runs, so the arrays do not pile up over
        // the list.
        collectTemporaries();
    }
}

// Counts below 1 and colour ranges of 2^32 indices end at once: nothing is
// drawn for no points (giza ends the process on a negative colour count),
// and a colour ramp sets only the indices that keep their colour.
TEST_F(HostileEntries, EmptyCountsAndHugeColourRangesEndAtOnce) {
    CapturedConsole console;
    static Fits xs, rgb;
    fill(xs, {1, 2, 3});
    fill(rgb, {1, 0.5, 0.25});
    davaveFunction_pgopen(davaveType("/NULL"));
    EXPECT_EQ(thrown([] {
                  davaveProcedure_pgctab(arrayValue(xs), arrayValue(xs), arrayValue(xs),
                                         arrayValue(xs), davaveType(-2147483647), davaveType(1.0),
                                         davaveType(0.5));
              }),
              "");
    EXPECT_EQ(thrown([] { davaveProcedure_pgline(davaveType(-5), arrayValue(xs), arrayValue(xs)); }),
              "");
    // The bounds are 4294967294 apart, more than a signed 32-bit integer holds, so neither the
    // width nor a loop over all the indices may be taken as it stands.
    EXPECT_EQ(thrown([] {
                  davaveProcedure_colint(arrayValue(rgb), davaveType(-2147483647),
                                         davaveType(2147483647), davaveType(0.5), davaveType(0.5),
                                         davaveType(1.0));
              }),
              "");
    // Within the device's range the ramp runs as before: index 20 of the
    // ramp 16..31 is (1 - 0.5) * 0.5 + 0.5 * 4 / 15 of the colour, with no
    // shine.
    davaveProcedure_colint(arrayValue(rgb), davaveType(16), davaveType(31), davaveType(0.5),
                           davaveType(0.0), davaveType(1.0));
    davaveType r(0.0), g(0.0), b(0.0);
    // Reads the colour back from the device, so the check covers what colint set there and not
    // just that it returned.
    davaveProcedure_pgqcr(davaveType(20), r, g, b);
    // Index 20 is 4 steps into a ramp of 15, which gives 0.25 + 0.1333 = 0.3833; the colour 1,
    // 0.5, 0.25 then scales it to about 0.383, 0.192 and 0.096.
    const double i = 0.25 + 0.5 * 4.0 / 15.0;
    EXPECT_NEAR(r.toDouble(), i, 1e-3);
    EXPECT_NEAR(g.toDouble(), 0.5 * i, 1e-3);
    EXPECT_NEAR(b.toDouble(), 0.25 * i, 1e-3);
    EXPECT_EQ(thrown([] {
                  davaveProcedure_coltab(arrayValue(rgb), davaveType(1), davaveType(1.0),
                                         davaveType(-2147483647), davaveType(2147483647));
              }),
              "");
    davaveProcedure_pgend();
}

} // namespace

namespace {

// A range of many blocks that an interrupt reaches while it is filled ends
// with the interrupt and leaves no array; without one it is whole.
TEST(RangeEntries, AnInterruptEndsALongRangeAndNoneLeavesItHalfFilled) {
    const davaveType one(1), many(1 << 24);
    // Made while the flag is clear, as the control: 2^24 four-byte integers, or 64 MiB, counted
    // from 1, so the last element equals the element count.
    const davaveType whole = createrange(one, many);
    ASSERT_EQ(whole.type, typeFits);
    EXPECT_EQ(whole.fvalue->elementCount, 1 << 24);
    EXPECT_EQ(whole.fvalue->i4data[(1 << 24) - 1], 1 << 24);
    // Set before the call and not from another thread, so the interrupt is already waiting when
    // the filling starts and the result does not depend on timing.
    operationInterruptFlag.store(1);
    bool interrupted = false;
    try {
        createrange(one, many);
    } catch (const davaveInterrupted &) {
        interrupted = true;
    }
    // The flag is shared by the whole process, so it is cleared before the check; left set, it
    // could interrupt work in later tests.
    operationInterruptFlag.store(0);
    EXPECT_TRUE(interrupted);
    // This test has no fixture to clean up after it. The call comes last because whole still
    // refers to its array until here.
    collectTemporaries();
}

} // namespace
