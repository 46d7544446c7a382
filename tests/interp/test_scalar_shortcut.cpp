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

struct Outcome {
    std::vector<std::string> records;
    QStringList texts;
};

std::string describe(const conValue *v) {
    if (!v) return "none";
    std::string s = "type " + std::to_string(v->type) + " l " + std::to_string(v->lvalue);
    uint64_t bits;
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
    std::vector<std::string> lines = setup;
    for (size_t k = 0; k < expressions.size(); ++k)
        lines.push_back("r" + std::to_string(k) + " = " + expressions[k]);
    lines.insert(lines.end(), extra.begin(), extra.end());
    Outcome out;
    out.texts = runLines(lines);
    for (size_t k = 0; k < expressions.size(); ++k)
        out.records.push_back(describe(variable(("r" + std::to_string(k)).c_str())));
    for (const char *name : {"q", "acc", "w", "i", "tmpmem", "buffer1", "h"})
        out.records.push_back(describe(variable(name)));
    setScalarShortcutsEnabled(true);
    return out;
}

} // namespace

TEST(ScalarShortcut, SameValuesAndTextsAsTheGeneralEvaluation) {
    const std::vector<std::string> extra = {
        "q = 1", "for i=1,40 q = q * 3 + i", "acc = 0.5", "for i=1,30 acc = acc * 1.5 - sin(i)",
        "w = 0", "for i=1,5 w = w + i / 2", "tmpmem = 2 + 2", "tmpmem = 0 - 1",
        "buffer1 = 1 + 2", "h = 3", "h = h + 1; print h * 2", "print s / 4, imax + 1, sin(1)",
        "n = 4", "for i=1,n*2 h = h + i",
    };
    const Outcome general = run(false, extra);
    const Outcome fast = run(true, extra);
    ASSERT_EQ(general.records.size(), fast.records.size());
    for (size_t k = 0; k < general.records.size(); ++k) {
        const std::string what = k < expressions.size() ? expressions[k] : "loop variable";
        EXPECT_EQ(general.records[k], fast.records[k]) << what;
    }
    EXPECT_EQ(general.texts, fast.texts);
    // A sample of the values themselves.
    EXPECT_EQ(variable("r0")->type, typeCon);
    EXPECT_EQ(variable("r0")->lvalue, -2147483647 - 1);
    EXPECT_EQ(variable("r5")->type, typeDbl);
    EXPECT_EQ(variable("r5")->dvalue, 3.5);
}

namespace {
int otherCalls = 0;
void otherFunctionDispatcher(conValue &result, parseNode *) {
    ++otherCalls;
    result = makeIntegerValue(42);
}
} // namespace

TEST(ScalarShortcut, OnlyForTheDispatcherThatInstalledIt) {
    const builtinFunctionDispatcher function = installedFunctionDispatcher();
    const builtinProcedureDispatcher procedure = installedProcedureDispatcher();
    installBuiltinDispatchers(&otherFunctionDispatcher, procedure);
    otherCalls = 0;
    runLines({"x = sin(1)", "y = sin(2) + 1"});
    installBuiltinDispatchers(function, procedure);
    EXPECT_GE(otherCalls, 2);
    ASSERT_NE(variable("x"), nullptr);
    EXPECT_EQ(variable("x")->type, typeCon);
    EXPECT_EQ(variable("x")->lvalue, 42);
    EXPECT_EQ(variable("y")->lvalue, 43);
    runLines({"x = sin(1)"});
    EXPECT_EQ(variable("x")->type, typeDbl);
    EXPECT_EQ(variable("x")->dvalue, std::sin(1.0));
}
