// The argument checkers of the compiled-code library and the writefits entry
// point: which argument a checker reports, and what writefits writes for
// arrays and lists (checked with fitsverify and astropy).
#include <gtest/gtest.h>
#include "test_dir.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Fits.h"
#include "argumentCheckers.h"
#include "builtinRegistry.h"
#include "console_sink.h"
#include "davaveType.h"
#include "writefits.h"

namespace {

// Fixture for the checker and look-up tests and base of WritefitsEntry. The registries are
// process-wide, so a suite fills them only when nothing else has. A test that changes them has to
// refill them before it ends, because the tests after it rely on the fixed row numbers.
class EntryPoints : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (functionRegistry.empty()) registerFunctions();
        if (procedureRegistry.empty()) registerProcedures();
    }
};

// Sets only the type tag and no payload, which is enough for the checkers because they are tested
// here on types alone. A value that is to be written needs its payload pointer set as well, as
// text(), array() and list() do.
davaveType ofType(nodeEnum type) {
    davaveType v;
    v.type = type;
    return v;
}

// The message a call throws; "" when it returns normally.
std::string thrown(const std::function<void()> &call) {
    // Only davaveTypeException becomes text. Any other exception leaves the helper and fails the
    // test in gtest, so it can't pass for a normal return.
    try {
        call();
    } catch (const davaveTypeException &e) {
        return e.reason();
    }
    return "";
}

TEST_F(EntryPoints, CheckersReportTheFirstWrongArgument) {
    davaveType s = ofType(typeStr), a = ofType(typeFits), n = ofType(typeCon);
    davaveType r = ofType(typeDbl), file = ofType(typeFitsFile), t = ofType(typeStrarr);
    // The lambdas capture the values above by reference, so the table must not outlive this
    // function. A message of "" means that the arguments are accepted. The other messages are
    // compared in full, with their closing newline. In the pgaxis row the ninth value is an
    // integer among reals and passes; the string in place fourteen is the one reported.
    struct Case {
        const char *what;
        std::function<void()> call;
        const char *message;
    } cases[] = {
        {"writefits ok", [&] { checkProcedureArguments("writefits", s, a); }, ""},
        {"writefits 1", [&] { checkProcedureArguments("writefits", n, a); },
         "First argument is of wrong type\n"},
        // The second is reported even though the third is wrong too.
        {"export 2 and 3", [&] { checkProcedureArguments("export", s, n, s); },
         "Second argument is of wrong type\n"},
        {"writebmp 4", [&] { checkProcedureArguments("writebmp", s, a, a, t); },
         "Forth argument is of wrong type\n"},
        {"pgaxis 14",
         [&] { checkProcedureArguments("pgaxis", s, r, r, r, r, r, r, r, n, r, r, r, r, s); },
         "Fourteenth argument is of wrong type\n"},
        {"unknown procedure", [&] { checkProcedureArguments("writefitz", n); },
         "Unknown procedure\n"},
        {"case matters", [&] { checkProcedureArguments("WRITEFITS", s, a); },
         "Unknown procedure\n"},
        {"sin", [&] { checkFunctionArguments("sin", s); }, "First argument is of wrong type\n"},
        // A file name passes a mask with 0x100 only; there is no conversion.
        {"header file", [&] { checkFunctionArguments("header", file, n); }, ""},
        {"bintablecol file", [&] { checkFunctionArguments("bintablecol", file, n); },
         "First argument is of wrong type\n"},
        {"readfitsextension 8",
         [&] { checkFunctionArguments("readfitsextension", s, n, n, n, n, n, n, r); },
         "Eighth argument is of wrong type\n"},
        {"unknown function", [&] { checkFunctionArguments("sinn", n); }, "Unknown function\n"},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the label tells
    // which row failed.
    for (const Case &c : cases) EXPECT_EQ(thrown(c.call), c.message) << c.what;
}

// A look-up returns the row number and also leaves it in functionIndexSlot. The numbers 0, 126 and
// 227 pin the order of registration, so a row inserted ahead of one of these names shifts its
// number and fails this test.
TEST_F(EntryPoints, IndexLookUpsLeaveTheSlot) {
    EXPECT_EQ(functionIndex("sin"), 0);
    EXPECT_EQ(functionIndexSlot, 0);
    EXPECT_EQ(thrown([] { functionIndex("nosuchfunction"); }), "Unknown function\n");
    // The slot is reset even though the call threw, so it doesn't keep the 0 of the earlier
    // look-up of sin.
    EXPECT_EQ(functionIndexSlot, -1);
    EXPECT_EQ(procedureIndex("writefits"), 126);
    EXPECT_EQ(functionIndex("listtablecolumns"), 227);
}

// The rows are found by name without a scan of the registry on every call;
// a registry that changed since (a row more, refilled) is looked up afresh:
// the last row of a name counts, a name gone is unknown.
TEST_F(EntryPoints, IndexLookUpsFollowTheRegistry) {
    // These look-ups come before the registries change, so that a remembered result exists which
    // could go stale.
    ASSERT_EQ(functionIndex("sin"), 0);
    ASSERT_EQ(procedureIndex("writefits"), 126);
    const int32_t masks[builtinMaxArguments] = {};
    // The sizes are taken before the rows are added, so they equal the indices of the first row
    // appended to each registry: sin lands at functions and newlyadded at functions + 1.
    const int functions = static_cast<int>(functionRegistry.size());
    const int procedures = static_cast<int>(procedureRegistry.size());
    functionRegistry.emplace_back("sin", 1, 1, masks, 0, nullptr);
    functionRegistry.emplace_back("newlyadded", 1, 1, masks, 0, nullptr);
    procedureRegistry.emplace_back("writefits", 1, 1, masks, 0, nullptr);
    // The name sin now stands at row 0 and at row functions, and the later one wins.
    EXPECT_EQ(functionIndex("sin"), functions);
    EXPECT_EQ(functionIndex("newlyadded"), functions + 1);
    EXPECT_EQ(procedureIndex("writefits"), procedures);
    // Refilling drops the appended rows, which brings sin back to 0 and makes newlyadded unknown.
    // It also restores the registries for the tests that run afterwards in this process.
    registerFunctions();
    registerProcedures();
    EXPECT_EQ(functionIndex("sin"), 0);
    EXPECT_EQ(procedureIndex("writefits"), 126);
    EXPECT_EQ(thrown([] { functionIndex("newlyadded"); }), "Unknown function\n");
    EXPECT_EQ(functionIndexSlot, -1);
}

// ---- writefits -----------------------------------------------------------------------

class WritefitsEntry : public EntryPoints {
protected:
    void SetUp() override {
        std::string tmplText = zz::testPath("zzwritefitsXXXXXX");
        // mkdtemp writes the final name over the X characters, so it needs a writable buffer and
        // not c_str().
        char *tmpl = &tmplText[0];
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // The list holds plain pointers to the copies that list() made with new, so they are
        // deleted here. The strings and arrays belong to their own containers and go with the
        // fixture.
        for (davaveType *element : list_) delete element;
        list_.clear();
        run("rm -rf '" + dir_ + "'");
    }

    // Returns what the command wrote to standard output, without trailing newlines. The exit
    // status is dropped and a failed popen gives "", so callers add 2>&1 to have error text show
    // up in the comparison.
    static std::string run(const std::string &command) {
        std::string out;
        if (FILE *p = popen(command.c_str(), "r")) {
            std::array<char, 4096> buf;
            size_t n;
            while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
            pclose(p);
        }
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    std::string path(const char *name) const { return dir_ + "/" + name; }
    // A value holding a string payload that lives as long as the test.
    davaveType text(const std::string &s) {
        strings_.emplace_back(s);
        davaveType v = ofType(typeStr);
        v.svalue = &strings_.back();
        return v;
    }
    // An n x 2 R4 array holding 1, 2, 3, ...
    davaveType array(int n1) {
        arrays_.emplace_back(new Fits());
        Fits &f = *arrays_.back();
        // The first FITS axis has n1 elements and numpy lists the axes in reverse, so array(3)
        // reads back with shape (2, 3) and holds 1 to 6.
        f.create(n1, 2, Fits::R4);
        for (txint64 i = 0; i < f.elementCount; ++i) f.r4data[i] = static_cast<float>(i + 1);
        davaveType v = ofType(typeFits);
        v.fvalue = &f;
        return v;
    }
    // Each element is copied to the heap and appended to the fixture's single list_. A second call
    // within one test would therefore add to the first list instead of starting a new one.
    davaveType list(std::vector<davaveType> elements) {
        for (davaveType &e : elements) list_.push_back(new davaveType(e));
        davaveType v = ofType(typeTxArr);
        v.txarrvalue = &list_;
        return v;
    }
    // The expression is evaluated with h as the open file. It stands inside a double-quoted shell
    // argument, so it may use single quotes but no double quotes.
    std::string astropy(const char *name, const char *expression) const {
        return run(ZZ_PYTHON3 " -c \"import numpy as np; from astropy.io import fits; "
                   "h = fits.open('" +
                   path(name) + "'); print(" + expression + ")\" 2>&1");
    }
    // rfind with position 0 tests for a prefix: the output has to begin with the words, not merely
    // contain them.
    bool verified(const char *name) const {
        return run(ZZ_FITSVERIFY " -q " + path(name) + " 2>&1").rfind("verification OK", 0) == 0;
    }

    std::string dir_;
    std::deque<txString> strings_; // stable addresses for the payloads
    // Values keep raw pointers to these arrays, and unique_ptr keeps each Fits in place when the
    // vector grows.
    std::vector<std::unique_ptr<Fits>> arrays_;
    davaveTypeList list_;
};

// The string between the arrays leaves no HDU behind: three elements give two HDUs, and h[1] is
// array(2) with the values 1 to 4.
TEST_F(WritefitsEntry, ListsGiveAPrimaryHduAndImageExtensions) {
    EXPECT_TRUE(
        writeFitsValue(text(path("l.fits")), list({array(3), text("skipped"), array(2)}), "ext"));
    EXPECT_TRUE(verified("l.fits"));
    EXPECT_EQ(astropy("l.fits", "len(h), h[1].header['XTENSION'], h[1].data.tolist()"),
              "2 IMAGE [[1.0, 2.0], [3.0, 4.0]]");
}

TEST_F(WritefitsEntry, ListsWithoutALeadingArrayWriteNothing) {
    CapturedConsole console;
    // An array later in the list doesn't help; the first element decides. The empty list below is
    // refused with the same message.
    EXPECT_FALSE(writeFitsValue(text(path("s.fits")), list({text("first"), array(2)}), ""));
    davaveTypeList empty;
    davaveType none = ofType(typeTxArr);
    none.txarrvalue = &empty;
    EXPECT_FALSE(writeFitsValue(text(path("s.fits")), none, ""));
    EXPECT_EQ(console.texts(),
              QStringList({"writefits: the list's first element must be an array",
                           "writefits: the list's first element must be an array"}));
    // The refusal comes before the file is created, so nothing may exist under that name.
    EXPECT_NE(access(path("s.fits").c_str(), F_OK), 0);
}

TEST_F(WritefitsEntry, OnlyTheExactOptionAppends) {
    const davaveType name = text(path("o.fits"));
    davaveProcedure_writefits(name, array(3));
    davaveProcedure_writefits(name, array(2), "ext");
    // The first call made the primary HDU and the "ext" call added the second one, leaving the
    // first as it was.
    EXPECT_EQ(astropy("o.fits", "len(h), h[0].data.shape, h[1].data.shape"), "2 (2, 3) (2, 2)");
    // Any other text is no option: the file is replaced.
    davaveProcedure_writefits(name, array(4), "EXT");
    EXPECT_TRUE(verified("o.fits"));
    EXPECT_EQ(astropy("o.fits", "len(h), h[0].data.shape"), "1 (2, 4)");
    EXPECT_EQ(thrown([&] { davaveProcedure_writefits(name, davaveType(3)); }),
              "Second argument is of wrong type\n");
}

} // namespace
