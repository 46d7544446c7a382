// Compound assignments (+= -= *= /=) for every pair of left and right value
// types: the variable ends with the value the plain operator gives for the
// same operands, or the statement prints a message and the variable keeps
// its value. The appends of string arrays and lists are their own meaning
// of +=. A pair that reaches a missing operand (a complex number with an
// array on the right) once ended the session.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Fits.h"
#include "davaveType.h"
#include "interp_harness.h"
#include "txComplex.h"
#include "txString.h"
#include "txStringList.h"
#include "variables.h"

namespace {

using interpHarness::runLines;
using interpHarness::variable;

struct Operand {
    const char *type;
    const char *expression;
};

const Operand operands[] = {
    {"integer", "7"},
    {"real", "2.5"},
    {"complex", "complex(3, -2)"},
    {"string", "\"ab\""},
    {"array", "[1, 2, 4]"},
    {"complex array", "complexarray(3) + complex(1, 2)"},
    {"string array", "[\"a\", \"b\"]"},
    {"list", "list([1, 2], [\"c\"])"},
};

struct Operation {
    const char *plain;
    const char *compound;
};

const Operation operations[] = {{"+", "+="}, {"-", "-="}, {"*", "*="}, {"/", "/="}};

bool sameNumber(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Whether two values of variables are equal: type, shape, element type and
// every element (NaN equal to NaN).
bool sameValue(const conValue &a, const conValue &b, std::string *why) {
    if (a.type != b.type) {
        *why = "types " + std::to_string(a.type) + " and " + std::to_string(b.type);
        return false;
    }
    switch (a.type) {
    case typeCon:
        return a.lvalue == b.lvalue || (*why = "integers differ", false);
    case typeDbl:
        return sameNumber(a.dvalue, b.dvalue) || (*why = "reals differ", false);
    case typeCom:
        return (sameNumber(a.cvalue->real(), b.cvalue->real()) &&
                sameNumber(a.cvalue->imag(), b.cvalue->imag())) ||
               (*why = "complex numbers differ", false);
    case typeStr:
        return *a.svalue == *b.svalue || (*why = "strings differ", false);
    case typeStrarr:
        return *a.arrvalue == *b.arrvalue || (*why = "string arrays differ", false);
    case typeTxArr:
        return a.txarrvalue->size() == b.txarrvalue->size() || (*why = "list sizes differ", false);
    case typeFits: {
        const Fits &f = *a.fvalue, &g = *b.fvalue;
        if (f.bitpix != g.bitpix || f.elementCount != g.elementCount || f.naxis[0] != g.naxis[0]) {
            *why = "array shapes or types differ";
            return false;
        }
        if (f.bitpix == Fits::C16) {
            for (txint64 i = 0; i < f.elementCount; ++i)
                if (!sameNumber(f.cdata[i].real(), g.cdata[i].real()) ||
                    !sameNumber(f.cdata[i].imag(), g.cdata[i].imag())) {
                    *why = "complex elements differ";
                    return false;
                }
            return true;
        }
        for (txint64 i = 0; i < f.elementCount; ++i)
            if (!sameNumber(f.valueAt(i), g.valueAt(i))) {
                *why = "elements differ";
                return false;
            }
        return true;
    }
    default:
        *why = "unexpected type";
        return false;
    }
}

// The appends: string array += string or string array, list += array or
// string array.
bool isAppend(int left, int right, int op) {
    if (op != 0) return false;
    const std::string l = operands[left].type, r = operands[right].type;
    return (l == "string array" && (r == "string" || r == "string array")) ||
           (l == "list" && (r == "array" || r == "complex array" || r == "string array"));
}

// integer /= integer keeps an exact quotient an integer (7 /= 7 gives 1),
// where the plain quotient is always real.
bool isExactIntegerQuotient(int left, int right, int op) {
    return op == 3 && std::string(operands[left].type) == "integer" &&
           std::string(operands[right].type) == "integer";
}

TEST(CompoundAssignment, EveryPairGivesThePlainValueOrOneMessage) {
    const int count = sizeof operands / sizeof operands[0];
    struct Case {
        int left, right, op;
        std::string name;
    };
    std::vector<Case> cases;
    std::vector<std::string> lines;
    for (int l = 0; l < count; ++l)
        for (int r = 0; r < count; ++r)
            for (int op = 0; op < 4; ++op) {
                const std::string n = std::to_string(cases.size());
                const std::string x = "x" + n, y = "y" + n;
                cases.push_back({l, r, op, n});
                lines.push_back(x + " = " + operands[l].expression);
                lines.push_back("k" + n + " = " + operands[l].expression);
                lines.push_back(y + " = " + operands[r].expression);
                lines.push_back("p" + n + " = " + x + " " + operations[op].plain + " " + y);
                lines.push_back("print \"<<" + n + ">>\"");
                lines.push_back(x + " " + operations[op].compound + " " + y);
                lines.push_back("print \"<</" + n + ">>\"");
            }
    lines.push_back("print 1+1");
    const QStringList texts = runLines(lines);
    ASSERT_FALSE(texts.isEmpty());
    // The session went on to the end.
    EXPECT_EQ(texts.last(), QStringLiteral("2"));

    for (const Case &c : cases) {
        const std::string what = std::string(operands[c.left].type) + " " +
                                 operations[c.op].compound + " " + operands[c.right].type;
        SCOPED_TRACE(what);
        const int open = texts.indexOf(QString::fromStdString("<<" + c.name + ">>"));
        const int close = texts.indexOf(QString::fromStdString("<</" + c.name + ">>"));
        ASSERT_GE(open, 0);
        ASSERT_GT(close, open);
        const int messages = close - open - 1;
        const conValue *x = variable(("x" + c.name).c_str());
        const conValue *kept = variable(("k" + c.name).c_str());
        const conValue *plain = variable(("p" + c.name).c_str());
        ASSERT_NE(x, nullptr);
        ASSERT_NE(kept, nullptr);
        std::string why;
        if (isAppend(c.left, c.right, c.op)) {
            EXPECT_EQ(messages, 0);
            EXPECT_EQ(x->type, kept->type);
            continue;
        }
        if (isExactIntegerQuotient(c.left, c.right, c.op)) {
            ASSERT_NE(plain, nullptr);
            ASSERT_EQ(plain->type, typeDbl);
            EXPECT_EQ(x->type, typeCon);
            EXPECT_EQ(static_cast<double>(x->lvalue), plain->dvalue);
            continue;
        }
        if (plain && plain->type != typeUnknown && messages == 0) {
            EXPECT_TRUE(sameValue(*x, *plain, &why)) << why;
        } else {
            // Refused: one message (its text may take a second line), the
            // variable as it was.
            EXPECT_GE(messages, 1);
            EXPECT_LE(messages, 3);
            EXPECT_TRUE(sameValue(*x, *kept, &why)) << why;
        }
    }
}

} // namespace
