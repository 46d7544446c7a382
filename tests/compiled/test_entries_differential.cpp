// Every built-in function, and the procedures that change their arguments
// or print, called with typical arguments (integer, real, complex, string,
// string array, arrays of 1 to 3 axes of several element types, each
// option) by the interpreter and from compiled routines: both must give the
// same result, exactly. The calls are generated from the built-in tables,
// a few hundred call sites in a handful of routines, so that compile runs
// the C++ compiler a few times only. Results are compared as printed, as
// numbers to 17 digits and as the FITS files written of them.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "builtinRegistry.h"
#include "codeGenerator.h"
#include "differential_run.h"

namespace {

// Type bits of the table masks.
constexpr int32_t bitInteger = 0x1, bitReference = 0x2, bitReal = 0x8, bitString = 0x20,
                  bitComplex = 0x40, bitArray = 0x80, bitStrings = 0x800;

// Argument values, by the variable that holds them; each call's variables
// are made anew before it, so that a call that changes one leaves the next
// call's alone.
const std::map<std::string, std::string> &fixtureTexts() {
    static const std::map<std::string, std::string> texts = {
        {"vI", "3"},
        {"vJ", "2"},
        {"vR", "2.5"},
        {"vN", "-2.5"},
        {"vC", "complex(1.5, -2)"},
        {"vS", "\"abc\""},
        {"vT", "[\"b\", \"a\", \"c\"]"},
        {"vA1", "[1.5, 2, 3.25, 4, 0.5, 6, 2, 1]"},
        {"vA1i", "setbitpix([3, 1, 4, 1, 5, 9, 2, 6], 32)"},
        {"vA2", "reform([0.5, 1, 2.5, 4, 3, 2, 1.25, 7, 6, 5.5, 8, 9], 4, 3)"},
        {"vA2s", "setbitpix(reform([5, 3, 8, 1, 9, 2, 7, 4, 6, 0, 11, 10], 4, 3), 16)"},
        {"vA2f", "setbitpix(reform([0.5, 1, 2.5, 4, 3, 2, 1.25, 7, 6, 5.5, 8, 9], 4, 3), -32)"},
        {"vA3", "setbitpix(reform([4, 8, 1, 3, 9, 2, 7, 5, 6, 1, 0, 2, 8, 3, 3, 6, 4, 5], 3, 3, "
                "2), 32)"},
        {"vA3r", "reform([0.5, 8, 1, 3.5, 9, 2, 7, 5, 6.25, 1, 0, 2, 8, 3, 3.75, 6, 4, 5], 3, 3, 2)"},
        {"vA2c", "complex(reform([0.5, 1, 2.5, 4, 3, 2, 1.25, 7, 6, 5.5, 8, 9], 4, 3), "
                 "reform([1, 0, 2, 1, 3, 0.5, 1, 2, 4, 1, 0, 3], 4, 3))"},
    };
    return texts;
}

const std::vector<std::string> arrayFixtures = {"vA1", "vA1i", "vA2", "vA2s", "vA2f",
                                                "vA3", "vA3r", "vA2c"};

// Built-ins left out: they draw, wait for a display or the user, or give
// what differs from run to run (random values, the clock, the directory).
const std::set<std::string> skippedFunctions = {
    "pgband", "pgbeg", "pgbegin", "pgcurs", "pgcurse", "pgopen", "pgrnd", "saomark",
    "markpos", "random", "randomg", "now", "pwd", "dir",
    // The translator writes a call of its own for a condition.
    "where"};

// The procedures that change an argument or print.
const std::set<std::string> testedProcedures = {
    "shift", "center", "upper", "lower", "rotate", "fft", "reass", "norm", "clip",
    "smooth", "boxcar", "3dmerge", "3dcal", "3dexpand", "flip", "enlarge", "resize",
    "wien", "lucy", "correl", "rebin", "setfitskey", "setbitpix", "shrink", "printf",
    "swapbytes", "replace", "cblank", "precess", "cirrange", "copyheader", "swapaxes",
    "setwcs", "print", "setfitstype", "centroid", "limits"};

constexpr int routineArguments = 12;
constexpr size_t sitesPerRoutine = 60;

// One call in a routine's code: the built-in, its argument count and option.
struct Site {
    bool procedure;
    std::string name;
    int count;
    std::string option;
    const builtinEntry *entry;
};

// One call made: the site and the variables passed.
struct Call {
    size_t site;
    std::vector<std::string> args;
};

// The value for an argument position of the mask: the first letter that has
// a value, arrays like the first argument's.
std::string defaultValue(int32_t mask, const std::string &firstArray) {
    if (mask & bitArray) return firstArray.empty() ? "vA2" : firstArray;
    if (mask & bitInteger) return "vJ";
    if (mask & bitReal) return "vR";
    if (mask & bitComplex) return "vC";
    if (mask & bitString) return "vS";
    if (mask & bitStrings) return "vT";
    return "vS";
}

// Every value the mask admits, for the first argument.
std::vector<std::string> valuesOf(int32_t mask, bool full) {
    std::vector<std::string> out;
    if (mask & bitInteger) out.push_back("vI");
    if (mask & bitReal) {
        out.push_back("vR");
        out.push_back("vN");
    }
    if (mask & bitComplex) out.push_back("vC");
    if (mask & bitString) out.push_back("vS");
    if (mask & bitStrings) out.push_back("vT");
    if (mask & bitArray) {
        if (full) {
            out.insert(out.end(), arrayFixtures.begin(), arrayFixtures.end());
        } else {
            for (const char *a : {"vA1", "vA2s", "vA2f", "vA3", "vA2c"}) out.push_back(a);
        }
    }
    if (out.empty()) out.push_back("vS");
    return out;
}

bool longRun() {
    const char *v = std::getenv("ZZ_ENTRY_DIFFERENTIAL_FULL");
    return v && *v && std::strcmp(v, "0") != 0;
}

// The overloads of the entry points as the fixed header of generated code
// declares them: per name, the count of value arguments with the count of
// option texts after them. A built-in call that no overload takes is not
// made compiled (the entry point families leave some counts and options
// out); a prototype with parameters of other kinds stands for a call the
// translator writes in a form of its own and is not used.
struct Overload {
    int values;
    int options;
    // Option texts without a default.
    int required;
};

std::map<std::string, std::vector<Overload>> entryOverloads() {
    std::map<std::string, std::vector<Overload>> out;
    for (const char *const *line = fixedHeaderLines; *line; ++line) {
        const std::string l = *line;
        bool procedure = l.rfind("void davaveProcedure_", 0) == 0;
        if (!procedure && l.rfind("davaveType davaveFunction_", 0) != 0) continue;
        const size_t open = l.find('('), close = l.rfind(')');
        const size_t nameAt = l.find('_') + 1;
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string key = (procedure ? "p " : "f ") + l.substr(nameAt, open - nameAt);
        Overload o{0, 0, 0};
        bool usable = true;
        std::stringstream params(l.substr(open + 1, close - open - 1));
        std::string p;
        while (std::getline(params, p, ',')) {
            p.erase(0, p.find_first_not_of(' '));
            if (p.empty()) continue;
            if (p.rfind("davaveType", 0) == 0 && o.options == 0) {
                ++o.values;
            } else if (p.rfind("txString", 0) == 0 || p.rfind("const txString", 0) == 0) {
                ++o.options;
                if (p.find('=') == std::string::npos) ++o.required;
            } else {
                usable = false;
            }
        }
        if (usable) out[key].push_back(o);
    }
    return out;
}

class Generator {
public:
    explicit Generator(bool full) : full_(full) {
        if (functionRegistry.empty()) registerFunctions();
        if (procedureRegistry.empty()) registerProcedures();
        for (const builtinEntry &e : functionRegistry)
            if (!skippedFunctions.count(e.name.c_str())) addBuiltin(false, e);
        for (const builtinEntry &e : procedureRegistry)
            if (testedProcedures.count(e.name.c_str())) {
                // A statement that starts with a digit is not read as a
                // procedure call by the translator.
                if (std::isdigit(static_cast<unsigned char>(e.name.c_str()[0]))) {
                    left_.push_back(std::string("procedure ") + e.name.c_str());
                    continue;
                }
                addBuiltin(true, e);
            }
    }

    // The routine file: sites in groups, functions and procedures apart.
    std::string routines() const {
        std::string text;
        for (size_t g = 0; g < groups_.size(); ++g) {
            const bool proc = sites_[groups_[g].front()].procedure;
            const std::string name = routineName(g);
            text += (proc ? "procedure " : "function ") + name + ", k";
            for (int a = 1; a <= routineArguments; ++a)
                text += std::string(proc ? ", &a" : ", a") + std::to_string(a);
            text += " {\n";
            if (!proc) text += "  " + name + " = \"none\"\n";
            for (size_t s : groups_[g]) {
                const Site &site = sites_[s];
                std::string call = site.name;
                std::string args;
                for (int a = 1; a <= site.count; ++a)
                    args += (a > 1 ? ", a" : "a") + std::to_string(a);
                if (!site.option.empty()) args += (site.count > 0 ? ", /" : "/") + site.option;
                call += proc ? (args.empty() ? "" : " " + args) : "(" + args + ")";
                text += "  if (k == " + std::to_string(s) + ") { " +
                        (proc ? call : name + " = " + call) + " }\n";
            }
            text += "}\n";
        }
        return text;
    }

    // The console lines of every call, each between the markers "@n" and
    // "#n" and followed by what it gave.
    std::string calls() const {
        std::string text;
        for (size_t c = 0; c < calls_.size(); ++c) text += callText(c);
        return text;
    }

    size_t routineCount() const { return groups_.size(); }
    size_t callCount() const { return calls_.size(); }

    // The call as the user would type it.
    std::string describe(size_t c) const {
        const Call &call = calls_[c];
        const Site &site = sites_[call.site];
        std::string args;
        for (int a = 0; a < site.count; ++a) {
            if (a > 0) args += ", ";
            args += fixtureTexts().at(call.args[a]);
        }
        if (!site.option.empty()) args += (site.count > 0 ? ", /" : "/") + site.option;
        return site.procedure ? site.name + " " + args : site.name + "(" + args + ")";
    }

    // The calls of the tables that no entry point takes.
    const std::vector<std::string> &leftOut() const { return left_; }

    const std::string &name(size_t c) const { return sites_[calls_[c].site].name; }
    std::string first(size_t c) const { return calls_[c].args.empty() ? "" : calls_[c].args[0]; }

    bool isProcedure(size_t c) const { return sites_[calls_[c].site].procedure; }

private:
    std::string routineName(size_t g) const { return "zzdiff" + std::to_string(g); }

    bool compiledTakes(bool procedure, const std::string &name, int count, bool option) const {
        // The translator writes print as one call per value, with the option.
        if (procedure && name == "print") return true;
        const auto it = overloads_.find((procedure ? "p " : "f ") + name);
        if (it == overloads_.end()) return false;
        bool takes = false;
        for (const Overload &o : it->second) {
            if (o.values == count && (option ? o.options > 0 : o.required == 0)) takes = true;
            // A procedure's option is written as a plain literal, which
            // also fits an overload with one more value: the call is
            // ambiguous to the C++ compiler.
            if (procedure && option && o.values == count + 1) return false;
        }
        return takes;
    }

    void addSite(bool procedure, const builtinEntry &e, int count, const std::string &option,
                 const std::vector<std::vector<std::string>> &argSets) {
        if (!compiledTakes(procedure, e.name.c_str(), count, !option.empty())) {
            left_.push_back((procedure ? "procedure " : "") + std::string(e.name.c_str()) + "/" +
                            std::to_string(count) + (option.empty() ? "" : " /" + option));
            return;
        }
        const size_t s = sites_.size();
        sites_.push_back({procedure, e.name.c_str(), count, option, &e});
        if (groups_.empty() || groups_.back().size() >= sitesPerRoutine ||
            sites_[groups_.back().front()].procedure != procedure)
            groups_.emplace_back();
        groups_.back().push_back(s);
        for (const auto &args : argSets) calls_.push_back({s, args});
    }

    // The arguments of one call: `first` in front (when there is a first),
    // each further position its default value.
    std::vector<std::string> argsWith(const builtinEntry &e, int count, const std::string &first,
                                      int realAt = -1) const {
        std::vector<std::string> args;
        std::string firstArray;
        for (int a = 0; a < count; ++a) {
            if (a == 0) {
                args.push_back(first);
                if (first.rfind("vA", 0) == 0) firstArray = first;
            } else if (a == realAt) {
                args.push_back("vR");
            } else {
                args.push_back(defaultValue(e.masks[a], firstArray));
            }
        }
        return args;
    }

    void addBuiltin(bool procedure, const builtinEntry &e) {
        const int lo = e.minimum, hi = std::min(e.maximum, routineArguments);
        if (lo > hi) return;
        const std::vector<std::string> firsts = valuesOf(e.masks[0], full_);
        const std::string usual =
            defaultValue(e.masks[0], (e.masks[0] & bitArray) ? "vA2" : std::string());
        for (int count = lo; count <= hi; ++count) {
            std::vector<std::vector<std::string>> sets;
            if (count == 0) {
                sets.push_back({});
            } else if (count == lo || full_) {
                for (const std::string &f : firsts) sets.push_back(argsWith(e, count, f));
            } else {
                sets.push_back(argsWith(e, count, usual));
                if (e.masks[0] & bitArray) sets.push_back(argsWith(e, count, "vA3"));
            }
            // A real where an integer is taken too: it counts truncated.
            for (int a = 1; a < count; ++a)
                if ((e.masks[a] & bitInteger) && (e.masks[a] & bitReal) && count == hi)
                    sets.push_back(argsWith(e, count, usual, a));
            addSite(procedure, e, count, "", sets);
        }
        for (int o = 0; o < e.optionCount; ++o) {
            const int count = std::max(lo, 0);
            std::vector<std::vector<std::string>> sets;
            if (count == 0) {
                sets.push_back({});
            } else {
                sets.push_back(argsWith(e, count, usual));
                if (e.masks[0] & bitArray) sets.push_back(argsWith(e, count, "vA3"));
                if (full_)
                    for (const std::string &f : firsts) sets.push_back(argsWith(e, count, f));
            }
            addSite(procedure, e, count, e.options.at(o).c_str(), sets);
        }
    }

    std::string callText(size_t c) const {
        const Call &call = calls_[c];
        const Site &site = sites_[call.site];
        size_t group = 0;
        while (std::find(groups_[group].begin(), groups_[group].end(), call.site) ==
               groups_[group].end())
            ++group;
        const std::string n = std::to_string(c);
        std::string text;
        std::vector<std::string> passed;
        for (int a = 0; a < routineArguments; ++a) {
            const std::string v = "p" + std::to_string(a + 1);
            text += v + " = " +
                    (a < site.count ? fixtureTexts().at(call.args[a]) : std::string("0")) + "\n";
            passed.push_back(v);
        }
        std::string list = std::to_string(call.site);
        for (const std::string &v : passed) list += ", " + v;
        text += "print \"@" + n + "\"\n";
        if (site.procedure) {
            text += routineName(group) + " " + list + "\n";
        } else {
            text += "x = \"none\"\nx = " + routineName(group) + "(" + list + ")\n";
        }
        text += "print \"#" + n + "\"\n";
        std::vector<std::string> shown;
        if (site.procedure) {
            for (int a = 0; a < site.count; ++a)
                if (site.entry->masks[a] & bitReference) shown.push_back(passed[a]);
        } else {
            shown.push_back("x");
        }
        for (size_t s = 0; s < shown.size(); ++s) {
            const std::string &v = shown[s];
            text += "print " + v + ", /values\n";
            text += "print sprintf(\"%.17g\", " + v + ")\n";
            if (!site.procedure) {
                text += "print sprintf(\"%.17g\", real(" + v + "))\n";
                text += "print sprintf(\"%.17g\", imag(" + v + "))\n";
            }
            text += "writefits \"r" + n + "_" + std::to_string(s) + ".fits\", " + v + "\n";
        }
        return text;
    }

    bool full_;
    std::map<std::string, std::vector<Overload>> overloads_ = entryOverloads();
    std::vector<std::string> left_;
    std::vector<Site> sites_;
    std::vector<std::vector<size_t>> groups_;
    std::vector<Call> calls_;
};

// Differences the two forms have by design, by built-in and kind of
// difference: the entry point families define these calls otherwise than
// the interpreter's bodies. Any other difference fails the test.
struct KnownDifference {
    const char *name;
    const char *kind;
    const char *why;
    // The values of the first argument it holds for (null: any).
    std::set<std::string> firsts = {};
};

const char *const modelImage = "the interpreter's model images read their arguments otherwise";

const KnownDifference knownDifferences[] = {
    {"naxis", "results", "a number has no axes compiled, one interpreted", {"vI", "vR", "vN", "vC"}},
    {"naxis1", "results", "a number has no axes compiled, one interpreted", {"vI", "vR", "vN", "vC"}},
    {"naxis2", "results", "a number has no axes compiled, one interpreted", {"vI", "vR", "vN", "vC"}},
    {"naxis3", "results", "a number has no axes compiled, one interpreted", {"vI", "vR", "vN", "vC"}},
    {"min", "results", "the entry keeps an integer's type", {"vI"}},
    {"max", "results", "the entry keeps an integer's type", {"vI"}},
    {"real", "results", "the entry keeps an integer's type", {"vI"}},
    {"imag", "results", "the entry gives an integer 0 for an integer", {"vI"}},
    {"atan", "fails compiled only", "the entry refuses an array with a number"},
    {"3dspec", "results", "the weighted form gives each plane's mean"},
    {"getfitskey", "messages", "the entry says nothing of a missing key"},
    // Interpreted, the array engine's messages name the built-in running;
    // the compiled library's entry names the engine's own operation.
    {"rotate", "messages", "the engine's refusal names enlarge in the entry, rotate interpreted"},
    {"string", "results", "the entry leaves a string as it is, with any option", {"vS"}},
    {"lucy", "messages", "the sums it prints of complex data", {"vA2c"}},
    {"sersic2d", "fails compiled only", modelImage},
    {"gauss", "results", modelImage},
    {"circle", "results", modelImage},
    {"ellipse", "results", modelImage},
    {"rect", "results", modelImage},
    {"delta", "results", modelImage},
    {"cosbell", "results", modelImage},
    {"chinhat", "results", modelImage},
    {"airy", "results", modelImage},
    {"moffat", "results", modelImage},
    {"sersic2d", "results", modelImage},
};

bool knownDifference(const std::string &name, const std::string &kind, const std::string &first) {
    for (const KnownDifference &k : knownDifferences)
        if (name == k.name && kind == k.kind && (k.firsts.empty() || k.firsts.count(first)))
            return true;
    return false;
}

// The lines of a run cut at the markers: per call, what it printed itself
// and what was printed of its result.
struct CallOutput {
    std::vector<std::string> messages;
    std::vector<std::string> results;
    bool seen = false;
};

std::vector<CallOutput> splitByCall(const std::vector<std::string> &lines, size_t count) {
    std::vector<CallOutput> out(count);
    CallOutput *current = nullptr;
    bool inResults = false;
    for (const std::string &line : lines) {
        if (line.size() > 1 && (line[0] == '@' || line[0] == '#') &&
            line.find_first_not_of("0123456789", 1) == std::string::npos) {
            const size_t n = std::strtoul(line.c_str() + 1, nullptr, 10);
            if (n >= count) continue;
            current = &out[n];
            current->seen = true;
            inResults = line[0] == '#';
            continue;
        }
        if (!current) continue;
        (inResults ? current->results : current->messages).push_back(line);
    }
    return out;
}

std::string fileText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string joined(const std::vector<std::string> &lines) {
    std::string s;
    for (const std::string &l : lines) s += "    " + l + "\n";
    return s;
}

// A function call that failed left its result at the routine's start value.
bool functionFailed(const CallOutput &o) { return !o.results.empty() && o.results[0] == "none"; }

TEST(EntriesDifferential, InterpretedAndCompiledGiveTheSame) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    const Generator gen(longRun());
    const std::string routines = gen.routines(), calls = gen.calls();
    // The calls of the tables that compiled code cannot make, for the
    // longer run's reader.
    if (longRun()) {
        std::string left;
        for (const std::string &l : gen.leftOut()) left += " " + l;
        std::cout << "Not callable compiled:" << left << "\n";
    }
    // Most of the 230 functions and the chosen procedures are called.
    ASSERT_GT(gen.callCount(), 1000u);
    const std::string runDir = zz::newTestDir("interpreted"), compileDir = zz::newTestDir("compiled");
    ASSERT_FALSE(runDir.empty());
    ASSERT_FALSE(compileDir.empty());
    std::string interpretedText, compiledText;
    std::vector<std::string> interpreted;
    std::thread other(
        [&] { interpreted = differentialConsole(runDir, routines, "run", calls, &interpretedText); });
    const std::vector<std::string> compiled =
        differentialConsole(compileDir, routines, "compile", calls, &compiledText);
    other.join();
    // Every routine was built.
    size_t built = 0;
    for (const char *word : {"Compiled function zzdiff", "Compiled procedure zzdiff"})
        for (size_t at = compiledText.find(word); at != std::string::npos;
             at = compiledText.find(word, at + 1))
            ++built;
    ASSERT_EQ(built, gen.routineCount()) << compiledText.substr(0, 20000);

    const std::vector<CallOutput> a = splitByCall(interpreted, gen.callCount());
    const std::vector<CallOutput> b = splitByCall(compiled, gen.callCount());
    size_t differences = 0, bothFailed = 0, known = 0;
    std::ostringstream report;
    for (size_t c = 0; c < gen.callCount(); ++c) {
        ASSERT_TRUE(a[c].seen && b[c].seen) << c << "\n" << interpretedText.substr(0, 20000);
        std::string why;
        if (gen.isProcedure(c)) {
            // A procedure prints its failure in words of its own in each
            // form; what it printed and left in its arguments is compared.
            if (a[c].messages != b[c].messages) why = "messages";
            else if (a[c].results != b[c].results) why = "results";
        } else {
            const bool fa = functionFailed(a[c]), fb = functionFailed(b[c]);
            if (fa && fb) {
                ++bothFailed;
                continue;
            }
            if (fa != fb) why = fa ? "fails interpreted only" : "fails compiled only";
            else if (a[c].results != b[c].results) why = "results";
            else if (a[c].messages != b[c].messages) why = "messages";
        }
        if (why.empty()) {
            for (int s = 0; s < routineArguments; ++s) {
                const std::string file = "/r" + std::to_string(c) + "_" + std::to_string(s) + ".fits";
                const std::string fa = fileText(runDir + file), fb = fileText(compileDir + file);
                if (fa != fb) why = "written " + file.substr(1);
            }
        }
        if (why.empty()) continue;
        if (knownDifference(gen.name(c), why, gen.first(c))) {
            ++known;
            continue;
        }
        ++differences;
        report << gen.describe(c) << ": " << why << "\n  interpreted:\n"
               << joined(a[c].messages) << "    --\n"
               << joined(a[c].results) << "  compiled:\n"
               << joined(b[c].messages) << "    --\n"
               << joined(b[c].results);
    }
    EXPECT_EQ(differences, 0u) << differences << " of " << gen.callCount() << " calls differ ("
                               << bothFailed << " fail both ways, " << known
                               << " differ by design)\n"
                               << report.str();
    if (std::system(("rm -rf '" + runDir + "' '" + compileDir + "'").c_str()) != 0)
        ADD_FAILURE() << runDir;
}

} // namespace

namespace {

// Routines whose built-ins fail halfway, forms the entries lacked, word
// operators, a local named like a predefined variable (a parameter so named
// stays local), a matrix product of sizes that do not match, statements
// that read what a failed one left unset: interpreted and
// compiled, the same lines. Each row is a routine and the lines calling it.
TEST(EntriesDifferential, FailingBuiltinsAndLateFormsPrintTheSame) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    const std::string routines =
        "function zzflip, img {\n  b = flip(img, 4)\n  print nelements(b)\n  d = b - 1\n"
        "  print b\n  zzflip = 7\n}\n"
        "function zzenl, img {\n  b = enlarge(img, 0)\n  print max(b)\n  zzenl = 1\n}\n"
        "function zzinv, m {\n  b = invert(m)\n  print b\n  zzinv = 2\n}\n"
        "function zzreb, img {\n  b = rebin(img, 0, 2)\n  print b\n  zzreb = 3\n}\n"
        "function zzsqrt, x {\n  b = sqrt(\"zznotthere\")\n  zzsqrt = 4\n}\n"
        "function zzaxes, c {\n  t = total(c, /z)\n  print t, /values\n  a = avg(c, /z)\n"
        "  print a, /values\n  m = median(c, /z)\n  print m, /values\n  s = stddev(c, /x)\n"
        "  print s, /values\n  lo = min(c, /y)\n  print lo, /values\n  hi = max(c, /x)\n"
        "  print hi, /values\n  l = list(c, c)\n  print nelements(l)\n  zzaxes = 5\n}\n"
        "function zzword, n {\n  zzword = 0\n  if (n GE 2) zzword = 1\n  if (n lt 3 AND n ne 0) zzword += 10\n}\n"
        "function zzword2, v {\n  zzword2 = 0\n  if (v[2] GE 2) zzword2 = 1\n"
        "  if (total(v) gt 5 and max(v) LE 9) zzword2 += 10\n}\n"
        "function zzfind, img {\n  s = find(img, 10, 0)\n  print nelements(s)\n  zzfind = 6\n}\n"
        "function zzbox, name {\n  r = readfits(name, 2, 3, 1, 2)\n  print r, /values\n"
        "  q = readfits(name, 1, 1, 1, 1, 1, 1)\n  print q\n  zzbox = nelements(r)\n}\n"
        "function zzloc, x {\n  c = x * 2\n  c += 1\n  zzloc = c + 1\n}\n"
        "function zzparam, c {\n  c = c * 2\n  zzparam = c\n}\n"
        "function zzmat, a, b {\n  m = 5\n  m = a # b\n  print m\n  zzmat = 1\n}\n"
        "function zzunset, img {\n  b = flip(img, 4)\n  d = b - 1\n  e = total(b)\n  f = b ^ 2\n"
        "  print d\n  zzunset = 2\n}\n"
        "function zzwhere, v, thr {\n  k = -1\n  w = where(v > thr, k)\n  print k\n  print total(w)\n"
        "  zzwhere = k\n}\n";
    const std::string calls =
        "img = reform([1, 2, 3, 4], 2, 2)\n"
        "print zzflip(img)\nprint zzenl([1, 2, 3])\n"
        "print zzinv(reform([1, 2, 3, 4, 5, 6], 3, 2))\nprint zzreb(img)\nprint zzsqrt(1)\n"
        "print img, /values\n"
        "print zzaxes(setbitpix(reform([4, 8, 1, 3, 9, 2, 7, 5], 2, 2, 2), 16))\n"
        "print zzaxes(reform([0.5, 8, 1, 3.5, 9, 2, 7, 5], 2, 2, 2))\n"
        "print zzword2([1, 3, 4])\nprint zzword2([1, 1, 9, 9])\n"
        "print zzfind(reform([1, 2, 3, 4, 5, 6, 7, 8, 9], 3, 3))\n"
        "writefits \"zzbox.fits\", reform([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12], 4, 3)\n"
        "print zzbox(\"zzbox.fits\")\n"
        "print zzword(3)\nprint zzword(1)\nprint zzloc(1)\nprint c\nprint zzparam(3)\nprint c\n"
        "print zzmat(reform([1, 2, 3, 4, 5, 6], 2, 3), reform([1, 2, 3, 4, 5, 6, 7, 8], 2, 4))\n"
        "print zzunset(img)\n"
        "print zzwhere([1, 5, 3, 7], 2)\nprint zzwhere([1, 5, 3, 7], 9)\n"
        "print zzwhere(setbitpix([1, 5, 3, 7], 16), 4)\n";
    const std::string runDir = zz::newTestDir("interpreted"), compileDir = zz::newTestDir("compiled");
    ASSERT_FALSE(runDir.empty());
    ASSERT_FALSE(compileDir.empty());
    std::string interpretedText, compiledText;
    const std::vector<std::string> a = differentialConsole(runDir, routines, "run", calls, &interpretedText);
    const std::vector<std::string> b =
        differentialConsole(compileDir, routines, "compile", calls, &compiledText);
    // The failures were met: each failing statement said so.
    const std::string said = joined(a);
    for (const char *line : {"Wrong axes specifier 4 for flip.", "invert: Not a square matrix",
                             "matrix product (#): The 2 matrices do not match", "sqrt: "})
        EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
    EXPECT_EQ(a, b) << "interpreted:\n" << joined(a) << "compiled:\n" << joined(b) << compiledText;
    // Every routine was built.
    EXPECT_EQ(compiledText.find("Failed compiling"), std::string::npos) << compiledText;
    if (std::system(("rm -rf '" + runDir + "' '" + compileDir + "'").c_str()) != 0)
        ADD_FAILURE() << runDir;
}

// A routine that uses a form no entry takes is refused in one line naming
// the file, line, routine and construct; the routines after it are built
// and run, and no C++ compiler text reaches the console.
TEST(EntriesDifferential, RefusedRoutineLeavesTheOthersBuilt) {
    if (std::system("g++ --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C++ compiler";
    const std::string routines =
        "function zzfirst, x {\n  t = total(x, /x, /y, /z)\n  if (x) continue\n  zzfirst = t\n}\n"
        "function zzsecond, x {\n  zzsecond = x + 1\n}\n"
        "procedure zzthird, x {\n  print x * 3\n}\n";
    const std::string dir = zz::newTestDir("refused");
    ASSERT_FALSE(dir.empty());
    std::string all;
    const std::vector<std::string> lines =
        differentialConsole(dir, routines, "compile", "print zzsecond(1)\nzzthird 2\n", &all);
    EXPECT_NE(all.find("routines.davave, line 2: zzfirst: the call of total with 1 argument and 3 "
                       "options is not translated"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("Compiled function zzsecond"), std::string::npos) << all;
    EXPECT_NE(all.find("Compiled procedure zzthird"), std::string::npos) << all;
    EXPECT_EQ(all.find("error:"), std::string::npos) << all;
    EXPECT_EQ(lines, (std::vector<std::string>{"2", "6"}));
    if (std::system(("rm -rf '" + dir + "'").c_str()) != 0) ADD_FAILURE() << dir;
}

} // namespace
