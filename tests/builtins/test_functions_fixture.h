#pragma once
// Runs built-in function calls through the dispatcher on hand-built call
// nodes and shows their results the way print shows them: an integer with
// "%li", a real with "%6g", a complex number as its canonical text, a
// string as itself and a string array one element per line.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../interp/interp_fixture.h"
#include "builtinRegistry.h"
#include "console_sink.h"
#include "davaveNodes.h"
#include "evaluator.h"
#include "functionDispatcher.h"
#include "parseNodes.h"
#include "temporaries.h"
#include "txComplex.h"
#include "txString.h"
#include "txStringList.h"
#include "variables.h"

// An argument of a hand-built call: a node, or an option name.
struct callPiece {
    parseNode *node = nullptr;
    const char *option = nullptr;
};

inline callPiece num(int32_t n) { return {makeIntegerConstant(n), nullptr}; }
inline callPiece real(double x) { return {makeRealConstant(x), nullptr}; }
inline callPiece str(const char *text) { return {makeStringConstant(strdup(text)), nullptr}; }
inline callPiece word(const char *name) { return {makeFitsFileConstant(strdup(name)), nullptr}; }
inline callPiece var(int32_t index) { return {makeIdentifier(index), nullptr}; }
inline callPiece opt(const char *name) { return {nullptr, name}; }
// A nested call given as an argument.
inline callPiece nested(parseNode *call) { return {call, nullptr}; }

class FunctionCallTest : public InterpState {
protected:
    static void SetUpTestSuite() {
        if (functionRegistry.empty()) registerFunctions();
        if (procedureRegistry.empty()) registerProcedures();
    }
    void TearDown() override {
        for (parseNode *n : trees) freeNode(n);
        trees.clear();
        InterpState::TearDown();
    }

    // A call node of the named built-in; options set the bits of their
    // position in the entry's option list.
    static parseNode *callNode(const char *name, std::vector<callPiece> pieces) {
        const int id = lookupFunctionId(name);
        EXPECT_GT(id, 0) << name;
        std::vector<parseNode *> args;
        int32_t mask = 0;
        const builtinEntry *entry = builtinFunctionEntry(id);
        for (const callPiece &p : pieces) {
            if (p.option) {
                bool known = false;
                for (int32_t i = 0; entry && i < entry->optionCount; ++i)
                    if (entry->options[static_cast<size_t>(i)] == p.option) {
                        mask |= 1 << i;
                        known = true;
                    }
                EXPECT_TRUE(known) << p.option;
            } else {
                args.push_back(p.node);
            }
        }
        parseNode *node = makeFunctionCallList(id, static_cast<int32_t>(args.size()), args.data());
        node->call.optionMask = mask;
        return node;
    }

    // Runs the call; the tree is freed after the test.
    conValue run(const char *name, std::vector<callPiece> pieces) {
        parseNode *node = callNode(name, std::move(pieces));
        trees.push_back(node);
        conValue result{};
        callBuiltinFunction(result, node);
        return result;
    }

    // The result as print shows it, lines joined by "\n".
    static std::string shown(const conValue &v) {
        char buffer[256];
        switch (v.type) {
        case typeCon:
            std::snprintf(buffer, sizeof buffer, "%li", static_cast<long>(v.lvalue));
            return buffer;
        case typeDbl:
            std::snprintf(buffer, sizeof buffer, "%6g", v.dvalue);
            return buffer;
        case typeCom:
            return *newTempStringFromComplex(*v.cvalue);
        case typeStr:
            return *v.svalue;
        case typeStrarr: {
            std::string text;
            for (size_t i = 0; i < v.arrvalue->size(); ++i) {
                if (i) text += "\n";
                text += (*v.arrvalue)[i];
            }
            return text;
        }
        case typeUnknown:
            return "<failed>";
        default:
            return "<other>";
        }
    }

    // The console texts, one per line as the console shows them.
    static std::vector<std::string> lines(const CapturedConsole &console) {
        std::vector<std::string> out;
        for (const QString &t : console.texts()) out.push_back(t.toStdString());
        return out;
    }

    static int32_t newVariable(const char *name, const conValue &value) {
        const int32_t index = createVariable(txString(name));
        storeVariable(index, value);
        return index;
    }
    static conValue integer(int32_t n) { return makeIntegerValue(n); }

    std::vector<parseNode *> trees;
};
