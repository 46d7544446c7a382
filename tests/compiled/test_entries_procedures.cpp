// Procedure entry points that change their argument's payload in place and
// those that act on the environment and the interpreter: the caller's own
// array, string or list changes, the options select by whole words, and the
// messages of refused calls.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "entryPoints.h"
#include "entry_values.h"
#include "interpreterMain.h"
#include "subscripts.h"
#include "variables.h"

using namespace entryvalues;

namespace {

// Runs procedure entry points directly from C++ and checks their side effects, since a procedure's
// result shows up in its argument or in process state. Arguments are davaveType values whose
// copies point to one payload, so a test keeps a second copy and reads the change through it. The
// fixture fills the procedure registry once and collects temporaries after each test, so payloads
// are only read inside the test that made them. The last test works on global state such as the
// working directory, queued lines and index base, and its steps depend on their order.
class ProcedureEntries : public EntryPointTest {
protected:
    static void SetUpTestSuite() {
        EntryPointTest::SetUpTestSuite();
        // The registry outlives a suite, so it is filled only when empty; another suite in the
        // same program may already have registered the procedures.
        if (procedureRegistry.empty()) registerProcedures();
    }
    void TearDown() override { collectTemporaries(); }
};

// Rounds to six decimals by default, so that results reached by different arithmetic compare equal
// with EXPECT_EQ: 1.0 / 6 becomes 0.166667 on both sides. NaN and infinity pass through unchanged,
// and a NaN would then fail the comparison.
std::vector<double> rounded(const davaveType &v, double scale = 1e6) {
    std::vector<double> out = valuesOf(v);
    for (double &x : out) x = std::round(x * scale) / scale;
    return out;
}

// Some expected rows follow from simple sums. The half-pixel shift averages neighbours, with 0
// before the first: (0 + 1) / 2 = 0.5, then (1 + 2) / 2 = 1.5. Plain norm maps 2, 4, 6 by (v - 2)
// / (6 - 2) to 0, 0.5, 1. The clip with a third number replaces what lies within 2 to 4 and keeps
// 1 and 5. The boxcar of width 1 spreads the 9 over three elements as 9 / 3 = 3.
TEST_F(ProcedureEntries, ArraysChangeInPlace) {
    const std::vector<double> row = {1, 2, 3, 4, 5};
    struct Case {
        const char *what;
        std::vector<double> data;
        std::function<void(davaveType &)> call;
        std::vector<double> expected;
    } cases[] = {
        {"shift 2 0", row, [](davaveType &a) { davaveProcedure_shift(a, davaveType(2), davaveType(0)); }, {0, 0, 1, 2, 3}},
        {"shift wrap", row, [](davaveType &a) { davaveProcedure_shift(a, davaveType(2), davaveType(0), txString("wrap")); }, {4, 5, 1, 2, 3}},
        {"shift 2.0 0.0 whole", row,
         [](davaveType &a) { davaveProcedure_shift(a, davaveType(2.0), davaveType(0.0), txString("wrap")); }, {4, 5, 1, 2, 3}},
        {"shift xyz", row, [](davaveType &a) { davaveProcedure_shift(a, davaveType(1), davaveType(0), davaveType(0)); }, {0, 1, 2, 3, 4}},
        {"shift linear", row, [](davaveType &a) { davaveProcedure_shift(a, davaveType(0.5), davaveType(0)); }, {0.5, 1.5, 2.5, 3.5, 4.5}},
        {"norm total", {2, 4, 6}, [](davaveType &a) { davaveProcedure_norm(a, "total"); }, {1.0 / 6, 1.0 / 3, 0.5}},
        {"norm average", {2, 4, 6}, [](davaveType &a) { davaveProcedure_norm(a, "average"); }, {0.5, 1, 1.5}},
        {"norm", {2, 4, 6}, [](davaveType &a) { davaveProcedure_norm(a); }, {0, 0.5, 1}},
        {"clip", row, [](davaveType &a) { davaveProcedure_clip(a, davaveType(2), davaveType(4)); }, {2, 2, 3, 4, 4}},
        {"clip value", row, [](davaveType &a) { davaveProcedure_clip(a, davaveType(2), davaveType(4), davaveType(0)); }, {1, 0, 0, 0, 5}},
        {"flip", row, [](davaveType &a) { davaveProcedure_flip(a, davaveType(1)); }, {5, 4, 3, 2, 1}},
        {"cblank", {NAN, 1, INFINITY}, [](davaveType &a) { davaveProcedure_cblank(a); }, {0, 1, 0}},
        {"cblank 7", {NAN, 1}, [](davaveType &a) { davaveProcedure_cblank(a, davaveType(7)); }, {7, 1}},
        {"resize", row, [](davaveType &a) { davaveProcedure_resize(a, davaveType(3), davaveType(1)); }, {1, 2, 3}},
        {"swapbytes twice", row,
         [](davaveType &a) { davaveProcedure_swapbytes(a); davaveProcedure_swapbytes(a); }, row},
        {"boxcar x is no method", {0, 0, 9, 0, 0},
         [](davaveType &a) { davaveProcedure_boxcar(a, davaveType(1), "x", ""); }, {0, 3, 3, 3, 0}},
        {"boxcar maximum", {0, 0, 9, 0, 0},
         [](davaveType &a) { davaveProcedure_boxcar(a, davaveType(1), "maximum", "x"); }, {0, 9, 9, 9, 0}},
    };
    for (const Case &c : cases) {
        davaveType a = array(c.data);
        // The copy is taken before the call and stands for the variable the caller still holds.
        davaveType caller = a;
        c.call(a);
        // Equal pointers show that the procedure kept the array object; a procedure that put a new
        // array into its argument would leave the caller with the old one.
        EXPECT_EQ(caller.fvalue, a.fvalue) << c.what;
        EXPECT_EQ(rounded(caller), rounded(array(c.expected))) << c.what;
    }

    // A whole-pixel centre of the maximum and an exact quarter turn.
    davaveType image = array({0, 0, 0, 0, 0, 0, 0, 0, 9}, 3);
    // The 9 sits in the last pixel of a 3 x 3 image, so centring moves it by one whole pixel on
    // both axes to index 4, with no interpolation to blur the comparison.
    davaveProcedure_center(image);
    EXPECT_EQ(valuesOf(image), (std::vector<double>{0, 0, 0, 0, 9, 0, 0, 0, 0}));
    davaveType turned = array({1, 2, 3, 4}, 2);
    davaveProcedure_rotate(turned, davaveType(90));
    // A quarter turn only permutes the four pixels, so the sum stays 1 + 2 + 3 + 4 = 10. The next
    // check rules out a call that did nothing; the direction of the turn is left open.
    EXPECT_EQ(davaveFunction_total(turned).dvalue, 10.0);
    EXPECT_NE(valuesOf(turned), (std::vector<double>{1, 2, 3, 4}));

    // smooth with "z" on an image smooths both image axes.
    davaveType peak = davaveFunction_delta(davaveType(5), davaveType(5), davaveType(9), davaveType(9));
    // The peak becomes 32-bit real before its values are copied, because the comparison below
    // needs both arrays to have the same type.
    davaveProcedure_setbitpix(peak, davaveType(-32));
    davaveType plain = array(valuesOf(peak), 9, Fits::R4);
    davaveProcedure_smooth(peak, davaveType(2.0), "z");
    davaveProcedure_smooth(plain, davaveType(2.0));
    EXPECT_TRUE(sameData(*peak.fvalue, *plain.fvalue));
    // Pixel (5, 4) is the peak's neighbour along the second axis. A value above 0 shows that light
    // spread along that axis too, which smoothing along the first axis alone would not do.
    EXPECT_LT(peak.fvalue->valueAt(peak.fvalue->pixelIndex1(5, 4, 1)), 0.5);
    EXPECT_GT(peak.fvalue->valueAt(peak.fvalue->pixelIndex1(5, 4, 1)), 0.0);
}

TEST_F(ProcedureEntries, HeaderTypeAndTextProcedures) {
    davaveType a = array({1.5, 2.5});
    // The refusal has to come before any conversion: the array must still be 64-bit real
    // afterwards.
    EXPECT_EQ(thrown([&] { davaveProcedure_setbitpix(a, davaveType(12)); }), "setbitpix: Invalid bitpix.");
    EXPECT_EQ(a.fvalue->bitpix, Fits::R8);
    davaveProcedure_setbitpix(a, davaveType(-32), davaveType(2));
    EXPECT_EQ(a.fvalue->bitpix, Fits::R4);

    davaveType keyed = array({1, 2}, 2);
    davaveProcedure_setfitskey(keyed, davaveType("WHOLE"), davaveType(30));
    davaveProcedure_setfitskey(keyed, davaveType("REAL"), davaveType(30.0), davaveType("a comment"));
    davaveProcedure_setfitskey(keyed, davaveType("TEXT"), davaveType("words"));
    // The registry admits no array as a card value.
    EXPECT_EQ(thrown([&] { davaveProcedure_setfitskey(keyed, davaveType("NONE"), array({1})); }),
              "Third argument is of wrong type\n");
    // Keys and values a FITS card cannot hold are refused, naming the key
    // and the rule, as the interpreter's setfitskey refuses them.
    const std::string before = keyed.fvalue->getHeader();
    EXPECT_EQ(thrown([&] { davaveProcedure_setfitskey(keyed, davaveType("A=B"), davaveType(1)); }),
              "setfitskey: the key name \"A=B\" holds characters other than the A-Z, 0-9, - and _ of "
              "FITS keys\n");
    EXPECT_EQ(thrown([&] {
                  davaveProcedure_setfitskey(keyed, davaveType("TEXT"), davaveType("a\nb"));
              }),
              "setfitskey: the text of TEXT holds characters outside printable ASCII, which a FITS "
              "card cannot hold\n");
    EXPECT_EQ(thrown([&] {
                  davaveProcedure_setfitskey(keyed, davaveType("TEXT"), davaveType("ok"),
                                             davaveType("\x01"));
              }),
              "setfitskey: the comment of TEXT holds characters outside printable ASCII, which a "
              "FITS card cannot hold\n");
    // Comparing the whole header shows that none of the three refused calls left a changed or
    // half-written card, the existing TEXT card included.
    EXPECT_EQ(keyed.fvalue->getHeader(), before);
    // The whole number 30 must read back as an integer value. The real 30.0 is also written as
    // plain 30, as the REAL card below shows, and the spaces in that string pin the column of the
    // value.
    EXPECT_EQ(davaveFunction_getfitskey(keyed, davaveType("WHOLE")).type, typeCon);
    const std::string header = keyed.fvalue->getHeader();
    EXPECT_NE(header.find("REAL    =                   30 / a comment"), std::string::npos);
    EXPECT_NE(header.find("TEXT    = 'words'"), std::string::npos);
    EXPECT_EQ(header.find("NONE"), std::string::npos);
    // One pixel scale is given, and it must reach both axes. The two variables start at 0, so a
    // key that was not written cannot pass for 0.5.
    davaveProcedure_setwcs(keyed, davaveType(1), davaveType(2), davaveType(10.0), davaveType(20.0), davaveType(0.5));
    double cdelt1 = 0, cdelt2 = 0;
    EXPECT_TRUE(keyed.fvalue->getFloatKey("CDELT1", cdelt1));
    EXPECT_TRUE(keyed.fvalue->getFloatKey("CDELT2", cdelt2));
    EXPECT_EQ(cdelt1, 0.5);
    EXPECT_EQ(cdelt2, 0.5);

    davaveType s("Hello World");
    davaveType caller = s;
    davaveProcedure_upper(s);
    EXPECT_EQ(*caller.svalue, "HELLO WORLD");
    davaveProcedure_lower(s);
    EXPECT_EQ(*caller.svalue, "hello world");
    davaveType list = strings({"abcab", "xbx"});
    davaveProcedure_replace(list, davaveType("b"), davaveType("_"));
    // Both elements are joined for one comparison: "abcab" gives "a_ca_" and "xbx" gives "x_x", so
    // every "b" is replaced, not just the first.
    EXPECT_EQ((*list.arrvalue)[0] + (*list.arrvalue)[1], "a_ca_x_x");
    EXPECT_EQ(thrown([&] { davaveProcedure_replace(a, davaveType("b"), davaveType("c")); }),
              "First argument is of wrong type\n");
    // A variable that the mask lets through but that holds no text.
    davaveType name;
    // The type passes the argument mask, so the refusal comes from the procedure's body and
    // carries a different message from the mask's "wrong type" line above.
    name.type = typeId;
    EXPECT_EQ(thrown([&] { davaveProcedure_replace(name, davaveType("b"), davaveType("c")); }),
              "replace: Error executing procedure");
    EXPECT_EQ(thrown([&] { davaveProcedure_flip(davaveType(1), davaveType(1)); }),
              "First argument is of wrong type\n");

    // Angles are brought into one full turn: -30 + 360 = 330 in degrees, and -1 + 2 pi with "rad".
    // The whole number -30 also comes back as a real, so the value's type changes along with its
    // content.
    struct Wrap {
        davaveType value;
        const char *option;
        double expected;
    } wraps[] = {{davaveType(-30.0), "", 330}, {davaveType(-30), "", 330}, {davaveType(-1.0), "rad", 6.283185307179586 - 1}};
    for (Wrap &w : wraps) {
        davaveProcedure_cirrange(w.value, w.option);
        EXPECT_EQ(w.value.type, typeDbl);
        EXPECT_DOUBLE_EQ(w.value.dvalue, w.expected);
    }
    davaveType angles = array({-30, 390});
    davaveProcedure_cirrange(angles);
    // The array started as 64-bit real and is 32-bit afterwards; its values wrap by one turn each,
    // -30 to 330 and 390 to 30.
    EXPECT_EQ(angles.fvalue->bitpix, Fits::R4);
    EXPECT_EQ(valuesOf(angles), (std::vector<double>{330, 30}));
}

TEST_F(ProcedureEntries, EnvironmentAndInterpreterControl) {
    std::string dirText = zz::testPath("zzcontrolXXXXXX");
    // mkdtemp writes the final name over the X characters, so it needs the string's own buffer.
    // The pointer is used until the end of the test, and dirText must not be changed meanwhile.
    char *dir = &dirText[0];
    ASSERT_TRUE(mkdtemp(dir));
    const std::string missing = std::string(dir) + "/none";
    char before[1024];
    ASSERT_TRUE(getcwd(before, sizeof before));
    // A refused cd must leave the process where it was, which the two getcwd results confirm.
    EXPECT_EQ(thrown([&] { davaveProcedure_cd(davaveType(missing.c_str())); }), missing + ": no such directory");
    char after[1024];
    ASSERT_TRUE(getcwd(after, sizeof after));
    EXPECT_STREQ(before, after);
    davaveProcedure_cd(davaveType(dir));
    EXPECT_EQ(*davaveFunction_pwd().svalue, std::string(dir));
    // Going back comes before the rest, since the working directory belongs to the whole process
    // and this folder is deleted at the end.
    ASSERT_EQ(chdir(before), 0);

    davaveProcedure_setenv(davaveType("ZZ_ENTRY_X"), davaveType("1"));
    const std::string out = std::string(dir) + "/x.txt";
    // The shell started by exec expands the variable, so a file of exactly one byte shows that
    // setenv reached child processes. printf adds no newline that would count as a second byte.
    davaveProcedure_exec(davaveType(("printf %s \"$ZZ_ENTRY_X\" > " + out).c_str()));
    EXPECT_EQ(davaveFunction_filesize(davaveType(out.c_str())).lvalue, 1);

    // run queues the lines, without their carriage returns, ahead of the rest.
    const std::string script = std::string(dir) + "/s.davave";
    FILE *f = std::fopen(script.c_str(), "wb");
    ASSERT_TRUE(f);
    // The text covers a carriage return, an empty line, which must stay as an empty entry, and a
    // last line with no line end, which must not be lost.
    std::fputs("a = 1\r\n\r\nb = 2", f);
    std::fclose(f);
    pendingLines.clear();
    pendingLines.append("later");
    davaveProcedure_run(davaveType(script.c_str()));
    // The queue is copied and cleared before the check, so a failing comparison leaves no lines
    // behind for other tests.
    const txStringList queued = pendingLines.lines();
    pendingLines.clear();
    EXPECT_EQ(std::vector<std::string>(queued.begin(), queued.end()),
              (std::vector<std::string>{"a = 1", "", "b = 2", "later"}));
    EXPECT_EQ(thrown([&] { davaveProcedure_run(davaveType(missing.c_str())); }),
              "Could not open file " + missing + " for reading\n");

    davaveProcedure_setindexbase(davaveType(5));
    EXPECT_EQ(indexBase, 5);
    davaveProcedure_cnotation();
    EXPECT_EQ(davaveFunction_indexbase().lvalue, 0);
    davaveProcedure_fortrannotation();
    EXPECT_EQ(indexBase, 1);
    davaveProcedure_echo(davaveType(0));
    // The flag means the opposite of the argument: echo 0 sets it to 1, and echo 1 clears it.
    EXPECT_EQ(echoOffFlag.load(), 1);
    davaveProcedure_echo(davaveType(1));
    EXPECT_EQ(echoOffFlag.load(), 0);
    davaveProcedure_break();
    // exchange reads the request and clears it in one step; a flag left set could stop later
    // interpreter work in the same process.
    EXPECT_EQ(breakFlag.exchange(0), davaveBreakRequested);
    // A negative time has nothing to compare; the test only needs the call to return.
    davaveProcedure_sleep(davaveType(-3));

    // An unreadable file leaves no variable behind.
    const int32_t rows = variableSlotCount();
    const txString next = newBufferName();
    davaveProcedure_newbuffer(davaveType(missing.c_str()));
    EXPECT_EQ(lookupVariable(next), -1);
    // The slot count may grow, so it is only bounded from below. What matters is that the name
    // taken before the call finds no variable.
    EXPECT_GE(variableSlotCount(), rows);
    EXPECT_EQ(std::system((std::string("rm -rf ") + dir).c_str()), 0);
}

} // namespace
