// The shortcut of number expressions against the general evaluation: every
// statement of one table runs once with the shortcut and once without it,
// and the variables (type, integer and real fields bit for bit, payloads)
// and the console texts must come out the same.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Fits.h"
#include "evaluator.h"
#include "interp_harness.h"
#include "txComplex.h"
#include "txString.h"
#include "variables.h"

namespace {

using interpHarness::runLines;
using interpHarness::variable;

// The operands: integer and real edge values.
const std::vector<std::string> setup = {
    "imax = 2147483647", "imin = -2147483647 - 1", "zero = 0",        "m1 = -1",
    "s = 7",             "t = -3",                 "d = 2.5",         "nz = -0.0",
    "dz = 0.0",          "big = 1e308",            "tiny = 4.9e-324", "nan = dz / dz",
    "cz = 1 + 2i",       "str = \"ab\"",           "arr = [1, 2, 3]",
};

// Each becomes "rK = <expression>".
const std::vector<std::string> expressions = {
    // integers wrap; quotients are real
    "imax + 1", "imin - 1", "imax * 2", "imin * m1", "imin / m1", "7 / 2", "6 / 3", "s / zero",
    "zero / zero", "-imin", "-s", "- -s", "s - t * s + 1",
    // remainders
    "s % t", "t % s", "imin % m1", "s % zero", "d % zero", "7.5 % 2", "-7.5 % 2", "d % t",
    "nan % 2",
    // mixed and real
    "imax + d", "s * d", "d / zero", "-d / zero", "nz * 1", "-nz", "-dz", "big * 10", "-big * 10",
    "tiny / 2", "nan + 1", "imax + 0.5 - 0.5", "(s + d) * (imax - imin)",
    // powers: real, complex or overflowing ones go the general way
    "2 ^ 10", "2 ^ 0.5", "2 ^ -1", "s ^ t", "zero ^ zero", "(-8.0) ^ (1.0 / 3.0)", "10.0 ^ 400",
    "d ^ nan",
    // scalar built-ins, also nested and with options
    "sin(s)", "sin(d)", "cos(zero)", "tan(d)", "sinh(s)", "cosh(t)", "tanh(big)", "sin(-s)",
    "sin(s) + cos(d) * 2", "sin(sin(sin(s)))", "sin(s, /deg)", "cos(90, /deg)", "sin(nan)",
    "sin(imax)", "sin(cz)", "sin(arr)", "sqrt(d) + 1",
    // deep nesting past the shortcut's depth
    "1+(1+(1+(1+(1+(1+(1+(1+(1+(1+(1+(1+s)))))))))))",
    "-(-(-(-(-(-(-(-(-(-(-(-d)))))))))))",
    // other operands: the general way
    "cz + 1", "2 * cz", "d / cz", "s + str", "str + s", "arr * 2 + s", "s - str", "arr % s",
    "undefinedname + 1", "1 # 2", "(d + 1) ? 1 : 2", "d + 1 > 2",
};

// Runs the same console lines with the scalar shortcut off and on and expects equal results. run
// and the loop test set the switch, pass the lines to runLines and turn variables into text with
// describe, so that an Outcome can be compared as plain strings. Both set the switch back to on
// before the checks that follow. The dispatcher test instead swaps the built-in function
// dispatcher and checks that the replacement's results are used in place of the shortcut's.
struct Outcome {
    std::vector<std::string> records;
    QStringList texts;
};

std::string describe(const conValue *v) {
    // A missing variable gets a record too, so a name left undefined in one run must be undefined
    // in the other.
    if (!v) return "none";
    std::string s = "type " + std::to_string(v->type) + " l " + std::to_string(v->lvalue);
    uint64_t bits;
    // The bits are compared, not the values: NaN never equals itself, and 0.0 == -0.0 would hide a
    // lost sign, as in nz * 1.
    std::memcpy(&bits, &v->dvalue, sizeof bits);
    s += " d " + std::to_string(bits);
    switch (v->type) {
    case typeCon:
    case typeDbl:
        // A number record holds no payload at all.
        s += v->cvalue || v->svalue || v->fvalue || v->ffvalue || v->arrvalue || v->txarrvalue
                 ? " payload"
                 : "";
        break;
    case typeCom:
        s += " z " + std::to_string(v->cvalue->real()) + "," + std::to_string(v->cvalue->imag());
        break;
    case typeStr:
        s += " s " + std::string(v->svalue->c_str());
        break;
    case typeFits:
        v->fvalue->forEachValue([&s](double x) { s += " " + std::to_string(x); });
        break;
    default:
        break;
    }
    return s;
}

Outcome run(bool shortcut, const std::vector<std::string> &extra) {
    setScalarShortcutsEnabled(shortcut);
    // The setup goes first because the expressions read its variables; the extra lines come after
    // both and read imax and s.
    std::vector<std::string> lines = setup;
    for (size_t k = 0; k < expressions.size(); ++k)
        lines.push_back("r" + std::to_string(k) + " = " + expressions[k]);
    lines.insert(lines.end(), extra.begin(), extra.end());
    Outcome out;
    out.texts = runLines(lines);
    // Record k belongs to expression k. The named variables are appended after these, an order the
    // caller relies on to label a mismatch.
    for (size_t k = 0; k < expressions.size(); ++k)
        out.records.push_back(describe(variable(("r" + std::to_string(k)).c_str())));
    for (const char *name : {"q", "acc", "w", "i", "tmpmem", "buffer1", "h"})
        out.records.push_back(describe(variable(name)));
    setScalarShortcutsEnabled(true);
    return out;
}

} // namespace

TEST(ScalarShortcut, SameValuesAndTextsAsTheGeneralEvaluation) {
    // The h lines trace as 3, then 4 with 8 printed, then 4 + (1 + ... + 8) = 40, the loop limit
    // n*2 being 8.
    const std::vector<std::string> extra = {
        "q = 1", "for i=1,40 q = q * 3 + i", "acc = 0.5", "for i=1,30 acc = acc * 1.5 - sin(i)",
        "w = 0", "for i=1,5 w = w + i / 2", "tmpmem = 2 + 2", "tmpmem = 0 - 1",
        "buffer1 = 1 + 2", "h = 3", "h = h + 1; print h * 2", "print s / 4, imax + 1, sin(1)",
        "n = 4", "for i=1,n*2 h = h + i",
    };
    const Outcome general = run(false, extra);
    // The shortcut run comes second, so the variables read at the end of the test are the ones it
    // left.
    const Outcome fast = run(true, extra);
    // The loop below indexes both vectors by the same k, so unequal lengths must stop the test.
    ASSERT_EQ(general.records.size(), fast.records.size());
    for (size_t k = 0; k < general.records.size(); ++k) {
        const std::string what = k < expressions.size() ? expressions[k] : "loop variable";
        EXPECT_EQ(general.records[k], fast.records[k]) << what;
    }
    EXPECT_EQ(general.texts, fast.texts);
    // A sample of the values themselves.
    EXPECT_EQ(variable("r0")->type, typeCon);
    // r0 is imax + 1: 2147483648 wraps to -2147483648, written as a difference because the
    // positive literal does not fit an int. The names r0 and r5 depend on the order of
    // expressions, where r5 is 7 / 2.
    EXPECT_EQ(variable("r0")->lvalue, -2147483647 - 1);
    EXPECT_EQ(variable("r5")->type, typeDbl);
    EXPECT_EQ(variable("r5")->dvalue, 3.5);
}

namespace {
int otherCalls = 0;
// Answers any built-in function call with 42, whichever function was asked for, so the results
// show which dispatcher ran.
void otherFunctionDispatcher(conValue &result, parseNode *) {
    ++otherCalls;
    result = makeIntegerValue(42);
}
} // namespace

TEST(ScalarShortcut, OnlyForTheDispatcherThatInstalledIt) {
    const builtinFunctionDispatcher function = installedFunctionDispatcher();
    const builtinProcedureDispatcher procedure = installedProcedureDispatcher();
    // Both dispatchers are installed together, so the current procedure dispatcher is passed back
    // in unchanged.
    installBuiltinDispatchers(&otherFunctionDispatcher, procedure);
    otherCalls = 0;
    runLines({"x = sin(1)", "y = sin(2) + 1"});
    // Restored before the checks, as a failing ASSERT leaves the test at once and would otherwise
    // keep the replacement in place for later tests.
    installBuiltinDispatchers(function, procedure);
    EXPECT_GE(otherCalls, 2);
    ASSERT_NE(variable("x"), nullptr);
    EXPECT_EQ(variable("x")->type, typeCon);
    EXPECT_EQ(variable("x")->lvalue, 42);
    // 42 + 1: the addition works on the replacement's result, not on the sine of 2.
    EXPECT_EQ(variable("y")->lvalue, 43);
    // With the first dispatcher back, the same line gives the real sine again instead of the
    // integer 42.
    runLines({"x = sin(1)"});
    EXPECT_EQ(variable("x")->type, typeDbl);
    EXPECT_EQ(variable("x")->dvalue, std::sin(1.0));
}

// Loops look at the shape of their statements once and then run the number
// statements the short way: every loop here must leave the same variables
// and print the same texts as the general evaluation of each pass, also
// where a pass changes a type, fails, or reads outside an array.
TEST(ScalarShortcut, LoopsGiveTheSameAsTheGeneralEvaluation) {
    struct Case {
        const char *what;
        std::vector<std::string> lines;
        std::vector<const char *> names;
    };
    // Several bodies change what the loop first saw. In the fifth case x turns from an integer
    // into an array at i == 3, and in the third c turns from an array into the number 5 at i == 2,
    // so the passes after that must follow the new type.
    const std::vector<Case> cases = {
        {"counting and C-style loops, while, ++ and --",
         {"x = 0", "for (i = 1; i <= 1000; i++) x = x + 1", "y = 0.5",
          "for (j = 10; j > 0; j--) y = y * 2 - j", "k = 0", "while (k < 7.5) k++", "z = 0",
          "for (m = 1.5; m <= 4; m++) z = z + m", "q = 2147483640",
          "for (p = 0; p < 20; p++) q = q + 1"},
         {"x", "i", "y", "j", "k", "z", "m", "q", "p"}},
        {"comparisons of integers, reals and NaN",
         {"nan = 0.0 / 0.0", "c = 0", "for (i = 1; i != 5; i++) c = c + 1", "d = 0",
          "for (e = 0.25; e < 3; e++) d = d + 1", "f = 0", "while (nan != nan && f < 3) f++",
          "g = 0", "while (nan < 1) g++", "h = 0", "for (t = 3; t >= 2.5; t--) h = h + t"},
         {"c", "i", "d", "e", "f", "g", "h", "t"}},
        {"element reads",
         {"a = [1.5, 2.5, 3.5, 4.5]",
          "s = 0",
          "for i = 1, 4 { s = s + a[i] }",
          "u = 0",
          "for i = 1, 4 u = u + a[i - 0.5] * a[4.9]",
          "m = [[1,2,3],[4,5,6]]",
          "v = 0",
          "for i = 1, 6 v = v + m[i]",
          "w = 0",
          "for i = 0, 5 w = w + a[i]",
          "b = fits(3) + 7",
          "bb = 0",
          "for i = 1, 3 bb = bb + b[i] * i",
          "t = 0",
          "for (x = 1.7; x < 5; x++) t = t + a[x]",
          "c = [1, 2, 3]",
          "tc = 0",
          "for i = 1, 3 { tc = tc + c[i]; if (i == 2) c = 5 }",
          "k = 3",
          "tk = 0",
          "for i = 1, 3 tk = a[k] - tk"},
         {"s", "u", "v", "w", "bb", "i", "t", "x", "tc", "c", "tk"}},
        {"element reads in C notation and of complex arrays",
         {"a = [10, 20, 30]", "cnotation", "s = 0", "for (i = 0; i < 3; i++) s = s + a[i]",
          "fortrannotation", "z = [1 + 2i, 3]", "r = 0", "for i = 1, 2 r = r + z[i]",
          "setindexbase(5)", "n = 0", "for (i = 5; i <= 7; i++) n = n + a[i]", "setindexbase(1)"},
         {"s", "r", "n", "i"}},
        {"a pass that changes a type or fails",
         {"x = 0", "for i = 1, 5 { x = x + 1; if (i == 3) x = [1, 2] }", "y = 1",
          "for i = 1, 4 { y = y + \"a\" }", "w = 0", "for i = 1, 3 { w = w + i; w = 2.5 * w }",
          "st = \"\"", "for i = 1, 3 st = st + i", "e = 0", "for i = 1, 3 e = e + nosuchvar"},
         {"x", "y", "w", "st", "e", "i"}},
        {"buffer1, tmpmem and the loop variable inside the body",
         {"buffer1 = fits(2)", "for i = 1, 3 buffer1 = i + 1", "for i = 1, 2 tmpmem = 100 + i",
          "c = 0", "for (i = 1; i <= 10; i++) { i = i + 1; c = c + i }"},
         {"buffer1", "tmpmem", "c", "i"}},
        {"statements that print, call user functions and break",
         {"function twice, v { twice = 2 * v; }", "s = 0",
          "for i = 1, 4 { s = s + twice(i); print s }", "b = 0",
          "for (i = 1; i <= 100; i++) { b = b + 1; if (b == 7) break }", "k = 0",
          "for i = 1, 3 { k = k + 1; k++; print k }"},
         {"s", "b", "k", "i"}},
    };
    for (const Case &c : cases) {
        Outcome outcome[2];
        for (int fast = 0; fast < 2; ++fast) {
            // Pass 0 is the general evaluation, so outcome[0] holds the reference and outcome[1]
            // the shortcut's result.
            setScalarShortcutsEnabled(fast == 1);
            outcome[fast].texts = runLines(c.lines);
            for (const char *name : c.names)
                outcome[fast].records.push_back(std::string(name) + ": " +
                                                describe(variable(name)));
        }
        // On again before the comparisons, and so for the value checks after the loop.
        setScalarShortcutsEnabled(true);
        EXPECT_EQ(outcome[0].records, outcome[1].records) << c.what;
        EXPECT_EQ(outcome[0].texts, outcome[1].texts) << c.what;
    }
    // What some of them give.
    runLines(cases[0].lines);
    EXPECT_EQ(variable("x")->lvalue, 1000);
    // 2147483640 + 20 is 2147483660; less 2^32 that is -2147483636.
    EXPECT_EQ(variable("q")->lvalue, -2147483647 + 11); // wrapped
    // The element reads are run again because later cases give s other values. The index 2 depends
    // on the order of the table.
    runLines(cases[2].lines);
    // s sums 1.5 + 2.5 + 3.5 + 4.5. m[i] with a single index runs through all six elements of the
    // nested array, so v is 1 + ... + 6 = 21.
    EXPECT_EQ(variable("s")->dvalue, 12.0);
    EXPECT_EQ(variable("v")->dvalue, 21.0);
}
