// The frame of a compiled routine: the values it lists hold their payloads,
// so the operators compute into new payloads for them and reuse only a
// temporary that nothing holds; the in-place forms copy a payload another
// value shares; a statement end frees what the routine made and nothing
// holds; the caller's index base comes back however the routine ends.
#include <gtest/gtest.h>

#include <vector>

#include "Fits.h"
#include "davaveType.h"
#include "davavetype_fixture.h"
#include "subscripts.h"
#include "temporaries.h"

namespace {

class DavaveFrames : public DavaveValueTest {
protected:
    static davaveType matrix(const std::vector<double> &values, int bitpix) {
        Fits *f = newTempFits();
        EXPECT_TRUE(f->create(static_cast<txint64>(values.size()), 1, bitpix));
        for (size_t i = 0; i < values.size(); ++i)
            f->setValue(values[i], static_cast<int>(i + 1), 1, 1);
        davaveType v;
        v.type = typeFits;
        v.fvalue = f;
        return v;
    }
};

TEST_F(DavaveFrames, OperatorsLeaveTheValuesOfTheFrameAlone) {
    davaveType x = matrix({1, 2, 3}, Fits::R8), y, z, s = davaveType("item "), t, one(1);
    davaveType *const listed[] = {&x, &y, &z, &s, &t};
    davaveFrame frame(listed, 5);
    Fits *const xArray = x.fvalue;
    txString *const literal = s.svalue;

    // Each operator form with an array of the frame: x keeps its payload,
    // its values and its element type.
    y = x * 2;
    z = x + one;
    t = -x;
    const davaveType n = 10 - x, q = 2.0 / x;
    for (const davaveType *r : std::vector<const davaveType *>{&y, &z, &t, &n, &q})
        EXPECT_NE(r->fvalue, xArray);
    EXPECT_EQ(x.fvalue, xArray);
    EXPECT_EQ(values(x), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(x.fvalue->bitpix, Fits::R8);
    EXPECT_EQ(values(y), (std::vector<double>{2, 4, 6}));
    EXPECT_EQ(values(z), (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(values(t), (std::vector<double>{-1, -2, -3}));
    EXPECT_EQ(values(n), (std::vector<double>{9, 8, 7}));
    // ^ and % as the interpreter computes them: a double array stays double.
    const davaveType p = davavePower(x, davaveType(2.0));
    EXPECT_EQ(p.fvalue->bitpix, Fits::R8);
    EXPECT_EQ(values(p), (std::vector<double>{1, 4, 9}));
    const davaveType m = davaveModulo(x, davaveType(2));
    EXPECT_EQ(values(m), (std::vector<double>{1, 0, 1}));
    EXPECT_EQ(values(x), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(x.fvalue->bitpix, Fits::R8);

    // A temporary of the expression is worked in place: x*2 + x makes one
    // array.
    const davaveType twice = x * 2;
    Fits *const temporary = twice.fvalue;
    const davaveType chain = twice + x;
    EXPECT_EQ(chain.fvalue, temporary);
    EXPECT_EQ(values(chain), (std::vector<double>{3, 6, 9}));

    // A string literal of the routine never grows: + makes a new string.
    for (int i = 1; i <= 3; ++i) {
        const davaveType label = s + davaveType(i);
        EXPECT_EQ(*label.svalue, "item " + std::to_string(i));
    }
    EXPECT_EQ(s.svalue, literal);
    EXPECT_EQ(*s.svalue, "item ");
}

TEST_F(DavaveFrames, InPlaceFormsChangeOnlyTheirOwnValue) {
    davaveType a = matrix({1, 2}, Fits::R4), b, c;
    davaveType *const listed[] = {&a, &b, &c};
    davaveFrame frame(listed, 3);
    // b = a shares the array; changing b in place gives b an array of its own.
    b = a;
    b += davaveType(10);
    EXPECT_NE(b.fvalue, a.fvalue);
    EXPECT_EQ(values(a), (std::vector<double>{1, 2}));
    EXPECT_EQ(values(b), (std::vector<double>{11, 12}));
    c = a;
    c.setrange(davaveType(1), davaveType(1), davaveType(99));
    c++;
    EXPECT_EQ(values(a), (std::vector<double>{1, 2}));
    EXPECT_EQ(values(c), (std::vector<double>{100, 3}));
    // An array only a holds is changed where it stands.
    Fits *const own = a.fvalue;
    a *= davaveType(2);
    EXPECT_EQ(a.fvalue, own);
    EXPECT_EQ(values(a), (std::vector<double>{2, 4}));
}

TEST_F(DavaveFrames, StatementEndFreesWhatNothingHolds) {
    davaveType a = matrix({1, 2, 3}, Fits::R4), kept;
    davaveType *const listed[] = {&a, &kept};
    davaveFrame frame(listed, 2);
    const int32_t before = tempPoolUsed(poolFits);
    for (int pass = 0; pass < 1000; ++pass) {
        // A sub-array per pass, and a result that a value keeps.
        const davaveType part = extractrange(a, davaveType(1), davaveType(2));
        EXPECT_EQ(part.type, typeFits);
        kept = a * 2;
        davaveStatementEnd();
    }
    // The pass's sub-arrays and the results kept no longer are gone; the
    // last result stays with its value.
    EXPECT_LE(tempPoolUsed(poolFits), before + 1);
    EXPECT_EQ(values(kept), (std::vector<double>{2, 4, 6}));
    EXPECT_EQ(values(a), (std::vector<double>{1, 2, 3}));
}

TEST_F(DavaveFrames, TheCallersIndexBaseComesBack) {
    const int32_t saved = indexBase;
    indexBase = 0;
    {
        davaveFrame frame(nullptr, 0);
        // The routine runs with base 1, as an interpreted one does.
        EXPECT_EQ(indexBase, 1);
        indexBase = 0; // cnotation inside the routine
    }
    EXPECT_EQ(indexBase, 0);
    indexBase = 1;
    try {
        davaveFrame frame(nullptr, 0);
        indexBase = 0;
        throw davaveTypeException("failed\n");
    } catch (const davaveTypeException &) {
    }
    EXPECT_EQ(indexBase, 1);
    // An interrupt pending at a statement end leaves the routine, which
    // gives the base back too.
    indexBase = 0;
    try {
        davaveFrame frame(nullptr, 0);
        breakFlag = 1;
        davaveStatementEnd();
        ADD_FAILURE() << "no interrupt";
    } catch (const davaveInterrupted &) {
    }
    breakFlag = 0;
    EXPECT_EQ(indexBase, 0);
    indexBase = saved;
}

} // namespace
