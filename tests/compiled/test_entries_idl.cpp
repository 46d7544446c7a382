// The entry points of IDL code: where counts in the running index base and
// gives -1 and a count of 0 for nothing, integers keep IDL's integer rules,
// the truth of a condition, subscripts counted from 0, and results that
// never change their operands. The numbers are IDL's, as GDL prints them
// for the same expressions (in the comments).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "entriesIdl.h"
#include "entry_values.h"
#include "subscripts.h"

using namespace entryvalues;

namespace {

// Runs the tests of this suite with subscripts counted from 0 and puts back the base it found,
// because indexBase is shared state that outlives a single test.
class IdlEntries : public EntryPointTest {
protected:
    // The old base has to be saved before it is overwritten; the other way round TearDown would
    // restore 0.
    void SetUp() override {
        saved_ = indexBase;
        indexBase = 0;
    }
    // GoogleTest calls this even after a failed ASSERT has left the test body early, so a test may
    // change indexBase and need not undo it.
    void TearDown() override {
        indexBase = saved_;
        // The test body has returned by now, so its local values are gone before the temporaries
        // are collected.
        collectTemporaries();
    }
    // The initial 1 is only a placeholder, since SetUp overwrites it before a test body runs.
    int32_t saved_ = 1;
};

// The variable count is an output argument shared by three calls, so each check of it must follow
// its own call and come before the next one.
TEST_F(IdlEntries, WhereCountsFromTheIndexBaseAndFindsNothingAsMinusOne) {
    davaveType count;
    // w = where([1,5,3] gt 2, c): 1 2, c = 2
    const davaveType mask = davaveFunction_idlcompare(array({1, 5, 3}), ">", davaveType(2));
    // The mask of 1, 5, 3 against 2 is 0 1 1, so the positions found are 1 and 2. The call stands
    // in a statement of its own, which is finished before count is read.
    EXPECT_EQ(valuesOf(davaveFunction_idlwhere(mask, count)), (std::vector<double>{1, 2}));
    EXPECT_EQ(count.type, typeCon);
    EXPECT_EQ(count.lvalue, 2);
    // where([1,2,3] gt 5, c): -1, c = 0
    const davaveType none = davaveFunction_idlwhere(
        davaveFunction_idlcompare(array({1, 2, 3}), ">", davaveType(5)), count);
    // Finding nothing gives a plain integer, not an array without elements, so a caller has to
    // test for -1 before using the result as a subscript.
    EXPECT_EQ(none.type, typeCon);
    EXPECT_EQ(none.lvalue, -1);
    EXPECT_EQ(count.lvalue, 0);
    // where(5 gt 3, c): 0, c = 1 (a number is one element)
    const davaveType one = davaveFunction_idlwhere(
        davaveFunction_idlcompare(davaveType(5), ">", davaveType(3)), count);
    EXPECT_EQ(valuesOf(one), (std::vector<double>{0}));
    EXPECT_EQ(count.lvalue, 1);
    // where([0,3,0,4]): 1 3; under index base 1 the same elements are 2 4.
    EXPECT_EQ(valuesOf(davaveFunction_idlwhere(array({0, 3, 0, 4}))), (std::vector<double>{1, 3}));
    // There is no reset at the end of the test; TearDown puts the saved base back.
    indexBase = 1;
    EXPECT_EQ(valuesOf(davaveFunction_idlwhere(array({0, 3, 0, 4}))), (std::vector<double>{2, 4}));
    // An undefined operand is an error, unlike a mask without a true element, which gives -1.
    EXPECT_EQ(thrown([] { davaveFunction_idlwhere(davaveType()); }),
              "where: Variable is undefined.\n");
}

// Each row holds an expression computed while the table is being built, so an error thrown by one
// of them would end the test before the loop starts.
TEST_F(IdlEntries, IntegersStayIntegers) {
    struct row {
        const char *gdl;
        davaveType value;
        // The type also selects the field that is compared: lvalue for typeCon, dvalue otherwise.
        // A row must therefore hold a number, not an array.
        nodeEnum type;
        double expected;
    };
    // Division and fix cut toward zero (-7/2 is -3), mod keeps the sign of the left operand, and
    // one double operand makes the result double. The bits of 1 and 2 do not overlap, so "and"
    // gives 0, while 3 or 4 gives 7. With doubles, "and" and "or" hand back an operand: 2.5 and
    // 3.0 is 3.0. Maximum and minimum run from left to right: 3 > 5 is 5, then 5 < 4 is 4. Round
    // takes -2.5 away from zero to -3.
    const row rows[] = {
        {"7/2", davaveFunction_idldivide(davaveType(7), davaveType(2)), typeCon, 3},
        {"-7/2", davaveFunction_idldivide(davaveType(-7), davaveType(2)), typeCon, -3},
        {"7.0/2", davaveFunction_idldivide(davaveType(7.0), davaveType(2)), typeDbl, 3.5},
        {"2^3", davaveFunction_idlpower(davaveType(2), davaveType(3)), typeCon, 8},
        {"2^(-1)", davaveFunction_idlpower(davaveType(2), davaveType(-1)), typeCon, 0},
        {"4^0.5", davaveFunction_idlpower(davaveType(4), davaveType(0.5)), typeDbl, 2},
        {"-7 mod 3", davaveFunction_idlmod(davaveType(-7), davaveType(3)), typeCon, -1},
        {"7.5 mod 2", davaveFunction_idlmod(davaveType(7.5), davaveType(2)), typeDbl, 1.5},
        {"5 > 2.5", davaveFunction_idlmax(davaveType(5), davaveType(2.5)), typeDbl, 5},
        {"3 > 5 < 4",
         davaveFunction_idlmin(davaveFunction_idlmax(davaveType(3), davaveType(5)), davaveType(4)),
         typeCon, 4},
        {"1 and 2", davaveFunction_idland(davaveType(1), davaveType(2)), typeCon, 0},
        {"3 or 4", davaveFunction_idlor(davaveType(3), davaveType(4)), typeCon, 7},
        {"2.5 and 3.0", davaveFunction_idland(davaveType(2.5), davaveType(3.0)), typeDbl, 3},
        {"0 or 3.5", davaveFunction_idlor(davaveType(0), davaveType(3.5)), typeDbl, 3.5},
        {"~2", davaveFunction_idlnot(davaveType(2)), typeCon, 0},
        {"~0.0", davaveFunction_idlnot(davaveType(0.0)), typeCon, 1},
        {"fix(-2.7)", davaveFunction_idlfix(davaveType(-2.7)), typeCon, -2},
        {"floor(-2.5)", davaveFunction_idlfloor(davaveType(-2.5)), typeCon, -3},
        {"round(-2.5)", davaveFunction_idlround(davaveType(-2.5)), typeCon, -3},
        {"ceil(2.1)", davaveFunction_idlceil(davaveType(2.1)), typeCon, 3},
        {"fix('12')", davaveFunction_idlfix(davaveType("12")), typeCon, 12},
        {"double('2.5')", davaveFunction_idldouble(davaveType("2.5")), typeDbl, 2.5},
        {"max([3,1,2])", davaveFunction_idlextreme(1, davaveFunction_idlfix(array({3, 1, 2}))),
         typeCon, 3},
        {"total([1,2,3])", davaveFunction_idltotal(davaveFunction_idlfix(array({1, 2, 3}))),
         typeDbl, 6},
        {"n_elements(undefined)", davaveFunction_idlnelements(davaveType()), typeCon, 0},
        // An array of one element counts as its element; a longer one is set.
        {"keyword_set([0])", davaveFunction_idlkeywordset(array({0})), typeCon, 0},
        {"keyword_set([2])", davaveFunction_idlkeywordset(array({2})), typeCon, 1},
        {"keyword_set([0,0])", davaveFunction_idlkeywordset(array({0, 0})), typeCon, 1},
        {"keyword_set([''])", davaveFunction_idlkeywordset(strings({""})), typeCon, 0},
        {"keyword_set('')", davaveFunction_idlkeywordset(davaveType("")), typeCon, 0},
    };
    for (const row &r : rows) {
        // A wrong type stops the test here, because the next line would otherwise read a field
        // that does not belong to the value. The label names the failing row.
        ASSERT_EQ(r.value.type, r.type) << r.gdl;
        // The conditional turns lvalue into a double, so both kinds compare with the same expected
        // field. Exact equality works because fractions such as 3.5 and 1.5 have exact binary
        // forms.
        EXPECT_EQ(r.type == typeCon ? r.value.lvalue : r.value.dvalue, r.expected) << r.gdl;
    }
    // [1,2,3]/2: 0 1 1, an integer array
    const davaveType halves =
        davaveFunction_idldivide(davaveFunction_idlfix(array({1, 2, 3})), davaveType(2));
    // The operand went through idlfix first, so the integer rule applies to each element: 1/2 is
    // 0, 2/2 is 1 and 3/2 is 1.
    EXPECT_EQ(halves.fvalue->bitpix, Fits::I4);
    EXPECT_EQ(valuesOf(halves), (std::vector<double>{0, 1, 1}));
    // Both operands are integers here, and the message belongs to integer division.
    EXPECT_EQ(thrown([] { davaveFunction_idldivide(davaveType(7), davaveType(0)); }),
              "Program caused arithmetic error: Integer divide by 0\n");
}

// The result lists the number of axes, the length of each axis, the type code and the element
// count. For 3 x 2 doubles that is 2, then 3 and 2, then code 5, then 3 * 2 = 6. The first
// argument of idlarray is a FITS bitpix, not one of these type codes.
TEST_F(IdlEntries, SizeListsAxesTypeAndCount) {
    // print, size(dblarr(3,2)), size(5L), size(lonarr(4)), size(undefinedvar), size(fltarr(2,2,2))
    EXPECT_EQ(valuesOf(davaveFunction_idlsize(
                  davaveFunction_idlarray(-64, davaveType(3), davaveType(2)))),
              (std::vector<double>{2, 3, 2, 5, 6}));
    // A number has no axes and so no lengths, which leaves three values: 0 axes, code 3, one
    // element.
    EXPECT_EQ(valuesOf(davaveFunction_idlsize(davaveType(5))), (std::vector<double>{0, 3, 1}));
    EXPECT_EQ(valuesOf(davaveFunction_idlsize(davaveFunction_idlarray(32, davaveType(4)))),
              (std::vector<double>{1, 4, 3, 4}));
    // An undefined variable differs from a number in its last two values: type code 0 and count 0.
    // It is not an error here, as it is for where.
    EXPECT_EQ(valuesOf(davaveFunction_idlsize(davaveType())), (std::vector<double>{0, 0, 0}));
    // The list grows with the axes: three lengths make six values, ending in 2 * 2 * 2 = 8
    // elements.
    EXPECT_EQ(valuesOf(davaveFunction_idlsize(
                  davaveFunction_idlarray(-32, davaveType(2), davaveType(2), davaveType(2)))),
              (std::vector<double>{3, 2, 2, 2, 4, 8}));
}

// An integer is true when its lowest bit is set, so 2 (binary 10) is false and 3 (binary 11) is
// true. A real number is true when it is not zero, so 0.5 counts although it would be cut to 0 as
// an integer.
TEST_F(IdlEntries, TruthOfConditions) {
    // if 2 ... false, if 3 ... true, if 0.5 ... true, if '' ... false,
    // if [2] ... false
    EXPECT_EQ(davaveFunction_idltruth(davaveType(2)).lvalue, 0);
    EXPECT_EQ(davaveFunction_idltruth(davaveType(3)).lvalue, 1);
    EXPECT_EQ(davaveFunction_idltruth(davaveType(0.5)).lvalue, 1);
    EXPECT_EQ(davaveFunction_idltruth(davaveType("")).lvalue, 0);
    // An array of one element is judged as that element, by the integer rule: 2 is even, so the
    // condition is false.
    EXPECT_EQ(davaveFunction_idltruth(davaveFunction_idlfix(array({2}))).lvalue, 0);
    // With two elements there is no single truth value, so the call throws instead of picking one.
    EXPECT_EQ(thrown([] {
                  davaveFunction_idltruth(array({1, 2}));
              }),
              "Expression must be a scalar or 1 element array in this context.\n");
}

// The array x serves as operand throughout the first half and is compared with its starting values
// only after the copy, the sum and the negation have been made.
TEST_F(IdlEntries, SubscriptsCountFromZeroAndLeaveOtherValuesAlone) {
    const davaveType x = array({1.5, 2.5, 3.5});
    // x[1.9]: 2.5; x[[0,2]]: 1.5 3.5
    EXPECT_EQ(davaveFunction_idlelement(x, davaveType(1.9)).dvalue, 2.5);
    // An index array gives an array with one element for each index, where a single subscript
    // gives a number.
    EXPECT_EQ(valuesOf(davaveFunction_idlelement(x, davaveFunction_idlfix(array({0, 2})))),
              (std::vector<double>{1.5, 3.5}));
    // The valid subscripts are 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(thrown([&] { davaveFunction_idlelement(x, davaveType(3)); }),
              "Attempt to subscript an array with an index that is out of range.\n");
    // r = dblarr(3,3) & r[0,1] = [1,2,3]: the second row
    davaveType r = davaveFunction_idlarray(-64, davaveType(3), davaveType(3));
    // The value comes last, after the subscripts. A vector assigned to one position is laid down
    // from there on: [0,1] is storage position 0 + 1 * 3 = 3, so the three values fill positions 3
    // to 5.
    davaveProcedure_idlsetelement(
        r, davaveType(0), davaveType(1),
        davaveFunction_idlconcat(davaveFunction_idlconcat(davaveType(1), davaveType(2)),
                                 davaveType(3)));
    EXPECT_EQ(valuesOf(r), (std::vector<double>{0, 0, 0, 1, 2, 3, 0, 0, 0}));
    // a = 5 & a[0] = 7: 7
    davaveType a(5);
    davaveProcedure_idlsetelement(a, davaveType(0), davaveType(7.9));
    // The number keeps its integer type when 7.9 is stored in it, so the value is cut to 7.
    EXPECT_EQ(a.type, typeCon);
    EXPECT_EQ(a.lvalue, 7);
    // An operator and a copy leave their operand as it was.
    const davaveType copy = davaveFunction_idlcopy(x);
    davaveProcedure_idlsetelement(const_cast<davaveType &>(copy), davaveType(0), davaveType(99));
    // Sum and negation are kept in separate values, so the checks below can compare operand and
    // results side by side.
    const davaveType sum = davaveFunction_idladd(x, davaveType(1));
    const davaveType negated = davaveFunction_idlnegate(x);
    // If the copy shared its values with x, the first element would be 99 here; if the addition
    // worked in place, it would be 2.5.
    EXPECT_EQ(valuesOf(x), (std::vector<double>{1.5, 2.5, 3.5}));
    EXPECT_EQ(valuesOf(copy), (std::vector<double>{99, 2.5, 3.5}));
    EXPECT_EQ(valuesOf(sum), (std::vector<double>{2.5, 3.5, 4.5}));
    EXPECT_EQ(valuesOf(negated), (std::vector<double>{-1.5, -2.5, -3.5}));
    // [1, 2] is an integer vector, [1, 2.5] a real one.
    EXPECT_EQ(davaveFunction_idlconcat(davaveType(1), davaveType(2)).fvalue->bitpix, Fits::I4);
    // One real item is enough to make the whole vector real, whatever its place in the list.
    EXPECT_EQ(davaveFunction_idlconcat(davaveType(1), davaveType(2.5)).fvalue->bitpix, Fits::R8);
    // A list of three or more items gives what the joins two at a time give:
    // the type, the shape, the values; made again, a list has values of its
    // own.
    for (const auto &items : std::vector<std::vector<davaveType>>{
             {davaveType(1), davaveType(2), davaveType(3)},
             {davaveType(1), davaveType(2.5), davaveType(-4)},
             {davaveType(1), array({7, 8}), davaveType(2.5)}}) {
        // The joins run from left to right. The last set mixes numbers and an array: 1 and [7, 8]
        // give 1 7 8, and adding 2.5 gives 1 7 8 2.5 as reals.
        const davaveType chained =
            davaveFunction_idlconcat(davaveFunction_idlconcat(items[0], items[1]), items[2]);
        const davaveType list = davaveFunction_idlconcatlist({items[0], items[1], items[2]});
        EXPECT_EQ(list.fvalue->bitpix, chained.fvalue->bitpix);
        // naxis[0] holds the number of axes; the lengths start at naxis[1].
        EXPECT_EQ(list.fvalue->naxis[0], chained.fvalue->naxis[0]);
        EXPECT_EQ(valuesOf(list), valuesOf(chained));
    }
    // The list is changed and then built again from equal items. If a later call handed out the
    // values of an earlier one, 9.5 would show up in the second list.
    davaveType first = davaveFunction_idlconcatlist({davaveType(1.5), davaveType(2.5), davaveType(3.5)});
    davaveProcedure_idlsetelement(first, davaveType(0), davaveType(9.5));
    EXPECT_EQ(valuesOf(davaveFunction_idlconcatlist({davaveType(1.5), davaveType(2.5), davaveType(3.5)})),
              (std::vector<double>{1.5, 2.5, 3.5}));
    // sqrt of a double array stays double: sqrt(2d) = 1.4142135623730951
    const davaveType root = davaveFunction_idlmath("sqrt", array({2}));
    // The type is checked apart from the value, because a result stored in single precision would
    // not equal std::sqrt(2.0) below.
    EXPECT_EQ(root.fvalue->bitpix, Fits::R8);
    EXPECT_EQ(valuesOf(root)[0], std::sqrt(2.0));
}

// Subscripts beyond an array's axes, joins by brackets and clipped index
// arrays, with the shapes GDL gives (size in the comments: axis count,
// then the lengths).
TEST_F(IdlEntries, TrailingAxesJoinsAndClippedIndexArrays) {
    const davaveType v = array({7, 8, 9});
    // The second argument is the number of rows: six values in 3 rows give axes of 2 and 3, with
    // the first axis running fastest in storage.
    const davaveType m = array({1, 2, 3, 4, 5, 6}, 3); // [[1,2],[3,4],[5,6]]
    // A range takes two bounds for each axis, and -1 for both stands for the asterisk, the whole
    // axis.
    const davaveType whole(-1), zero(0), one(1), two(2);
    // Returns the axis lengths without the leading count. A value that is not an array gives an
    // empty list, which is what the row for m[1,2,0] expects.
    auto shape = [](const davaveType &a) {
        std::vector<double> s;
        if (a.type != typeFits || !a.fvalue) return s;
        for (int k = 1; k <= a.fvalue->naxis[0]; ++k) s.push_back(double(a.fvalue->naxis[k]));
        return s;
    };
    // An empty list of values marks a row whose result is a number; the loop then checks only that
    // it has no axes.
    struct row {
        const char *gdl;
        davaveType value;
        std::vector<double> dims, values;
    };
    // An axis the array lacks acts as one of length 1, so v[1,*] is the single element 8. An axis
    // of length 1 is dropped at the end but kept in front: m[*,1,0] has shape 2, m[1,*] has shape
    // 1 x 3. An index array is clipped to the ends: -5 becomes 0 and 10 becomes 2, giving 7 9 8.
    // Joining m to itself lengthens the first axis, so each row repeats (1 2 1 2); idlconcatrows
    // lengthens the second.
    const row rows[] = {
        // size(v[1,*]): 1 1; 8
        {"v[1,*]", davaveFunction_idlrange(v, one, one, whole, whole), {1}, {8}},
        // size(m[*,1,0]): 1 2; 3 4
        {"m[*,1,0]", davaveFunction_idlrange(m, whole, whole, one, one, zero, zero), {2}, {3, 4}},
        // size(m[1,*]): 2 1 3; 2 4 6
        {"m[1,*]", davaveFunction_idlrange(m, one, one, whole, whole), {1, 3}, {2, 4, 6}},
        // m[1,2,0]: 6
        {"m[1,2,0]", davaveFunction_idlelement(m, one, two, zero), {}, {}},
        // v[[-5, 10, 1]]: 7 9 8
        {"v[[-5,10,1]]", davaveFunction_idlelement(v, davaveFunction_idlfix(array({-5, 10, 1}))),
         {3}, {7, 9, 8}},
        // size([v, v]): 1 6; size([[v],[v]]): 2 3 2
        {"[v, v]", davaveFunction_idlconcat(v, v), {6}, {7, 8, 9, 7, 8, 9}},
        {"[[v],[v]]", davaveFunction_idlconcatrows(v, v), {3, 2}, {7, 8, 9, 7, 8, 9}},
        // size([m, m]): 2 4 3; size([[m],[m]]): 2 2 6
        {"[m, m]", davaveFunction_idlconcat(m, m), {4, 3}, {1, 2, 1, 2, 3, 4, 3, 4, 5, 6, 5, 6}},
        {"[[m],[m]]", davaveFunction_idlconcatrows(m, m), {2, 6},
         {1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6}},
        // [m] keeps its shape; [5] is a vector of one element
        {"[m]", davaveFunction_idlconcat(m), {2, 3}, {1, 2, 3, 4, 5, 6}},
        {"[5]", davaveFunction_idlconcat(davaveType(5)), {1}, {5}},
    };
    for (const row &r : rows) {
        EXPECT_EQ(shape(r.value), r.dims) << r.gdl;
        if (!r.values.empty()) {
            EXPECT_EQ(valuesOf(r.value), r.values) << r.gdl;
        }
    }
    // This is the value the loop left out: storage position 1 + 2 * 2 = 5 holds 6. The third
    // subscript may be 0 because the axis beyond the last has length 1.
    EXPECT_EQ(davaveFunction_idlelement(m, one, two, zero).dvalue, 6);
    // w = v & w[[-2, 7]] = 0: 0 8 0
    davaveType w = davaveFunction_idlcopy(v);
    // The indices are clipped when storing as well: -2 becomes 0 and 7 becomes 2, and the single
    // value goes to both places.
    davaveProcedure_idlsetelement(w, davaveFunction_idlfix(array({-2, 7})), davaveType(0));
    EXPECT_EQ(valuesOf(w), (std::vector<double>{0, 8, 0}));
    // w[1, *] = 5 on a vector: 0 5 0
    davaveProcedure_idlsetrange(w, one, one, whole, whole, davaveType(5));
    // Only the middle element changes, since the asterisk on the missing second axis covers one
    // position.
    EXPECT_EQ(valuesOf(w), (std::vector<double>{0, 5, 0}));
    // v[0,1], v[5] and [v, m] are errors in GDL as in IDL.
    const std::string outside = "Attempt to subscript an array with an index that is out of range.\n";
    // On a missing axis 0 is the only valid subscript, so 1 is out of range for a single element
    // and, in the next check, for a range.
    EXPECT_EQ(thrown([&] { davaveFunction_idlelement(v, zero, one); }), outside);
    EXPECT_EQ(thrown([&] { davaveFunction_idlrange(v, zero, zero, one, one); }), outside);
    // A single subscript is not clipped; the same 5 inside an index array would have given the
    // last element.
    EXPECT_EQ(thrown([&] { davaveFunction_idlelement(v, davaveType(5)); }), outside);
    // Joining along the first axis needs equal second axes; v counts as one row there while m has
    // three.
    EXPECT_EQ(thrown([&] { davaveFunction_idlconcat(v, m); }),
              "Unable to concatenate variables because the dimensions do not agree.\n");
    // Neither the writes to the copy w nor the failed calls have touched v.
    EXPECT_EQ(valuesOf(v), (std::vector<double>{7, 8, 9}));
}

// Element [i,j] of a product is the sum over k of left[i,k] * right[k,j], so the result takes its
// first axis from the left operand and its second from the right. For a # b the last row uses 2
// and 3 from b: 2*1 + 3*4 = 14, then 2*2 + 3*5 = 19, then 2*3 + 3*6 = 24.
TEST_F(IdlEntries, MatrixProductMeetsSecondAxisWithFirst) {
    auto shape = [](const davaveType &a) {
        std::vector<double> s;
        if (a.type != typeFits || !a.fvalue) return s;
        for (int k = 1; k <= a.fvalue->naxis[0]; ++k) s.push_back(double(a.fvalue->naxis[k]));
        return s;
    };
    const davaveType a = array({1, 2, 3, 4, 5, 6}, 2);  // [[1d,2,3],[4,5,6]], 3 x 2
    const davaveType b = array({1, 0, 0, 1, 2, 3}, 3);  // [[1d,0],[0,1],[2,3]], 2 x 3
    const davaveType r = array({1, 2, 3, 4, 5, 6, 7, 8, 9}, 3);
    // The two lengths differ, which makes the outer product 3 x 2 rather than square, and w is too
    // short for the first axis of a in the failing product below.
    const davaveType v = array({1, 2, 3}), w = array({10, 20});
    struct row {
        const char *gdl;
        davaveType value;
        std::vector<double> dims, values;
    };
    // GDL: help and print of each product.
    const row rows[] = {
        {"a # b", davaveFunction_idlmatrixproduct(a, b), {3, 3},
         {1, 2, 3, 4, 5, 6, 14, 19, 24}},
        {"b # a", davaveFunction_idlmatrixproduct(b, a), {2, 2}, {7, 11, 16, 23}},
        // Two vectors: the outer product.
        {"v # w", davaveFunction_idlmatrixproduct(v, w), {3, 2}, {10, 20, 30, 20, 40, 60}},
        // A vector after an array is a column, before it a row.
        {"r # v", davaveFunction_idlmatrixproduct(r, v), {3}, {30, 36, 42}},
        {"v # r", davaveFunction_idlmatrixproduct(v, r), {1, 3}, {14, 32, 50}},
        {"a # [1d, 2]", davaveFunction_idlmatrixproduct(a, array({1, 2})), {3}, {9, 12, 15}},
        {"v # a", davaveFunction_idlmatrixproduct(v, a), {1, 2}, {14, 32}},
        // A number is a vector of one element.
        {"2d # 3d", davaveFunction_idlmatrixproduct(davaveType(2.0), davaveType(3.0)), {1}, {6}},
        {"2 # [1,2,3]", davaveFunction_idlmatrixproduct(davaveType(2), array({1, 2, 3}, 1, Fits::I4)),
         {1, 3}, {2, 4, 6}},
    };
    // The vector rows show which axis is summed: r # v starts with 1*1 + 4*2 + 7*3 = 30, across
    // the rows of r, and v # r with 1*1 + 2*2 + 3*3 = 14, along its first row. The shape has to be
    // checked too, as a row and a column can hold the same values.
    for (const row &x : rows) {
        EXPECT_EQ(shape(x.value), x.dims) << x.gdl;
        EXPECT_EQ(valuesOf(x.value), x.values) << x.gdl;
    }
    // [1L,2] # [3L,4,5]: LONG = Array[2, 3]; a double operand gives doubles.
    const davaveType i = davaveFunction_idlmatrixproduct(array({1, 2}, 1, Fits::I4),
                                                         array({3, 4, 5}, 1, Fits::I4));
    // The next lines follow fvalue, so a result that is not an array has to stop the test here.
    ASSERT_EQ(i.type, typeFits);
    EXPECT_EQ(i.fvalue->bitpix, Fits::I4);
    // The left vector varies fastest: 1*3 and 2*3, then 1*4 and 2*4, then 1*5 and 2*5.
    EXPECT_EQ(valuesOf(i), (std::vector<double>{3, 6, 4, 8, 5, 10}));
    EXPECT_EQ(davaveFunction_idlmatrixproduct(r, v).fvalue->bitpix, Fits::R8);
    // [100000L, 3] # [[50000L], [2]]: LONG = Array[2, 2], 705032704 150000 200000 6 (the
    // product wraps as IDL's longs wrap)
    const davaveType big = davaveFunction_idlmatrixproduct(
        array({100000, 3}, 1, Fits::I4), array({50000, 2}, 2, Fits::I4));
    // 100000 * 50000 is 5000000000, which does not fit in 32 bits; less 2^32 = 4294967296 it
    // leaves 705032704. The other three products fit and stay exact.
    EXPECT_EQ(valuesOf(big), (std::vector<double>{705032704, 150000, 200000, 6}));
    // w # a: "Operands of matrix multiply have incompatible dimensions."
    EXPECT_EQ(thrown([&] { davaveFunction_idlmatrixproduct(w, a); }),
              "#: Operands of matrix multiply have incompatible dimensions.\n");
    // An undefined operand has a message of its own, different from the one for lengths that do
    // not fit.
    EXPECT_EQ(thrown([&] { davaveFunction_idlmatrixproduct(davaveType(), v); }),
              "#: Variable is undefined.\n");
    EXPECT_EQ(valuesOf(a), (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

// With a single subscript the matrix is read as one long vector, so results are vectors and a
// range may run across the end of a row.
TEST_F(IdlEntries, OneSubscriptOfAMatrixCountsItsElementsInStorageOrder) {
    auto shape = [](const davaveType &a) {
        std::vector<double> s;
        if (a.type != typeFits || !a.fvalue) return s;
        for (int k = 1; k <= a.fvalue->naxis[0]; ++k) s.push_back(double(a.fvalue->naxis[k]));
        return s;
    };
    const davaveType whole(-1), two(2), four(4);
    // a = [[1, 2, 3], [4, 5, 6]], 3 x 2
    const davaveType a = array({1, 2, 3, 4, 5, 6}, 2, Fits::I4);
    // size(a[*]): 1 6; a[2:4]: 3 4 5; a[4]: 5
    const davaveType all = davaveFunction_idlrange(a, whole, whole);
    // The rows are gone: the result has one axis of 6, although the whole matrix was taken.
    EXPECT_EQ(shape(all), (std::vector<double>{6}));
    EXPECT_EQ(valuesOf(all), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    // Both bounds are included, so 2 to 4 gives three elements: the last of the first row and the
    // first two of the second.
    const davaveType part = davaveFunction_idlrange(a, two, four);
    EXPECT_EQ(shape(part), (std::vector<double>{3}));
    EXPECT_EQ(valuesOf(part), (std::vector<double>{3, 4, 5}));
    // A range keeps the element type of its array, which is also why the single element below is
    // read from lvalue.
    EXPECT_EQ(part.fvalue->bitpix, Fits::I4);
    EXPECT_EQ(davaveFunction_idlelement(a, four).lvalue, 5);
    // b = a & b[1:3] = 0: 1 0 0 0 5 6; b[4:5] = [7.9, 8]: 7 8 (stored as integers)
    davaveType b = davaveFunction_idlcopy(a);
    // Positions 1 to 3 end the first row and begin the second; one number is stored in each of
    // them.
    davaveProcedure_idlsetrange(b, davaveType(1), davaveType(3), davaveType(0));
    EXPECT_EQ(valuesOf(b), (std::vector<double>{1, 0, 0, 0, 5, 6}));
    // An array on the right needs as many values as there are positions, here two for 4 and 5. The
    // matrix keeps its integer type, so 7.9 is stored as 7.
    davaveProcedure_idlsetrange(b, four, davaveType(5), array({7.9, 8}));
    EXPECT_EQ(valuesOf(b), (std::vector<double>{1, 0, 0, 0, 7, 8}));
    // Writing through one subscript treats the matrix as a vector only for the addressing; its 3 x
    // 2 shape stays.
    EXPECT_EQ(shape(b), (std::vector<double>{3, 2}));
    // b[*] = 2: every element
    davaveProcedure_idlsetrange(b, whole, whole, two);
    EXPECT_EQ(valuesOf(b), (std::vector<double>{2, 2, 2, 2, 2, 2}));
    // a[4:6] and b[0:1] = [1, 2, 3] are errors in GDL as in IDL.
    EXPECT_EQ(thrown([&] { davaveFunction_idlrange(a, four, davaveType(6)); }),
              "Attempt to subscript an array with an index that is out of range.\n");
    // Three values for two positions are refused rather than cut to fit.
    EXPECT_EQ(thrown([&] {
                  davaveProcedure_idlsetrange(b, davaveType(0), davaveType(1), array({1, 2, 3}));
              }),
              "Array subscript must have same size as source expression.\n");
    // All the writes went to b, so a still has its values only if idlcopy gave b storage of its
    // own.
    EXPECT_EQ(valuesOf(a), (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST_F(IdlEntries, StringArraysAreSubscriptedComparedAndStored) {
    // A value that is not a string array gives an empty list, so a wrong type shows up as a failed
    // comparison and a null arrvalue is not followed.
    auto texts = [](const davaveType &v) {
        std::vector<std::string> out;
        if (v.type == typeStrarr && v.arrvalue)
            for (const txString &t : *v.arrvalue) out.push_back(t);
        return out;
    };
    const davaveType s = strings({"ab", "cd", "ef"});
    // s[1]: cd; s[[2, 7, -1]]: ef ef ab; s[1:2]: cd ef; s[*]: ab cd ef
    const davaveType one = davaveFunction_idlelement(s, davaveType(1));
    // One subscript gives a string rather than an array of one; the type must be right before
    // svalue is followed.
    ASSERT_EQ(one.type, typeStr);
    EXPECT_EQ(std::string(*one.svalue), "cd");
    // Index arrays are clipped for strings as for numbers: 7 becomes 2 and -1 becomes 0. In an
    // index array -1 is thus the first element, while as both bounds of a range it means the whole
    // axis.
    EXPECT_EQ(texts(davaveFunction_idlelement(s, davaveFunction_idlfix(array({2, 7, -1})))),
              (std::vector<std::string>{"ef", "ef", "ab"}));
    EXPECT_EQ(texts(davaveFunction_idlrange(s, davaveType(1), davaveType(2))),
              (std::vector<std::string>{"cd", "ef"}));
    EXPECT_EQ(texts(davaveFunction_idlrange(s, davaveType(-1), davaveType(-1))),
              (std::vector<std::string>{"ab", "cd", "ef"}));
    // s eq 'cd': 0 1 0; s lt ['b', 'a']: 1 0
    EXPECT_EQ(valuesOf(davaveFunction_idlcompare(s, "==", davaveType("cd"))),
              (std::vector<double>{0, 1, 0}));
    // The shorter operand sets the length, so "ef" is left out: "ab" sorts before "b" and gives 1,
    // "cd" sorts after "a" and gives 0.
    EXPECT_EQ(valuesOf(davaveFunction_idlcompare(s, "<", strings({"b", "a"}))),
              (std::vector<double>{1, 0}));
    // t = s & t[2] = 'zz' & t[[0, 9]] = 'q': q cd q; s stays ab cd ef
    davaveType t = davaveFunction_idlcopy(s);
    davaveProcedure_idlsetelement(t, davaveType(2), davaveType("zz"));
    EXPECT_EQ(texts(t), (std::vector<std::string>{"ab", "cd", "zz"}));
    // Index 9 is clipped to 2, so "zz" from the step before is replaced and "cd" in the middle
    // stays.
    davaveProcedure_idlsetelement(t, davaveFunction_idlfix(array({0, 9})), davaveType("q"));
    EXPECT_EQ(texts(t), (std::vector<std::string>{"q", "cd", "q"}));
    // The array s must not show any of the writes made to its copy t.
    EXPECT_EQ(texts(s), (std::vector<std::string>{"ab", "cd", "ef"}));
    // s[3] and t[1] = 5 are errors.
    EXPECT_EQ(thrown([&] { davaveFunction_idlelement(s, davaveType(3)); }),
              "Attempt to subscript an array with an index that is out of range.\n");
    // The array keeps its element type: a number is not turned into text on the way in.
    EXPECT_EQ(thrown([&] { davaveProcedure_idlsetelement(t, davaveType(1), davaveType(5)); }),
              "subscript: Unable to store a number in a string array.\n");
}

TEST_F(IdlEntries, TwoSubscriptsOfACubeTakeItsFirstPlane) {
    // a = dindgen(2, 3, 4)
    Fits *f = newTempFits();
    // The loop below writes straight into the data, so a failed create has to end the test first.
    ASSERT_TRUE(f->create(2, 3, 4, Fits::R8));
    // Each element holds its own storage position, i + 2*j + 6*k for subscripts i, j, k, so a
    // wrong plane or row can be read off the values.
    for (int i = 0; i < 24; ++i) f->r8data[i] = i;
    davaveType a;
    a.type = typeFits;
    // The value points at the same Fits object, so the cube filled through f is the one the entry
    // points see.
    a.fvalue = f;
    const davaveType whole(-1), zero(0), one(1);
    // size(a[1, *]): 2 1 3; 1 3 5
    const davaveType column = davaveFunction_idlrange(a, one, one, whole, whole);
    ASSERT_EQ(column.type, typeFits);
    // The fixed first axis stays as a length of 1 in front of the 3 rows, and the third axis is
    // gone.
    EXPECT_EQ(column.fvalue->naxis[0], 2);
    // With the missing third subscript taken as 0, the positions are 1 + 2*j for j from 0 to 2.
    EXPECT_EQ(valuesOf(column), (std::vector<double>{1, 3, 5}));
    // a[0:1, 1]: 2 3
    EXPECT_EQ(valuesOf(davaveFunction_idlrange(a, zero, one, one, one)),
              (std::vector<double>{2, 3}));
    // a[0:1, 1] = 1000 & print, total(a): 2271
    davaveProcedure_idlsetrange(a, zero, one, one, one, davaveType(1000));
    // The sum covers all four planes: 0 to 23 add up to 276, the two elements replaced held 2 + 3
    // = 5, and 2 * 1000 comes in, so 276 - 5 + 2000 = 2271. A write to further planes would change
    // it.
    double sum = 0;
    for (double v : valuesOf(a)) sum += v;
    EXPECT_EQ(sum, 2271);
    // Position 8 is [0,1,1], the same place as the first element written but one plane further on,
    // so it must still hold its own number.
    EXPECT_EQ(valuesOf(a)[8], 8);
}

} // namespace
