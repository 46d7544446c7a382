/*
 * Checks txStringList as a container, as the result of splitting text and reading files, and as
 * the return type of the directory listing functions. Disk tests run inside a TempCwd and use
 * relative names, so they depend on the current directory, which belongs to the whole process;
 * such tests cannot share a process in parallel. Messages and debug traces are read through
 * CapturedConsole. Lists are turned into plain vectors before comparison, sorted where the order
 * of directory entries is not part of the contract.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console_sink.h"
#include "txOutput.h"
#include "txStringList.h"

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

Strings strings(const txStringList &l) { return Strings(l.begin(), l.end()); }

// Directory entries come in no fixed order, so listings are compared in sorted form.
Strings sorted(const txStringList &l) {
    Strings s = strings(l);
    std::sort(s.begin(), s.end());
    return s;
}

// A fresh temporary directory that is also the current directory while the
// object lives; the old current directory and the files are restored.
class TempCwd {
public:
    TempCwd() {
        old_ = fs::current_path();
        std::string tmpl = (fs::temp_directory_path() / "zz_strlist_XXXXXX").string();
        // mkdtemp replaces the X characters in the buffer itself, so it needs a writable string
        // and not a literal.
        dir_ = mkdtemp(&tmpl[0]);
        fs::current_path(dir_);
    }
    ~TempCwd() {
        // Leaves the directory before deleting it, so the process is not left standing in a
        // removed one. The error_code overload keeps a failed removal from throwing out of the
        // destructor.
        fs::current_path(old_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path &dir() const { return dir_; }

private:
    fs::path old_, dir_;
};

void writeFile(const fs::path &p, const std::string &bytes) {
    // Binary mode writes CR, LF and NUL bytes exactly as given. The stream closes on return, so
    // the bytes are in the file before a test reads it.
    std::ofstream f(p, std::ios::binary);
    f << bytes;
}

} // namespace

TEST(StringList, Split) {
    // A separator ends a field, and a last field is added only if text remains. So "a," has one
    // field, "," has one empty field, and empty text has none.
    const struct {
        const char *text;
        Strings fields;
    } cases[] = {
        {"a,b", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {",a", {"", "a"}},
        {"a,", {"a"}},
        {"", {}},
        {",", {""}},
        {",,", {"", ""}},
        {"abc", {"abc"}},
        {"a,b,", {"a", "b"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        txStringList l = txStringList::split(',', c.text);
        EXPECT_EQ(strings(l), c.fields);
        EXPECT_STREQ(l.getFileName(), "");
        EXPECT_STREQ(l.getColumnName(), "");
    }
}

TEST(StringList, SplitLines) {
    // CR LF and LF CR each count as one line end, while the same character twice counts as two.
    // "a\n\r\nb" is read as the pair \n\r followed by a lone \n, which gives one empty line
    // between a and b.
    const struct {
        const char *text;
        Strings lines;
    } cases[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\n\rb", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n", {"a"}},
        {"a\r\n", {"a"}},
        {"\nb", {"", "b"}},
        {"", {}},
        {"a\n\r\nb", {"a", "", "b"}},
        {"one line", {"one line"}},
    };
    for (const auto &c : cases) {
        // PrintToString escapes the control characters, so the failing row can be read in the
        // report.
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(strings(txStringList::splitLines(c.text)), c.lines);
    }
}

TEST(StringList, SplitTracesOnlyInDebugMode) {
    CapturedConsole console;
    txStringList::split(',', "a,,b");
    EXPECT_TRUE(console.texts().isEmpty());
    debugFlag = 1;
    // Three traces, one per way to add a field: text before a separator, a separator right at the
    // field's start, and the remainder after the last separator.
    txStringList::split(',', "a,,b");
    debugFlag = 0;
    EXPECT_EQ(console.texts(), QStringList({"pos > oldpos: pushed a", "pos==oldpos:  pushed ",
                                            "last:         pushed b"}));
}

TEST(StringList, Operations) {
    txStringList l;
    EXPECT_EQ(l.count(), 0);
    l.append(txString("b"));
    l.append("c");
    l.prepend("a");
    EXPECT_EQ(strings(l), Strings({"a", "b", "c"}));
    EXPECT_EQ(l.first(), "a");
    l.removeAt(1);
    EXPECT_EQ(strings(l), Strings({"a", "c"}));
    l.setFileName("f.fits");
    l.setColumnName("NAME");

    txStringList other;
    other.setFileName("other");
    other.append("x");
    // Appending a list takes over its elements only; the receiver keeps its own file and column
    // names.
    other.append(l);
    EXPECT_EQ(strings(other), Strings({"x", "a", "c"}));
    EXPECT_STREQ(other.getFileName(), "other");
    EXPECT_STREQ(other.getColumnName(), "");

    // Appending a list to itself must double it once, so the source range has to be fixed before
    // the list grows.
    other.append(other);
    EXPECT_EQ(strings(other), Strings({"x", "a", "c", "x", "a", "c"}));

    txStringList copy(l);
    EXPECT_EQ(strings(copy), strings(l));
    EXPECT_STREQ(copy.getFileName(), "f.fits");
    EXPECT_STREQ(copy.getColumnName(), "NAME");
    // Assignment, unlike append, also takes over the names, so the column name becomes empty.
    copy = other;
    EXPECT_EQ(copy.count(), 6);
    EXPECT_STREQ(copy.getColumnName(), "");
}

TEST(StringList, ReadFile) {
    TempCwd tmp;
    // A NUL byte ends the content: in nul.txt the line "tw" is cut there and "three" is never
    // reached. A final newline adds no empty line, but a file holding just a newline has one.
    const struct {
        const char *name;
        std::string bytes;
        Strings lines;
    } cases[] = {
        {"lf.txt", "one\ntwo\n\nfour\n", {"one", "two", "", "four"}},
        {"crlf.txt", "one\r\ntwo\r\n\r\nfour\r\n", {"one", "two", "", "four"}},
        {"nofinal.txt", "one\ntwo", {"one", "two"}},
        {"empty.txt", "", {}},
        {"lone.txt", "\n", {""}},
        {"nul.txt", std::string("one\ntw\0o\nthree\n", 15), {"one", "tw"}},
        {"leadingnul.txt", std::string("\0abc", 4), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.name, c.bytes);
        txStringList l;
        // The old element and both names are set so that the checks can show that a successful
        // read replaces everything.
        l.append("old");
        l.setFileName("was");
        l.setColumnName("set");
        ASSERT_TRUE(l.readFile(c.name));
        EXPECT_EQ(strings(l), c.lines);
        EXPECT_STREQ(l.getFileName(), "");
        EXPECT_STREQ(l.getColumnName(), "");
    }

    // Files larger than one read are read whole.
    std::string big;
    // Close to 1.5 MB in total. The exact count below also shows that no CR LF pair was split into
    // two line ends.
    for (int i = 0; i < 200000; ++i) big += std::to_string(i) + "\r\n";
    writeFile("big.txt", big);
    txStringList l;
    ASSERT_TRUE(l.readFile("big.txt"));
    ASSERT_EQ(l.count(), 200000);
    EXPECT_EQ(l[199999], "199999");
}

TEST(StringList, ReadFileFailureKeepsTheList) {
    TempCwd tmp;
    fs::create_directory("adir");
    const struct {
        const char *name;
        const char *message;
    } cases[] = {
        {"/no/such.txt", "Could not open file /no/such.txt for reading"},
        {"adir", "Could not open file adir for reading (a directory)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CapturedConsole console;
        txStringList l;
        l.append("x");
        EXPECT_FALSE(l.readFile(c.name));
        // A failed read leaves the earlier element in place, for a missing file as for a
        // directory.
        EXPECT_EQ(strings(l), Strings({"x"}));
        EXPECT_EQ(console.texts(), QStringList({c.message}));
    }
}

// Builds a small tree whose names differ in case, length and suffix. The directory d.fits matches
// the file pattern itself, and its link loop.fits leads back to the parent, so a walk that
// followed links would go round in circles.
class Listing : public testing::Test {
protected:
    void SetUp() override {
        for (const char *f : {"a.fits", "a.fitsx", "A.FITS", "ab.fits", "b.txt"}) writeFile(f, "");
        fs::create_directory("d.fits");
        writeFile("d.fits/y.fits", "");
        fs::create_directory_symlink("..", "d.fits/loop.fits");
    }
    // Constructed before SetUp runs, so the relative names used there land in the temporary
    // directory.
    TempCwd tmp;
};

TEST_F(Listing, ListDirectory) {
    // The pattern must cover the whole name, with case respected: "*.fits" excludes a.fitsx and
    // A.FITS. Directories are listed like files. An unfinished set such as "[" yields an empty
    // list.
    const struct {
        const char *pattern;
        Strings names;
    } cases[] = {
        {"*.fits", {"a.fits", "ab.fits", "d.fits"}},
        {"?.fits", {"a.fits", "d.fits"}},
        {"[ab].fits", {"a.fits"}},
        {"*", {"A.FITS", "a.fits", "a.fitsx", "ab.fits", "b.txt", "d.fits"}},
        {"", {}},
        {"a.fits", {"a.fits"}},
        {"a?fits", {"a.fits"}},
        {"*.FITS", {"A.FITS"}},
        {"*.txt*", {"b.txt"}},
        {"nomatch*", {}},
        {"[", {}},
    };
    CapturedConsole console;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        testing::internal::CaptureStdout();
        txStringList l = listDirectory(c.pattern);
        // Ends the capture before the checks, so that their failure reports are not swallowed.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(sorted(l), c.names);
        EXPECT_STREQ(l.getFileName(), "");
    }
    EXPECT_TRUE(console.texts().isEmpty());
}

TEST_F(Listing, FindFilesRecursive) {
    txStringList l = findFilesRecursive("*.fits");
    // The link appears as an entry but is not entered; otherwise d.fits/loop.fits/a.fits would be
    // listed too.
    EXPECT_EQ(sorted(l),
              Strings({"a.fits", "ab.fits", "d.fits", "d.fits/loop.fits", "d.fits/y.fits"}));
    const Strings s = strings(l);
    // Index of a name in the unsorted result, used to check that a directory comes before its
    // contents.
    auto at = [&](const char *name) { return std::find(s.begin(), s.end(), name) - s.begin(); };
    EXPECT_LT(at("d.fits"), at("d.fits/y.fits"));
    EXPECT_LT(at("d.fits"), at("d.fits/loop.fits"));
    // The pattern is compared with the last name only, not with the path in front of it.
    EXPECT_EQ(sorted(findFilesRecursive("y.*")), Strings({"d.fits/y.fits"}));
    EXPECT_TRUE(findFilesRecursive("").empty());
}

TEST_F(Listing, RecursivePathsKeepNamesEndingInADot) {
    fs::create_directories("v./w");
    writeFile("v./w/z.fits", "");
    // The dot in "v." stands right before a slash and must survive when the path is put together.
    txStringList l = findFilesRecursive("z.fits");
    EXPECT_EQ(strings(l), Strings({"v./w/z.fits"}));
}

TEST(StringList, CurrentDirectoryHasNoLengthLimit) {
    TempCwd tmp;
    fs::path deep = tmp.dir();
    // Each name stays at 100 characters, below the usual limit of 255 for one name, while the
    // whole path grows past 1600.
    const std::string part(100, 'd');
    while (deep.string().size() <= 1600) deep /= part;
    fs::create_directories(deep);
    fs::current_path(deep);
    EXPECT_EQ(std::string(currentDirectory()), fs::current_path().string());
    EXPECT_GT(currentDirectory().size(), 1500u);
}
