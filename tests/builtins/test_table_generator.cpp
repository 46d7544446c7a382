// The generator must refuse lists that would shift ids or lose data, rather
// than produce a table that compiles but is wrong.
#include <gtest/gtest.h>
#include "test_dir.h"
#include "test_paths.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Gives each test its own temporary directory. run() writes the three lists there and starts the
// generator, which writes out.cpp beside them for output() to read.
class TableGenerator : public ::testing::Test {
protected:
    void SetUp() override {
        std::string patternText = zz::testPath("zz_tablegen_XXXXXX");
        // mkdtemp overwrites the XXXXXX in place, so it needs a writable buffer rather than a
        // string literal.
        char *pattern = &patternText[0];
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // rmdir removes only an empty directory, so a further file written by run() must be added
        // to this list. Unlinking one that does not exist does no harm.
        for (const char *f : {"/f.txt", "/p.txt", "/a.txt", "/out.cpp"}) unlink((dir + f).c_str());
        rmdir(dir.c_str());
    }
    // Runs the generator on the three lists; returns its exit status.
    int run(const std::string &functions, const std::string &procedures,
            const std::string &aliases = "") {
        // Each temporary stream closes at the end of its statement, so the lists are complete on
        // disk before the generator starts. Opening truncates, which lets a test call run()
        // repeatedly.
        std::ofstream(dir + "/f.txt") << functions;
        std::ofstream(dir + "/p.txt") << procedures;
        std::ofstream(dir + "/a.txt") << aliases;
        const std::string cmd = std::string(ZZ_PYTHON3) + " " + ZZ_SOURCE_DIR + "/builtins/gen_builtin_tables.py " + dir +
                                "/f.txt " + dir + "/p.txt " + dir + "/a.txt " + dir +
                                "/out.cpp 2>/dev/null";
        // On POSIX this is a wait status, not the plain exit code, so callers compare it with 0
        // only.
        return std::system(cmd.c_str());
    }
    // Gives an empty string when there is no out.cpp. An earlier run's table could still be there,
    // so check that run() returned 0 first.
    std::string output() const {
        std::ifstream in(dir + "/out.cpp");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir;
};

const char *goodProcedures = "- 0 `p` 0-0: n\n";

} // namespace

// Each group of type letters becomes one mask with a bit per letter: n alone is 0x1, and the nine
// letters of the first group set nine bits in 0x19eb. The number after the masks counts the
// options, whose case is kept.
TEST_F(TableGenerator, MapsLettersAndKeepsOrder) {
    ASSERT_EQ(run("- 0 `a` 1-2: nvrscaftl va; /x /Y\n\n- 1 `b2_` 0-0: n\n", goodProcedures), 0);
    const std::string out = output();
    EXPECT_NE(out.find(R"({"a", 1, 2, {0x19eb, 0x82}, 2, {"x", "Y"}},)"), std::string::npos) << out;
    EXPECT_NE(out.find(R"({"b2_", 0, 0, {0x1}, 0, {}},)"), std::string::npos) << out;
    EXPECT_LT(out.find("\"a\""), out.find("\"b2_\""));
    EXPECT_NE(out.find(R"({"p", 0, 0, {0x1}, 0, {}},)"), std::string::npos) << out;
}

TEST_F(TableGenerator, RefusesBadLists) {
    // Ten options are the most a procedure may have: the last bad row adds /k as an eleventh and
    // is refused, while the ten alone pass at the end.
    const std::string tenOptions = "/a /b /c /d /e /f /g /h /i /j";
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"- 0 `a` 1-1: n\n- 2 `b` 1-1: n\n", goodProcedures},            // a dropped row
        {"- 1 `a` 1-1: n\n- 0 `b` 1-1: n\n", goodProcedures},            // swapped rows
        {"- 0 `a` 1-1: nx\n", goodProcedures},                           // unknown type letter
        {"- 0 `a` 2-1: n\n", goodProcedures},                            // minimum above maximum
        {"- 0 `a` 1-21: n\n", goodProcedures},                           // more than 20 arguments
        {"- 0 `a` 1-1 n\n", goodProcedures},                             // malformed
        {"", goodProcedures},                                            // empty list
        {"- 0 `a` 1-1: n\n", "- 0 `p` 1-1: n; " + tenOptions + " /k\n"}, // 11 procedure options
    };
    for (const auto &[f, p] : bad) EXPECT_NE(run(f, p), 0) << f << p;
    EXPECT_EQ(run("- 0 `a` 1-1: n\n", "- 0 `p` 1-1: n; " + tenOptions + "\n"), 0);
}

TEST_F(TableGenerator, AliasesAreOtherNames) {
    const std::string functions = "- 0 `a` 1-1: n\n- 1 `b` 1-1: n\n";
    ASSERT_EQ(run(functions, goodProcedures, "- `aa` `a`\n- `bb` `b`\n"), 0);
    const std::string out = output();
    EXPECT_NE(out.find(R"({"aa", "a"},)"), std::string::npos) << out;
    EXPECT_NE(out.find("builtinAliasCount = 2;"), std::string::npos) << out;
    EXPECT_EQ(run(functions, goodProcedures, "- `aa` `c`\n"), 0); // a target left to other code
    EXPECT_NE(run(functions, goodProcedures, "- `a` `b`\n"), 0);  // a function's own name
    EXPECT_NE(run(functions, goodProcedures, "- aa a\n"), 0);     // malformed
}
