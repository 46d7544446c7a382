// Procedures as a user meets them: lines run by the interpreter, and the
// console tool's output.
#include "test_procedures_harness.h"
#include "test_dir.h"

#include <fstream>
#include <iterator>

#include "console_runner.h"

namespace {

// Runs whole sessions and compares the lines they print. Most tests hand lines to
// runProcedureLines, which queues them and runs interpreterMain on the test thread; the last one
// goes through runConsole and reads the console tool's lines instead. The script tests share three
// files, written once into the acceptance directory and reached through the {tmp} placeholder.
// Statements run from a script are echoed while echo is on, so the expected lists mix echoed
// statements with output; the lines passed in directly are not echoed.
void writeScript(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

class ProcedureLines : public ::testing::Test {
protected:
    // Googletest calls this once, before the first test of the fixture. That is enough because the
    // tests only run the scripts and never change them.
    static void SetUpTestSuite() {
        const std::string dir = acceptanceDirectory();
        // The last line has no newline: it still runs.
        writeScript(dir + "/proc_s.davave", "x = 1\ny = x\nprint y");
        // The break ends the script, so the expected list stops at its echo and has neither "print
        // 2" nor a 2.
        writeScript(dir + "/proc_b.davave", "print 1\nbreak\nprint 2\n");
        // The first statement fails, which makes the second one the witness: a 1 in the output
        // would mean the script ran on after the failure.
        writeScript(dir + "/proc_f.davave", "cd \"/nonexistent\"\nprint 1\n");
    }
};

TEST_F(ProcedureLines, ScriptsRunAsPendingLines) {
    struct scriptCase {
        std::vector<std::string> lines;
        QStringList expected;
    };
    // With echo on, proc_s gives its three statements and then the result 1; after "echo 0" only
    // the 1 is left. The last case names a directory: it has to end in one message with no
    // statement run.
    const scriptCase cases[] = {
        {{zz::inTestDir("run \"{tmp}/acc/proc_s.davave\"")}, {"x = 1", "y = x", "print y", "1"}},
        {{zz::inTestDir("run \"{tmp}/acc/proc_b.davave\"")}, {"print 1", "1", "break"}},
        {{"echo 0", zz::inTestDir("run \"{tmp}/acc/proc_s.davave\"")}, {"1"}},
        {{zz::inTestDir("run \"{tmp}/acc\"")}, {zz::qInTestDir("Could not open file {tmp}/acc for reading (a directory)")}},
    };
    for (const scriptCase &c : cases) EXPECT_EQ(runProcedureLines(c.lines), c.expected);
}

TEST_F(ProcedureLines, AFailedProcedureStopsItsScript) {
    const QString stop = zz::qInTestDir("script stopped at line 1 of {tmp}/acc/proc_f.davave: the "
                                        "lines after it were not run.");
    EXPECT_EQ(runProcedureLines({"run \"{tmp}/acc/proc_f.davave\""}),
              QStringList({"cd \"/nonexistent\"", "/nonexistent: no such directory", stop}));
    // The ";@" form reports the same failure but puts a parse error line between the procedure's
    // own message and the stop message.
    EXPECT_EQ(runProcedureLines({";@{tmp}/acc/proc_f.davave"}),
              QStringList({"cd \"/nonexistent\"", "/nonexistent: no such directory",
                           "parse error executing script.", stop}));
}

TEST_F(ProcedureLines, PrintAndReadThroughTheInterpreter) {
    // The queue holds statements and input alike: the "2.5" and "42abc" that follow a read are
    // taken as its answer and not run as statements. Since k holds an integer, only the leading 42
    // of "42abc" is stored. Integers print without padding, reals here padded to six characters.
    EXPECT_EQ(runProcedureLines({"print 3, 2.5, \"ab\"", "v = 1.0", "read \"v? \", v", "2.5",
                                 "print v", "k = 0", "read \"k? \", k", "42abc", "print k"}),
              QStringList({"3", "   2.5", "ab", "v? ", "   2.5", "k? ", "42"}));
}

// 0.0/0.0 gives a NaN with the sign bit set on x86, and its negation one
// without: both are written alike by every path that writes a real, while
// infinities keep their sign.
TEST_F(ProcedureLines, EveryNaNIsWrittenAsNanWhateverItsSignBit) {
    // The directory has to exist before the session starts, because export and writefits create
    // their files in it.
    const std::string dir = acceptanceDirectory();
    // n and m are NaNs of opposite sign, and nearly every statement gets both, so a path that lets
    // the sign through shows up whichever of the two carries it.
    const QStringList lines = runProcedureLines(
        {"n = 0.0 / 0.0", "m = -n", "print n, m", "print [n, m], /values", "print string(n), string(m)",
         "print sprintf(\"%g\", n), sprintf(\"%E\", m)", "printf \"%5.1f\", n", "print complex(n, m)",
         "print \"a\" + n", "print 1.0 / 0.0, -1.0 / 0.0", "print [n, m]",
         "export \"{tmp}/acc/nan.txt\", [n, m]", "f = [n, m]", "setfitskey f, \"NANKEY\", n",
         "writefits \"{tmp}/acc/nan.fits\", f"});
    // These are the 13 lines before the statistics block. The /values listing gives a row and an
    // empty text, and %E writes NAN in capitals.
    const QStringList expected = {"   nan", "   nan", "   nan\t   nan\t", "", "nan", "nan", "nan",
                                  "NAN",    "  nan",  "nan+nani",           "anan", "   inf", "  -inf"};
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(lines.mid(0, expected.size()), expected);
    // What remains comes from the plain "print [n, m]", which prints statistics. It is searched
    // for single lines, not compared as a whole.
    const QStringList statistics = lines.mid(expected.size());
    EXPECT_TRUE(statistics.contains("minimum value     :             nan     at:   1"))
        << statistics.join('\n').toStdString();
    EXPECT_TRUE(statistics.contains("mean    value     :             nan"));
    // Covers the whole session, including the statistics lines that are not compared above.
    EXPECT_FALSE(lines.join('\n').contains("-nan"));

    std::ifstream exported(dir + "/nan.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(exported), {}), "nan nan \n");
    std::ifstream fits(dir + "/nan.fits", std::ios::binary);
    const std::string header(std::istreambuf_iterator<char>(fits), {});
    // A FITS keyword is padded to eight characters before the equals sign, hence the two blanks
    // after NANKEY.
    const size_t card = header.find("NANKEY  =");
    // Must stop the test here: substr with npos as its start would throw.
    ASSERT_NE(card, std::string::npos);
    // The value is right-justified to column 30, so 31 characters take in the whole field and the
    // blank after it.
    EXPECT_EQ(header.substr(card, 31), "NANKEY  =                  nan ");
}

TEST_F(ProcedureLines, SettingsReachTheFunctions) {
    // The index base goes 5, 0, 1 as the three settings take effect. "free x" removes x and leaves
    // y; the bare free removes y too, but the predefined pi survives and still prints.
    EXPECT_EQ(
        runProcedureLines({"setindexbase 5", "print indexbase()", "cnotation", "print indexbase()",
                           "fortrannotation", "print indexbase()", "x = 1", "y = 2", "free x",
                           "print isvariable(\"x\")", "print isvariable(\"y\")", "free",
                           "print isvariable(\"y\")", "print pi"}),
        QStringList({"5", "0", "1", "0", "1", "0", "3.14159"}));
}

TEST_F(ProcedureLines, MemListsThePredefinedVariablesFirst) {
    const QStringList lines = runProcedureLines({"a = [[1, 2, 3], [4, 5, 6]]", "mem"});
    const QStringList expected = {
        "c:\tdouble\t= 299792458.000000", "pi:\tdouble\t= 3.141593",
        "e:\tdouble\t= 2.718282",         "naxis1:\tinteger\t= 256",
        "naxis2:\tinteger\t= 256",        "plotdevice:\tstring\t= /WINDOWS",
        "method:\tinteger\t= 0",          "tmpmem:\tinteger\t= 20971520",
    };
    // Two more lines are read by index below, so the list must reach past the predefined block.
    ASSERT_GE(lines.size(), expected.size() + 2);
    EXPECT_EQ(lines.mid(0, expected.size()), expected);
    // Locals of the start-up statement are gone; a is the first user variable.
    EXPECT_EQ(lines[expected.size()], "a:\tfits\t= 3 x 2, 24 bytes");
    // The leading newline belongs to the text: a captured entry is one emitted text and is not
    // split into lines.
    EXPECT_EQ(lines[expected.size() + 1], "\nUser defined functions:");
}

TEST(ProcedureConsole, TheFrameAsTheConsoleToolShowsIt) {
    const ConsoleRun run = runConsole("print\npgqci 5\nn = 5\nupper n\npgconx\n"
                                      "a = [[1, 2, 3], [4, 5, 6]]\nprint a, /values\n"
                                      "printf \"%5.1f\", 3.14159\n",
                                      "DAVAVE=/nonexistent-davave-dir");
    ASSERT_EQ(run.status, 0);
    // Skips the start-up output. The search for "print: " then continues from this line, so an
    // earlier match cannot be taken for the first result.
    auto start = std::find(run.lines.begin(), run.lines.end(), "126 pgplot procedures registered.");
    ASSERT_NE(start, run.lines.end());
    // Console lines the start-up statement may print come before "print: ".
    start = std::find(start, run.lines.end(), "print: ");
    ASSERT_NE(start, run.lines.end());
    const std::vector<std::string> rest(start, run.lines.end());
    // The captured text "Too few arguments for subroutine" ends in a newline of its own, which
    // appears here as an empty line. pgqci fails because 5 is no variable; upper gets a variable
    // and fails on its type. The session goes on after each failure, down to the last printf.
    const std::vector<std::string> expected = {"print: ",
                                               "Too few arguments for subroutine",
                                               "",
                                               "pgqci: Argument 1 must be a named variable",
                                               "upper: Argument 1",
                                               " is of wrong type",
                                               "pgconx",
                                               ": pgplot subroutine not implemented.",
                                               "     1\t     2\t     3\t",
                                               "     4\t     5\t     6\t",
                                               "",
                                               "  3.1"};
    EXPECT_EQ(rest, expected);
}

} // namespace
