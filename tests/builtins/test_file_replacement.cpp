// Writes that lose nothing: every writer of the language replaces a file
// only with a complete new one. Under a file-size limit (a full quota), and
// when the program is killed half way, the file of that name is the old one
// or the new one, whole; an extension append that fails leaves the file
// holding exactly its old units; permissions, links and devices are kept.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "console_process.h"
#include "file_limits.h"
#include "fits_verify.h"
#include "python_runner.h"
#include "test_dir.h"

namespace {

using Lines = std::vector<std::string>;

const std::string oldText = [] {
    std::string s;
    for (int i = 0; i < 400; ++i) s += "line " + std::to_string(i) + " of a file the user keeps\n";
    return s;
}();

bool contains(const Lines &lines, const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string joined(const Lines &lines) {
    std::string s;
    for (const std::string &l : lines) s += l + " | ";
    return s;
}

// Each writer over an existing file, its files limited so that the new
// content cannot be written whole.
struct limitedWrite {
    const char *what;
    const char *prepare; // run first without a limit (inputs of the writer)
    const char *statement;
    const char *target;
    rlim_t limit;
    const char *line; // the console line, "{f}" the target's name
};

const limitedWrite limitedWrites[] = {
    {"writefits of an array", "", "b = fits(300, 300) + 1\nwritefits \"t.fits\", b", "t.fits",
     100000,
     "writefits: Could not write file t.fits: File too large; the previous file is unchanged"},
    {"writefits of a list", "",
     "b = fits(100, 100) + 1\nwritefits \"t.fits\", list(b, b, b, b)", "t.fits", 100000,
     "writefits: Could not write file t.fits: File too large; the previous file is unchanged"},
    {"the value writer", "", "b = fits(300, 300) + 1\nt.fits = b", "t.fits", 100000,
     "Could not write file t.fits: File too large; the previous file is unchanged"},
    {"export of an array", "", "b = fits(300, 300) + 1\nexport \"t.txt\", b", "t.txt", 100000,
     "export: Could not write file t.txt: File too large; the previous file is unchanged"},
    {"export of a string array", "",
     "s = stringarray(30000)\ns[*] = \"a line of text\"\nexport \"t.txt\", s", "t.txt", 100000,
     "export: Could not write file t.txt: File too large; the previous file is unchanged"},
    {"writebmp of one array", "", "b = fits(300, 300) + 1\nwritebmp \"t.bmp\", b", "t.bmp",
     100000,
     "writebmp: Could not write file t.bmp: File too large; the previous file is unchanged"},
    {"writebmp of three arrays", "", "b = fits(300, 300) + 1\nwritebmp \"t.bmp\", b, b, b",
     "t.bmp", 100000,
     "writebmp: Could not write file t.bmp: File too large; the previous file is unchanged"},
    {"cubemerge", "writefits \"p1.fits\", fits(200, 200) + 1\nwritefits \"p2.fits\", fits(200, 200) + 2",
     "cubemerge \"t.fits\", [\"p1.fits\", \"p2.fits\"]", "t.fits", 200000,
     "cubemerge: Could not write file t.fits: File too large; the previous file is unchanged"},
    {"a PNG plot file", "", "plotdevice = \"t.png/PNG\"\nplot [1, 5, 2, 7, 3]", "t.png", 1000,
     "PGPLOT: could not write \"t.png\": File too large; the previous file is unchanged"},
    {"a GIF plot file", "", "plotdevice = \"t.gif/GIF\"\nplot [1, 5, 2, 7, 3]", "t.gif", 1000,
     "PGPLOT: could not write \"t.gif\": File too large; the previous file is unchanged"},
};

TEST(WritesUnderAFileLimit, EachWriterLeavesTheOldFileWhole) {
    for (const limitedWrite &c : limitedWrites) {
        SCOPED_TRACE(c.what);
        const std::string dir = zz::newTestDir("limit");
        ASSERT_FALSE(dir.empty());
        if (*c.prepare) zz::runConsoleUnderFileLimit(dir, c.prepare, 0);
        const std::string target = dir + "/" + c.target;
        zz::writeBytes(target, oldText);
        const std::set<std::string> before = zz::directoryNames(dir);
        const Lines lines = zz::runConsoleUnderFileLimit(dir, c.statement, c.limit);
        EXPECT_TRUE(contains(lines, c.line)) << joined(lines);
        EXPECT_EQ(zz::fileBytes(target), oldText);
        // Nothing new beside it either.
        EXPECT_EQ(zz::directoryNames(dir), before);
    }
}

// The same writers without the limit write the new file (the limit, not
// the way of writing, made them fail above).
TEST(WritesUnderAFileLimit, WithoutTheLimitTheNewFileReplacesTheOld) {
    for (const limitedWrite &c : limitedWrites) {
        SCOPED_TRACE(c.what);
        const std::string dir = zz::newTestDir("nolimit");
        ASSERT_FALSE(dir.empty());
        if (*c.prepare) zz::runConsoleUnderFileLimit(dir, c.prepare, 0);
        const std::string target = dir + "/" + c.target;
        zz::writeBytes(target, oldText);
        chmod(target.c_str(), 0640);
        std::set<std::string> expected = zz::directoryNames(dir);
        const Lines lines = zz::runConsoleUnderFileLimit(dir, c.statement, 0);
        EXPECT_FALSE(contains(lines, c.line)) << joined(lines);
        const std::string now = zz::fileBytes(target);
        EXPECT_NE(now, oldText);
        EXPECT_GT(now.size(), 0u);
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        // The replaced file keeps the permissions of the old one.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(zz::directoryNames(dir), expected);
    }
}

TEST(WritesUnderAFileLimit, AFailedAppendLeavesTheUnitsTheFileHeld) {
    const std::string dir = zz::newTestDir("append");
    ASSERT_FALSE(dir.empty());
    zz::runConsoleUnderFileLimit(dir, "a = fits(100, 100) + 1\nwritefits \"m.fits\", list(a, a)", 0);
    const std::string file = dir + "/m.fits";
    const std::string before = zz::fileBytes(file);
    ASSERT_EQ(before.size(), 86400u);
    // The limit lets the append write part of the new unit, then fails it.
    const Lines lines = zz::runConsoleUnderFileLimit(
        dir, "b = fits(300, 300) + 1\nwritefits \"m.fits\", b, /ext", 150000);
    EXPECT_TRUE(contains(lines, "writefits: Could not append an IMAGE extension to m.fits: File too "
                                "large; the file is unchanged"))
        << joined(lines);
    EXPECT_EQ(zz::fileBytes(file), before);
    const Lines read = zz::runConsoleUnderFileLimit(
        dir, "l = readfitsall(\"m.fits\")\nprint l\nprint total(l[1])", 0);
    EXPECT_EQ(read, (Lines{"List with 2 elements", " 10000"}));
    EXPECT_NE(verify(file).find("verification OK"), std::string::npos) << verify(file);
    EXPECT_EQ(runPython("import warnings\nwarnings.simplefilter('error')\n"
                        "from astropy.io import fits\n"
                        "with fits.open('" + file + "') as h:\n"
                        "    print(len(h), h[1].data.shape)\n"),
              "2 (100, 100)\n");
    // Without the limit the same append adds the third unit.
    zz::runConsoleUnderFileLimit(dir, "b = fits(300, 300) + 1\nwritefits \"m.fits\", b, /ext", 0);
    EXPECT_EQ(zz::runConsoleUnderFileLimit(dir, "print readfitsall(\"m.fits\")", 0),
              (Lines{"List with 3 elements"}));
}

// ---- Killed during the write -------------------------------------------------------------

// The size of the file the console process `pid` writes in `dir` (a
// descriptor of it opened for writing that is not the target), or -1.
long long sizeBeingWritten(pid_t pid, const std::string &dir, const std::string &target) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    long long size = -1;
    for (const std::string &fd : zz::directoryNames(fds)) {
        char link[PATH_MAX];
        const ssize_t n = readlink((fds + "/" + fd).c_str(), link, sizeof link - 1);
        if (n <= 0) continue;
        const std::string to(link, static_cast<size_t>(n));
        if (to.rfind(dir + "/", 0) != 0 || to == target) continue;
        struct stat st;
        if (stat((fds + "/" + fd).c_str(), &st) == 0) size = std::max<long long>(size, st.st_size);
    }
    return size;
}

TEST(KilledWrites, TheFileIsTheOldOrTheNewOneWhole) {
    // 4096 x 4096 doubles: 134 MB of data. The console is killed before
    // the write, when the new file holds a quarter, a half and nine tenths
    // of it, and after the write.
    const long long dataBytes = 4096LL * 4096 * 8;
    const double moments[] = {0.0, 0.25, 0.5, 0.9, 2.0};
    int oldSeen = 0, newSeen = 0;
    for (double moment : moments) {
        SCOPED_TRACE(moment);
        const std::string dir = zz::newTestDir("kill");
        ASSERT_FALSE(dir.empty());
        zz::runConsoleUnderFileLimit(dir, "writefits \"t.fits\", fits(100, 100) + 1", 0);
        const std::string target = dir + "/t.fits";
        const std::string old = zz::fileBytes(target);
        ASSERT_EQ(old.size(), 43200u);
        {
            ConsoleProcess console(dir);
            // The console waits in `read` for a line: killed there, it has
            // not begun the write.
            console.send("b = doublearray(4096, 4096) + 2");
            console.send("x = \"\"");
            console.send("print \"--ready--\"");
            console.send("read \"\", x");
            ASSERT_TRUE(console.waitFor("--ready--"));
            if (moment > 0.0) {
                console.send("go");
                console.send("writefits \"t.fits\", b");
                console.send("print \"--written--\"");
            }
            if (moment > 1.0) {
                ASSERT_TRUE(console.waitFor("--written--"));
            } else if (moment > 0.0) {
                // Waits for the new file to grow that far, or for the write
                // to end (a fast disk may finish it between two looks).
                const long long wanted = static_cast<long long>(moment * double(dataBytes));
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (std::chrono::steady_clock::now() < deadline) {
                    if (sizeBeingWritten(console.pid(), dir, target) >= wanted) break;
                    struct stat now;
                    if (stat(target.c_str(), &now) == 0 && now.st_size != 43200) break;
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
            kill(console.pid(), SIGKILL);
        }
        const Lines read = zz::runConsoleUnderFileLimit(
            dir, "a = readfits(\"t.fits\")\nprint naxis1(a), a[7, 9]", 0);
        if (zz::fileBytes(target) == old) {
            ++oldSeen;
            EXPECT_EQ(read, (Lines{"100", "     1"}));
        } else {
            ++newSeen;
            struct stat st;
            ASSERT_EQ(stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_size, 2880 + (dataBytes + 2879) / 2880 * 2880);
            EXPECT_EQ(read, (Lines{"4096", "     2"}));
        }
    }
    // The first kill comes before the write, the last after it.
    EXPECT_GE(oldSeen, 1);
    EXPECT_GE(newSeen, 1);
}

// ---- What is replaced and how -----------------------------------------------------------

TEST(ReplacedFiles, LinksDevicesAndFoldersAreTreatedAsTheyAre) {
    const std::string dir = zz::newTestDir("kinds");
    ASSERT_FALSE(dir.empty());
    // A link stays a link; the file it points to is the one replaced.
    zz::writeBytes(dir + "/real.fits", oldText);
    ASSERT_EQ(symlink("real.fits", (dir + "/link.fits").c_str()), 0);
    mkdir((dir + "/folder").c_str(), 0755);
    mkfifo((dir + "/pipe").c_str(), 0644);
    const Lines lines = zz::runConsoleUnderFileLimit(
        dir,
        "writefits \"link.fits\", [1, 2]\n"
        "writefits \"/dev/null\", [1, 2]\nexport \"/dev/null\", [1, 2]\n"
        "writefits \"folder\", [1, 2]\nexport \"pipe\", [1, 2]\nprint \"after\"",
        0);
    EXPECT_EQ(lines, (Lines{"writefits: Could not open file for writing: folder: Is a directory",
                            "export: Could not open file pipe for writing: a named pipe that "
                            "nobody reads",
                            "after"}));
    struct stat st;
    ASSERT_EQ(lstat((dir + "/link.fits").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(verify(dir + "/real.fits").find("verification OK"), std::string::npos);
    EXPECT_EQ(zz::directoryNames(dir),
              (std::set<std::string>{"real.fits", "link.fits", "folder", "pipe"}));
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // A file the user may not write is not replaced behind its back (the
    // superuser may write any file).
    if (geteuid() != 0) {
        zz::writeBytes(dir + "/kept.fits", oldText);
        chmod((dir + "/kept.fits").c_str(), 0444);
        EXPECT_EQ(zz::runConsoleUnderFileLimit(dir, "writefits \"kept.fits\", [1]", 0),
                  (Lines{"writefits: Could not open file for writing: kept.fits: Permission "
                         "denied; the previous file is unchanged"}));
        EXPECT_EQ(zz::fileBytes(dir + "/kept.fits"), oldText);
    }
}

} // namespace
