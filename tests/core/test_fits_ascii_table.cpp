// Columns of FITS ASCII tables: the Fortran-style number fields, and
// hand-made tables that cover the column layout, null values, scaling and
// the refusals. (Tables written by astropy and CFITSIO are compared with
// astropy through the language's readers in tests/builtins.)
#include "test_dir.h"
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Fits.h"
#include "FitsAsciiTable.h"
#include "console_sink.h"
#include "txStringList.h"

namespace {

TEST(AsciiTableNumbers, FortranStyleFields) {
    const double nan = std::nan("");
    struct Case {
        const char *field;
        char letter;
        int decimals;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"   37", 'I', 0, true, 37},
        {"  -4 2 ", 'I', 0, true, -42}, // blanks inside are ignored
        {"     ", 'I', 0, true, 0},     // all blank: zero
        {"", 'E', 4, true, 0},
        {"+7", 'I', 0, true, 7},
        {"1.5", 'I', 0, false, 0},
        {"1e5", 'I', 0, false, 0},
        {"12a", 'I', 0, false, 0},
        {"-", 'I', 0, false, 0},
        {"9223372036854775807", 'I', 0, true, 9223372036854775807.0},
        {".10123E+02", 'E', 4, true, 10.123},
        {"  0.1 ", 'F', 4, true, 0.1},
        {"12345", 'F', 2, true, 123.45},   // no point: the last d digits are the fraction
        {"-12345E2", 'E', 3, true, -1234.5}, // 12.345 times 10^2
        {"1.5D3", 'D', 10, true, 1500.0},
        {"1.5d-3", 'D', 10, true, 0.0015},
        {"1.5-03", 'E', 7, true, 0.0015}, // exponent given by its sign only
        {"2.5+3", 'F', 1, true, 2500.0},
        {"1.0E 1 0", 'E', 7, true, 1e10},
        {"  -0.0", 'F', 2, true, -0.0},
        {"1.0E400", 'D', 1, true, HUGE_VAL},
        {"1.0E-400", 'D', 1, true, 0.0},
        {"nan", 'E', 7, true, nan},
        {"-INF", 'D', 7, true, -HUGE_VAL},
        {"1.2.3", 'F', 1, false, 0},
        {"1.0E", 'E', 7, false, 0},
        {"E5", 'E', 7, false, 0},
        {".", 'F', 1, false, 0},
        {"1.0E5x", 'E', 7, false, 0},
        {"1,5", 'F', 1, false, 0},
    };
    for (const Case &c : cases) {
        double v = -1;
        EXPECT_EQ(parseAsciiTableNumber(c.field, c.letter, c.decimals, v), c.ok) << c.field;
        if (!c.ok) continue;
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(v)) << c.field;
        } else {
            EXPECT_EQ(v, c.value) << c.field;
            EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.field;
        }
    }
}

// A table array as the extension reader leaves an ASCII table: I1, one row
// of text per line, extension kind TABLE, and the column keys.
struct Column {
    const char *form;
    int start;
    const char *name;
};
void makeTable(Fits &t, const std::vector<std::string> &rows, const std::vector<Column> &columns) {
    const txint64 width = txint64(rows[0].size());
    ASSERT_TRUE(t.create(width, txint64(rows.size()), Fits::I1));
    for (size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(txint64(rows[r].size()), width);
        std::memcpy(t.i1data + r * width, rows[r].data(), rows[r].size());
    }
    t.extensionKind = Fits::ExtTable;
    ASSERT_TRUE(t.setIntKey("TFIELDS", int(columns.size())));
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        ASSERT_TRUE(t.setStringKey(("TFORM" + n).c_str(), columns[i].form));
        ASSERT_TRUE(t.setIntKey(("TBCOL" + n).c_str(), columns[i].start));
        ASSERT_TRUE(t.setStringKey(("TTYPE" + n).c_str(), columns[i].name));
    }
}

std::vector<double> valuesOf(const Fits &f) {
    std::vector<double> v;
    for (txint64 i = 0; i < f.elementCount; ++i) v.push_back(f.valueAt(i));
    return v;
}

// Rows of `width` characters with each text placed at its 1-based column.
std::vector<std::string> rowsOf(int width,
                                const std::vector<std::vector<std::pair<int, std::string>>> &fields) {
    std::vector<std::string> rows;
    for (const auto &row : fields) {
        std::string line(size_t(width), ' ');
        for (const auto &f : row) line.replace(size_t(f.first - 1), f.second.size(), f.second);
        rows.push_back(line);
    }
    return rows;
}

void expectValues(const Fits &f, const std::vector<double> &want, const std::string &what) {
    const std::vector<double> got = valuesOf(f);
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        if (std::isnan(want[i])) {
            EXPECT_TRUE(std::isnan(got[i])) << what << " row " << i + 1;
        } else EXPECT_DOUBLE_EQ(got[i], want[i]) << what << " row " << i + 1;
    }
}

class AsciiTable : public ::testing::Test {
protected:
    void SetUp() override {
        // NAME A6 at 1, N I4 at 8, X F8.3 at 13, Y E10.3 at 22, W I12 at 32:
        // rows of 43 characters.
        makeTable(table,
                  rowsOf(43, {{{1, "alpha"}, {10, "12"}, {18, "1.5"}, {22, ".12345E+02"}, {40, "1234"}},
                              {{1, "b"}, {9, "-3"}, {15, "-0.125"}, {23, "-7.5E-1"},
                               {32, "-99999999999"}},
                              {{11, "*"}, {16, "12345"}, {31, "*"}, {43, "0"}},
                              {{1, "gamma"}, {11, "0"}, {20, "0"}, {22, " 1.000D+10"},
                               {34, "9007199254"}}}),
                  {{"A6", 1, "NAME"},
                   {"I4", 8, "N"},
                   {"F8.3", 13, "X"},
                   {"E10.3", 22, "Y"},
                   {"I12", 32, "W"}});
    }
    Fits table;
};

TEST_F(AsciiTable, ColumnsByTheirOwnRules) {
    const double nan = std::nan("");
    ASSERT_TRUE(table.setStringKey("TNULL2", "*"));
    ASSERT_TRUE(table.setStringKey("TNULL4", "*"));
    struct Case {
        int column;
        int type;
        std::vector<double> values;
    };
    const Case cases[] = {
        {2, Fits::R8, {12, -3, nan, 0}},             // a declared null makes an I4 column R8
        {3, Fits::R8, {1.5, -0.125, 12.345, 0.0}},   // 12345 with F8.3: implied point
        {4, Fits::R8, {12.345, -0.75, nan, 1e10}},
        {5, Fits::R8, {1234, -99999999999.0, 0, 9007199254}}, // more than 9 digits
    };
    for (const Case &c : cases) {
        const std::string what = "column " + std::to_string(c.column);
        EXPECT_EQ(table.columnValueType(c.column), Fits::columnHoldsArray) << what;
        Fits column;
        ASSERT_TRUE(table.readBinTableColumn(c.column, column)) << what;
        EXPECT_EQ(column.bitpix, c.type) << what;
        EXPECT_EQ(column.naxis[0], 1) << what;
        EXPECT_EQ(column.naxis[1], 4) << what;
        EXPECT_EQ(column.extensionKind, Fits::ExtTable) << what;
        EXPECT_EQ(column.columnNumber, c.column) << what;
        expectValues(column, c.values, what);
    }
    Fits x;
    ASSERT_TRUE(table.readBinTableColumn(table.findColumn("x"), x));
    EXPECT_EQ(x.columnName, "X");
}

TEST_F(AsciiTable, ScalingAndIntegerColumns) {
    ASSERT_TRUE(table.setFloatKey("TSCAL3", 2.0));
    ASSERT_TRUE(table.setFloatKey("TZERO3", -1.0));
    ASSERT_TRUE(table.setFloatKey("TSCAL5", 0.5));
    ASSERT_TRUE(table.setFloatKey("TZERO5", 10.0));
    // Without TNULL2 the '*' in row 3 of column N is no number: refused.
    CapturedConsole console;
    Fits n;
    ASSERT_TRUE(n.create(2, 2, Fits::R4));
    EXPECT_FALSE(table.readBinTableColumn(2, n));
    EXPECT_EQ(console.texts(),
              QStringList{"Column 2, row 3: '   *' is not a number of the form I4"});
    EXPECT_EQ(n.bitpix, Fits::R4) << "the result stays untouched";

    Fits x;
    ASSERT_TRUE(table.readBinTableColumn(3, x));
    expectValues(x, {2.0, -1.25, 23.69, -1.0}, "X");
    EXPECT_EQ(x.bscale, 1.0);
    Fits w;
    ASSERT_TRUE(table.readBinTableColumn(5, w));
    expectValues(w, {627, -49999999989.5, 10, 4503599637}, "W");

    // Without a null value a narrow integer column stays I4, scaled through
    // bscale and bzero as binary integer columns are.
    Fits small;
    makeTable(small, {" 7", "-2"}, {{"I2", 1, "K"}});
    ASSERT_TRUE(small.setFloatKey("TSCAL1", 3.0));
    ASSERT_TRUE(small.setFloatKey("TZERO1", 0.5));
    Fits k;
    ASSERT_TRUE(small.readBinTableColumn(1, k));
    EXPECT_EQ(k.bitpix, Fits::I4);
    EXPECT_EQ(k.bscale, 3.0);
    EXPECT_EQ(k.bzero, 0.5);
    expectValues(k, {21.5, -5.5}, "K");
}

TEST_F(AsciiTable, TextColumns) {
    EXPECT_EQ(table.columnValueType(1), Fits::columnHoldsStrings);
    txStringList names;
    ASSERT_TRUE(table.readBinTableStringColumn(1, names));
    const std::vector<std::string> want = {"alpha ", "b     ", "      ", "gamma "};
    ASSERT_EQ(names.count(), 4);
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(std::string(names[i].c_str()), want[i]);
    EXPECT_STREQ(names.getColumnName(), "NAME");

    // Numbers give no strings; the numeric reader gives a text column's
    // character codes, one row per line as for binary A columns.
    txStringList none;
    EXPECT_FALSE(table.readBinTableStringColumn(3, none));
    EXPECT_TRUE(none.empty());
    Fits codes;
    ASSERT_TRUE(table.readBinTableColumn(1, codes));
    EXPECT_EQ(codes.bitpix, Fits::I1);
    EXPECT_EQ(codes.naxis[1], 6);
    EXPECT_EQ(codes.axisLength(2), 4);
    EXPECT_EQ(codes.valueAt(6 * 3 + 0), 'g');
}

TEST_F(AsciiTable, LayoutRefusals) {
    struct Case {
        const char *key;
        const char *text; // a text card, or
        int number;       // an integer card when text is null
    };
    // Each leaves column 3 unreadable (0, false) and column 2 readable.
    const Case cases[] = {{"TFORM3", "F", 0},   {"TFORM3", "Q8.2", 0}, {"TFORM3", "", 0},
                          {"TFORM3", "8E", 0},  {"TBCOL3", nullptr, 0}, {"TFIELDS", nullptr, 2}};
    for (const Case &c : cases) {
        Fits t;
        ASSERT_TRUE(t.copy(table));
        ASSERT_TRUE(c.text ? t.setStringKey(c.key, c.text) : t.setIntKey(c.key, c.number));
        const std::string what = std::string(c.key) + " " + (c.text ? c.text : "number");
        EXPECT_EQ(t.columnValueType(3), 0) << what;
        Fits r;
        EXPECT_FALSE(t.readBinTableColumn(3, r)) << what;
        EXPECT_EQ(t.columnValueType(2), Fits::columnHoldsArray) << what;
    }
    // A field that reaches past the row is refused with a message.
    ASSERT_TRUE(table.setIntKey("TBCOL5", 33));
    CapturedConsole console;
    Fits w;
    EXPECT_FALSE(table.readBinTableColumn(5, w));
    EXPECT_EQ(console.texts(),
              QStringList{"Column 5 (TBCOL5 = 33, TFORM5 = 'I12') does not fit in a row of 43 bytes"});
}

// ---- Table headers whose rows the file does not hold --------------------------------

std::string card(const std::string &text) {
    std::string c = text;
    c.resize(80, ' ');
    return c;
}

// A primary header and a table header, no data: 5760 bytes.
std::string tableFile(const char *xtension, const char *naxis2, bool ascii) {
    std::string primary = card("SIMPLE  =                    T") + card("BITPIX  =                    8") +
                          card("NAXIS   =                    0") + card("END");
    primary.resize(2880, ' ');
    std::string ext = card(std::string("XTENSION= '") + xtension + "'") +
                      card("BITPIX  =                    8") + card("NAXIS   =                    3") +
                      card("NAXIS1  =                    8") +
                      card(std::string("NAXIS2  = ") + naxis2) + card("PCOUNT  =                    0") +
                      card("GCOUNT  =                    1") + card("TFIELDS =                    1") +
                      card(ascii ? "TFORM1  = 'I8      '" : "TFORM1  = '2J      '") +
                      (ascii ? card("TBCOL1  =                    1") : std::string()) + card("END");
    ext.resize(2880, ' ');
    return primary + ext;
}

TEST(AsciiTableFile, RowsBeyondTheFileAreRefusedBeforeAllocating) {
    const std::string dir = zz::newTestDir("ascii_table_");
    ASSERT_FALSE(dir.empty());
    struct Case {
        const char *xtension;
        bool ascii;
    };
    for (const Case &c : {Case{"TABLE   ", true}, Case{"BINTABLE", false}}) {
        const std::string path = std::string(dir) + "/t.fits";
        const std::string bytes = tableFile(c.xtension, "          4294967295", c.ascii);
        ASSERT_EQ(bytes.size(), 5760u);
        std::ofstream(path, std::ios::binary) << bytes;
        Fits t;
        CapturedConsole console;
        EXPECT_FALSE(t.ReadFits(path.c_str(), 1, 0, 0, 0, 0, 0, 0)) << c.xtension;
        // One line: the file, the HDU, the rows' bytes and none held.
        ASSERT_EQ(console.texts().size(), 1) << c.xtension;
        const QString line = console.texts().front();
        EXPECT_TRUE(line.startsWith(QString::fromStdString("file " + path +
                                                           ", HDU 1: the header promises ")) &&
                    line.endsWith(QStringLiteral(" bytes of data, the file holds 0")))
            << line.toStdString();
        // The header's row count is read in 64 bits, not cut to 2^31 - 1.
        Fits header;
        ASSERT_TRUE(header.openFile(path.c_str()));
        ASSERT_GT(header.readExtensionHeader(1), 0);
        header.closeFile();
        txint64 rows = 0;
        ASSERT_TRUE(header.getInt64Key("NAXIS2", rows));
        EXPECT_EQ(rows, 4294967295LL);
        std::remove(path.c_str());
    }
    rmdir(dir.c_str());
}

TEST(AsciiTableFile, Int64Keys) {
    Fits f;
    struct Case {
        const char *text;
        bool ok;
        txint64 value;
    };
    const Case cases[] = {{"4294967295", true, 4294967295LL},
                          {"-12", true, -12},
                          {"99999999999999999999999", true, INT64_MAX},
                          {"-9223372036854775808", true, INT64_MIN},
                          {"-9223372036854775807", true, -INT64_MAX},
                          {"-99999999999999999999999", true, INT64_MIN},
                          {"'x'", false, 0}};
    for (const Case &c : cases) {
        std::string text = card(std::string("NAXIS2  = ") + c.text);
        std::memcpy(f.headerText + 80, text.data(), 80);
        txint64 v = -1;
        EXPECT_EQ(f.getInt64Key("NAXIS2", v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

} // namespace
