// import of text tables as other programs write them (Fortran and IDL
// catalogues, spreadsheet exports, CSV with a byte-order mark), each file
// read by the console tool and by numpy.genfromtxt: the numbers must be
// numpy's (NaN where numpy gives NaN), and import says which fields were
// no numbers, which lines were cut and which files are no text at all.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "console_runner.h"
#include "python_runner.h"
#include "test_dir.h"

namespace {

using Lines = std::vector<std::string>;

struct ImportCase {
    const char *name;
    std::string text;      // the file's bytes
    const char *arguments; // the import arguments after the file name
    // genfromtxt's keyword arguments besides skip_header and comments; the
    // numbers GDL reads (a Python list of rows) where numpy has no peer
    // reading, after "=".
    const char *peer;
    int skip;            // lines numpy skips
    const char *comment; // numpy's comment character, "" for none
    Lines printed;       // what import prints
};

const std::vector<ImportCase> &cases() {
    static const std::vector<ImportCase> table = {
        {"blanks", "1 2 3\n  4.5   -6e3 .5\n+7 1e-300 -0\n", "", "", 0, "", {"File is 3 x 3"}},
        {"commas",
         "1,2,3\n4, 5 ,6\n,8,\n",
         ", 0, \",\"",
         "delimiter=','",
         0,
         "",
         {"File is 3 x 3"}},
        // The decimal comma is no number where the separator is a semicolon.
        {"semicolons",
         "1,5;2;3\n4;5,25;6\n",
         ", 0, \";\"",
         "delimiter=';'",
         0,
         "",
         {"File is 3 x 2",
          "import: 2 fields are not numbers, the first at line 1, column 1: '1,5'"}},
        // A tab given: every tab separates, also at the start of a line.
        {"tabsGiven",
         "1\t2\t3\n4\t\t6\n\t8\t9\n7 \t 8\t9\n",
         ", 0, \"\t\"",
         "delimiter='\\t'",
         0,
         "",
         {"File is 3 x 4"}},
        // The default separator: blanks, and each tab separates.
        {"tabsDefault",
         "1\t2\t3\n4\t\t6\n7 \t 8\t9\n",
         "",
         "delimiter='\\t'",
         0,
         "",
         {"File is 3 x 3"}},
        // Header lines skipped and a comment line: the first line with data
        // decides numbers and the column count; the comment line is a row.
        {"header",
         "Run 7\nx y z\n# note\n1 2 3\n4 5 6\n",
         ", 0, \" \", \"#\", 2",
         "",
         2,
         "#",
         {"File is 3 x 3"}},
        {"commentFirst",
         "#hdr\n1 2 3\n4 5 6\n",
         ", 0, \" \", \"#\"",
         "",
         0,
         "#",
         {"File is 3 x 3"}},
        // Fortran's and IDL's double exponent, as GDL reads the file
        // (openr, 1, f & a = dblarr(3, 2) & readf, 1, a).
        {"exponents",
         "1.0D+03 2.5d-2 -4.0D0\n1.5E2 3e-1 7d1\n",
         "",
         "=[[1000, 0.025, -4], [150, 0.3, 70]]",
         0,
         "",
         {"File is 3 x 2"}},
        {"partlyNumeric",
         "1.5abc 5x 3\n1e 2.5.1 --1\nnan inf -inf\n",
         "",
         "",
         0,
         "",
         {"File is 3 x 3",
          "import: 5 fields are not numbers, the first at line 1, column 1: '1.5abc'"}},
        // Rows longer than the first keep its column count; shorter ones end
        // in NaN.
        {"ragged",
         "1 2\n3 4 5\n6\n7 8 9 10\n",
         "",
         "ragged",
         0,
         "",
         {"File is 2 x 4",
          "import: 2 lines have more fields than the 2 columns and are cut, the first at line 2, "
          "which loses 1 field"}},
        {"raggedOnce",
         "1 2\n3 4 5 6\n",
         "",
         "ragged",
         0,
         "",
         {"File is 2 x 2",
          "import: line 2 has more fields than the 2 columns: its last 2 fields are "
          "dropped"}},
        {"crlf", "1 2\r\n3 4\r\n", "", "", 0, "", {"File is 2 x 2"}},
        {"bareCr", "1 2\r3 4\r5 6", "", "", 0, "", {"File is 2 x 3"}},
        {"bom",
         "\xEF\xBB\xBF"
         "1,2\n3,4\n",
         ", 0, \",\"",
         "delimiter=','",
         0,
         "",
         {"File is 2 x 2"}},
    };
    return table;
}

std::string fileOf(const std::string &dir, const ImportCase &c) {
    return dir + "/" + c.name + ".txt";
}

void writeBytes(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

TEST(ImportPeers, NumbersAsNumpyReadsThemAndTheMessages) {
    const std::string dir = zz::newTestDir("import");
    ASSERT_FALSE(dir.empty());
    std::string script = "print \"--start--\"\n";
    for (const ImportCase &c : cases()) {
        writeBytes(fileOf(dir, c), c.text);
        script += std::string("print \"== ") + c.name + "\"\nx = import(\"" + fileOf(dir, c) +
                  "\"" + c.arguments + ")\nwritefits \"" + dir + "/" + c.name + ".fits\", x\n";
    }
    bool seen = false;
    const auto sections = sectionsOf(linesAfterStart(runConsole(script), &seen));
    ASSERT_TRUE(seen);
    for (const ImportCase &c : cases()) {
        const auto found = sections.find(c.name);
        ASSERT_NE(found, sections.end()) << c.name;
        EXPECT_EQ(found->second, c.printed) << c.name;
    }

    // numpy reads each file; the rows of lines without data (empty,
    // comments), which numpy leaves out, must be NaN in ours.
    std::string program = "import re, sys\nimport numpy as np\nfrom astropy.io import fits\n"
                          "d = '" +
                          dir +
                          "'\n"
                          R"PY(
def lines(path):
    parts = re.split(r'\r\n|\n\r|\r|\n', open(path, 'rb').read().decode('utf-8-sig'))
    return parts[:-1] if parts and parts[-1] == '' else parts
def check(name, peer, skip, comment):
    path = d + '/' + name + '.txt'
    ours = np.atleast_2d(fits.getdata(d + '/' + name + '.fits'))
    rows = lines(path)[skip:]
    data = [i for i, l in enumerate(rows) if l.strip() and not (comment and l.strip().startswith(comment))]
    if peer.startswith('='):
        ref = np.array(eval(peer[1:]), dtype=float)
    elif peer == 'ragged':
        n = ours.shape[1]
        ref = np.array([(list(np.atleast_1d(np.genfromtxt([rows[i]], comments=None))) + [np.nan] * n)[:n]
                        for i in data])
    else:
        kw = eval('dict(' + peer + ')')
        ref = np.genfromtxt(path, encoding='utf-8-sig', ndmin=2, skip_header=skip,
                            comments=comment or None, **kw)
    empty = [i for i in range(len(rows)) if i not in data]
    if ours.shape[0] != len(rows) or not np.isnan(ours[empty]).all():
        print(name, 'rows', ours.shape, len(rows), ours.tolist())
    elif not np.array_equal(ours[data], ref, equal_nan=True):
        print(name, 'differs', ours[data].tolist(), ref.tolist())
    else:
        print(name, 'ok')
)PY";
    std::string expected;
    for (const ImportCase &c : cases()) {
        program += std::string("check('") + c.name + "', \"" + c.peer + "\", " +
                   std::to_string(c.skip) + ", '" + c.comment + "')\n";
        expected += std::string(c.name) + " ok\n";
    }
    EXPECT_EQ(runPython(program), expected);
}

// Files that are no text: refused with a line naming the file, whatever
// the options.
TEST(ImportPeers, RefusesFilesThatAreNoText) {
    const std::string dir = zz::newTestDir("binary");
    ASSERT_FALSE(dir.empty());
    std::string controls;
    for (int i = 0; i < 200; ++i) controls += static_cast<char>(1 + i % 8);
    const struct {
        const char *name;
        std::string bytes;
        const char *arguments;
        const char *reason;
    } files[] = {
        {"png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "", "it holds NUL bytes"},
        {"digits", std::string("12 34\n\0\0", 8), ", /number", "it holds NUL bytes"},
        {"utf16",
         std::string("\xFF\xFE"
                     "1\0 \0"
                     "2\0\n\0",
                     10),
         ", /text", "it holds NUL bytes"},
        {"controls", "1 2\n" + controls, "", "it holds control characters"},
    };
    for (const auto &f : files) {
        const std::string path = dir + "/" + f.name + ".bin";
        writeBytes(path, f.bytes);
        bool seen = false;
        const Lines out = linesAfterStart(runConsole("print \"--start--\"\nx = import(\"" + path +
                                                     "\"" + f.arguments + ")\nprint \"end\"\n"),
                                          &seen);
        EXPECT_EQ(out, (Lines{path + " is not a text file: " + f.reason,
                              "import: ", "Error processing function.", "end"}))
            << f.name;
    }
}
