// Columns of FITS binary tables: a table written by astropy
// (make_bintable_fixtures.py) is read column by column and compared with
// astropy's stored values, and hand-made tables cover the edge cases.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Fits.h"
#include "console_sink.h"
#include "txStringList.h"
#include "test_paths.h"

namespace {

std::string fixtureDir() {
    static const std::string dir = [] {
        const std::string d =
            std::string(::testing::TempDir()) + "/zz_j_bintable_" + std::to_string(getpid());
        const std::string cmd = "mkdir -p " + d + " && " ZZ_PYTHON3 " " + ZZ_SOURCE_DIR +
                                "/tests/core/make_bintable_fixtures.py " + d;
        return std::system(cmd.c_str()) == 0 ? d : std::string();
    }();
    return dir;
}

std::string fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<double> expectedValues(const std::string &column) {
    const std::string bytes = fileBytes(fixtureDir() + "/table_" + column + ".f8");
    std::vector<double> v(bytes.size() / 8);
    std::memcpy(v.data(), bytes.data(), v.size() * 8);
    return v;
}

std::vector<double> valuesOf(const Fits &f) {
    std::vector<double> v;
    f.forEachValue([&](double x) { v.push_back(x); });
    return v;
}

// Header blocks from `at` up to the block with END; the position after them.
size_t headerEnd(const std::string &file, size_t at) {
    for (size_t block = at; block + 2880 <= file.size(); block += 2880)
        for (size_t c = 0; c < 2880; c += 80)
            if (file.compare(block + c, 8, "END     ") == 0) return block + 2880;
    return std::string::npos;
}

// The table array of extension 1 of a file whose primary HDU holds no data,
// as an extension reader leaves it: the extension's header with card 1
// turned into SIMPLE, and NAXIS1 x NAXIS2 bytes of I1 data.
bool loadTable(const std::string &path, Fits &table) {
    const std::string file = fileBytes(path);
    const size_t primaryEnd = headerEnd(file, 0);
    if (primaryEnd == std::string::npos) return false;
    const size_t extEnd = headerEnd(file, primaryEnd);
    if (extEnd == std::string::npos) return false;
    Fits header;
    if (!header.resizeHeader(txint64(extEnd - primaryEnd))) return false;
    std::memcpy(header.headerText, file.data() + primaryEnd, extEnd - primaryEnd);
    int n1 = 0, n2 = 0;
    if (!header.getIntKey("NAXIS1", n1) || !header.getIntKey("NAXIS2", n2)) return false;
    if (!table.create(n1, n2, Fits::I1)) return false;
    table.copyHeader(header);
    std::string simple = "SIMPLE  =                    T";
    simple.resize(80, ' ');
    std::memcpy(table.headerText, simple.data(), 80);
    if (extEnd + size_t(n1) * size_t(n2) > file.size()) return false;
    std::memcpy(table.dataBuffer, file.data() + extEnd, size_t(n1) * size_t(n2));
    table.extensionKind = Fits::ExtBinTable;
    return true;
}

class BinTable : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(fixtureDir().empty()) << "make_bintable_fixtures.py did not run";
        ASSERT_TRUE(loadTable(fixtureDir() + "/table.fits", table));
    }
    Fits table;
};

// ---- Numeric columns ---------------------------------------------------------------------

TEST_F(BinTable, NumericColumnsEqualAstropysValues) {
    struct Case {
        int column;
        const char *name;
        int type;
        txint64 n1, n2; // shape of the result
    };
    // PAIR follows the 64-bit BIG column, LAST the 16-bit FLAGS column.
    const Case cases[] = {{1, "ID", Fits::I4, 10, 1},
                          {3, "FLUX", Fits::R4, 3, 10},
                          {4, "TIME", Fits::R8, 10, 1},
                          {7, "PAIR", Fits::I2, 2, 10},
                          {9, "LAST", Fits::R4, 10, 1}};
    for (const Case &c : cases) {
        Fits column;
        ASSERT_TRUE(table.readBinTableColumn(c.column, column)) << c.name;
        EXPECT_EQ(column.bitpix, c.type) << c.name;
        EXPECT_EQ(column.naxis[0], c.n2 > 1 ? 2 : 1) << c.name;
        EXPECT_EQ(column.naxis[1], c.n1) << c.name;
        EXPECT_EQ(column.axisLength(2), c.n2) << c.name;
        EXPECT_EQ(column.extensionKind, Fits::ExtBinTable) << c.name;
        EXPECT_EQ(column.columnName, c.name);
        EXPECT_EQ(column.columnNumber, c.column);
        EXPECT_EQ(valuesOf(column), expectedValues(c.name)) << c.name;
        int bitpix = 0;
        EXPECT_TRUE(column.getIntKey("BITPIX", bitpix));
        EXPECT_EQ(bitpix, c.type) << "the structural cards follow the result";
    }
}

TEST(BinTableNulls, CellsHoldingTnullAreNaN) {
    // Integer columns whose TNULLn some cell stores give their values as
    // reals with NaN in those cells, where astropy masks them; a column
    // whose TNULLn no cell holds stays integer.
    ASSERT_FALSE(fixtureDir().empty());
    Fits table;
    ASSERT_TRUE(loadTable(fixtureDir() + "/nulls.fits", table));
    struct Case {
        int column;
        const char *name;
        int type;
    };
    const Case cases[] = {{1, "J", Fits::R8},
                          {2, "B", Fits::R4},
                          {3, "PAIRS", Fits::R4},
                          {4, "NONE", Fits::I4}};
    for (const Case &c : cases) {
        Fits column;
        ASSERT_TRUE(table.readBinTableColumn(c.column, column)) << c.name;
        EXPECT_EQ(column.bitpix, c.type) << c.name;
        const std::vector<double> got = valuesOf(column);
        const std::string bytes = fileBytes(fixtureDir() + "/nulls_" + c.name + ".f8");
        std::vector<double> want(bytes.size() / 8);
        std::memcpy(want.data(), bytes.data(), want.size() * 8);
        ASSERT_EQ(got.size(), want.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            if (std::isnan(want[i]))
                EXPECT_TRUE(std::isnan(got[i])) << c.name << " cell " << i;
            else
                EXPECT_EQ(got[i], want[i]) << c.name << " cell " << i;
        }
    }
}

TEST(BinTableNulls, ScaledColumnsWithTnullReadInDouble) {
    // A scaled integer column with TNULLn gives its physical values in
    // double precision (NaN in the cells that store TNULLn), as astropy
    // gives them: a scaled byte 1 of TSCAL 123.1 and TZERO -12.65 is 110.45.
    ASSERT_FALSE(fixtureDir().empty());
    Fits table;
    ASSERT_TRUE(loadTable(fixtureDir() + "/scaled_nulls.fits", table));
    const char *const names[] = {"B", "I", "J"};
    for (int column = 1; column <= 3; ++column) {
        const char *name = names[column - 1];
        Fits values;
        ASSERT_TRUE(table.readBinTableColumn(column, values)) << name;
        EXPECT_EQ(values.bitpix, Fits::R8) << name;
        const std::vector<double> got = valuesOf(values);
        const std::string bytes = fileBytes(fixtureDir() + "/scaled_nulls_" + name + ".f8");
        std::vector<double> want(bytes.size() / 8);
        std::memcpy(want.data(), bytes.data(), want.size() * 8);
        ASSERT_EQ(got.size(), want.size()) << name;
        for (size_t i = 0; i < got.size(); ++i) {
            if (std::isnan(want[i]))
                EXPECT_TRUE(std::isnan(got[i])) << name << " cell " << i;
            else
                EXPECT_EQ(got[i], want[i]) << name << " cell " << i;
        }
    }
    Fits b;
    ASSERT_TRUE(table.readBinTableColumn(1, b));
    // The second row's first cell: 110.45 to the last digits, not the
    // nearest 32-bit real (110.4499969).
    EXPECT_NEAR(b.valueAt(3), 110.45, 1e-12);
}

TEST_F(BinTable, ScaleOfFloatColumnsIsApplied) {
    // E and D columns give their physical values (a float array keeps no
    // scaling of its own); a scaled E column becomes R8, its values taken in
    // double precision as other FITS readers give them.
    ASSERT_TRUE(table.setFloatKey("TSCAL3", 3.0));
    ASSERT_TRUE(table.setFloatKey("TZERO3", 0.4));
    Fits flux;
    ASSERT_TRUE(table.readBinTableColumn(3, flux));
    EXPECT_EQ(flux.bitpix, Fits::R8);
    EXPECT_EQ(flux.bscale, 1.0);
    EXPECT_EQ(flux.bzero, 0.0);
    EXPECT_EQ(flux.extensionKind, Fits::ExtBinTable);
    std::vector<double> want = expectedValues("FLUX");
    for (double &v : want) v = double(static_cast<float>(v)) * 3.0 + 0.4;
    EXPECT_EQ(valuesOf(flux), want);

    ASSERT_TRUE(table.setFloatKey("TSCAL4", -0.5));
    ASSERT_TRUE(table.setFloatKey("TZERO4", 1e6));
    Fits time;
    ASSERT_TRUE(table.readBinTableColumn(4, time));
    EXPECT_EQ(time.bitpix, Fits::R8);
    want = expectedValues("TIME");
    for (double &v : want) v = v * -0.5 + 1e6;
    EXPECT_EQ(valuesOf(time), want);
    // A scale of 0 is not taken; the offset still is.
    ASSERT_TRUE(table.setFloatKey("TSCAL4", 0.0));
    ASSERT_TRUE(table.readBinTableColumn(4, time));
    want = expectedValues("TIME");
    for (double &v : want) v += 1e6;
    EXPECT_EQ(valuesOf(time), want);

    // On an integer column the scaling takes effect through the array's.
    ASSERT_TRUE(table.setFloatKey("TSCAL7", 2.0));
    ASSERT_TRUE(table.setFloatKey("TZERO7", 100.0));
    Fits pair;
    ASSERT_TRUE(table.readBinTableColumn(7, pair));
    want = expectedValues("PAIR");
    for (double &v : want) v = v * 2.0 + 100.0;
    EXPECT_EQ(valuesOf(pair), want);
}

TEST_F(BinTable, TdimShapesTheColumnWhenTheCountsFit) {
    struct Case {
        const char *tdim;
        int axes;
        txint64 n1, n2, n3;
        int kind;
    };
    const Case cases[] = {
        {"(3,1)", 3, 3, 1, 10, Fits::ExtBinTableColumn},
        {"( 3 , 1 )", 3, 3, 1, 10, Fits::ExtBinTableColumn},
        {"(2,2)", 2, 3, 10, 1, Fits::ExtBinTable},
        {"(3)", 2, 3, 10, 1, Fits::ExtBinTable},
        {"3,1", 2, 3, 10, 1, Fits::ExtBinTable},
        {"(-3,-1)", 2, 3, 10, 1, Fits::ExtBinTable},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(table.setStringKey("TDIM3", c.tdim));
        Fits flux;
        ASSERT_TRUE(table.readBinTableColumn(3, flux)) << c.tdim;
        EXPECT_EQ(flux.naxis[0], c.axes) << c.tdim;
        EXPECT_EQ(flux.naxis[1], c.n1) << c.tdim;
        EXPECT_EQ(flux.axisLength(2), c.n2) << c.tdim;
        EXPECT_EQ(flux.axisLength(3), c.n3) << c.tdim;
        EXPECT_EQ(flux.extensionKind, c.kind) << c.tdim;
        EXPECT_EQ(flux.columnName, "FLUX") << c.tdim;
        EXPECT_EQ(valuesOf(flux), expectedValues("FLUX")) << c.tdim;
        int naxis3 = 0;
        EXPECT_EQ(flux.getIntKey("NAXIS3", naxis3), c.axes == 3) << c.tdim;
    }
}

TEST_F(BinTable, UnreadableColumnsAndTheirNeighbours) {
    struct Case {
        int column;
        int valueType;
    };
    const Case cases[] = {{1, Fits::columnHoldsArray},
                          {2, Fits::columnHoldsStrings},
                          {3, Fits::columnHoldsArray},
                          {4, Fits::columnHoldsArray},
                          {5, Fits::columnHoldsStrings},
                          {6, 0}, // 1K
                          {7, Fits::columnHoldsArray},
                          {8, 0}, // 16X
                          {9, Fits::columnHoldsArray},
                          {10, 0},
                          {0, 0},
                          {-1, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(table.columnValueType(c.column), c.valueType) << "column " << c.column;
        if (c.valueType != 0) continue;
        Fits result;
        ASSERT_TRUE(result.create(2, 2, Fits::R8));
        result.r8data[0] = 42.0;
        EXPECT_FALSE(table.readBinTableColumn(c.column, result)) << "column " << c.column;
        EXPECT_EQ(result.bitpix, Fits::R8);
        EXPECT_EQ(result.r8data[0], 42.0) << "the result stays untouched";
    }
    // Without TFORM2 no later column can be located.
    ASSERT_TRUE(table.deleteKey("TFORM2"));
    Fits flux;
    EXPECT_EQ(table.columnValueType(3), 0);
    EXPECT_FALSE(table.readBinTableColumn(3, flux));
    EXPECT_EQ(table.columnValueType(1), Fits::columnHoldsArray);
}

TEST_F(BinTable, ColumnReadIntoTheTableItself) {
    ASSERT_TRUE(table.readBinTableColumn(4, table));
    EXPECT_EQ(table.bitpix, Fits::R8);
    EXPECT_EQ(valuesOf(table), expectedValues("TIME"));
}

TEST(BinTableFile, OneRowTableWithOneDoubleColumn) {
    ASSERT_FALSE(fixtureDir().empty());
    Fits table, value;
    ASSERT_TRUE(loadTable(fixtureDir() + "/onerow.fits", table));
    ASSERT_TRUE(table.readBinTableColumn(1, value));
    EXPECT_EQ(value.elementCount, 1);
    EXPECT_EQ(value.naxis[0], 1);
    EXPECT_EQ(value.bitpix, Fits::R8);
    EXPECT_EQ(value.valueAt(0), 2.75);
}

// ---- Tables read from files -------------------------------------------------------------------

TEST(BinTableFile, ReadAsAnExtensionAndCounted) {
    ASSERT_FALSE(fixtureDir().empty());
    const std::string path = fixtureDir() + "/table.fits";
    Fits raw, table;
    ASSERT_TRUE(loadTable(path, raw));
    ASSERT_TRUE(table.ReadFits(path.c_str(), 1, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(table.extensionKind, Fits::ExtBinTable);
    ASSERT_EQ(table.elementCount, raw.elementCount);
    EXPECT_EQ(std::memcmp(table.dataBuffer, raw.dataBuffer, size_t(raw.elementCount)), 0);
    Fits pair;
    ASSERT_TRUE(table.readBinTableColumn(table.findColumn("pair"), pair));
    EXPECT_EQ(valuesOf(pair), expectedValues("PAIR"));

    Fits one, value;
    ASSERT_TRUE(one.ReadFits((fixtureDir() + "/onerow.fits").c_str(), 1, 0, 0, 0, 0, 0, 0));
    ASSERT_TRUE(one.readBinTableColumn(1, value));
    EXPECT_EQ(value.elementCount, 1);
    EXPECT_EQ(value.valueAt(0), 2.75);

    EXPECT_EQ(Fits::countColumns(path.c_str(), 1), 9);
    EXPECT_EQ(Fits::countColumns(path.c_str(), 2), 0);
    EXPECT_EQ(Fits::countColumns((fixtureDir() + "/missing.fits").c_str(), 1), -1);

    const std::string names = fileBytes(fixtureDir() + "/table_names.txt");
    txStringList want = txStringList::splitLines(names);
    EXPECT_EQ(Fits::listColumnNames(path.c_str(), 1), want);
    EXPECT_TRUE(Fits::listColumnNames(path.c_str(), 2).empty());
    EXPECT_TRUE(Fits::listColumnNames((fixtureDir() + "/missing.fits").c_str(), 1).empty());
}

// ---- Character columns ------------------------------------------------------------------------

TEST_F(BinTable, StringColumnsKeepEveryByte) {
    txStringList code;
    ASSERT_TRUE(table.readBinTableStringColumn(5, code));
    ASSERT_EQ(code.count(), 10);
    for (const txString &s : code) EXPECT_EQ(s, std::string("abc\0\0\0\0\0", 8));
    EXPECT_STREQ(code.getColumnName(), "CODE");

    txStringList names;
    ASSERT_TRUE(table.readBinTableStringColumn(2, names));
    ASSERT_EQ(names.count(), 10);
    EXPECT_EQ(names[7], "row 7" + std::string(15, '\0'));

    // A numeric column gives no strings, but the list takes its name.
    txStringList flux;
    EXPECT_FALSE(table.readBinTableStringColumn(3, flux));
    EXPECT_TRUE(flux.empty());
    EXPECT_STREQ(flux.getColumnName(), "FLUX");

    // The numeric reader takes A columns as character codes.
    Fits bytes;
    ASSERT_TRUE(table.readBinTableColumn(5, bytes));
    EXPECT_EQ(bytes.bitpix, Fits::I1);
    EXPECT_EQ(bytes.naxis[1], 8);
    EXPECT_EQ(bytes.valueAt(8 * 4 + 0), 'a');
    EXPECT_EQ(bytes.valueAt(8 * 4 + 3), 0.0);
}

TEST_F(BinTable, FindColumnIgnoresCaseAndTrailingBlanks) {
    EXPECT_EQ(table.findColumn("flux"), 3);
    EXPECT_EQ(table.findColumn("FLUX"), 3);
    EXPECT_EQ(table.findColumn("Last"), 9);
    EXPECT_EQ(table.findColumn("nothing"), -1);
    EXPECT_EQ(table.findColumn("FLU"), -1);
    ASSERT_TRUE(table.setStringKey("TTYPE4", "Time    "));
    EXPECT_EQ(table.findColumn("TIME"), 4);
    // Names that differ only in case: the exact one is meant, as astropy
    // takes it; without one, the first.
    ASSERT_TRUE(table.setStringKey("TTYPE7", "TIME"));
    EXPECT_EQ(table.findColumn("TIME"), 7);
    EXPECT_EQ(table.findColumn("Time"), 4);
    EXPECT_EQ(table.findColumn("time"), 4);
    // An unnamed column (TTYPE is optional) is passed over; beyond TFIELDS
    // the first missing TTYPE ends the search.
    ASSERT_TRUE(table.deleteKey("TTYPE2"));
    EXPECT_EQ(table.findColumn("flux"), 3);
    EXPECT_EQ(table.findColumn("id"), 1);
    ASSERT_TRUE(table.setStringKey("TTYPE11", "LATER"));
    EXPECT_EQ(table.findColumn("later"), -1);
    ASSERT_TRUE(table.setIntKey("TFIELDS", 11));
    EXPECT_EQ(table.findColumn("later"), 11);
}

// ---- Hand-made tables --------------------------------------------------------------------------

TEST(BinTableForms, ParseTform) {
    struct Case {
        const char *form;
        int width, repeat;
        char letter;
        txint64 cell;
    };
    const Case cases[] = {
        {"1J", 4, 1, 'J', 4},       {"E", 4, 1, 'E', 4},    {"20A", 1, 20, 'A', 20},
        {"3D", 8, 3, 'D', 24},      {"2K", 8, 2, 'K', 16},  {"16X", 1, 16, 'X', 2},
        {"9X", 1, 9, 'X', 2},       {"1X", 1, 1, 'X', 1},   {"1PE(5)", 8, 1, 'P', 8},
        {"1QD(3)", 16, 1, 'Q', 16}, {"2M", 16, 2, 'M', 32}, {"4C", 8, 4, 'C', 32},
        {"0A", 1, 0, 'A', 0},       {"", 1, 1, '\0', 1},    {"7Z", 1, 7, 'Z', 7},
        {"4I extra", 2, 4, 'I', 8},
    };
    for (const Case &c : cases) {
        Fits t;
        ASSERT_TRUE(t.setStringKey("TFORM1", c.form));
        int width = -1, repeat = -1;
        char letter = '?';
        txint64 cell = -1;
        ASSERT_TRUE(t.parseTFORM(1, width, repeat, letter, &cell)) << c.form;
        EXPECT_EQ(width, c.width) << c.form;
        EXPECT_EQ(repeat, c.repeat) << c.form;
        EXPECT_EQ(letter, c.letter) << c.form;
        EXPECT_EQ(cell, c.cell) << c.form;
    }
    Fits t;
    int width = 0, repeat = 0;
    char letter = 0;
    EXPECT_FALSE(t.parseTFORM(1, width, repeat, letter));
}

TEST(BinTableForms, ColumnsBeyondTheRowAreRefused) {
    // Rows of 10 bytes, but the two columns claim 12: the second column
    // reaches past its row and is refused; the first still reads.
    Fits t;
    ASSERT_TRUE(t.create(10, 2, Fits::I1));
    for (int i = 0; i < 20; ++i) t.i1data[i] = uint8_t(i + 1);
    ASSERT_TRUE(t.setIntKey("TFIELDS", 2));
    ASSERT_TRUE(t.setStringKey("TFORM1", "2J"));
    ASSERT_TRUE(t.setStringKey("TFORM2", "1J"));
    Fits c;
    CapturedConsole console;
    EXPECT_FALSE(t.readBinTableColumn(2, c));
    EXPECT_EQ(console.texts(),
              QStringList{"Column 2 (TFORM2 = '1J') does not fit in a row of 10 bytes"});
    ASSERT_TRUE(t.readBinTableColumn(1, c));
    ASSERT_EQ(c.elementCount, 4);
    EXPECT_EQ(c.i4data[0], int32_t(0x01020304));
}

} // namespace
