// The help pages: one for every built-in, their calling forms equal to what
// the argument check accepts, every name in the index pages once, and every
// page's example printing what the page shows and leaving the user's files
// in the folder where it runs as they were.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "builtinTables.h"
#include "console_runner.h"
#include "test_paths.h"

namespace {

const std::string sourceDir = ZZ_SOURCE_DIR + "/docs/help/";
const std::string pageDir = ZZ_BINARY_DIR + "/bin/doc/";
using Lines = std::vector<std::string>;

std::string readFile(const std::string &path, bool *found = nullptr) {
    std::ifstream in(path);
    if (found) *found = static_cast<bool>(in);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Lines splitLines(const std::string &text) {
    Lines lines;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}

struct builtinName {
    std::string name;
    bool function;
    std::string source() const { return sourceDir + (function ? "functions/" : "procedures/") + name + ".txt"; }
    std::string page() const { return pageDir + (function ? "function_" : "procedure_") + name + ".html"; }
};

std::vector<builtinName> allBuiltins() {
    std::vector<builtinName> names;
    for (const builtinFunctionRow *r = builtinFunctionTable; r->name[0]; r++) names.push_back({r->name, true});
    for (const builtinProcedureRow *r = builtinProcedureTable; r->name[0]; r++)
        names.push_back({r->name, false});
    return names;
}

// The parts of a page source: the text before "Messages:", the message
// lines, the example's input lines and its output lines.
struct pageSource {
    bool found = false;
    Lines text, messages, inputs, outputs;
};

pageSource readSource(const std::string &path) {
    pageSource p;
    const Lines lines = splitLines(readFile(path, &p.found));
    int part = 0;
    for (const std::string &line : lines) {
        if (line == "Messages:" && part == 0) {
            part = 1;
        } else if (line == "Example:" && part == 1) {
            part = 2;
        } else if (part == 0) {
            if (!line.empty()) p.text.push_back(line);
        } else if (part == 1) {
            if (!line.empty()) p.messages.push_back(line);
        } else if (line.rfind("DAVAVE> ", 0) == 0) {
            p.inputs.push_back(line.substr(8));
        } else {
            p.outputs.push_back(line);
        }
    }
    while (!p.outputs.empty() && p.outputs.back().empty()) p.outputs.pop_back();
    return p;
}

// A small FITS image: a header of 2880 bytes and 2 x 2 bytes of data.
std::string smallFitsImage() {
    std::string header;
    for (const char *card : {"SIMPLE  =                    T", "BITPIX  =                    8",
                             "NAXIS   =                    2", "NAXIS1  =                    2",
                             "NAXIS2  =                    2", "END"}) {
        std::string c(card);
        c.resize(80, ' ');
        header += c;
    }
    header.resize(2880, ' ');
    std::string data("\x01\x02\x03\x04", 4);
    data.resize(2880, '\0');
    return header + data;
}

using Folder = std::map<std::string, std::string>; // path below the folder -> content

// Everything below the folder: files with their contents, folders marked.
Folder folderContents(const std::string &dir) {
    Folder found;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string name = std::filesystem::relative(entry.path(), dir).string();
        found[name] = entry.is_directory() ? std::string("<folder>") : readFile(entry.path().string());
    }
    return found;
}

// The files of the README's own example, which every page's example must
// leave as they are: the image it reads, the file it writes, its plot.
Folder userFiles() {
    return {{"img.fits", smallFitsImage()}, {"result.fits", smallFitsImage()}, {"plot.png", "not a plot"}};
}

// What differs in the folder from the README's files: "NAME changed",
// "NAME gone" and "NAME left behind" lines.
Lines changesTo(const Folder &after) {
    Lines changes;
    const Folder before = userFiles();
    for (const auto &file : before) {
        const auto found = after.find(file.first);
        if (found == after.end())
            changes.push_back(file.first + " gone");
        else if (found->second != file.second)
            changes.push_back(file.first + " changed");
    }
    for (const auto &file : after)
        if (!before.count(file.first)) changes.push_back(file.first + " left behind");
    return changes;
}

// What a console prints for the lines, after its start-up lines. The lines
// run in a folder of their own that holds the README's files; *after
// receives what the folder holds once they have run.
Lines consoleOutput(const Lines &inputs, Folder *after = nullptr) {
    std::string script;
    for (const std::string &line : inputs) script += line + "\n";
    // A folder of its own for each example: the files it writes stay apart.
    const std::string dir = zz::newTestDir("example");
    const std::string home = zz::newTestDir("home");
    for (const auto &file : userFiles()) {
        std::ofstream out(dir + "/" + file.first, std::ios::binary);
        out << file.second;
    }
    const ConsoleRun run =
        runConsole(script, "cd " + dir + " && timeout 120 env -u DAVAVE HOME=" + home + " XDG_CONFIG_HOME=" + home);
    Lines out;
    bool started = false;
    for (const std::string &line : run.lines) {
        if (started) out.push_back(line);
        if (line == "126 pgplot procedures registered.") started = true;
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    if (after) *after = folderContents(dir);
    return out;
}

} // namespace

TEST(HelpPages, EveryBuiltInHasAWrittenPage) {
    for (const builtinName &b : allBuiltins()) {
        const pageSource p = readSource(b.source());
        ASSERT_TRUE(p.found) << "no page source " << b.source();
        EXPECT_GE(p.text.size(), 2u) << b.name << ": a summary and a description";
        EXPECT_FALSE(p.messages.empty()) << b.name << ": no messages";
        EXPECT_FALSE(p.inputs.empty()) << b.name << ": no example";
        bool made = false;
        readFile(b.page(), &made);
        EXPECT_TRUE(made) << b.page();
    }
    // Other names of functions have the page of their function.
    for (int i = 0; i < builtinAliasCount; i++) {
        bool target = false;
        for (const builtinFunctionRow *r = builtinFunctionTable; r->name[0]; r++)
            target = target || std::string(r->name) == builtinAliasTable[i].target;
        if (!target) continue;
        const std::string page = readFile(pageDir + "function_" + builtinAliasTable[i].alias + ".html");
        EXPECT_NE(page.find(std::string("another name for the function <a href=\"function_") +
                            builtinAliasTable[i].target + ".html\">"),
                  std::string::npos)
            << builtinAliasTable[i].alias;
    }
}

// The page's argument table carries the counts, each position's type mask
// and the options; the calling form names as many arguments.
template <typename Row> void expectFormsOf(const Row &row, const std::string &page) {
    const std::string text = readFile(page);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("data-min=\"(\\d+)\" data-max=\"(\\d+)\""))) << page;
    EXPECT_EQ(std::stoi(m[1]), row.minimum) << page;
    EXPECT_EQ(std::stoi(m[2]), row.maximum) << page;
    std::vector<int> masks;
    const std::regex maskRow("<tr data-mask=\"0x([0-9a-f]+)\">");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), maskRow); it != std::sregex_iterator(); ++it)
        masks.push_back(std::stoi((*it)[1], nullptr, 16));
    ASSERT_EQ(masks.size(), static_cast<size_t>(row.maximum)) << page;
    for (int i = 0; i < row.maximum; i++) EXPECT_EQ(masks[i], row.masks[i]) << page << " argument " << i + 1;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("data-options=\"([^\"]*)\""))) << page;
    std::string options;
    for (int i = 0; i < row.optionCount; i++) options += (i ? " " : "") + std::string(row.options[i]);
    EXPECT_EQ(m[1].str(), options) << page;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("<pre class=\"forms\">([^<]*)</pre>"))) << page;
    const std::string form = m[1];
    // The required arguments stand before the first bracket, the last one
    // named is the most the call takes.
    const std::string required = form.substr(0, form.find('['));
    int named = 0, last = 0;
    const std::regex arg("arg(\\d+)");
    for (auto it = std::sregex_iterator(required.begin(), required.end(), arg); it != std::sregex_iterator(); ++it)
        named++;
    for (auto it = std::sregex_iterator(form.begin(), form.end(), arg); it != std::sregex_iterator(); ++it)
        last = std::stoi((*it)[1]);
    EXPECT_EQ(named, row.minimum) << form;
    EXPECT_EQ(last, row.maximum) << form;
}

TEST(HelpPages, CallingFormsAreWhatTheArgumentCheckAccepts) {
    for (const builtinFunctionRow *r = builtinFunctionTable; r->name[0]; r++)
        expectFormsOf(*r, pageDir + "function_" + r->name + ".html");
    for (const builtinProcedureRow *r = builtinProcedureTable; r->name[0]; r++)
        expectFormsOf(*r, pageDir + "procedure_" + r->name + ".html");
}

TEST(HelpPages, TheIndexPagesListEveryBuiltInOnce) {
    std::map<std::string, int> listed; // page file name -> times linked
    for (const char *index : {"functions.html", "procedures.html", "pgplot.html"}) {
        const std::string text = readFile(pageDir + index);
        const std::regex link("<td><a href=\"([a-z]+_[A-Za-z0-9_]+\\.html)\">");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it)
            listed[(*it)[1]]++;
    }
    for (const builtinName &b : allBuiltins()) {
        const std::string page = (b.function ? "function_" : "procedure_") + b.name + ".html";
        EXPECT_EQ(listed[page], 1) << page;
    }
    bool found = false;
    readFile(pageDir + "index.html", &found);
    EXPECT_TRUE(found);
}

// The files an example names are its own: their names begin with the
// page's name, so that no example touches a file another page or the
// user's own work uses.
TEST(HelpPages, ExamplesNameTheirFilesAfterTheirPage) {
    const std::regex quoted("\"([^\"]*)\"|'([^']*)'");
    const std::regex file("(^|[^\\w./*-])([A-Za-z0-9][\\w-]*\\.(fits?|txt|png|bmp|ps|dav|dat|csv|gif|pdf))(?![\\w])");
    int named = 0;
    for (const builtinName &b : allBuiltins()) {
        for (const std::string &line : readSource(b.source()).inputs) {
            for (auto q = std::sregex_iterator(line.begin(), line.end(), quoted); q != std::sregex_iterator(); ++q) {
                const std::string text = (*q)[1].matched ? (*q)[1].str() : (*q)[2].str();
                for (auto f = std::sregex_iterator(text.begin(), text.end(), file); f != std::sregex_iterator(); ++f) {
                    ++named;
                    EXPECT_EQ((*f)[2].str().rfind(b.name + "_", 0), 0u) << b.source() << ": " << line;
                }
            }
        }
    }
    EXPECT_GT(named, 40);
}

// The type codes of the argument masks (nodeEnum).
constexpr int32_t maskNumber = 0x1 | 0x8, maskVariable = 0x2, maskString = 0x20 | 0x100, maskComplex = 0x40,
                  maskArray = 0x80, maskStringArray = 0x800, maskList = 0x1000;

// A value of a type the mask takes, and one of a type it does not take
// (null when it takes them all).
const char *plainFor(int32_t mask) {
    if (mask & maskVariable) return "zzv";
    if (mask & maskArray) return "fits(2, 2)";
    if (mask & maskNumber) return "1";
    if (mask & maskString) return "\"x\"";
    if (mask & maskStringArray) return "[\"a\"]";
    if (mask & maskComplex) return "1+2i";
    return "1";
}
const char *wrongFor(int32_t mask) {
    if (mask & maskVariable) return nullptr; // refused as "must be a named variable"
    if (!(mask & maskNumber)) return "1";
    if (!(mask & (maskString | maskStringArray))) return "[\"a\", \"b\"]";
    if (!(mask & maskList)) return "list([1], [2])";
    return nullptr;
}

// The calls that the argument check refuses, generated from a row: too few
// and too many arguments, and a first argument of a type it does not take.
// The check refuses them before any body runs.
template <typename Row> Lines refusedCalls(const Row &row, bool function) {
    Lines calls;
    auto call = [&](const Lines &args) {
        std::string list;
        for (size_t i = 0; i < args.size(); ++i) list += (i ? ", " : "") + args[i];
        return function ? "x = " + std::string(row.name) + "(" + list + ")"
                        : std::string(row.name) + (list.empty() ? "" : " " + list);
    };
    Lines plain;
    for (int k = 0; k < row.maximum; ++k) plain.push_back(plainFor(row.masks[k]));
    // The word debug alone is the statement that prints the object counts.
    if (row.minimum > 0 && !(!function && std::string(row.name) == "debug"))
        calls.push_back(call(Lines(plain.begin(), plain.begin() + row.minimum - 1)));
    if (row.maximum < builtinMaxArguments) {
        Lines many = plain;
        many.push_back("1");
        calls.push_back(call(many));
    }
    // print takes any value; the first argument of a procedure called
    // with a bracket would read as a subscript.
    if (row.maximum > 0 && std::string(row.name) != "print")
        if (const char *wrong = wrongFor(row.masks[0])) {
            Lines args(plain.begin(), plain.begin() + std::max(1, row.minimum));
            args[0] = wrong;
            if (function || args[0][0] != '[') calls.push_back(call(args));
        }
    return calls;
}

// The refusals of the argument check are on every page as the program
// prints them: each line a refused call prints (the position written k)
// stands quoted in the page's messages, a message of two lines as two
// quoted texts. The calls are generated from the registry.
TEST(HelpPages, ArgumentRefusalsAreListedAsPrinted) {
    struct page {
        builtinName name;
        Lines calls;
    };
    std::vector<page> pages;
    for (const builtinFunctionRow *r = builtinFunctionTable; r->name[0]; r++)
        pages.push_back({{r->name, true}, refusedCalls(*r, true)});
    for (const builtinProcedureRow *r = builtinProcedureTable; r->name[0]; r++)
        if (std::isalpha(static_cast<unsigned char>(r->name[0]))) // 3d...: called in their function form
            pages.push_back({{r->name, false}, refusedCalls(*r, false)});
    Lines script = {"zzv = 1"};
    for (const page &p : pages)
        for (const std::string &c : p.calls) {
            script.push_back("print \"@@" + p.name.name + "@@\"");
            script.push_back(c);
        }
    script.push_back("print \"@@end@@\"");
    const Lines out = consoleOutput(script);
    // The lines after each marker, by built-in (functions first, as listed).
    std::map<std::string, std::vector<Lines>> printed;
    std::string current;
    for (const std::string &line : out) {
        if (line.rfind("@@", 0) == 0) {
            current = line.substr(2, line.size() - 4);
            printed[current].push_back({});
        } else if (!current.empty() && !printed[current].empty()) {
            printed[current].back().push_back(line);
        }
    }
    ASSERT_EQ(printed.count("end"), 1u) << "the calls did not all run";
    std::map<std::string, int> seen;
    int checked = 0;
    for (const page &p : pages) {
        const pageSource source = readSource(p.name.source());
        std::string messages;
        for (const std::string &m : source.messages) messages += m + "\n";
        for (size_t c = 0; c < p.calls.size(); ++c) {
            const int index = seen[p.name.name]++;
            const std::vector<Lines> &all = printed[p.name.name];
            ASSERT_LT(static_cast<size_t>(index), all.size()) << p.calls[c];
            for (std::string line : all[index]) {
                if (line.empty()) continue;
                line = std::regex_replace(line, std::regex("Argument \\d+"), "Argument k");
                ++checked;
                EXPECT_NE(messages.find("\"" + line + "\""), std::string::npos)
                    << p.name.source() << ": " << p.calls[c] << " prints \"" << line
                    << "\", which its messages do not list as a line of its own";
            }
        }
    }
    EXPECT_GT(checked, 1000);
}

// The examples, in shards that run side by side.
constexpr int exampleShards = 8;
class HelpPageExamples : public ::testing::TestWithParam<int> {};

TEST_P(HelpPageExamples, PrintWhatThePageShows) {
    const std::vector<builtinName> names = allBuiltins();
    for (size_t i = GetParam(); i < names.size(); i += exampleShards) {
        const pageSource p = readSource(names[i].source());
        if (!p.found || p.inputs.empty()) continue; // the page test reports these
        Folder after;
        EXPECT_EQ(consoleOutput(p.inputs, &after), p.outputs) << "the example of " << names[i].source();
        // Run where the user's data are, it changes none of their files and
        // leaves none of its own behind.
        EXPECT_EQ(changesTo(after), Lines{}) << "the example of " << names[i].source();
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, HelpPageExamples, ::testing::Range(0, exampleShards));
