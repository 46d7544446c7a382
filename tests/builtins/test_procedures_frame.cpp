// The frame every procedure runs in: argument evaluation, the count and type
// checks with their messages, binding of variables and list elements, the
// write-back, the body table and compiled procedures.
#include "test_procedures_harness.h"


#include <thread>

#include "builtinTables.h"
#include "compiledEntry.h"

namespace {

class Frame : public ProcedureTest {
protected:
    // A new variable holding a 2 x 2 R4 array.
    static int32_t squareArrayVariable(const char *name) {
        Fits *array = newTempFits();
        EXPECT_TRUE(array->create(2, 2, Fits::R4));
        conValue v{};
        v.type = typeFits;
        v.fvalue = array;
        return makeVariable(name, v);
    }
};

TEST_F(Frame, ArgumentChecksPrintTheirMessagesAndFail) {
    const int32_t n = integerVariable("n", 5);
    const int32_t s = stringVariable("s", "text");
    struct check {
        const char *procedure;
        std::vector<parseNode *> args;
        QStringList expected;
    };
    std::vector<check> checks;
    checks.push_back({"print", {}, {"print: ", "Too few arguments for subroutine\n"}});
    checks.push_back({"cd",
                      {stringNode("a"), stringNode("b")},
                      {"cd: ", "Too many arguments for subroutine\n"}});
    checks.push_back({"pgqci", {intNode(5)}, {"pgqci: Argument 1 must be a named variable"}});
    checks.push_back({"upper", {variableNode(n)}, {"upper: Argument 1", " is of wrong type"}});
    // Every wrong position is reported before the call ends.
    checks.push_back(
        {"setenv",
         {intNode(1), realNode(2.5)},
         {"setenv: Argument 1", " is of wrong type", "setenv: Argument 2", " is of wrong type"}});
    // A real where only an integer is declared.
    checks.push_back({"sleep", {realNode(0.5)}, {"sleep: Argument 1", " is of wrong type"}});
    checks.push_back({"pgconx", {}, {"pgconx", ": pgplot subroutine not implemented."}});
    checks.push_back(
        {"contour",
         {variableNode(s), variableNode(s)},
         {"contour: Argument 1", " is of wrong type", "contour: Argument 2", " is of wrong type"}});
    for (check &c : checks) {
        CapturedConsole console;
        EXPECT_FALSE(call(c.procedure, c.args)) << c.procedure;
        EXPECT_EQ(consoleLines(console), c.expected) << c.procedure;
    }
}

TEST_F(Frame, MoreThanTwentyArgumentsAreTooMany) {
    std::vector<parseNode *> args;
    for (int i = 0; i < 21; ++i) args.push_back(intNode(i));
    CapturedConsole console;
    EXPECT_FALSE(call("print", args));
    EXPECT_EQ(consoleLines(console),
              QStringList({"print: ", "Too many arguments for subroutine\n"}));
}

TEST_F(Frame, RowsWithoutABodyFail) {
    // Any procedure without a body that takes no arguments will do: which
    // ones still lack a body changes as bodies are written.
    std::string name;
    for (int id = 0; id < builtinProcedureCount && name.empty(); ++id) {
        const builtinEntry *entry = builtinProcedureEntry(id);
        if (entry && entry->minimum == 0 && !procedureBodyOfRow(id) &&
            std::string(entry->name.c_str()).rfind("pg", 0) != 0)
            name = entry->name.c_str();
    }
    if (name.empty()) GTEST_SKIP() << "every procedure without arguments has a body";
    CapturedConsole console;
    EXPECT_FALSE(call(name.c_str(), {}));
    EXPECT_EQ(consoleLines(console),
              QStringList({QString::fromStdString("Procedure " + name + " not implemented.")}));
}

TEST_F(Frame, BodyTableRowsCarryTheirProcedureNames) {
    // Every row with a body is the row of the procedure the body was written
    // for: a shifted table would run the wrong body.
    const std::vector<std::pair<int, const char *>> rows = {
        {129, "exec"},      {130, "sleep"},        {132, "print"},
        {133, "mem"},       {135, "free"},         {190, "cd"},
        {193, "view"},      {195, "printf"},       {199, "read"},
        {207, "setenv"},    {208, "break"},        {209, "run"},
        {210, "echo"},      {212, "pwd"},          {213, "dir"},
        {214, "newbuffer"}, {215, "setindexbase"}, {216, "fortrannotation"},
        {217, "cnotation"}, {218, "userDialog"},   {221, "debug"}};
    for (const auto &r : rows) {
        EXPECT_STREQ(builtinProcedureTable[r.first].name, r.second);
        EXPECT_NE(procedureBodyOfRow(r.first), nullptr) << r.second;
    }
    EXPECT_EQ(builtinProcedureCount, 225);
}

TEST_F(Frame, AssignmentsAmongTheArgumentsRunAndTakeNoPosition) {
    const int32_t q = createVariable("q");
    const int32_t r = createVariable("r");
    {
        CapturedConsole console;
        EXPECT_TRUE(call("print", {stringNode("a"), assignmentNode(q, intNode(3)), intNode(4)}));
        EXPECT_EQ(consoleLines(console), QStringList({"a", "4"}));
        EXPECT_EQ(row(q).type, typeCon);
        EXPECT_EQ(row(q).lvalue, 3);
    }
    {
        // Also after a failed argument.
        CapturedConsole console;
        EXPECT_FALSE(call("pgqci", {intNode(5), assignmentNode(r, intNode(9))}));
        EXPECT_EQ(consoleLines(console), QStringList({"pgqci: Argument 1 must be a named variable"}));
        EXPECT_EQ(row(r).type, typeCon);
        EXPECT_EQ(row(r).lvalue, 9);
    }
}

TEST_F(Frame, ListElementsAreBoundByLiteralIndex) {
    const int32_t list = listVariable("l", {davaveType(1), davaveType("two"), davaveType(3.5)});
    davaveTypeList *before = row(list).txarrvalue;

    // Element 1 takes the line read; the others stay as they were.
    appendCommand(QStringLiteral("changed"));
    {
        CapturedConsole console;
        EXPECT_TRUE(call("read", {stringNode("? "), elementNode(list, 1)}));
    }
    ASSERT_EQ(row(list).type, typeTxArr);
    ASSERT_EQ(row(list).txarrvalue, before);
    const davaveTypeList &l = *row(list).txarrvalue;
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0]->type, typeCon);
    EXPECT_EQ(l[0]->lvalue, 1);
    ASSERT_EQ(l[1]->type, typeStr);
    EXPECT_EQ(*l[1]->svalue, "changed");
    EXPECT_EQ(l[2]->type, typeDbl);
    EXPECT_EQ(l[2]->dvalue, 3.5);
    // The list owns its element's new text: the sweep must leave it alone.
    collectTemporaries();
    EXPECT_EQ(*l[1]->svalue, "changed");

    CapturedConsole console;
    EXPECT_FALSE(call("read", {stringNode("? "), elementNode(list, 7)}));
    EXPECT_FALSE(call("read", {stringNode("? "), elementNode(list, -1)}));
    // An element of a variable that holds no list is no variable.
    const int32_t n = integerVariable("n", 1);
    EXPECT_FALSE(call("read", {stringNode("? "), elementNode(n, 0)}));
    EXPECT_EQ(consoleLines(console),
              QStringList({"read: Argument 2", " is out of range", "read: Argument 2",
                           " is out of range", "read: Argument 2 must be a named variable"}));
}

TEST_F(Frame, AFitsFileNameWhereAnArrayIsDeclaredIsReadFirst) {
    CapturedConsole console;
    // The read fails before the missing body is reached.
    EXPECT_FALSE(
        call("contour", {fileNode("/nonexistent/x.fits"), fileNode("/nonexistent/y.fits")}));
    const QStringList lines = consoleLines(console);
    EXPECT_FALSE(lines.contains("Procedure contour not implemented."));
    EXPECT_FALSE(lines.isEmpty());
}

TEST_F(Frame, IntegersStayIntegersOnlyForPrintf) {
    CapturedConsole console;
    EXPECT_TRUE(call("printf", {stringNode("%d"), intNode(7)}));
    EXPECT_TRUE(call("printf", {stringNode("%x"), intNode(255)}));
    EXPECT_EQ(consoleLines(console), QStringList({"7", "ff"}));
}

TEST_F(Frame, FreeingABoundVariableWritesNothingBack) {
    const int32_t x = stringVariable("x", "held");
    const int32_t y = integerVariable("y", 2);
    EXPECT_TRUE(call("free", {variableNode(x)}));
    EXPECT_TRUE(variableName(x).empty());
    EXPECT_EQ(row(x).type, typeUnknown);
    EXPECT_EQ(row(x).svalue, nullptr);
    EXPECT_EQ(lookupVariable("y"), y);

    // Predefined rows and buffer1 are left alone.
    const int32_t buffer1 = integerVariable("buffer1", 1);
    EXPECT_TRUE(call("free", {variableNode(3)}));
    EXPECT_TRUE(call("free", {variableNode(buffer1)}));
    EXPECT_EQ(variableName(3), "predefined3");
    EXPECT_EQ(lookupVariable("buffer1"), buffer1);

    // Without an argument every other variable goes.
    EXPECT_TRUE(call("free", {}));
    EXPECT_EQ(lookupVariable("y"), -1);
    EXPECT_EQ(lookupVariable("buffer1"), buffer1);
    for (int i = 0; i < predefinedVariableCount; ++i)
        EXPECT_EQ(variableName(i), ("predefined" + std::to_string(i)).c_str());
}

TEST_F(Frame, CompiledProceduresAreCalledWithoutChecks) {
    compiledProcedures.clear();
    appendCompiledProcedureForTest("myproc");
    const int id = lookupProcedureId("myproc");
    ASSERT_EQ(id, builtinProcedureCount + 1);
    const int32_t v = integerVariable("v", 4);
    parseNode *args[] = {variableNode(v), stringNode("x")};
    parseNode *node = makeProcedureCallList(id, 2, args);
    {
        // More arguments than the routine has parameters (none): the
        // interpreter's message for a user routine, and no call.
        CapturedConsole console;
        EXPECT_FALSE(callBuiltinProcedure(node));
        EXPECT_EQ(consoleLines(console),
                  QStringList({"Executing selfmade procedure # 0",
                               "myproc: Too many arguments - must be at most 0: "}));
    }
    freeNode(node);
    EXPECT_EQ(row(v).type, typeCon);
    EXPECT_EQ(row(v).lvalue, 4);

    // There is room for twenty values only.
    std::vector<parseNode *> many;
    for (int i = 0; i < 21; ++i) many.push_back(intNode(i));
    node = makeProcedureCallList(id, 21, many.data());
    {
        CapturedConsole console;
        EXPECT_FALSE(callBuiltinProcedure(node));
        EXPECT_EQ(consoleLines(console),
                  QStringList({"myproc: ", "Too many arguments for subroutine\n"}));
    }
    freeNode(node);
    compiledProcedures.clear();
}

TEST_F(Frame, UserProcedureIdsReturnAtOnce) {
    CapturedConsole console;
    parseNode *node = makeProcedureCallList(-1, 0, nullptr);
    EXPECT_TRUE(callBuiltinProcedure(node));
    freeNode(node);
    EXPECT_TRUE(consoleLines(console).isEmpty());
}

TEST_F(Frame, InPlaceBodiesRunUnderTheWriteLock) {
    // view (first mask typeId | typeFits) announces only after the lock is
    // released: a receiver on another thread gets the write side.
    const int32_t a = squareArrayVariable("a");
    std::vector<int> announced;
    std::vector<bool> lockFree;
    QObject receiver;
    QObject::connect(&davave_thread::instance(), &davave_thread::davaveVar, &receiver,
                     [&](int index) {
                         announced.push_back(index);
                         // The lock is recursive: only another thread can
                         // tell whether the interpreter still holds it.
                         bool free = false;
                         std::thread probe([&free] {
                             free = dataLock().tryLockForWrite();
                             if (free) dataLock().unlock();
                         });
                         probe.join();
                         lockFree.push_back(free);
                     });
    EXPECT_TRUE(call("view", {variableNode(a)}));
    QObject::disconnect(&davave_thread::instance(), nullptr, &receiver, nullptr);
    EXPECT_EQ(announced, std::vector<int>({a, a}));
    EXPECT_EQ(lockFree, std::vector<bool>({true, true}));
}

} // namespace
