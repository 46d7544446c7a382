// The frame of every built-in function call: argument count and types,
// conversions, output positions, assignments among the arguments and the
// failure messages.
#include "test_functions_fixture.h"

#include "Fits.h"
#include "compiledEntry.h"

namespace {

using Lines = std::vector<std::string>;

class FunctionFrame : public FunctionCallTest {};

TEST_F(FunctionFrame, BodyTableFollowsTheRegistry) {
    ASSERT_EQ(builtinFunctionCount, 230);
    for (int id = 1; id <= builtinFunctionCount; ++id) {
        ASSERT_NE(functionBodyRowName(id), nullptr) << id;
        EXPECT_EQ(functionNameOfId(id), functionBodyRowName(id)) << id;
    }
    EXPECT_EQ(functionBodyRowName(builtinFunctionCount + 1), nullptr);
    for (const char *name : {"sin", "sprintf", "dir", "lmst", "indexbase", "saomark", "markpos"})
        EXPECT_TRUE(functionHasBody(lookupFunctionId(name))) << name;
}

TEST_F(FunctionFrame, CountAndTypeFailuresPrintTheirLines) {
    struct Case {
        const char *function;
        std::vector<callPiece> (*args)();
        Lines expected;
    };
    const Case cases[] = {
        {"strlen",
         [] { return std::vector<callPiece>{}; },
         {"strlen: ", "Too few arguments for function", "strlen: ", "Error processing function."}},
        {"strlen",
         [] {
             return std::vector<callPiece>{str("a"), str("b")};
         },
         {"strlen: ", "Too many arguments for function", "strlen: ", "Error processing function."}},
        {"strlen",
         [] { return std::vector<callPiece>{num(3)}; },
         {"strlen: Argument 1", " is of wrong type", "strlen: ", "Error processing function."}},
        {"bessel",
         [] {
             return std::vector<callPiece>{real(1.0), num(3), num(0)};
         },
         {"Bessel: illegal argument", "bessel: ", "Error processing function."}},
        {"bessel",
         [] {
             return std::vector<callPiece>{real(1.0), num(1), num(-1)};
         },
         {"Bessel: illegal argument", "bessel: ", "Error processing function."}},
        {"median",
         [] { return std::vector<callPiece>{nested(nullptr)}; },
         {"median: Argument 1", " is of wrong type", "median: ", "Error processing function."}},
    };
    for (const Case &c : cases) {
        CapturedConsole console;
        const conValue r = run(c.function, c.args());
        EXPECT_EQ(r.type, typeUnknown) << c.function;
        EXPECT_EQ(lines(console), c.expected) << c.function;
    }
}

TEST_F(FunctionFrame, MoreThanTwentyArgumentsAreTooMany) {
    std::vector<callPiece> args;
    for (int i = 0; i < 21; ++i) args.push_back(num(i));
    CapturedConsole console;
    EXPECT_EQ(run("list", args).type, typeUnknown);
    const Lines out = lines(console);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[1], "Too many arguments for function");
}

TEST_F(FunctionFrame, RowWithoutBodyIsNotImplemented) {
    // Any function without a body that takes one argument will do: which
    // ones still lack a body changes as bodies are written.
    std::string name;
    for (int id = 1; id <= builtinFunctionCount && name.empty(); ++id) {
        const builtinEntry *entry = builtinFunctionEntry(id);
        if (entry && entry->minimum <= 1 && entry->maximum >= 1 && !functionHasBody(id))
            name = entry->name.c_str();
    }
    if (name.empty()) GTEST_SKIP() << "every function taking one argument has a body";
    Fits *a = newTempFits();
    ASSERT_TRUE(a->create(2, 2, Fits::R4));
    conValue v{};
    v.type = typeFits;
    v.fvalue = a;
    const int32_t index = newVariable("img", v);
    CapturedConsole console;
    EXPECT_EQ(run(name.c_str(), {var(index)}).type, typeUnknown);
    EXPECT_EQ(lines(console), (Lines{"Function " + name + " not implemented.", name + ": ",
                                     "Error processing function."}));
}

TEST_F(FunctionFrame, AssignmentsAmongArgumentsRunAndDoNotCount) {
    const int32_t q = newVariable("q", integer(0));
    CapturedConsole console;
    const conValue r =
        run("strlen", {str("ab"), nested(makeVariableOperator('=', q, makeIntegerConstant(9)))});
    EXPECT_EQ(shown(r), "2");
    EXPECT_TRUE(lines(console).empty());
    EXPECT_EQ(variableRow(q).type, typeCon);
    EXPECT_EQ(variableRow(q).lvalue, 9);
}

TEST_F(FunctionFrame, AFailedArgumentEndsTheCallWithoutFurtherMessages) {
    const int32_t q = newVariable("q", integer(0));
    CapturedConsole console;
    // The inner call fails; the outer one prints nothing of its own, but the
    // assignment after the failed argument still runs.
    const conValue r = run("sin", {nested(callNode("strlen", {num(1)})),
                                   nested(makeVariableOperator('=', q, makeIntegerConstant(4)))});
    EXPECT_EQ(r.type, typeUnknown);
    EXPECT_EQ(lines(console),
              (Lines{"strlen: Argument 1", " is of wrong type", "strlen: ", "Error processing function."}));
    EXPECT_EQ(variableRow(q).lvalue, 4);
}

TEST_F(FunctionFrame, IntegersBecomeRealsWhereOnlyRealsAreAdmitted) {
    // sin admits integers: an integer argument still gives a real.
    EXPECT_EQ(run("sin", {num(0)}).type, typeDbl);
    // A string where arrays are admitted but strings are not is a file name.
    CapturedConsole console;
    EXPECT_EQ(run("sin", {str("/nonexistent/zz.fits")}).type, typeUnknown);
    const Lines out = lines(console);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], "sin: ");
    EXPECT_EQ(out.back(), "Error processing function.");
}

TEST_F(FunctionFrame, FailedChecksStillResetAndCreateOutputVariables) {
    // polyfit(1, 2, g): the first argument is no array. The output position
    // is reset before the types are checked, and stays so.
    const int32_t g = newVariable("g", integer(5));
    {
        CapturedConsole console;
        EXPECT_EQ(run("polyfit", {num(1), num(2), var(g)}).type, typeUnknown);
        EXPECT_EQ(lines(console),
                  (Lines{"polyfit: Argument 1", " is of wrong type", "polyfit: ",
                         "Error processing function."}));
    }
    EXPECT_EQ(variableRow(g).type, typeCon);
    EXPECT_EQ(variableRow(g).lvalue, 0);
    // Too many arguments: reset too.
    storeVariable(g, integer(5));
    run("polyfit", {num(1), num(2), var(g), num(4)});
    EXPECT_EQ(variableRow(g).type, typeCon);
    EXPECT_EQ(variableRow(g).lvalue, 0);
    // A bare word at the output position of a failing call becomes a
    // variable holding 0.
    run("polyfit", {num(1), num(2), word("zz")});
    const int32_t zz = lookupVariable(txString("zz"));
    ASSERT_GE(zz, 0);
    EXPECT_EQ(variableRow(zz).type, typeCon);
    EXPECT_EQ(variableRow(zz).lvalue, 0);
}

TEST_F(FunctionFrame, OutputPositionsOfAPassingCallAreResetAndCreated) {
    // where(a, count): the body is not built yet, but the checks pass, so
    // the output variable is reset (an existing one) or created (a bare word).
    Fits *a = newTempFits();
    ASSERT_TRUE(a->create(3, 1, Fits::R4));
    conValue v{};
    v.type = typeFits;
    v.fvalue = a;
    const int32_t img = newVariable("img", v);
    const int32_t n = newVariable("n", integer(7));
    run("where", {var(img), var(n)});
    EXPECT_EQ(variableRow(n).type, typeCon);
    EXPECT_EQ(variableRow(n).lvalue, 0);
    run("where", {var(img), word("fresh")});
    const int32_t fresh = lookupVariable(txString("fresh"));
    ASSERT_GE(fresh, 0);
    EXPECT_EQ(variableRow(fresh).type, typeCon);
    EXPECT_EQ(variableRow(fresh).lvalue, 0);
    // Another expression there names no variable.
    const int32_t before = variableSlotCount();
    run("where", {var(img), num(3)});
    EXPECT_EQ(variableSlotCount(), before);
}

TEST_F(FunctionFrame, ByReferenceVariableOfWrongTypeNamesItsPosition) {
    // pgcurs(x, y, c): x and y are by reference and must hold numbers.
    txString *s = newTempStringFromChars("text");
    conValue text{};
    text.type = typeStr;
    text.svalue = s;
    const int32_t x = newVariable("x", integer(1));
    const int32_t y = newVariable("y", text);
    const int32_t c = newVariable("c", integer(0));
    CapturedConsole console;
    EXPECT_EQ(run("pgcurs", {var(x), var(y), var(c)}).type, typeUnknown);
    EXPECT_EQ(lines(console), (Lines{"pgcurs: Argument 2", " is of wrong type",
                                     "pgcurs: ", "Error processing function."}));
}

TEST_F(FunctionFrame, CompiledFunctionWithoutLibraryFailsCleanly) {
    appendCompiledFunctionForTest("mine");
    const int id = lookupFunctionId("mine");
    ASSERT_GT(id, builtinFunctionCount);
    parseNode *args[] = {makeIntegerConstant(1)};
    parseNode *node = makeFunctionCallList(id, 1, args);
    trees.push_back(node);
    CapturedConsole console;
    conValue r{};
    callBuiltinFunction(r, node);
    const Lines out = lines(console);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], "Executing selfmade function # 0");
    compiledFunctions.clear();
}

} // namespace
