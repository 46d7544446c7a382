// User-defined functions and procedures: storing definitions, the argument
// texts and the expansion text, and the messages at the console.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "builtinRegistry.h"
#include "compiledEntry.h"
#include "console_runner.h"
#include "console_sink.h"
#include "definitionStore.h"
#include "interp_fixture.h"
#include "interpreterMain.h"
#include "userFunctions.h"
#include "variables.h"

namespace {

// Start-up prints 14 lines before the first line of input is read.
constexpr size_t startupLines = 14;

// The lines after start-up, without empty lines and without the parser's
// "syntax error" for what is left of a refused call.
std::vector<std::string> afterStartup(const ConsoleRun &run) {
    // A run that printed fewer than 14 lines gives an empty vector here, since the loop then never
    // starts. The size check in the test reports that case.
    std::vector<std::string> lines;
    for (size_t i = startupLines; i < run.lines.size(); ++i)
        if (!run.lines[i].empty() && run.lines[i] != "syntax error") lines.push_back(run.lines[i]);
    return lines;
}

// DAVAVE is unset and HOME points to a directory that does not exist, so no settings of the person
// running the tests can add lines to the output. The fixed count of start-up lines depends on
// that.
ConsoleRun runFreshConsole(const std::string &script) {
    return runConsole(script, "env -u DAVAVE HOME=/nonexistent-home");
}

} // namespace

// The variable table as InterpState leaves it, an empty definition store
// and no compiled code.
class UserFunctionTest : public InterpState {
protected:
    // The builtin names must be registered before a definition is stored, because the clash
    // messages for "sin", "double" and "print" come from them. Once per suite is enough, as no
    // test here changes them.
    static void SetUpTestSuite() {
        registerFunctions();
        registerProcedures();
    }
    // The base class prepares the variable table first, then the definition state is cleared.
    // TearDown undoes this in reverse order.
    void SetUp() override {
        InterpState::SetUp();
        forgetDefinitions();
    }
    void TearDown() override {
        forgetDefinitions();
        InterpState::TearDown();
    }
    // Definitions, compiled entries and the counter are globals that outlive a test, so they are
    // cleared both before and after each one. A leftover definition would shift the positions, and
    // with them the scope numbers, that the tests spell out.
    static void forgetDefinitions() {
        definitionStore = userDefinitionStore();
        compiledFunctions.clear();
        compiledProcedures.clear();
        // Drops a definition whose body was never closed, so that the next test does not continue
        // it.
        abandonDefinition();
        // The counter becomes part of the result variable's name, so it has to start at 0 for the
        // first call to be named f_1_1_.
        expansionCounter = 0;
    }

    // Defines through the calls the scanner makes; true when the body completed.
    static bool define(definitionKind kind, const char *name,
                       const std::vector<const char *> &parameters, const std::string &body) {
        // The order matters: kind and name open the definition, the parameters follow, and the
        // body comes last, one character at a time. The loop stops at the character that completes
        // the body, so text after the closing brace is never passed on. False means the text ran
        // out while the body was still open.
        beginDefinition(kind, name);
        for (const char *p : parameters) addDefinitionParameter(p);
        for (char c : body)
            if (addDefinitionBodyChar(c)) return true;
        return false;
    }
    CapturedConsole console;
};

// The definition at position 0 runs in scope 1, and its variables carry that number: x becomes
// x_1_. Each \xA7 marker with a number sets the scope in which the text after it is read.
// Assignments to parameters and results use full names and stand in scope 0, while the body stands
// in scope 1 with its plain names.
TEST_F(UserFunctionTest, ExpansionTextOfAFunctionCall) {
    ASSERT_TRUE(define(definitionKind::function, "f", {"x"}, "{ f = x*2; }"));
    // The literals are split after \xA7 because a hex escape takes in every hex digit that
    // follows; "\xA70" would be read as one longer escape. The result goes to f_1_1_, scope 1 and
    // call 1, which is the value left at the end of the text.
    EXPECT_EQ(buildExpansion(definitionKind::function, 0, {"3"}, 0),
              "%{\xA7"
              "0;nparams_1_=1;x_1_=3;\xA7"
              "1;indexbasehere = indexbase();fortrannotation;\xA7:{ f = x*2; }"
              "setindexbase(indexbasehere);\xA7"
              "0;f_1_1_=f_1_;\xA7"
              "0;}%f_1_1_");
    // Each call in a statement has its own result variable.
    EXPECT_NE(buildExpansion(definitionKind::function, 0, {"4"}, 0).find("f_1_2_=f_1_;"),
              std::string::npos);
}

// The unused function takes position 0, so p gets position 1 and scope 2. The caller's scope is 2
// as well, which is why v is created as v_2_.
TEST_F(UserFunctionTest, ProcedureExpansionCopiesVariablesBack) {
    ASSERT_TRUE(define(definitionKind::function, "unused", {}, "{ }"));
    ASSERT_TRUE(define(definitionKind::procedure, "p", {"a", "b", "c"}, "{ a = b; }"));
    scopeNumber = 2;
    createVariable("v"); // v_2_
    // Two arguments for three parameters: nparams_2_ counts the arguments given, and the missing c
    // is set to 0. Only "v" is a plain variable, so only a_2_ is copied back at the end; "3*v" has
    // nothing to receive b_2_.
    const txString text = buildExpansion(definitionKind::procedure, 1, {"v", "3*v"}, 2);
    EXPECT_EQ(text, "{\xA7"
                    "0;nparams_2_=2;a_2_=\xA7"
                    "2;v\xA7"
                    "0;;b_2_=\xA7"
                    "2;3*v\xA7"
                    "0;;c_2_=0;\xA7"
                    "2;indexbasehere = indexbase();fortrannotation;\xA7:{ a = b; }"
                    "setindexbase(indexbasehere);\xA7"
                    "0;v_2_=a_2_;\xA7"
                    "2;}");
    // A procedure has no result variable, so its expansion does not use up a number.
    EXPECT_EQ(expansionCounter, 0);
}

// Commas split only outside quotes, parentheses and square brackets. Blanks outside quotes are
// dropped and so are empty arguments, hence "a,,b" gives two parts. In the last case the escaped
// quote does not close the string, so the comma after it still belongs to the first argument.
TEST_F(UserFunctionTest, ArgumentTexts) {
    struct Case {
        std::string text;
        std::vector<txString> parts;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"  ", {}},
        {"a, b", {"a", "b"}},
        {", a", {"a"}},
        {"a,,b", {"a", "b"}},
        {"g(1, 2), x[1, 2]", {"g(1,2)", "x[1,2]"}},
        {"a + 1, ( b , c )", {"a+1", "(b,c)"}},
        {"\"a b,c\"", {"\"a b,c\""}},
        {"'x, y.fits', \"(\"", {"'x, y.fits'", "\"(\""}},
        {"\"a\\\",b\", c", {"\"a\\\",b\"", "c"}},
    };
    for (const Case &c : cases) EXPECT_EQ(splitArguments(c.text), c.parts) << c.text;

    // The split argument is passed on to the expansion to show that the blank and the comma inside
    // the quotes survive both steps.
    ASSERT_TRUE(define(definitionKind::function, "f", {"x"}, "{ f = x; }"));
    EXPECT_NE(buildExpansion(definitionKind::function, 0, splitArguments("\"a b,c\""), 0)
                  .find("x_1_=\"a b,c\";"),
              std::string::npos);
}

// An argument is read in the caller's scope as a whole: at a scope above 0
// the text stands, unchanged, between the caller's scope marker and that of
// 0 (the scope of the parameter assignments); at scope 0 it stays as it is.
TEST_F(UserFunctionTest, RenameArgument) {
    struct Case {
        const char *text;
        int scope;
    };
    const Case cases[] = {
        {"x[3]", 2}, {"x+1", 2}, {"3*x", 2}, {"\"abc\"", 2}, {"x", 0},       {"3*x", 0},
        {"x", 12},   {".5", 2},  {"-x", 2},  {"a/b", 3},     {"g(a[i])", 3}, {"a[*,k]", 3},
    };
    for (const Case &c : cases) {
        // With "x[3]" at scope 2 the expected text is \xA7, "2;x[3]", \xA7, "0;". Scope 12 shows
        // that the number may have more than one digit.
        const std::string expected =
            c.scope == 0 ? std::string(c.text)
                         : "\xA7" + std::to_string(c.scope) + ";" + c.text + "\xA7" + "0;";
        EXPECT_EQ(renameArgument(c.text, c.scope), expected) << c.text << " " << c.scope;
    }
    // An empty argument gets no markers, even at a scope above 0.
    EXPECT_EQ(renameArgument("", 3), "");
}

// A refused name still lets the body be read to its end, so define returns true in every case; the
// refusal shows only in the message and in the store.
TEST_F(UserFunctionTest, StoringAndNameClashes) {
    appendCompiledFunctionForTest("cf");
    appendCompiledProcedureForTest("cp");
    struct Case {
        definitionKind kind;
        const char *name;
        const char *message;
        bool stored;
    };
    const Case cases[] = {
        {definitionKind::function, "f", "Stored function f", true},
        {definitionKind::procedure, "inc", "Stored procedure inc", true},
        {definitionKind::function, "sin", ">>> \"sin\" exists already as builtin function!", false},
        {definitionKind::function, "double", ">>> \"double\" exists already as builtin function!",
         false},
        {definitionKind::procedure, "print", ">>> \"print\" exists already as builtin procedure!",
         false},
        {definitionKind::function, "cf", ">>> \"cf\" exists already as stored function!", false},
        {definitionKind::procedure, "cp", ">>> \"cp\" exists already as stored procedure!", false},
        // A function and a procedure may share a name.
        {definitionKind::function, "inc", "Stored function inc", true},
    };
    for (const Case &c : cases) {
        // Only the store is emptied between cases. forgetDefinitions would also remove the
        // compiled entries cf and cp, which two of the cases need.
        definitionStore = userDefinitionStore();
        // The captured text is cleared so that the comparison below sees exactly the one message
        // of this case.
        console.clear();
        ASSERT_TRUE(define(c.kind, c.name, {"x"}, "{ }")) << c.name;
        EXPECT_EQ(console.texts(), QStringList{c.message});
        const txStringList &names = c.kind == definitionKind::function
                                        ? definitionStore.functionNames
                                        : definitionStore.procedureNames;
        EXPECT_EQ(names.count(), c.stored ? 1 : 0) << c.name;
        // Both name lists grow together, because a definition of one kind leaves an empty entry in
        // the list of the other.
        EXPECT_EQ(definitionStore.functionNames.count(), definitionStore.procedureNames.count());
    }
}

// Functions and procedures share one numbering: f is at position 0 and p at position 1, each with
// empty strings in the lists of the other kind. Parameter names are kept as one text, separated by
// a blank.
TEST_F(UserFunctionTest, StoreLayoutAndRedefinition) {
    ASSERT_TRUE(define(definitionKind::function, "f", {"a", "b"}, "{ f = a; }"));
    ASSERT_TRUE(define(definitionKind::procedure, "p", {}, "{ x = 1; }"));
    ASSERT_EQ(definitionStore.functionNames.count(), 2);
    EXPECT_EQ(definitionStore.functionNames[0], "f");
    EXPECT_EQ(definitionStore.functionNames[1], "");
    EXPECT_EQ(definitionStore.procedureNames[0], "");
    EXPECT_EQ(definitionStore.procedureNames[1], "p");
    EXPECT_EQ(definitionStore.functionParameters[0], "a b");
    EXPECT_EQ(definitionStore.procedureParameters[1], "");
    EXPECT_EQ(definitionStore.functionBodies[1], "");

    // Redefinition keeps the position, and so the scope number.
    ASSERT_TRUE(define(definitionKind::function, "f", {"z"}, "{ f = -z; }"));
    // Still two entries: f was replaced in place, so p stays at position 1 and keeps scope 2.
    EXPECT_EQ(definitionStore.functionNames.count(), 2);
    EXPECT_EQ(definitionStore.functionParameters[0], "z");
    EXPECT_EQ(definitionStore.functionBodies[0], "{ f = -z; }");
}

// The fourth body combines the difficult cases: an escaped quote, a closing brace inside the
// string after it, and a nested block that must be closed before the outer brace counts as the
// end.
TEST_F(UserFunctionTest, BracesInsideLiteralsDoNotEndTheBody) {
    const std::string bodies[] = {
        "{ print \"}\"; }",
        "{ s = '}{'; }",
        "{ s = \"{\"; }",
        "{ s = \"a\\\"}\"; if (1) { t = \"{\" } }",
    };
    for (const std::string &body : bodies) {
        definitionStore = userDefinitionStore();
        // The added word shows where reading stopped. If the end were found too late it would turn
        // up in the stored body, and if too early the body would be cut short.
        ASSERT_TRUE(define(definitionKind::function, "f", {"s"}, body + "trailing")) << body;
        EXPECT_EQ(definitionStore.functionBodies[0], body);
    }
}

TEST_F(UserFunctionTest, MessagesAtTheConsole) {
    // The body of g holds 8200 letters and so exceeds the limit of 8192 bytes. Storing it succeeds
    // all the same; the size is checked when g is called, as is the recursion in r.
    const ConsoleRun run = runFreshConsole("function f, x { f = x*2; }\n"
                                           "function sin, x { sin = x; }\n"
                                           "y = f(1, 2)\n"
                                           "function g, a { s = \"" +
                                           std::string(8200, 'x') +
                                           "\"; }\n"
                                           "z = g(1)\n"
                                           "function r, n { r = r(n); }\n"
                                           "z = r(1)\n"
                                           "procedure inc, v { v = v + 1; }\n"
                                           "inc(1, 2)\n"
                                           "debug\n");
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> lines = afterStartup(run);
    // Nine inputs give one line each and "debug" gives two, which makes 11. The count is asserted
    // first because the checks below index the lines directly.
    ASSERT_EQ(lines.size(), 11u) << run.output;
    EXPECT_EQ(lines[0], "Stored function f");
    EXPECT_EQ(lines[1], ">>> \"sin\" exists already as builtin function!");
    EXPECT_EQ(lines[2], "f: Too many arguments - must be at most 1: x");
    EXPECT_EQ(lines[3], "Stored function g");
    EXPECT_EQ(lines[4], "Function g is too long - max size is 8192 bytes");
    EXPECT_EQ(lines[5], "Stored function r");
    EXPECT_EQ(lines[6], "Function r: recursive calls are not supported");
    EXPECT_EQ(lines[7], "Stored procedure inc");
    EXPECT_EQ(lines[8], "inc: Too many arguments - must be at most 1: v");
    // Only the beginning of the line is compared, since the number after the tab is not fixed by
    // this test.
    EXPECT_EQ(lines[9].rfind("Number of txComplex:\t", 0), 0u);
    EXPECT_EQ(lines[10].rfind("Number of Fits:\t", 0), 0u);
}

// Calls of stored functions and procedures run, and their locals are gone
// after each statement.
TEST_F(UserFunctionTest, CallsRunAndLeaveNoLocals) {
    const char *davave = getenv("DAVAVE");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    // Afterwards the pointer serves only to tell an unset variable from one that was set.
    const std::string saved = davave ? davave : "";
    setenv("DAVAVE", "/nonexistent-davave-dir", 1); // no startup.davave
    // All lines are queued before the interpreter starts, and it works through them in this
    // process. The closing "exit" makes interpreterMain return, so the variable table can be
    // inspected afterwards.
    for (const char *line : {"function f, x { f = x*2; }", "y = f(3)", "z = f(1) + f(2)",
                             "procedure inc, v { v = v + 1; }", "a = 1", "inc a", "exit"})
        appendCommand(QString::fromUtf8(line));
    EXPECT_EQ(interpreterMain(), 0);
    if (davave)
        setenv("DAVAVE", saved.c_str(), 1);
    else
        unsetenv("DAVAVE");

    EXPECT_TRUE(console.texts().contains("Stored function f"));
    EXPECT_TRUE(console.texts().contains("Stored procedure inc"));
    // y is 3*2 = 6 and z is 1*2 + 2*2 = 6, which needs separate results for the two calls in one
    // statement. a goes from 1 to 2 only if the procedure's parameter is copied back.
    for (const auto &expected : {std::pair<const char *, int32_t>{"y", 6}, {"z", 6}, {"a", 2}}) {
        const int32_t row = lookupVariable(expected.first);
        ASSERT_GE(row, 0) << expected.first;
        EXPECT_EQ(peekVariableRow(row).type, typeCon) << expected.first;
        EXPECT_EQ(peekVariableRow(row).lvalue, expected.second) << expected.first;
    }
    // Names made by an expansion, such as x_1_ or f_1_1_, end in an underscore, and none may
    // remain. Slots without a name are skipped.
    for (int32_t i = 0; i < variableSlotCount(); ++i) {
        const txString &name = variableName(i);
        EXPECT_TRUE(name.empty() || name.back() != '_') << name;
    }
}
