// ASCII table extensions written by other programs (astropy, CFITSIO), read
// through every reader of the language in the console tool and compared
// column by column with astropy's Table.read; and table headers that claim
// more rows than the file holds, refused at once with little memory.
#include "test_dir.h"
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console_runner.h"
#include "python_runner.h"
#include "test_paths.h"

extern char **environ;

namespace {

using Lines = std::vector<std::string>;

// An ASCII table of every column form, with null values and scaling, as
// astropy writes it.
const char *const astropyTable = R"PY(
import sys
import numpy as np
from astropy.io import fits
cols = [
    fits.Column(name='NAME', format='A10',
                array=np.array(['alpha', 'b', '', 'gamma ray', 'x' * 10])),
    fits.Column(name='N', format='I6', array=np.array([0, 1, -2, 99999, -99999])),
    fits.Column(name='M', format='I9', null='-999',
                array=np.array([5, -999, 123456789, -7, -999])),
    fits.Column(name='BIG', format='I20',
                array=np.array([0, 2**62, -2**63, 4294967295, -4294967296], dtype=np.int64)),
    fits.Column(name='F', format='F12.5', array=np.array([1.5, -0.0, 0.00001, 12345.6789, -0.5])),
    fits.Column(name='E', format='E15.7', bscale=2.5, bzero=-1.0,
                array=np.array([-1.0, 0.0, 2.5, 1e10, -3.75e-5])),
    fits.Column(name='D', format='D25.17', null='-1.0',
                array=np.array([55000.5, -1e-300, 1e300, -1.0, -0.0])),
]
fits.HDUList([fits.PrimaryHDU(), fits.TableHDU.from_columns(cols)]).writeto(sys.argv[1])
)PY";

// Compares the arrays the console wrote (<dir>/<source>_<k>.fits) with
// astropy's Table.read of the table; a field equal to its TNULLn is NaN
// (Table.read gives 0 there). Prints one line per mismatch, then "done".
const char *const compareColumns = R"PY(
import sys, warnings
import numpy as np
from astropy.io import fits
from astropy.table import Table
warnings.simplefilter('ignore')
table, d = sys.argv[1], sys.argv[2]
t = Table.read(table)
with fits.open(table) as h:
    raw = h[1].data._get_raw_data()
    header = h[1].header
    for k in range(2, header['TFIELDS'] + 1):
        name = header['TTYPE%d' % k]
        want = np.asarray(t[name], dtype=np.float64).copy()
        if 'TNULL%d' % k in header:
            null = str(header['TNULL%d' % k]).strip().encode()
            want[np.char.strip(raw[name]) == null] = np.nan
        for source in ('num', 'name', 'list', 'ext', 'all'):
            got = np.asarray(fits.getdata('%s/%s_%d.fits' % (d, source, k)), dtype=np.float64)
            # Equal values with equal signs: -0 stays -0.
            if (got.shape != want.shape or not np.array_equal(got, want, equal_nan=True)
                    or not np.array_equal(np.signbit(got), np.signbit(want))):
                print('%s %s: %r != %r' % (source, name, got.tolist(), want.tolist()))
print('NAME ' + '|'.join(s.rstrip() for s in t['NAME']))
print('done')
)PY";

class AsciiTableLanguage : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = zz::newTestDir("ascii_language_");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        const std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }

    // Reads every column of extension 1 of `file` (string column NAME first,
    // `columns` in all) by number, by name, from the list of all columns,
    // from readfitsextension and from readfitsall, writing the numeric ones
    // and printing the strings; then compares with astropy.
    void readsLikeAstropy(const std::string &file, const char *extensionName) {
        const std::string f = dir_ + "/" + file;
        std::string script = "f = \"" + f + "\"\nprint \"--start--\"\nprint listfitsextensions(f)\n"
                             "t = readfitsbintable(f, 1)\ne = readfitsextension(f, 1)\n"
                             "l = readfitsall(f)\nu = l[1]\nprint t\nprint e\nprint l\n";
        // Astropy's names of the columns, in order.
        const std::string names =
            runPython("from astropy.io import fits\nh = fits.getheader('" + f +
                      "', 1)\nprint(' '.join(h['TTYPE%d' % k] for k in range(1, h['TFIELDS'] + 1)))");
        std::vector<std::string> columns;
        for (size_t at = 0, next; at < names.size(); at = next + 1) {
            next = names.find_first_of(" \n", at);
            if (next == std::string::npos) next = names.size();
            if (next > at) columns.push_back(names.substr(at, next - at));
        }
        ASSERT_EQ(columns.size(), 7u) << names;
        ASSERT_EQ(columns[0], "NAME");
        for (int k = 1; k <= 7; ++k) {
            const std::string n = std::to_string(k), i = std::to_string(k - 1);
            const std::string sources[5][2] = {
                {"num", "readfitsbintable(f, 1, " + n + ")"},
                {"name", "readfitsbintable(f, 1, \"" + columns[k - 1] + "\")"},
                {"list", "t[" + i + "]"},
                {"ext", "e[" + i + "]"},
                {"all", "u[" + i + "]"}};
            for (const auto &s : sources) {
                if (k == 1) script += "print " + s[1] + "\n";
                else script += "c = " + s[1] + "\nwritefits \"" + dir_ + "/" + s[0] + "_" + n +
                               ".fits\", c\n";
            }
        }
        const ConsoleRun run = runConsole(script);
        bool seen = false;
        const Lines out = linesAfterStart(run, &seen);
        ASSERT_TRUE(seen) << run.output;
        ASSERT_GE(out.size(), 4u + 5 * 5) << run.output;
        EXPECT_EQ(out[0], extensionName);
        EXPECT_EQ(out[1], "List with 7 elements");
        EXPECT_EQ(out[2], "List with 7 elements");
        EXPECT_EQ(out[3], "List with 2 elements") << "the primary HDU and the table";

        std::ofstream(dir_ + "/compare.py") << compareColumns;
        const std::string result = runCommand(ZZ_PYTHON3 " " + dir_ + "/compare.py " + f +
                                              " " + dir_ + " 2>&1");
        // The strings: five readers, each the whole column, in astropy's
        // order; the cells keep their blank padding, which Table.read strips.
        const size_t nameAt = result.find("NAME ");
        ASSERT_NE(nameAt, std::string::npos) << result;
        EXPECT_EQ(result.substr(0, nameAt), "") << "columns that differ from astropy's";
        std::string strings = result.substr(nameAt + 5);
        strings = strings.substr(0, strings.find('\n'));
        std::vector<std::string> want;
        for (size_t at = 0, next;; at = next + 1) {
            next = strings.find('|', at);
            want.push_back(strings.substr(at, next == std::string::npos ? next : next - at));
            if (next == std::string::npos) break;
        }
        EXPECT_NE(result.find("\ndone"), std::string::npos) << result;
        for (int reader = 0; reader < 5; ++reader) {
            for (size_t r = 0; r < want.size(); ++r) {
                const size_t line = 4 + reader * want.size() + r;
                ASSERT_LT(line, out.size()) << run.output;
                std::string got = out[line];
                while (!got.empty() && got.back() == ' ') got.pop_back();
                EXPECT_EQ(got, want[r]) << "reader " << reader << " row " << r + 1;
            }
        }
        const size_t expectedLines = 4 + 5 * want.size();
        EXPECT_EQ(out.size(), expectedLines) << run.output;
    }

    static std::string runCommand(const std::string &command) {
        std::string out;
        FILE *p = popen(command.c_str(), "r");
        if (!p) return out;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
        return out;
    }

    std::string dir_;
};

TEST_F(AsciiTableLanguage, AstropyWrittenTableReadsAsAstropyReadsIt) {
    std::ofstream(dir_ + "/make.py") << astropyTable;
    ASSERT_EQ(runCommand(ZZ_PYTHON3 " " + dir_ + "/make.py " + dir_ + "/astropy.fits 2>&1"), "");
    readsLikeAstropy("astropy.fits", "1");
}

TEST_F(AsciiTableLanguage, CfitsioWrittenTableReadsAsAstropyReadsIt) {
    ASSERT_EQ(runCommand(ZZ_BINARY_DIR + "/bin/cfitsio_ascii_table " + dir_ + "/cfitsio.fits 2>&1"),
              "");
    readsLikeAstropy("cfitsio.fits", "CFITSIO");
}

// ---- Table headers that claim rows the file does not hold -------------------------------------

std::string card(const std::string &text) {
    std::string c = text;
    c.resize(80, ' ');
    return c;
}

// A data-less primary header and a table header with NAXIS = 3, no NAXIS3
// card and NAXIS2 = 4294967295, and no data: 5760 bytes.
std::string hugeTableFile(bool ascii) {
    std::string primary = card("SIMPLE  =                    T") +
                          card("BITPIX  =                    8") +
                          card("NAXIS   =                    0") + card("END");
    primary.resize(2880, ' ');
    std::string ext = card(ascii ? "XTENSION= 'TABLE   '" : "XTENSION= 'BINTABLE'") +
                      card("BITPIX  =                    8") + card("NAXIS   =                    3") +
                      card("NAXIS1  =                    8") + card("NAXIS2  =           4294967295") +
                      card("PCOUNT  =                    0") + card("GCOUNT  =                    1") +
                      card("TFIELDS =                    1") +
                      card(ascii ? "TFORM1  = 'I8      '" : "TFORM1  = '2J      '") +
                      (ascii ? card("TBCOL1  =                    1") : std::string()) + card("END");
    ext.resize(2880, ' ');
    return primary + ext;
}

struct ChildRun {
    std::string output;
    long maxResidentKb = -1;
    double seconds = -1;
    int status = -1;
};

// Runs the console tool on the script and measures the child's peak
// resident memory (getrusage of the waited-for child).
ChildRun runMeasured(const std::string &dir, const std::string &script) {
    ChildRun run;
    const std::string in = dir + "/script.dv", out = dir + "/out.txt";
    std::ofstream(in) << script;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string consolePath = ZZ_BINARY_DIR + "/bin/davave-console";
    const char *console = consolePath.c_str();
    char *const argv[] = {const_cast<char *>(console), nullptr};
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, console, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.maxResidentKb = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream o(out);
    run.output.assign(std::istreambuf_iterator<char>(o), std::istreambuf_iterator<char>());
    return run;
}

TEST_F(AsciiTableLanguage, RowsBeyondTheFileAreRefusedAtOnce) {
    // Under 100 MB of resident memory. The console of a sanitizer build
    // needs more for itself (shadow memory, the sanitizers' own tables):
    // there the bound is 100 MB above what it takes to print one line.
    long limitKb = 100 * 1024;
#if defined(__SANITIZE_ADDRESS__)
    const ChildRun idle = runMeasured(dir_, "print 1+1\n");
    ASSERT_GT(idle.maxResidentKb, 0) << idle.output;
    limitKb += idle.maxResidentKb;
#endif
    for (bool ascii : {true, false}) {
        const std::string file = dir_ + (ascii ? "/ascii.fits" : "/binary.fits");
        const std::string bytes = hugeTableFile(ascii);
        ASSERT_EQ(bytes.size(), 5760u);
        std::ofstream(file, std::ios::binary) << bytes;
        for (const char *call : {"readfitsbintable(f, 1)", "readfitsextension(f, 1)", "readfitsall(f)"}) {
            const std::string name = std::string(call).substr(0, std::string(call).find('('));
            const ChildRun run = runMeasured(
                dir_, "f = \"" + file + "\"\nx = " + call + "\nprint 1+1\n");
            const std::string what = std::string(ascii ? "TABLE " : "BINTABLE ") + call;
            EXPECT_EQ(run.status, 0) << what << "\n" << run.output;
            // The line names the file, the HDU and how much of the rows
            // the file holds: none.
            EXPECT_NE(run.output.find("file " + file + ", HDU 1: the header promises "),
                      std::string::npos)
                << what << "\n" << run.output;
            EXPECT_NE(run.output.find(" bytes of data, the file holds 0\n"), std::string::npos)
                << what << "\n" << run.output;
            EXPECT_NE(run.output.find(name + ": \nError processing function.\n2\n"),
                      std::string::npos)
                << what << "\n" << run.output;
            // Refused before anything of the claimed 34 GB is allocated.
            EXPECT_GT(run.maxResidentKb, 0) << what;
            EXPECT_LT(run.maxResidentKb, limitKb) << what;
            // A generous bound: the refusal needs no reading at all.
            EXPECT_LT(run.seconds, 20.0) << what;
        }
    }
}

} // namespace
