// Every file of the IDL astronomy library (Debian's gdl-astrolib) fed as
// it is to compile /idl, one after another in one console: no crash, no
// hang, no compiler text without the line that names what failed, no
// command line or translated text, and the console still answers
// afterwards. Slow (the compiler runs for every routine that translates):
// the suite carries the label "large".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>

#include "console_runner.h"
#include "console_scratch.h"

namespace {

const char *const libraryDir = "/usr/share/gnudatalanguage/astrolib";

// The .pro files below the directory (its subdirectories too when asked),
// as paths, sorted.
void collectFiles(const std::string &dir, bool recurse, std::vector<std::string> &files) {
    DIR *d = opendir(dir.c_str());
    if (!d) return;
    while (dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = dir + "/" + name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pro") == 0)
            files.push_back(path);
        else if (recurse && e->d_type == DT_DIR)
            collectFiles(path, true, files);
    }
    closedir(d);
}

std::vector<std::string> libraryFiles(const std::string &dir, bool recurse) {
    std::vector<std::string> files;
    collectFiles(dir, recurse, files);
    std::sort(files.begin(), files.end());
    return files;
}

class LargeIdlAstrolib : public ConsoleScratchTest {
protected:
    // Feeds the files one after another to compile /idl in one console.
    void compileAll(const std::vector<std::string> &files);
};

TEST_F(LargeIdlAstrolib, EveryFileCompilesOrIsRefused) {
    const std::vector<std::string> files = libraryFiles(libraryDir, false);
    if (files.empty()) GTEST_SKIP() << "the IDL astronomy library (gdl-astrolib) is not installed";
    compileAll(files);
}

// GDL's own library of IDL routines, the same way.
TEST_F(LargeIdlAstrolib, EveryFileOfGdlsLibraryCompilesOrIsRefused) {
    const std::vector<std::string> files = libraryFiles("/usr/share/gnudatalanguage/lib", true);
    if (files.empty()) GTEST_SKIP() << "GDL's library is not installed";
    compileAll(files);
}

void LargeIdlAstrolib::compileAll(const std::vector<std::string> &files) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    std::string script;
    for (size_t i = 0; i < files.size(); ++i)
        script += "print \"--file " + std::to_string(i) + "--\"\ncompile \"" + files[i] +
                  "\", /idl\nprint 1+1\n";
    script += "print \"--done--\"\n";
    const ConsoleRun r = runConsole(script, "cd '" + dir_ + "' && TMPDIR='" + dir_ + "'");
    ASSERT_EQ(r.status, 0) << r.output.substr(r.output.size() > 4000 ? r.output.size() - 4000 : 0);

    int compiled = 0, refused = 0, failedBuilds = 0;
    size_t at = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string marker = "--file " + std::to_string(i) + "--";
        while (at < r.lines.size() && r.lines[at] != marker) ++at;
        ASSERT_LT(at, r.lines.size()) << "no output for " << files[i];
        const std::string next =
            i + 1 < files.size() ? "--file " + std::to_string(i + 1) + "--" : "--done--";
        bool answered = false, named = false;
        for (size_t j = at + 1; j < r.lines.size() && r.lines[j] != next; ++j) {
            const std::string &line = r.lines[j];
            if (line == "2") answered = true;
            if (line.rfind("line ", 0) == 0) ++refused, named = true;
            if (line.rfind("Compiled ", 0) == 0) ++compiled;
            if (line.rfind(">>>", 0) == 0) named = true;
            // Without /verbose neither the compiler's command line nor the
            // translated text is shown.
            EXPECT_NE(line.rfind("g++ ", 0), 0u) << files[i] << ": " << line;
            EXPECT_NE(line.rfind("idl2c ==> ", 0), 0u) << files[i] << ": " << line;
            // Compiler text comes after a line that says what failed.
            if (line.find(": error: ") != std::string::npos) {
                EXPECT_TRUE(named) << files[i] << ": " << line;
                ++failedBuilds;
            }
        }
        EXPECT_TRUE(answered) << files[i] << ": print 1+1 gave no 2 after it";
    }
    std::printf(
        "%zu files: %d routines compiled, %d files refused with a line, %d compiler errors\n",
        files.size(), compiled, refused, failedBuilds);
}

} // namespace
