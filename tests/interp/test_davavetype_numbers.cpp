// The operators of the value class on two plain numbers (integers and
// reals), which the header defines inline, against the general path they
// hand every other pair to: for every pair of a table of edge values and
// every operator the same type, the same value to the bit (any NaN for a
// NaN) and the same other members, in the new-value and the in-place
// forms; the same truth for the comparisons; the same steps and negation.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "davaveType.h"
#include "davavetype_fixture.h"

namespace {

class DavaveNumbers : public DavaveValueTest {};

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// The operands: integers at and next to the 32-bit bounds, 0 and ±1 (also
// as divisors), and reals with signed zeros, infinities, NaN, the largest
// and smallest magnitudes and values beyond the 32-bit range.
std::vector<davaveType> operands() {
    std::vector<davaveType> v;
    for (int32_t n : {INT32_MIN, INT32_MIN + 1, -65536, -7, -1, 0, 1, 2, 3, 65536, 46341,
                      INT32_MAX - 1, INT32_MAX})
        v.push_back(davaveType(n));
    for (double d : {-inf, -1e308, -2147483649.0, -2.5, -1.0, -0.0, 0.0, 5e-324, 0.5, 1.0, 3.0,
                     2147483648.0, 1e308, inf, nan, -nan})
        v.push_back(davaveType(d));
    // Stale members that the operators must leave or clear as the general
    // path does: an integer carrying an old real and the other way round.
    davaveType staleInteger(7);
    staleInteger.dvalue = 99.5;
    staleInteger.cvalue = reinterpret_cast<txComplex *>(0x100);
    v.push_back(staleInteger);
    davaveType staleReal(-0.25);
    staleReal.lvalue = 123;
    staleReal.fvalue = reinterpret_cast<Fits *>(0x200);
    v.push_back(staleReal);
    return v;
}

std::string describe(const davaveType &v) {
    return v.type == typeCon ? "integer " + std::to_string(v.lvalue)
                             : "real " + std::to_string(v.dvalue);
}

// The same type and members; a real's value bit for bit, or NaN on both sides.
void expectSame(const davaveType &got, const davaveType &want) {
    EXPECT_EQ(got.type, want.type);
    EXPECT_EQ(got.lvalue, want.lvalue);
    if (std::isnan(got.dvalue) || std::isnan(want.dvalue)) {
        EXPECT_TRUE(std::isnan(got.dvalue) && std::isnan(want.dvalue))
            << got.dvalue << " " << want.dvalue;
    } else {
        EXPECT_EQ(std::memcmp(&got.dvalue, &want.dvalue, sizeof(double)), 0)
            << got.dvalue << " " << want.dvalue;
    }
    EXPECT_EQ(got.cvalue, want.cvalue);
    EXPECT_EQ(got.svalue, want.svalue);
    EXPECT_EQ(got.arrvalue, want.arrvalue);
    EXPECT_EQ(got.fvalue, want.fvalue);
    EXPECT_EQ(got.ffvalue, want.ffvalue);
    EXPECT_EQ(got.txarrvalue, want.txarrvalue);
}

TEST_F(DavaveNumbers, ArithmeticMatchesTheGeneralPath) {
    using namespace davaveTypeGeneral;
    struct Operator {
        char symbol;
        davaveType (davaveType::*binary)(const davaveType &) const;
        davaveType &(davaveType::*inPlace)(const davaveType &);
        davaveType (*generalBinary)(const davaveType &, const davaveType &);
        davaveType &(*generalInPlace)(davaveType &, const davaveType &);
    };
    const Operator ops[] = {
        {'+', &davaveType::operator+, &davaveType::operator+=, add, addTo},
        {'-', &davaveType::operator-, &davaveType::operator-=, subtract, subtractFrom},
        {'*', &davaveType::operator*, &davaveType::operator*=, multiply, multiplyBy},
        {'/', &davaveType::operator/, &davaveType::operator/=, divide, divideBy},
    };
    const std::vector<davaveType> values = operands();
    for (const Operator &op : ops)
        for (const davaveType &a : values)
            for (const davaveType &b : values) {
                SCOPED_TRACE(describe(a) + " " + op.symbol + " " + describe(b));
                expectSame((a.*op.binary)(b), op.generalBinary(a, b));
                davaveType inlineSelf = a, generalSelf = a;
                davaveType &inlineResult = (inlineSelf.*op.inPlace)(b);
                davaveType &generalResult = op.generalInPlace(generalSelf, b);
                EXPECT_EQ(&inlineResult, &inlineSelf);
                EXPECT_EQ(&generalResult, &generalSelf);
                expectSame(inlineSelf, generalSelf);
                // The right operand the value itself (x += x).
                davaveType inlineTwice = a, generalTwice = a;
                (inlineTwice.*op.inPlace)(inlineTwice);
                op.generalInPlace(generalTwice, generalTwice);
                expectSame(inlineTwice, generalTwice);
            }
}

// A few results written out, so that both paths agreeing cannot hide a
// wrong rule shared by the two.
TEST_F(DavaveNumbers, EdgeResults) {
    struct Case {
        const char *what;
        davaveType result;
        nodeEnum type;
        double value;
    };
    const Case cases[] = {
        {"INT_MAX + 1 wraps", davaveType(INT32_MAX) + davaveType(1), typeCon, INT32_MIN},
        {"INT_MIN - 1 wraps", davaveType(INT32_MIN) - davaveType(1), typeCon, INT32_MAX},
        {"46341 * 46341 wraps", davaveType(46341) * davaveType(46341), typeCon, -2147479015.0},
        {"-INT_MIN wraps", -davaveType(INT32_MIN), typeCon, INT32_MIN},
        {"7 / 2 is real", davaveType(7) / davaveType(2), typeDbl, 3.5},
        {"-1 / 0 is -inf", davaveType(-1) / davaveType(0), typeDbl, -inf},
        {"1 + 0.5 is real", davaveType(1) + davaveType(0.5), typeDbl, 1.5},
        {"INT_MAX + 1.0 does not wrap", davaveType(INT32_MAX) + davaveType(1.0), typeDbl,
         2147483648.0},
        {"-(0.0) is -0.0", -davaveType(0.0), typeDbl, -0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result.type, c.type);
        EXPECT_EQ(c.result.toDouble(), c.value);
        if (c.type == typeDbl) {
            EXPECT_EQ(std::signbit(c.result.dvalue), std::signbit(c.value));
        }
    }
    EXPECT_TRUE(std::isnan((davaveType(0) / davaveType(0)).dvalue));
    EXPECT_TRUE(std::isnan((davaveType(inf) - davaveType(inf)).dvalue));
}

TEST_F(DavaveNumbers, ComparisonsMatchTheGeneralPath) {
    using namespace davaveTypeGeneral;
    struct Comparison {
        const char *symbol;
        bool (davaveType::*inlined)(const davaveType &) const;
        relation rel;
    };
    const Comparison comparisons[] = {
        {"<", &davaveType::operator<, less},    {"<=", &davaveType::operator<=, lessEqual},
        {">", &davaveType::operator>, greater}, {">=", &davaveType::operator>=, greaterEqual},
        {"==", &davaveType::operator==, equal}, {"!=", &davaveType::operator!=, unequal},
    };
    const std::vector<davaveType> values = operands();
    for (const Comparison &c : comparisons)
        for (const davaveType &a : values)
            for (const davaveType &b : values) {
                SCOPED_TRACE(describe(a) + " " + c.symbol + " " + describe(b));
                EXPECT_EQ((a.*c.inlined)(b), compare(c.rel, a, b));
            }
    // Integers compare as integers, not through reals; NaN is unequal to itself.
    EXPECT_TRUE(davaveType(INT32_MAX - 1) < davaveType(INT32_MAX));
    EXPECT_TRUE(davaveType(nan) != davaveType(nan));
    EXPECT_FALSE(davaveType(nan) == davaveType(nan));
    EXPECT_FALSE(davaveType(nan) <= davaveType(inf));
    EXPECT_TRUE(davaveType(-0.0) == davaveType(0));
}

TEST_F(DavaveNumbers, StepsAndNegationMatchTheGeneralPath) {
    using namespace davaveTypeGeneral;
    for (const davaveType &a : operands()) {
        SCOPED_TRACE(describe(a));
        for (int delta : {1, -1}) {
            davaveType inlinePrefix = a, inlinePostfix = a, general = a;
            davaveType &prefixResult = delta > 0 ? ++inlinePrefix : --inlinePrefix;
            const davaveType before = delta > 0 ? inlinePostfix++ : inlinePostfix--;
            step(general, delta);
            EXPECT_EQ(&prefixResult, &inlinePrefix);
            expectSame(inlinePrefix, general);
            expectSame(inlinePostfix, general);
            expectSame(before, a);
        }
        expectSame(-a, negated(a));
    }
    davaveType top(INT32_MAX);
    ++top;
    EXPECT_EQ(top.lvalue, INT32_MIN);
    davaveType bottom(INT32_MIN);
    bottom--;
    EXPECT_EQ(bottom.lvalue, INT32_MAX);
}

// Pairs that are not two plain numbers still go the general way: a string
// on the left refuses subtraction with the general path's text, and
// compares with a number by the texts.
TEST_F(DavaveNumbers, OtherPairsTakeTheGeneralPath) {
    const davaveType text("ab");
    EXPECT_EQ(thrown([&] { (void)(text - davaveType(1)); }),
              "Cannot subtract anything from a string\n");
    EXPECT_EQ(thrown([&] {
                  davaveType s(1);
                  s -= davaveType();
              }),
              "Cannot subtract this type from an integer number\n");
    EXPECT_FALSE(text == davaveType(1));
    EXPECT_TRUE(davaveType(1) < text);
    EXPECT_EQ(thrown([&] {
                  davaveType s = text;
                  ++s;
              }),
              "Cannot increment this type of variable\n");
    davaveType joined = davaveType(1) + text;
    EXPECT_EQ(joined.type, typeStr);
    EXPECT_EQ(joined.toString(), "1ab");
}

} // namespace
