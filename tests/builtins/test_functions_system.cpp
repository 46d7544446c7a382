// The built-in functions that ask the file system, the environment and the
// interpreter.
#include "test_functions_fixture.h"
#include "test_dir.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "procedureDispatcher.h"

namespace {

// Gives each test a fresh temporary directory as the working directory, so relative names work and
// listings show only what the test made. The working directory belongs to the whole process, so
// TearDown goes back to the previous one before removing the temporary one.
class FunctionSystem : public FunctionCallTest {
protected:
    void SetUp() override {
        FunctionCallTest::SetUp();
        // mkdtemp replaces the six X's in place, so it needs a writable buffer, not a literal.
        std::string patternText = zz::testPath("zzfuncsysXXXXXX");
        char *pattern = &patternText[0];
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        previous = cwd;
        ASSERT_EQ(chdir(root.c_str()), 0);
    }
    void TearDown() override {
        // Runs even when an assertion in SetUp failed; an empty string means that step was never
        // reached and there is nothing to undo.
        if (!previous.empty()) {
            EXPECT_EQ(chdir(previous.c_str()), 0);
        }
        if (!root.empty()) {
            EXPECT_EQ(std::system(("rm -rf '" + root + "'").c_str()), 0);
        }
        FunctionCallTest::TearDown();
    }
    // A failed ASSERT here leaves only this helper; the calling test carries on.
    static void touch(const std::string &path, size_t bytes = 0) {
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        for (size_t i = 0; i < bytes; ++i) std::fputc('x', f);
        std::fclose(f);
    }

    std::string root;
    std::string previous;
};

TEST_F(FunctionSystem, FilesDirectoriesAndSizes) {
    touch("five.txt", 5);
    ASSERT_EQ(mkdir("sub", 0755), 0);
    EXPECT_EQ(shown(run("fileexists", {str("five.txt")})), "1");
    EXPECT_EQ(shown(run("fileexists", {str("missing")})), "0");
    // A directory opens for reading on Linux, but it is no file.
    EXPECT_EQ(shown(run("fileexists", {str("sub")})), "0");
    EXPECT_EQ(shown(run("filesize", {str("five.txt")})), "5");
    EXPECT_EQ(shown(run("filesize", {str("missing")})), "-1");
    EXPECT_EQ(shown(run("filesize", {str("sub")})), "-1");
}

TEST_F(FunctionSystem, SizesBeyondTwoGigabytesAreReals) {
    FILE *f = std::fopen("big", "wb");
    ASSERT_NE(f, nullptr);
    // Extends the empty file without writing data: 3 * 2^30 = 3221225472, above the 32-bit signed
    // maximum of 2147483647. The LL keeps the shift from overflowing int.
    ASSERT_EQ(ftruncate(fileno(f), 3LL << 30), 0);
    std::fclose(f);
    const conValue r = run("filesize", {str("big")});
    ASSERT_EQ(r.type, typeDbl);
    EXPECT_EQ(r.dvalue, 3221225472.0);
    EXPECT_EQ(shown(run("sprintf", {str("%.0f"), nested(callNode("filesize", {str("big")}))})),
              "3221225472");
}

TEST_F(FunctionSystem, ListingsAreSortedByName) {
    for (const char *name : {"c.fits", "a.fits", "b.fits", "notes.txt"}) touch(name);
    ASSERT_EQ(symlink(".", "loop"), 0);
    ASSERT_EQ(mkdir("a", 0755), 0);
    touch("a/z.fits");
    touch("a/d.fits");
    // '-' sorts before '/', so comparing whole paths would put a-b/e.fits ahead of a/d.fits. The
    // recursive listing below expects the directory names compared instead: a, then a-b.
    ASSERT_EQ(mkdir("a-b", 0755), 0);
    touch("a-b/e.fits");

    EXPECT_EQ(shown(run("dir", {str("*.fits")})), "a.fits\nb.fits\nc.fits");
    // Recursive: every directory in name order, its contents right after
    // it; the link to "." is listed but not followed.
    EXPECT_EQ(shown(run("dir", {str("*.fits"), opt("recursive")})),
              "a/d.fits\na/z.fits\na-b/e.fits\na.fits\nb.fits\nc.fits");
    EXPECT_EQ(shown(run("dir", {})), "a\na-b\na.fits\nb.fits\nc.fits\nloop\nnotes.txt");
    // An empty pattern lists the same as no argument.
    EXPECT_EQ(shown(run("dir", {str("")})), shown(run("dir", {})));
}

TEST_F(FunctionSystem, EnvironmentAndInterpreter) {
    unsetenv("ZZ_UNSET");
    EXPECT_EQ(shown(run("getenv", {str("ZZ_UNSET")})), "");
    setenv("ZZ_SET", "value", 1);
    EXPECT_EQ(shown(run("getenv", {str("ZZ_SET")})), "value");
    unsetenv("ZZ_SET");

    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Compared with getcwd rather than root, which may differ from it if the path holds a symbolic
    // link.
    EXPECT_EQ(shown(run("pwd", {})), cwd);

    EXPECT_EQ(shown(run("isvariable", {str("qq")})), "0");
    newVariable("qq", integer(1));
    EXPECT_EQ(shown(run("isvariable", {str("qq")})), "1");

    // indexBase outlives this test, so its value is put back at the end.
    const int32_t saved = indexBase;
    indexBase = 1;
    EXPECT_EQ(shown(run("indexbase", {})), "1");
    indexBase = 0;
    EXPECT_EQ(shown(run("indexbase", {})), "0");
    indexBase = saved;
}

} // namespace
