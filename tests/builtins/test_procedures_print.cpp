// print, printf and read: the texts of every value type, the statistics
// block of arrays, the element listing, formats and input lines.
#include "test_procedures_harness.h"

#include <cstdio>
#include <string>

#include "txComplex.h"

namespace {

using Printing = ProcedureTest;

// Checks how values become console text and how input lines become values. Array and scalar texts
// are tested by passing a conValue straight to printValue through printed, while printf and read
// go through call and so meet the dispatcher's argument checks as well. Arrays print as a
// statistics block by default and as a list of elements with option 1. For read, the input lines
// are queued with appendCommand before the call. The fixture resets variables and temporaries
// around each test.
conValue arrayValue(Fits *f) {
    conValue v{};
    v.type = typeFits;
    v.fvalue = f;
    return v;
}

// The 3 x 2 array 1 2 3 / 4 5 6.
Fits *sixElements() {
    // The first axis runs fastest: elements 0 to 2 are the first row, and element 3, holding 4,
    // starts the second.
    Fits *f = newTempFits();
    EXPECT_TRUE(f->create(3, 2, Fits::R4));
    for (int i = 0; i < 6; ++i) f->r4data[i] = static_cast<float>(i + 1);
    return f;
}

// The capture lasts only for this call, so the result holds the output of one value and nothing
// from earlier ones.
QStringList printed(const conValue &v, int32_t options = 0) {
    CapturedConsole console;
    printValue(v, options);
    return consoleLines(console);
}

TEST_F(Printing, ValuesOfEachType) {
    conValue integer{};
    integer.type = typeCon;
    integer.lvalue = -42;
    conValue real{};
    real.type = typeDbl;
    real.dvalue = 2.5;
    conValue complex{};
    complex.type = typeCom;
    complex.cvalue = newTempComplex(3.0, -1.0);
    conValue text{};
    text.type = typeStr;
    text.svalue = newTempStringFromChars("50% of %s");
    conValue strings{};
    strings.type = typeStrarr;
    strings.arrvalue = newTempStringList();
    strings.arrvalue->append("a");
    strings.arrvalue->append("");
    strings.arrvalue->append("c");
    conValue list{};
    list.type = typeTxArr;
    list.txarrvalue = newTempList();
    for (int i = 0; i < 3; ++i) list.txarrvalue->push_back(new davaveType(i));
    conValue range{};
    range.type = typeRng;
    conValue noArray{};
    // The array pointer stays null; printing such a value must give no text at all.
    noArray.type = typeFits;

    // A real is padded to six characters, an integer is not. An imaginary part of -1 is written
    // without its digit, giving 3-i. The empty string in the array still takes a line of its own,
    // while a list prints only its element count.
    const std::vector<std::pair<conValue, QStringList>> cases = {
        {integer, {"-42"}},
        {real, {"   2.5"}},
        {complex, {"3-i"}},
        // Texts from the user are data, never a format.
        {text, {"50% of %s"}},
        {strings, {"a", "", "c"}},
        {list, {"List with 3 elements"}},
        {range, {"Don't know how to print this type."}},
        {noArray, {}},
    };
    for (const auto &c : cases) EXPECT_EQ(printed(c.first), c.second);
}

TEST_F(Printing, StatisticsBlockOfATwoAxisArray) {
    // Positions count from 1, first axis first. The centroid weights them by value: 46 / 21 = 2.19
    // along the first axis and (6 * 1 + 15 * 2) / 21 = 1.71 along the second.
    const QStringList expected = {
        "*******************************************************",
        "             Statistics on full array:",
        "number of axes    : 2",
        "array size        : 3 x 2",
        "bitpix            : -32",
        "minimum value     :               1     at:   1    1",
        "maximum value     :               6     at:   3    2",
        "centroid at       : 2.19 1.71",
        "total   value     :              21",
        "number of pixels  :               6",
        "mean    value     :             3.5",
        "*******************************************************",
    };
    EXPECT_EQ(printed(arrayValue(sixElements())), expected);
}

// Coordinates of five digits and more keep a blank before them.
TEST_F(Printing, StatisticsPositionsStayApartAtAnySize) {
    // The flat index leads to the printed position: 12000 + 11999 is element 12000 of row 2, and 4
    // * 12344 + 1 is element 2 of row 1 in plane 12345, since a plane holds four elements.
    struct Case {
        txint64 n1, n2, n3;
        txint64 at; // flat index of the maximum
        const char *maximum;
    } cases[] = {
        {1, 593621, 1, 593620, "maximum value     :               1     at:   1 593621"},
        {12000, 2, 1, 12000 + 11999, "maximum value     :               1     at:12000    2"},
        {2, 2, 20000, 4 * 12344 + 1, "maximum value     :               1     at:   2    1 12345"},
        {10, 10001, 1, 10 * 10000 + 9, "maximum value     :               1     at:  10 10001"},
    };
    for (const Case &c : cases) {
        Fits *f = newTempFits();
        // A third length of 1 means two axes here, so that only two coordinates are printed.
        ASSERT_TRUE(c.n3 > 1 ? f->create(c.n1, c.n2, c.n3, Fits::I1)
                             : f->create(c.n1, c.n2, Fits::I1));
        // A single raised element makes the position of the maximum unambiguous.
        f->i1data[c.at] = 1;
        const QStringList lines = printed(arrayValue(f));
        ASSERT_GE(lines.size(), 7);
        EXPECT_EQ(lines[6], c.maximum);
    }
}

TEST_F(Printing, StatisticsBlockOfACubeAndOfAComplexArray) {
    Fits *cube = newTempFits();
    ASSERT_TRUE(cube->create(2, 2, 2, Fits::I2));
    // Index 5 is 1 + 0 * 2 + 1 * 4, so the -7 must be reported at 2 1 2. The largest value is at
    // index 7, the last corner.
    for (int i = 0; i < 8; ++i) cube->i2data[i] = static_cast<int16_t>(i == 5 ? -7 : i);
    const QStringList lines = printed(arrayValue(cube));
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[2], "number of axes    : 3");
    EXPECT_EQ(lines[3], "array size        : 2 x 2 x 2");
    EXPECT_EQ(lines[4], "bitpix            : 16");
    EXPECT_EQ(lines[5], "minimum value     :              -7     at:   2    1    2");
    EXPECT_EQ(lines[6], "maximum value     :               7     at:   2    2    2");
    EXPECT_TRUE(lines[7].startsWith("centroid at       : ")) << lines[7].toStdString();
    // Three words of label, counting the colon, and three coordinates, one for each axis.
    EXPECT_EQ(lines[7].split(' ', Qt::SkipEmptyParts).size(), 6);
    EXPECT_EQ(lines[9], "number of pixels  :               8");

    Fits *complex = newTempFits();
    // The second axis has length 1 and is not counted, so the block reports one axis of size 2.
    // Complex numbers have no order, and one line stands in place of the minimum, maximum,
    // centroid, total and mean.
    ASSERT_TRUE(complex->create(2, 1, Fits::C16));
    const QStringList c = printed(arrayValue(complex));
    const QStringList expected = {
        "*******************************************************",
        "             Statistics on full array:",
        "number of axes    : 1",
        "array size        : 2",
        "bitpix            : -128",
        "Array of complex numbers",
        "number of pixels  :               2",
        "*******************************************************",
    };
    EXPECT_EQ(c, expected);
}

TEST_F(Printing, ValuesOptionListsRowsAndPlanes) {
    // Each element takes six characters and a tab, the last one in a row included; the empty text
    // closes the single plane.
    EXPECT_EQ(printed(arrayValue(sixElements()), 1),
              QStringList({"     1\t     2\t     3\t", "     4\t     5\t     6\t", ""}));

    // Integer elements are scaled; every plane ends with an empty text.
    Fits *cube = newTempFits();
    ASSERT_TRUE(cube->create(2, 1, 2, Fits::I2));
    // The printed value is bzero + bscale * stored value, so a stored 3 appears as 0.5 + 2 * 3 =
    // 6.5.
    cube->bscale = 2.0;
    cube->bzero = 0.5;
    for (int i = 0; i < 4; ++i) cube->i2data[i] = static_cast<int16_t>(i);
    EXPECT_EQ(printed(arrayValue(cube), 1),
              QStringList({"   0.5\t   2.5\t", "", "   4.5\t   6.5\t", ""}));

    Fits *complex = newTempFits();
    ASSERT_TRUE(complex->create(2, 1, Fits::C16));
    // A part that is zero is left out: 0 + 2.5i prints as 2.5i and 1.5 + 0i as 1.5. Complex
    // elements are not padded.
    complex->cdata[0].set(0.0, 2.5);
    complex->cdata[1].set(1.5, 0.0);
    EXPECT_EQ(printed(arrayValue(complex), 1), QStringList({"2.5i\t1.5\t", ""}));
}

TEST_F(Printing, LongRowsAreNotCut) {
    Fits *wide = newTempFits();
    ASSERT_TRUE(wide->create(300, 1, Fits::R4));
    const QStringList lines = printed(arrayValue(wide), 1);
    ASSERT_EQ(lines.size(), 2);
    // Six characters and a tab for each of 300 elements make 2100 characters, all in one text. The
    // second text is the end of the plane.
    EXPECT_EQ(lines[0].size(), 300 * 7);
}

TEST_F(Printing, FitsFileNamesAreReadForPrinting) {
    const std::string path = acceptanceDirectory() + "/print_read.fits";
    Fits *f = sixElements();
    // The file is written first so that printing by name has to read it back and give the same
    // twelve-line block as the array itself.
    ASSERT_TRUE(f->WriteFITS(path.c_str()));
    conValue name{};
    name.type = typeFitsFile;
    name.ffvalue = newTempStringFromChars(path.c_str());
    const QStringList lines = printed(name);
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[3], "array size        : 3 x 2");

    name.ffvalue = newTempStringFromChars("/nonexistent/none.fits");
    const QStringList missing = printed(name);
    // Only the absence of the frame is checked, not the wording of the error: a failed read must
    // not lead to statistics.
    EXPECT_FALSE(missing.contains("*******************************************************"));
}

TEST_F(Printing, PrintfTakesOneNumericConversion) {
    struct formatCase {
        const char *format;
        // A function and not a node, because call frees its argument tree. Each case builds its
        // number only when it runs.
        parseNode *(*number)();
        bool ok;
        const char *text;
    };
    // Exactly one numeric conversion is accepted, and %% does not count as one. The rejected
    // formats have a text conversion, two conversions, none at all, one that writes through a
    // pointer, and a width that would need a further argument. In %05d the sign takes one of the
    // five places, giving -0042.
    const formatCase cases[] = {
        {"%5.1f", [] { return realNode(3.14159); }, true, "  3.1"},
        {"%d", [] { return intNode(7); }, true, "7"},
        {"%05d|", [] { return intNode(-42); }, true, "-0042|"},
        {"%.2e", [] { return realNode(1234.5); }, true, "1.23e+03"},
        // An integer meets a real conversion as the same value.
        {"%.1f", [] { return intNode(3); }, true, "3.0"},
        {"100%% %g", [] { return realNode(0.5); }, true, "100% 0.5"},
        {"%s", [] { return intNode(3); }, false, "printf: Invalid format"},
        {"%d %d", [] { return intNode(3); }, false, "printf: Invalid format"},
        {"none", [] { return intNode(3); }, false, "printf: Invalid format"},
        {"%n", [] { return intNode(3); }, false, "printf: Invalid format"},
        {"%*d", [] { return intNode(3); }, false, "printf: Invalid format"},
    };
    for (const formatCase &c : cases) {
        CapturedConsole console;
        EXPECT_EQ(call("printf", {stringNode(c.format), c.number()}), c.ok) << c.format;
        // A rejected format prints its message and nothing else, so one text is expected in either
        // case.
        EXPECT_EQ(consoleLines(console), QStringList({c.text})) << c.format;
    }
}

TEST_F(Printing, ReadStoresLinesByTheVariablesType) {
    const int32_t r = realVariable("r", 1.0);
    const int32_t n = integerVariable("n", 0);
    const int32_t s = stringVariable("s", "");
    Fits *f = sixElements();
    const int32_t a = makeVariable("a", arrayValue(f));
    const std::string longLine(300, 'x');
    // Queued in the order of the variables, one line for each. They must be there before the call,
    // since read takes its input from this queue.
    appendCommand(QStringLiteral("2.5"));
    appendCommand(QStringLiteral("42abc"));
    appendCommand(QString::fromStdString(longLine));
    {
        CapturedConsole console;
        EXPECT_TRUE(call(
            "read", {stringNode("values? "), variableNode(r), variableNode(n), variableNode(s)}));
        // The prompt appears once, although three lines are read.
        EXPECT_EQ(consoleLines(console), QStringList({"values? "}));
    }
    EXPECT_EQ(row(r).type, typeDbl);
    EXPECT_EQ(row(r).dvalue, 2.5);
    EXPECT_EQ(row(n).type, typeCon);
    // The integer takes the leading digits of "42abc" and ignores the rest.
    EXPECT_EQ(row(n).lvalue, 42);
    ASSERT_EQ(row(s).type, typeStr);
    // The whole line, not its first 255 characters.
    EXPECT_EQ(*row(s).svalue, longLine);
    // The stored string has to belong to the variable by now. Were it still a temporary, this
    // sweep would free it and the next check would read released memory.
    collectTemporaries();
    EXPECT_EQ(*row(s).svalue, longLine);

    // An array variable is refused before anything is read.
    CapturedConsole console;
    EXPECT_FALSE(call("read", {stringNode("? "), variableNode(a)}));
    EXPECT_EQ(consoleLines(console), QStringList({"read: Argument 2", " is of wrong type"}));
    // The same pointer as before the call: the refused read has not replaced the array.
    EXPECT_EQ(row(a).fvalue, f);
}

} // namespace
