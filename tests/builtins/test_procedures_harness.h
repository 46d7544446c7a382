#pragma once
// Two ways to run procedures in a test: hand-built call nodes handed to the
// dispatcher directly (ProcedureTest), and whole lines run by the
// interpreter on the test thread until "exit" (runProcedureLines).
#include "test_dir.h"
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Fits.h"
#include "builtinRegistry.h"
#include "console_sink.h"
#include "davaveNodes.h"
#include "davaveTokens.h"
#include "davaveType.h"
#include "davave_thread.h"
#include "interpreterMain.h"
#include "parseNodes.h"
#include "procedureDispatcher.h"
#include "temporaries.h"
#include "txString.h"
#include "txStringList.h"
#include "variables.h"

inline parseNode *intNode(int32_t n) { return makeIntegerConstant(n); }
inline parseNode *realNode(double x) { return makeRealConstant(x); }
inline parseNode *stringNode(const char *text) { return makeStringConstant(strdup(text)); }
inline parseNode *fileNode(const char *name) { return makeFitsFileConstant(strdup(name)); }
inline parseNode *variableNode(int32_t index) { return makeIdentifier(index); }
// v[index] with a literal index.
inline parseNode *elementNode(int32_t list, int32_t index) {
    return makeOperator(SUBSET, 2, makeIdentifier(list), makeRange(2, intNode(index), nullptr));
}
// name = value among the arguments.
inline parseNode *assignmentNode(int32_t variable, parseNode *value) {
    return makeVariableOperator('=', variable, value);
}

// The console texts as emitted (tx_output has dropped one final newline).
inline QStringList consoleLines(const CapturedConsole &console) { return console.texts(); }

// Readable failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

inline QCoreApplication &procedureTestApplication() {
    static int argc = 1;
    static char name[] = "test_builtins";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

inline std::string acceptanceDirectory() {
    const std::string dir = zz::testPath("acc");
    mkdir(dir.c_str(), 0755);
    return dir;
}

// Runs the lines and "exit" through the interpreter on this thread and
// returns the console lines printed after the start-up. "{tmp}" in a line
// stands for the test's private directory.
inline QStringList runProcedureLines(const std::vector<std::string> &lines) {
    // No start-up script may interfere.
    setenv("DAVAVE", "/nonexistent-davave-dir", 1);
    CapturedConsole console;
    // Echo as after a normal start, whatever an earlier run left.
    appendCommand(QStringLiteral("echo 1"));
    appendCommand(QStringLiteral("print \"<<begin>>\""));
    for (const std::string &line : lines) appendCommand(QString::fromStdString(zz::inTestDir(line)));
    appendCommand(QStringLiteral("exit"));
    EXPECT_EQ(interpreterMain(), 0);
    QStringList all = consoleLines(console);
    const int begin = all.indexOf(QStringLiteral("<<begin>>"));
    return begin < 0 ? all : all.mid(begin + 1);
}

class ProcedureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (functionRegistry.empty()) registerFunctions();
        if (procedureRegistry.empty()) registerProcedures();
    }
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void reset() {
        scopeNumber = 0;
        globalVariableCount = predefinedVariableCount;
        initVariableTable();
        initProtectedTemporaries(100);
        clearStatementVariables();
        // Eight placeholder rows stand for the predefined variables.
        for (int i = 0; i < predefinedVariableCount; ++i) {
            conValue v{};
            v.type = typeCon;
            v.lvalue = i;
            storeVariable(createVariable(("predefined" + std::to_string(i)).c_str()), v);
        }
        collectTemporaries();
    }

    // Runs the named procedure on the argument nodes; the tree is freed.
    static bool call(const char *name, std::vector<parseNode *> args, int32_t optionMask = 0) {
        const int id = lookupProcedureId(name);
        EXPECT_GE(id, 0) << name;
        parseNode *node = makeProcedureCallList(id, static_cast<int32_t>(args.size()), args.data());
        node->call.optionMask = optionMask;
        const bool ok = callBuiltinProcedure(node);
        freeNode(node);
        return ok;
    }

    static int32_t makeVariable(const char *name, const conValue &value) {
        const int32_t index = createVariable(name);
        storeVariable(index, value);
        return index;
    }
    static int32_t integerVariable(const char *name, int32_t n) {
        conValue v{};
        v.type = typeCon;
        v.lvalue = n;
        return makeVariable(name, v);
    }
    static int32_t realVariable(const char *name, double x) {
        conValue v{};
        v.type = typeDbl;
        v.dvalue = x;
        return makeVariable(name, v);
    }
    static int32_t stringVariable(const char *name, const char *text) {
        conValue v{};
        v.type = typeStr;
        v.svalue = newTempStringFromChars(text);
        return makeVariable(name, v);
    }
    // A list variable of the given elements (plain heap payloads).
    static int32_t listVariable(const char *name, const std::vector<davaveType> &elements) {
        davaveTypeList *list = newTempList();
        for (const davaveType &e : elements) {
            davaveType *copy = new davaveType();
            EXPECT_TRUE(copy->deep_copy(e));
            list->push_back(copy);
        }
        conValue v{};
        v.type = typeTxArr;
        v.txarrvalue = list;
        return makeVariable(name, v);
    }
    static const conValue &row(int32_t index) { return variableRow(index); }
};
