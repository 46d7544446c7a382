// Option names of calls turned into option bits, and the two warnings.
#include <cstring>
#include <string>
#include <vector>

#include "builtinOptions.h"
#include "console_sink.h"
#include "parseNodes.h"
#include "registry_fixture.h"

namespace {

// One row of the table in BuiltinOptions. The warnings are compared as a whole list, so their
// order and number count, and an empty list demands that the call prints nothing.
struct OptionCase {
    bool function;
    const char *name;
    std::vector<const char *> options; // in the order the call gives them
    int32_t mask;
    std::vector<std::string> warnings; // console texts, trailing LF dropped
};

class OptionTest : public RegistryTest {
protected:
    // Builds a call of the given id, applies the options as the grammar
    // does and returns the resulting option mask; the console texts are
    // collected in warnings.
    int32_t applyOptions(bool function, int id, const std::vector<const char *> &options,
                         std::vector<std::string> &warnings) {
        // Set up before the call is built, so that whatever the option setters print is among the
        // texts read at the end.
        CapturedConsole console;
        parseNode *call = function ? makeFunctionCall(id, 1, makeIntegerConstant(1))
                                   : makeProcedureCall(id, 1, makeIntegerConstant(1));
        EXPECT_NE(call, nullptr);
        // A gtest ASSERT cannot be used in a function that returns a value, hence the plain
        // return. No row expects -1, so the caller's mask comparison fails as well.
        if (call == nullptr) return -1;
        for (const char *o : options) {
            // The scanner hands over a malloc'ed copy, which the call frees.
            parseNode *same =
                function ? setFunctionOption(call, strdup(o)) : setProcedureOption(call, strdup(o));
            // The loop goes on with the first pointer, and the mask is read from it and the node
            // freed through it, so a setter must hand back the node it was given.
            EXPECT_EQ(same, call);
        }
        // Read before freeNode, after which the node may no longer be touched.
        const int32_t mask = call->call.optionMask;
        EXPECT_EQ(call->call.id, id);
        EXPECT_EQ(call->call.nargs, 1);
        freeNode(call);
        // Texts are appended, not assigned: a caller that wants those of one call must pass an
        // empty vector.
        for (const QString &t : console.texts()) warnings.push_back(t.toStdString());
        return mask;
    }
};

} // namespace

TEST_F(OptionTest, BuiltinOptions) {
    // Options combine as bits, not as a sum: /rad (1) with /deg (2) gives 3, while /deg twice
    // stays 2. The order given does not matter (boxcar, 136 both ways), names are case-sensitive
    // (/HK against /hk), and an unknown name between two valid ones costs a warning but no bits.
    const std::vector<OptionCase> cases = {
        {true, "sin", {"deg"}, 2, {}},
        {true, "sin", {"rad", "deg"}, 3, {}},
        {true, "boxcar", {"z", "average"}, 33, {}},
        {true, "boxcar", {"y", "xy"}, 144, {}},
        {true, "photometry", {"m", "n"}, 512 | 1024, {}},
        {true, "vantricube", {"HK"}, 2, {}},
        {false, "boxcar", {"median", "z"}, 136, {}},
        {false, "boxcar", {"z", "median"}, 136, {}},
        {false, "plot", {"ylog"}, 2, {}},
        {false, "print", {"values", "values"}, 1, {}},
        {true, "sin", {"deg", "deg"}, 2, {}},
        {true,
         "strlen",
         {"rad"},
         0,
         {"WARNING - Function strlen does not support options [/rad]."}},
        {true, "sin", {"foo"}, 0, {"WARNING - Ignoring invalid option /foo for function sin."}},
        {true, "sin", {"Deg"}, 0, {"WARNING - Ignoring invalid option /Deg for function sin."}},
        {true,
         "sin",
         {"deg", "foo", "rad"},
         3,
         {"WARNING - Ignoring invalid option /foo for function sin."}},
        {true,
         "vantricube",
         {"hk"},
         0,
         {"WARNING - Ignoring invalid option /hk for function vantricube."}},
        {false,
         "print",
         {"bold"},
         0,
         {"WARNING - Ignoring invalid option /bold for procedure print."}},
        {false, "pgarro", {"x"}, 0, {"WARNING - Procedure pgarro does not support options [/x]."}},
        {false, "setfitstype", {"bintable"}, 2, {}},
    };
    for (const OptionCase &c : cases) {
        // Looked up by name, so the rows hold no id numbers.
        const int id = c.function ? lookupFunctionId(c.name) : lookupProcedureId(c.name);
        std::string trace = std::string(c.function ? "function " : "procedure ") + c.name;
        for (const char *o : c.options) trace += std::string(" /") + o;
        SCOPED_TRACE(trace);
        std::vector<std::string> warnings;
        // Must come before the comparison of the warnings, which this call fills in.
        EXPECT_EQ(applyOptions(c.function, id, c.options, warnings), c.mask);
        EXPECT_EQ(warnings, c.warnings);
    }
}

// Compiled and user-defined code has no registry entry: its options are
// dropped with the "does not support" warning, and nothing is read beyond
// the registries.
TEST_F(OptionTest, CallsOutsideTheBuiltins) {
    // The table below expects cf under id 231 and cp under id 226.
    appendCompiledFunctionForTest("cf");
    appendCompiledProcedureForTest("cp");
    // User-defined code is called by the complement of an index: uf is expected at ~0, that is -1,
    // and up at ~1, that is -2.
    storeUserFunction("uf");
    storeUserProcedure("up");
    struct Case {
        bool function;
        int id;
        std::string warning;
    };
    // The last five ids belong to no routine. The name in their warning is empty, which leaves two
    // spaces in a row in the expected text.
    const std::vector<Case> cases = {
        {true, 231, "WARNING - Function cf does not support options [/x]."},
        {false, 226, "WARNING - Procedure cp does not support options [/x]."},
        {true, ~0, "WARNING - Function uf does not support options [/x]."},
        {false, ~1, "WARNING - Procedure up does not support options [/x]."},
        {true, 232, "WARNING - Function  does not support options [/x]."},
        {true, 0, "WARNING - Function  does not support options [/x]."},
        {true, ~40, "WARNING - Function  does not support options [/x]."},
        {false, 225, "WARNING - Procedure  does not support options [/x]."},
        {false, noProcedureId, "WARNING - Procedure  does not support options [/x]."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        std::vector<std::string> warnings;
        EXPECT_EQ(applyOptions(c.function, c.id, {"x"}, warnings), 0);
        // Exactly one warning for the one option given.
        EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
    }
}
