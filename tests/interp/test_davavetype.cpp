// The value class: its layout contract, readers, assignments, conversions
// to and from the interpreter's record, sharing and deep copies, and the
// runtime exception. The layout itself (member order, 32-bit lvalue,
// standard layout, no destructor, no virtual operations) is asserted at
// compile time by the header, which this file includes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "console_sink.h"
#include "davaveType.h"
#include "interp_fixture.h"
#include "txComplex.h"
#include "txOutput.h"
#include "txString.h"
#include "txStringList.h"
#include "test_paths.h"

namespace {

// Tests here compare pool counts with absolute numbers, such as one array after one assignment, so
// each must start with empty temporary pools.
class DavaveTypeTest : public InterpState {};

// A distinct address that is never dereferenced.
template <typename T> T *sentinel(uintptr_t n) { return reinterpret_cast<T *>(n * 0x100); }

// Compiles a separate source file against the interp and core headers with an external g++,
// without linking it. Warnings count as errors, and 2>&1 sends the diagnostics into the pipe, so a
// failure shows the compiler's own text.
TEST(DavaveTypeContract, GeneratedStyleCodeCompiles) {
    const std::string source = ZZ_SOURCE_DIR + "/tests/interp/generated_style_unit.cc";
    const std::string object = ZZ_BINARY_DIR + "/generated_style_unit.o";
    const std::string command = "g++ -std=c++17 -Wall -Wextra -Werror -c -o " + object + " -I" +
                                ZZ_SOURCE_DIR + "/interp -I" + ZZ_SOURCE_DIR + "/core " + source +
                                " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    // The output is read to its end first, because a compiler blocked on a full pipe would never
    // exit. pclose then waits for it and returns its status, where 0 means a normal exit with code
    // 0.
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "");
    std::remove(object.c_str());
}

TEST_F(DavaveTypeTest, Readers) {
    struct Case {
        const char *what;
        davaveType value;
        // When false, asDouble in the row is only a filler and is not compared.
        bool checkDouble; // toDouble is not looked at for out-of-range reals
        double asDouble;
        int32_t asInt;
        bool isInt;
        bool isReal;
        const char *asString;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // toInt cuts toward zero: 2.9 gives 2 and -2.9 gives -2. NaN, infinities and reals whose whole
    // part does not fit 32 bits give INT32_MIN. -2147483648.5 reaches the same number by plain
    // truncation, since its whole part still fits. isInt also accepts a real that is whole and in
    // range, so 3.0 passes while 3.5 and 2147483648 do not; isReal holds for integers too.
    const Case cases[] = {
        {"default", davaveType(), true, 0, 0, false, false, ""},
        {"real 2.9", davaveType(2.9), true, 2.9, 2, false, true, ""},
        {"real -2.9", davaveType(-2.9), true, -2.9, -2, false, true, ""},
        {"real 3.0", davaveType(3.0), true, 3, 3, true, true, ""},
        {"real 3.5", davaveType(3.5), true, 3.5, 3, false, true, ""},
        {"real 3e10", davaveType(3e10), false, 0, INT32_MIN, false, true, ""},
        {"real -3e10", davaveType(-3e10), false, 0, INT32_MIN, false, true, ""},
        {"real NaN", davaveType(nan), false, 0, INT32_MIN, false, true, ""},
        {"real inf", davaveType(HUGE_VAL), false, 0, INT32_MIN, false, true, ""},
        {"real 2147483647", davaveType(2147483647.0), true, 2147483647.0, INT32_MAX, true, true,
         ""},
        {"real -2147483648.5", davaveType(-2147483648.5), true, -2147483648.5, INT32_MIN, false,
         true, ""},
        {"real 2147483648", davaveType(2147483648.0), true, 2147483648.0, INT32_MIN, false, true,
         ""},
        {"integer 7", davaveType(7), true, 7, 7, true, true, ""},
        {"string ab", davaveType("ab"), true, 0, 0, false, false, "ab"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        davaveType v = c.value;
        if (c.checkDouble) {
            EXPECT_EQ(v.toDouble(), c.asDouble);
        }
        EXPECT_EQ(v.toInt(), c.asInt);
        EXPECT_EQ(v.isInt(), c.isInt);
        EXPECT_EQ(v.isReal(), c.isReal);
        EXPECT_EQ(v.toString(), c.asString);
    }

    EXPECT_EQ(davaveType(0.1).toFloat(), 0.1f);
    davaveType fromLong;
    fromLong = 5L;
    EXPECT_EQ(fromLong.type, typeCon);
    EXPECT_EQ(fromLong.lvalue, 5);
    // Wider values are narrowed as a C cast narrows them.
    fromLong = 0x100000005L;
    // Only the low 32 bits are kept: 0x100000005 is 2^32 + 5, which leaves 5.
    EXPECT_EQ(fromLong.lvalue, 5);
    EXPECT_EQ(davaveType(-1L).lvalue, -1);

    // A string value whose payload is missing reads as the empty text.
    davaveType broken;
    broken.type = typeStr;
    EXPECT_EQ(broken.toString(), "");
}

// An assignment writes the type and the one member that belongs to it, and leaves the rest stale.
// After a string, 5 and 2.5, the value still holds the old string pointer and lvalue 5, so code
// must look at type before it reads a member.
TEST_F(DavaveTypeTest, TypedAssignmentsChangeTypeAndOneMember) {
    davaveType v = "s";
    ASSERT_EQ(v.type, typeStr);
    txString *old = v.svalue;
    v = 5;
    EXPECT_EQ(v.type, typeCon);
    EXPECT_EQ(v.lvalue, 5);
    EXPECT_EQ(v.svalue, old);
    v = 2.5;
    EXPECT_EQ(v.type, typeDbl);
    EXPECT_EQ(v.lvalue, 5);
    EXPECT_EQ(v.svalue, old);

    // The payload forms register new temporaries, copies of the argument.
    const int32_t strings = tempPoolUsed(poolStrings);
    const int32_t complexes = tempPoolUsed(poolComplex);
    const int32_t lists = tempPoolUsed(poolStringLists);
    const txString text("copied");
    v = text;
    EXPECT_EQ(v.type, typeStr);
    EXPECT_EQ(*v.svalue, "copied");
    EXPECT_NE(v.svalue, &text);
    // Assigning a value's own payload still makes a separate copy.
    txString *first = v.svalue;
    v = *v.svalue;
    // The earlier copy is not freed by the assignment; it stays in the pool until the sweep. That
    // is why the string count has grown by two here, one for each assignment.
    EXPECT_NE(v.svalue, first);
    EXPECT_EQ(*v.svalue, "copied");
    EXPECT_EQ(tempPoolUsed(poolStrings), strings + 2);

    const txComplex z(1, -2);
    v = z;
    EXPECT_EQ(v.type, typeCom);
    EXPECT_NE(v.cvalue, &z);
    EXPECT_EQ(v.cvalue->imag(), -2);
    EXPECT_EQ(tempPoolUsed(poolComplex), complexes + 1);

    txStringList names;
    names.append("x");
    names.setFileName("names.fits");
    v = names;
    EXPECT_EQ(v.type, typeStrarr);
    EXPECT_NE(v.arrvalue, &names);
    EXPECT_EQ(v.arrvalue->count(), 1);
    // The file name belongs to the list and has to travel with the elements when the list is
    // copied.
    EXPECT_STREQ(v.arrvalue->getFileName(), "names.fits");
    EXPECT_EQ(tempPoolUsed(poolStringLists), lists + 1);
    EXPECT_TRUE(v.showAsTable());

    // The sweep takes them all, "s" included.
    collectTemporaries();
    EXPECT_EQ(tempPoolUsed(poolStrings), 0);
    EXPECT_EQ(tempPoolUsed(poolComplex), 0);
    EXPECT_EQ(tempPoolUsed(poolStringLists), 0);
}

TEST_F(DavaveTypeTest, ArrayAssignmentMakesATemporaryCopy) {
    // Arrays may be alive already, so the counts are relative: source and its copy make start + 2,
    // and after the sweep only source, a local object outside the pool, is left.
    const long start = Fits::liveFitsCount.load();
    Fits source;
    ASSERT_TRUE(source.create(4, 3, Fits::I2));
    for (txint64 i = 0; i < source.elementCount; ++i) source.i2data[i] = int16_t(i * 3 - 5);
    source.bzero = 7;

    davaveType v;
    v = source;
    ASSERT_EQ(v.type, typeFits);
    ASSERT_NE(v.fvalue, &source);
    EXPECT_EQ(v.fvalue->bitpix, Fits::I2);
    EXPECT_EQ(v.fvalue->naxis[1], 4);
    EXPECT_EQ(v.fvalue->naxis[2], 3);
    for (txint64 i = 0; i < source.elementCount; ++i)
        EXPECT_EQ(v.fvalue->valueAt(i), source.valueAt(i));
    EXPECT_EQ(tempPoolUsed(poolFits), 1);
    EXPECT_EQ(Fits::liveFitsCount.load(), start + 2);

    collectTemporaries();
    EXPECT_EQ(Fits::liveFitsCount.load(), start + 1);
    EXPECT_EQ(tempPoolUsed(poolFits), 0);
}

TEST_F(DavaveTypeTest, RecordConversionsGoByName) {
    // Every member distinct, so a swap of two of them shows.
    davaveType v;
    // The pointers are made-up addresses that may be copied and compared but never followed. A
    // conversion that touched a payload would crash here.
    v.type = typeFits;
    v.lvalue = -12;
    v.dvalue = 6.25;
    v.cvalue = sentinel<txComplex>(1);
    v.svalue = sentinel<txString>(2);
    v.arrvalue = sentinel<txStringList>(3);
    v.fvalue = sentinel<Fits>(4);
    v.ffvalue = sentinel<txString>(5);
    v.txarrvalue = sentinel<davaveTypeList>(6);

    const conValue record = v.toConValue();
    EXPECT_EQ(record.name, nullptr);
    EXPECT_EQ(record.fvalue, v.fvalue);
    EXPECT_EQ(record.ffvalue, v.ffvalue);
    EXPECT_EQ(record.arrvalue, v.arrvalue);

    davaveType back;
    EXPECT_EQ(&back.fromConValue(record), &back);
    EXPECT_EQ(back.type, v.type);
    EXPECT_EQ(back.lvalue, v.lvalue);
    EXPECT_EQ(back.dvalue, v.dvalue);
    EXPECT_EQ(back.cvalue, v.cvalue);
    EXPECT_EQ(back.svalue, v.svalue);
    EXPECT_EQ(back.arrvalue, v.arrvalue);
    EXPECT_EQ(back.fvalue, v.fvalue);
    EXPECT_EQ(back.ffvalue, v.ffvalue);
    EXPECT_EQ(back.txarrvalue, v.txarrvalue);

    // Value initialisation clears the members not set below. The pointers that are set differ from
    // each other, so an exchange of fvalue, ffvalue and arrvalue cannot go unnoticed in either the
    // constructor or the assignment.
    conValue r{};
    r.type = typeStrarr;
    r.fvalue = sentinel<Fits>(11);
    r.ffvalue = sentinel<txString>(12);
    r.arrvalue = sentinel<txStringList>(13);
    r.name = sentinel<txString>(14);
    const davaveType made(r);
    EXPECT_EQ(made.type, typeStrarr);
    EXPECT_EQ(made.fvalue, r.fvalue);
    EXPECT_EQ(made.ffvalue, r.ffvalue);
    EXPECT_EQ(made.arrvalue, r.arrvalue);
    davaveType assigned;
    EXPECT_EQ(&(assigned = r), &assigned);
    EXPECT_EQ(assigned.arrvalue, r.arrvalue);
    EXPECT_EQ(assigned.fvalue, r.fvalue);

    // copy, clone and initialize.
    davaveType c;
    c.copy(v);
    EXPECT_EQ(c.txarrvalue, v.txarrvalue);
    davaveType k;
    k.clone(v);
    EXPECT_EQ(k.ffvalue, v.ffvalue);
    // initialize only clears the members. The pointers it drops are made-up addresses, so any
    // attempt to free a payload would fail here; releasing one is left to its owner.
    k.initialize();
    EXPECT_EQ(k.type, typeUnknown);
    EXPECT_EQ(k.ffvalue, nullptr);
    EXPECT_EQ(k.dvalue, 0.0);
}

TEST_F(DavaveTypeTest, ShallowCopiesShareAndDeepCopiesDoNot) {
    const long start = Fits::liveFitsCount.load();
    davaveType matrix;
    matrix.type = typeFits;
    // The array starts as 0, 1, 2 and so on in r4data, and it is a temporary. Adding 1 through the
    // shared copy therefore shows as 2 in the original.
    matrix.fvalue = makeArray(3, 2);

    davaveType shared(matrix);
    shared.fvalue->r4data[1] += 1.0f;
    EXPECT_EQ(matrix.fvalue->r4data[1], 2.0f);
    davaveType assigned;
    assigned = matrix;
    EXPECT_EQ(assigned.fvalue, matrix.fvalue);

    davaveType independent;
    // deep_copy reports success as a bool and gives the target an array of its own, so the write
    // of -1 below must leave the original's first element at 0.
    ASSERT_TRUE(independent.deep_copy(matrix));
    ASSERT_NE(independent.fvalue, matrix.fvalue);
    independent.fvalue->r4data[0] = -1.0f;
    EXPECT_EQ(matrix.fvalue->r4data[0], 0.0f);
    // The copy is no temporary: the sweep frees the original only.
    collectTemporaries();
    EXPECT_EQ(Fits::liveFitsCount.load(), start + 1);
    EXPECT_EQ(independent.fvalue->r4data[1], 2.0f);
    EXPECT_EQ(independent.fvalue->elementCount, 6);
    // A deep copy is in no pool, so whoever made it must delete it. The pointer is left dangling
    // here, which means the failing deep_copy below may neither read nor free what its target held
    // before.
    delete independent.fvalue;

    davaveType unknown;
    // An unknown source has nothing to copy: the call returns false and the target becomes unknown
    // as well, instead of keeping its former type.
    EXPECT_FALSE(independent.deep_copy(unknown));
    EXPECT_EQ(independent.type, typeUnknown);
}

TEST(DavaveTypeException, ReasonIsTheTextPrintedAsData) {
    try {
        // The handlers catch by value, so the text has to survive a copy of the exception.
        throw davaveTypeException("Cannot add a matrix to a string\n");
    } catch (davaveTypeException e) {
        EXPECT_STREQ(e.reason(), "Cannot add a matrix to a string\n");
    }
    char writable[] = "from a buffer";
    const davaveTypeException fromBuffer(writable);
    // Changing the buffer after construction must not change the reason, so the exception has to
    // keep its own copy of the characters.
    writable[0] = 'X';
    EXPECT_STREQ(fromBuffer.reason(), "from a buffer");

    CapturedConsole console;
    try {
        throw davaveTypeException("100%d");
    } catch (davaveTypeException e) {
        // The reason goes in as an argument and not as the format; used as the format, the %d in
        // it would look for an argument that was not passed.
        tx_output("%s", e.reason());
    }
    EXPECT_EQ(console.texts(), QStringList{"100%d"});
}

} // namespace
