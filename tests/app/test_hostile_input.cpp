// Hostile and large input through the console tool: every case ends with a
// clear message or its result, the session goes on (a following "print 1"
// answers), nothing crashes or hangs, and the memory stays bounded.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "console_runner.h"
#include "test_paths.h"

namespace {

// The time limit only turns a hang into a failure (status 124).
const std::string environment = "timeout 60 env -u DAVAVE HOME=/nonexistent-home";
// Every test here shares this one folder for fixtures, scripts and captured output. The path goes
// unquoted into a shell command and between double quotes in console scripts, so it must hold
// neither spaces nor quotes.
const std::string dir = zz::testPath("hostile");

// Joins n copies of item with n - 1 separators: ("1", "+", 3) gives "1+1+1", and n = 0 gives an
// empty text. A negative n must not be passed, since the cast in reserve would turn it into a huge
// size.
std::string repeated(const std::string &item, const std::string &separator, int n) {
    std::string text;
    text.reserve((item.size() + separator.size()) * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (i) text += separator;
        text += item;
    }
    return text;
}

// The temporary stream is closed at the end of the statement, so the file is complete before a
// console opens it. An existing file is replaced; a failed write is not reported.
void writeText(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The peak resident memory of the largest child waited for, in MB.
long childPeakMegabytes() {
    // RUSAGE_CHILDREN counts only children that have ended and been waited for. The peak never
    // falls again, so tests run in one process also see the peaks of the earlier ones.
    struct rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    // Linux gives ru_maxrss in kilobytes.
    return usage.ru_maxrss / 1024;
}

// The script's output after the banner, with the marker line printed first.
std::vector<std::string> after(const ConsoleRun &run) {
    // The flag is not looked at afterwards; callers judge a run by the returned lines alone.
    bool seen = false;
    return linesAfterStart(run, &seen);
}

class HostileInput : public ::testing::Test {
protected:
    // Runs before each test. The result of mkdir is ignored because the folder may remain from the
    // test before; a failing generator script ends the setup, and gtest then skips the test body.
    void SetUp() override {
        mkdir(dir.c_str(), 0755);
        ASSERT_EQ(std::system((ZZ_PYTHON3 " " + ZZ_SOURCE_DIR + "/tests/app/hostile_files.py " + dir)
                                  .c_str()),
                  0);
    }
};

struct Case {
    std::string script; // lines run after the start marker
    // All lines between the start marker and the closing "1", in order; runCases adds that "1"
    // itself.
    std::vector<std::string> expected;
};

// Gives each case a fresh console, so no variable or function carries over from one case to the
// next. The memory limit is checked once after the loop, which is enough because the measured peak
// is that of the largest child.
void runCases(const std::vector<Case> &cases, long peakMegabytes) {
    for (const Case &c : cases) {
        const ConsoleRun run = runConsole("print \"--start--\"\n" + c.script + "\nprint 1\n",
                                          environment);
        // Some scripts are hundreds of kilobytes long, so a failure shows only their first 200
        // characters.
        EXPECT_EQ(run.status, 0) << c.script.substr(0, 200);
        std::vector<std::string> expected = c.expected;
        expected.push_back("1");
        EXPECT_EQ(after(run), expected) << c.script.substr(0, 200);
    }
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's shadow memory and quarantine dwarf these limits (a bare
    // console already peaks above 300 MB); the plain build checks them.
    (void)peakMegabytes;
#else
    EXPECT_LT(childPeakMegabytes(), peakMegabytes);
#endif
}

} // namespace

TEST_F(HostileInput, LongAndDeepStatementsRunOrAreRefusedCleanly) {
    const std::string ones = repeated("1", "+", 10000);
    std::string lines;
    // The last assignment is x=39999, so the printed value shows that the block ran to its end.
    // The one-line variant below ends at 29999 in the same way.
    for (int i = 0; i < 40000; ++i) lines += "x=" + std::to_string(i) + "\n";
    std::string oneLine;
    for (int i = 0; i < 30000; ++i) oneLine += "x=" + std::to_string(i) + ";";
    runCases(
        {
            // Legal depth still evaluates; far beyond it one message.
            {"y = " + ones + "\nprint y", {"10000"}},
            {"y = " + repeated("1", "+", 50000) + "\nprint 2", {"Expression nested too deeply", "2"}},
            {"y = " + repeated("(", "", 450) + "1" + repeated(")", "", 450) + "\nprint y", {"1"}},
            {"{\n" + lines + "}\nprint x", {"39999"}},
            {"{" + oneLine + "}\nprint x", {"29999"}},
            {"a = [" + repeated("2", ",", 100000) + "]\nprint total(a)", {"200000"}},
        },
        300);
}

TEST_F(HostileInput, RecursionRunsAndUnclosedInputEndCleanly) {
    // The script counts before it runs itself, so n holds the number of runs that were let in: the
    // expected 10 means the next one was refused before its first line.
    writeText(dir + "/self.davave", "n = n + 1\nrun \"" + dir + "/self.davave\"\n");
    runCases(
        {
            // Ten runs deep, then the includes' refusal; the session goes on.
            {"n = 0\necho 0\nrun \"" + dir + "/self.davave\"\necho 1\nprint n", {"Includes nested too deeply", "10"}},
            {"function f, x {\n if x > 0 { f = f(x-1) } else { f = 0 }\n}\ny = f(3)",
             {"Stored function f", "Function f: recursive calls are not supported"}},
            {"function h, x { h = x * 2 }\nprint h(h(h(1)))", {"Stored function h", "8"}},
            {"a = import(\"/dev/zero\")", {"Could not open file /dev/zero for reading (a device)", "import: ",
                                           "Error processing function."}},
            {"run \"/dev/zero\"", {"Could not open file /dev/zero for reading (a device)"}},
            {"a = import(\"" + dir + "/fifo\")",
             {"Could not open file " + dir + "/fifo for reading (a named pipe)", "import: ",
              "Error processing function."}},
        },
        100);
    // These inputs cannot go through runCases: the open block or comment would swallow the closing
    // "print 1" as well. The "print 2" inside the open block must not run either, so the message
    // is the only line expected.
    const std::vector<std::pair<std::string, std::string>> open = {
        {"{\nprint 2", "Unterminated block: '{' left open at the end of the input"},
        {"/* a comment", "Unterminated comment: '/*' left open at the end of the input"},
    };
    for (const auto &c : open) {
        const ConsoleRun run = runConsole("print \"--start--\"\n" + c.first + "\n", environment);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(after(run), std::vector<std::string>{c.second}) << c.first;
    }
}

// Starts the console with fork and execl instead of runConsole, so that the process id is known
// and the signal reaches the console itself rather than a shell or timeout around it.
TEST_F(HostileInput, AnInterruptStopsAScriptThatRunsItself) {
    const std::string script = dir + "/forever.davave";
    writeText(script, "for i=1,2000000000 x=i\nrun \"" + script + "\"\n");
    const std::string input = dir + "/forever.in";
    writeText(input, "print \"--start--\"\nrun \"" + script + "\"\nprint 77\n");
    const std::string output = dir + "/forever.out";
    const std::string console = ZZ_BINARY_DIR + "/bin/davave-console";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit leaves the child without running the exit handlers or flushing the stdio buffers
        // it inherited from the test process.
        if (!freopen(input.c_str(), "r", stdin) || !freopen(output.c_str(), "w", stdout)) _exit(3);
        execl(console.c_str(), "davave-console", static_cast<char *>(nullptr));
        _exit(4);
    }
    // The interrupt is sent one second after the script has started (the
    // marker line is out): before that the handler may not stand yet.
    auto started = [&] {
        std::ifstream out(output);
        std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
        return text.find("--start--") != std::string::npos;
    };
    // Waits at most 600 x 100 ms, about a minute; after that the signal is sent even without the
    // marker.
    for (int i = 0; i < 600 && !started(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    kill(child, SIGINT);
    int status = 0;
    // waitpid with WNOHANG returns 0 while the child still runs, so this polls for about 30
    // seconds.
    for (int i = 0; i < 300 && waitpid(child, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // If the loop already collected the child, this call returns -1 and status keeps the value
    // from the loop; 0 means it is still running.
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the interrupt did not stop the script";
    }
    // A console killed by the signal would fail WIFEXITED: it has to survive the interrupt, read
    // on to "print 77" and end normally.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ConsoleRun run;
    std::ifstream in(output);
    for (std::string line; std::getline(in, line);) run.lines.push_back(line);
    const std::vector<std::string> lines = after(run);
    // Must stop the test here, since size() - 2 below would wrap around for fewer than two lines.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Interrupt encountered.");
    EXPECT_EQ(lines.back(), "77");
}

// The declared sizes go far beyond the data: 1000000000D needs 8 bytes an element, 8000000000 in
// all, for a row of 8 bytes. The limit of 200 MB also catches a console that fills such a size in
// memory before refusing it.
TEST_F(HostileInput, ImpossibleSizesAndBrokenTablesAreRefused) {
    const std::string d = dir + "/";
    runCases(
        {
            {"a = readfits(\"" + d + "naxis2097152.fits\")",
             {"Premature end of data", "readfits: ", "Error processing function."}},
            {"a = readfits(\"" + d + "naxis2147483647.fits\")",
             {"Premature end of data", "readfits: ", "Error processing function."}},
            {"a = bytearray(2147483647,2147483647,2147483647)",
             {"Could not allocate enough memory", "bytearray: ", "Error processing function."}},
            {"a = readfitsbintable(\"" + d + "table_2147483647A.fits\", 1, 1)",
             {"Column 1 (TFORM1 = '2147483647A') does not fit in a row of 8 bytes",
              "readfitsbintable: Could not read column!", "readfitsbintable: ",
              "Error processing function."}},
            {"a = readfitsbintable(\"" + d + "table_2147483647E.fits\", 1, 1)",
             {"Column 1 (TFORM1 = '2147483647E') does not fit in a row of 8 bytes",
              "readfitsbintable: Could not read column!", "readfitsbintable: ",
              "Error processing function."}},
            {"a = readfitsbintable(\"" + d + "table_1000000000D.fits\", 1, 1)",
             {"Column 1 (TFORM1 = '1000000000D') does not fit in a row of 8 bytes",
              "readfitsbintable: Could not read column!", "readfitsbintable: ",
              "Error processing function."}},
            // A TDIM whose product overflows leaves the column its plain shape.
            {"a = readfitsbintable(\"" + d + "table_tdim.fits\", 1, 1)\nprint nelements(a)", {"2"}},
            {"a = readfitsall(\"" + d + "extensions_100.fits\")\nprint a", {"List with 101 elements"}},
            {"p = polyroots([1e999, 1, 1])",
             {"polyroots: coefficient 0 is not finite", "polyroots failed", "polyroots: ",
              "Error processing function."}},
            {"p = primes(2147483647)",
             {"primes: at most 105097565 primes fit in 32-bit integers", "primes: ",
              "Error processing function."}},
        },
        200);
}
