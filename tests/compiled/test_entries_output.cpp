// Procedure entry points of file and console output: the export text, the
// refused BMP call and the console texts of print and printf; the built-in
// export writes the same bytes.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console_runner.h"
#include "console_sink.h"
#include "entryPoints.h"
#include "entry_values.h"

using namespace entryvalues;

namespace {

// Each test works in a scratch directory of its own, made before the body and removed after it.
// Names built with path() are usable only once SetUp has run, because until then dir_ still ends
// in the unreplaced XXXXXX.
class OutputEntries : public EntryPointTest {
protected:
    static void SetUpTestSuite() {
        // This static method hides the base class's, so the base set-up has to be called by hand.
        // The registry is filled only when empty, so another suite in the same process does not
        // register the procedures twice.
        EntryPointTest::SetUpTestSuite();
        if (procedureRegistry.empty()) registerProcedures();
    }
    // mkdtemp overwrites the six X characters in place, which is why dir_ points into a writable
    // string instead of a literal. It returns null on failure, and the assertion then keeps the
    // test body from running.
    void SetUp() override { ASSERT_TRUE(mkdtemp(dir_)); }
    void TearDown() override {
        collectTemporaries();
        EXPECT_EQ(std::system((std::string("rm -rf ") + dir_).c_str()), 0);
    }
    std::string path(const char *name) const { return std::string(dir_) + "/" + name; }
    std::string dir_Text = zz::testPath("zzoutputXXXXXX");
    // Points into dir_Text, so it must be declared after it, and dir_Text must not be reassigned
    // or grown while dir_ is in use.
    char *dir_ = &dir_Text[0];
};

std::string contents(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(OutputEntries, ExportTextAsTheBuiltinWritesIt) {
    // The stored integers stay 1, 2, 3; the export must apply the scaling. For the first element
    // that is 1 * 2 + 10 = 12, written as 12.0 with one decimal.
    davaveType scaled = array({1, 2, 3}, 1, Fits::I2);
    scaled.fvalue->bscale = 2.0;
    scaled.fvalue->bzero = 10.0;
    // A precision of -1 means the argument is left out altogether. A null builtin means that the
    // case has no console twin. With precision 0 the tie 2.5 is written as 2, the even neighbour.
    struct Case {
        const char *name;
        davaveType data;
        int precision;
        const char *expected;
        const char *builtin;
    } cases[] = {
        {"image", array({1, 2, 3, 4}, 2), -1, "1 2 \n3 4 \n", "[[1.0, 2], [3, 4]]"},
        {"decimals", array({1, 2, 3, 4}, 2), 2, "1.00 2.00 \n3.00 4.00 \n", "[[1.0, 2], [3, 4]]"},
        {"small", array({1.5e-17, 2.25e-5, 1.0 / 3}), -1, "1.5e-17 2.25e-05 0.3333333333333333 \n",
         "[1.5e-17, 2.25e-5, 1.0 / 3]"},
        {"nodecimals", array({1.25, 2.5}), 0, "1 2 \n", "[1.25, 2.5]"},
        {"scaled", scaled, 1, "12.0 14.0 16.0 \n", nullptr},
        {"cube", array({1, 2, 3, 4, 5, 6, 7, 8}, 4), 0, "1 2 \n3 4 \n5 6 \n7 8 \n", nullptr},
        {"strings", strings({"a", "bc", ""}), -1, "a\nbc\n\n", "[\"a\", \"bc\", \"\"]"},
    };
    std::string script;
    for (Case &c : cases) {
        if (std::string(c.name) == "cube") {
            // Two planes of 2 x 2.
            c.data.fvalue->naxis[0] = 3;
            // The array came as 2 columns by 4 rows. Splitting the 4 rows into 2 x 2 keeps the 8
            // elements, so only the axes change and the data need no move.
            c.data.fvalue->naxis[2] = 2;
            c.data.fvalue->naxis[3] = 2;
        }
        const davaveType file(path(c.name).c_str());
        if (c.precision < 0)
            davaveProcedure_export(file, c.data);
        else
            davaveProcedure_export(file, c.data, davaveType(c.precision));
        EXPECT_EQ(contents(path(c.name)), c.expected) << c.name;
        if (c.builtin) {
            // The script is gathered here and run once after the loop. The suffix .builtin keeps
            // its files apart from those the entry point has just written under the same case
            // name.
            script += std::string("export \"") + path(c.name) + ".builtin\", " + c.builtin;
            script += c.precision < 0 ? "\n" : ", " + std::to_string(c.precision) + "\n";
        }
    }
    runConsole(script);
    for (const Case &c : cases)
        if (c.builtin) {
            EXPECT_EQ(contents(path(c.name) + ".builtin"), c.expected) << c.name;
        }
    // The registry admits arrays and string arrays only.
    EXPECT_EQ(thrown([&] { davaveProcedure_export(davaveType(path("n").c_str()), davaveType(5)); }),
              "Second argument is of wrong type\n");
    // The directory "none" is never created, so opening a file below it fails and the system's
    // reason is appended to the message.
    EXPECT_EQ(thrown([&] { davaveProcedure_export(davaveType((path("none") + "/x").c_str()), array({1})); }),
              "export: Could not open file " + path("none") +
                  "/x for writing: No such file or directory");
    EXPECT_EQ(thrown([&] { davaveProcedure_writebmp(davaveType(path("p.bmp").c_str()), array({1}), array({1})); }),
              "writebmp: must be either one or three fits");
    // A single array is an accepted count, whereas the two arrays above are not. The file is
    // checked by its first two bytes, the BMP signature.
    davaveProcedure_writebmp(davaveType(path("p.bmp").c_str()), array({0, 1, 2, 3}, 2));
    EXPECT_EQ(contents(path("p.bmp")).substr(0, 2), "BM");
}

TEST_F(OutputEntries, PrintAndPrintfTexts) {
    CapturedConsole console;
    davaveProcedure_print(davaveType(3));
    davaveProcedure_print(davaveType(2.5));
    davaveProcedure_print(array({1, 2}), davaveType("values"));
    davaveProcedure_print(array({1, 2}), davaveType("other"));
    davaveProcedure_printf(davaveType("%.1f"), davaveType(2.5));
    davaveProcedure_printf(davaveType("%d"), davaveType(7));
    EXPECT_EQ(thrown([] { davaveProcedure_printf(davaveType("%s"), davaveType(7)); }), "printf: Invalid format");
    // Read after the refused printf, so the expected list also shows that the refusal put no text
    // on the console. The two array prints together leave one row of values and one empty text.
    const QStringList texts = console.texts();
    // One console text per line, the trailing newline dropped.
    EXPECT_EQ(texts.join("|").toStdString(), "3|   2.5|     1\t     2\t||2.5|7");

    console.clear();
    davaveProcedure_print(array({1, 2, 3, 4, 5, 6}, 2));
    // Joining leaves the last text without a newline. One is added so that the searches below,
    // which end in a newline, can match the last line too.
    const std::string block = console.texts().join("\n").toStdString() + "\n";
    EXPECT_NE(block.find("array size        : 3 x 2\n"), std::string::npos);
    // The position is counted from 1 as column, then row: the sixth of six values in a 3 x 2 array
    // lies at 3, 2.
    EXPECT_NE(block.find("maximum value     :               6     at:   3    2\n"), std::string::npos);
    EXPECT_NE(block.find("number of pixels  :               6\n"), std::string::npos);
}

} // namespace
