// Every message a user can meet speaks in the user's words. Each registered
// function and procedure is called with too few and too many arguments,
// with a value of a type its argument does not take at each position, with
// the usual bad sizes (0 and -5) at each position that takes a number and
// with the usual bad names ("", a missing file, a file name with an
// extension number in brackets) at each position that takes a text. No
// line of any call may hold an internal name (a C++ class or member, a Qt
// line, a note on the internal data type), and what a call says names the
// built-in. The rows are generated from the registry; the built-ins that
// write files, run programs, open windows or wait for input are left out
// (those of the hostile-argument sweep, the file readers being called here:
// they read in a private folder of their own).
#include "test_dir.h"
#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "builtinRegistry.h"
#include "davaveNodes.h"
#include "davave_thread.h"
#include "hostile_exclusions.h"
#include "interpreterMain.h"

namespace {

// The values the calls take, set afresh before each call.
const char *const setters[] = {
    "mn = 1",
    "ms = \"mw_none.fits\"",
    "mt = [\"a\", \"b\"]",
    "ma = fits(8, 8) + 1",
    "mc = 1+2i",
    "ml = list([1, 2], [3, 4])",
};

// A value of a type the mask takes, and one of a type it does not take.
const char *plainValueFor(int32_t mask) {
    if (mask & typeFits) return "ma";
    if (mask & (typeCon | typeDbl)) return "mn";
    if (mask & typeStr) return "ms";
    if (mask & typeStrarr) return "mt";
    if (mask & typeCom) return "mc";
    if (mask & typeTxArr) return "ml";
    return "mn";
}
const char *wrongValueFor(int32_t mask) {
    if (!(mask & (typeCon | typeDbl))) return "mn";
    if (!(mask & typeStrarr) && !(mask & typeStr)) return "mt";
    if (!(mask & typeTxArr)) return "ml";
    if (!(mask & typeCom)) return "mc";
    return nullptr;
}

// The file readers, left out of the hostile sweep, read here.
bool readsOnly(const std::string &name) {
    static const char *const readers[] = {"readfits",           "readfitsextension", "readfitsall",
                                          "readfitsbintable",   "listfitsextensions", "listtablecolumns",
                                          "import",             "fileexists",        "filesize",
                                          "findfile"};
    for (const char *r : readers)
        if (name == r) return true;
    return false;
}

std::string callLine(bool function, const std::string &name, const std::vector<std::string> &args) {
    std::string list;
    for (size_t i = 0; i < args.size(); ++i) list += (i ? ", " : "") + args[i];
    if (function) return "mr = " + name + "(" + list + ")";
    return args.empty() ? name : name + " " + list;
}

// The calls of one built-in.
std::vector<std::string> callsOf(bool function, const builtinEntry &entry) {
    std::vector<std::string> calls;
    const int top = std::min(entry.maximum, builtinMaxArguments);
    std::vector<std::string> plain;
    for (int k = 0; k < top; ++k) plain.push_back(plainValueFor(entry.masks[k]));
    const std::vector<std::string> least(plain.begin(), plain.begin() + entry.minimum);
    if (entry.minimum > 0)
        calls.push_back(callLine(function, entry.name, {plain.begin(), plain.begin() + entry.minimum - 1}));
    if (entry.maximum < builtinMaxArguments) {
        std::vector<std::string> many = plain;
        many.push_back("mn");
        calls.push_back(callLine(function, entry.name, many));
    }
    const int given = std::max(entry.minimum, std::min(top, 3));
    for (int k = 0; k < given; ++k) {
        std::vector<std::string> args(plain.begin(), plain.begin() + given);
        const int32_t mask = entry.masks[k];
        if (const char *wrong = wrongValueFor(mask)) {
            args[k] = wrong;
            calls.push_back(callLine(function, entry.name, args));
        }
        if (mask & (typeCon | typeDbl))
            for (const char *size : {"0", "-5"}) {
                args[k] = size;
                calls.push_back(callLine(function, entry.name, args));
            }
        if (mask & (typeStr | typeFitsFile))
            for (const char *text : {"\"\"", "\"mw_none.fits\"", "\"mw_img.fits[9]\""}) {
                args[k] = text;
                calls.push_back(callLine(function, entry.name, args));
            }
    }
    return calls;
}

// Lines that hold an internal name.
const std::regex internalWords(
    "::|QFSFileEngine|QFile|Bitpix being changed|\\w\\(\\): |Fits object|conValue|davaveType|txString");

// Lines that refuse a call or say what went wrong (the results and notes a
// call prints otherwise need not name it).
const std::regex refusalWords("rror|must|invalid|wrong|cannot|can't|could not|not allowed|out of range|"
                              "no such|negative|too (large|small|many|few)|needs|is not|are not|"
                              "unknown|not implemented|not supported|no extension",
                              std::regex::icase);

// Lines of other parts of the program, left for their own mends: the
// compiled-code library's range notation.
const std::regex otherParts("^\\[-?\\d+:-?\\d+(, -?\\d+:-?\\d+)*\\] out of bounds$");

// Built-ins whose body is an entry of the compiled-code library: there the
// reader's line on a file it cannot open is all that is said (the entry
// returns an empty result), left for that library's own mend.
bool saidByTheCompiledLibrary(const std::string &name, const std::string &line) {
    return (name == "listfitsextensions" || name == "listtablecolumns") &&
           line.rfind("Could not open file for reading: ", 0) == 0;
}

struct slice {
    bool function;
    int part;
};
constexpr int parts = 4;

class MessageWords : public testing::TestWithParam<slice> {
protected:
    static void SetUpTestSuite() {
        if (functionRegistry.empty()) registerFunctions();
        if (procedureRegistry.empty()) registerProcedures();
    }
    void SetUp() override {
        setenv("DAVAVE", "/nonexistent-davave-dir", 1);
        dir_ = zz::newTestDir("words");
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(getcwd(saved_, sizeof saved_), saved_);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(saved_), 0); }
    std::string dir_;
    char saved_[4096] = {};
};

TEST_P(MessageWords, NameTheBuiltInAndNoInternals) {
    const bool function = GetParam().function;
    const std::vector<builtinEntry> &registry = function ? functionRegistry : procedureRegistry;
    // The image the names with brackets name: it exists, with no extension 9.
    std::vector<std::string> lines = {"writefits \"mw_img.fits\", fits(4, 4) + 1"};
    int calls = 0;
    for (size_t row = static_cast<size_t>(GetParam().part); row < registry.size(); row += parts) {
        const builtinEntry &entry = registry[row];
        const std::string name = entry.name;
        if (name.empty() || (isHostileCallExcluded(function, name.c_str()) && !readsOnly(name))) continue;
        // A procedure whose name begins with a digit is called in its
        // function form (the pages show it so).
        if (!function && std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        const bool giza = name.rfind("pg", 0) == 0 || name.rfind("sb", 0) == 0 ||
                          name == "brisko" || name == "colint" || name == "coltab" || name == "colsrf";
        for (const std::string &call : callsOf(function, entry)) {
            for (const char *s : setters) lines.push_back(s);
            if (giza) lines.push_back("pgopen \"/NULL\"");
            std::string shown;
            for (char c : call) shown += c == '"' ? std::string("\\\"") : std::string(1, c);
            lines.push_back("print \"<<" + name + ">>" + shown + "\"");
            lines.push_back(call);
            if (giza) lines.push_back("pgend");
            ++calls;
        }
    }
    lines.push_back("print \"<<end>>\"");

    QStringList texts;
    installConsoleSink([&](const QString &t) {
        QString text = t;
        while (text.endsWith('\n')) text.chop(1);
        texts.append(text);
    });
    reopenCommandQueue();
    for (const std::string &line : lines) appendCommand(QString::fromStdString(line));
    appendCommand(QStringLiteral("exit"));
    closeCommandQueue();
    ASSERT_EQ(interpreterMain(), 0);
    installConsoleSink({});
    ASSERT_TRUE(texts.contains("<<end>>")) << "the calls did not all run";

    // The lines of each call, after its marker.
    std::string name, call;
    std::vector<std::string> said;
    int checked = 0;
    auto judge = [&] {
        if (call.empty()) return;
        ++checked;
        bool named = false, refused = false;
        for (const std::string &line : said) {
            if (std::regex_search(line, otherParts) || saidByTheCompiledLibrary(name, line)) continue;
            EXPECT_FALSE(std::regex_search(line, internalWords)) << call << " -> " << line;
            named = named || line.find(name) != std::string::npos;
            refused = refused || std::regex_search(line, refusalWords);
        }
        if (!refused) return;
        std::string all;
        for (const std::string &line : said) all += "\n  " + line;
        EXPECT_TRUE(named) << call << " says nothing of " << name << ":" << all;
    };
    for (const QString &t : texts) {
        const std::string text = t.toStdString();
        if (text.rfind("<<", 0) == 0) {
            judge();
            said.clear();
            const size_t end = text.find(">>");
            name = end == std::string::npos ? std::string() : text.substr(2, end - 2);
            call = end == std::string::npos ? std::string() : text.substr(end + 2);
            continue;
        }
        if (!text.empty() && text.rfind("DAVAVE>", 0) != 0) said.push_back(text);
    }
    EXPECT_EQ(checked, calls);
    EXPECT_GT(calls, 100);
}

std::string partName(const testing::TestParamInfo<slice> &info) {
    return std::string(info.param.function ? "Functions" : "Procedures") + std::to_string(info.param.part);
}

INSTANTIATE_TEST_SUITE_P(All, MessageWords,
                         testing::Values(slice{true, 0}, slice{true, 1}, slice{true, 2}, slice{true, 3},
                                         slice{false, 0}, slice{false, 1}, slice{false, 2}, slice{false, 3}),
                         partName);

} // namespace
