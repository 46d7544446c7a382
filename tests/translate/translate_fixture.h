#pragma once
// Runs each test in a fresh scratch directory (the translators write their
// files into the current directory) with the built-in registries built and
// the translators' shared state emptied.
#include "test_dir.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "builtinRegistry.h"
#include "codeGenerator.h"
#include "compiledEntry.h"
#include "davave2c.h"

class TranslateTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (functionRegistry.empty()) registerFunctions();
        if (procedureRegistry.empty()) registerProcedures();
        std::string dirText = zz::testPath("zztranslateXXXXXX");
        char *dir = &dirText[0];
        ASSERT_NE(mkdtemp(dir), nullptr);
        scratch_ = dir;
        ASSERT_EQ(getcwd(previous_, sizeof previous_), previous_);
        ASSERT_EQ(chdir(dir), 0);
        reset();
    }
    void TearDown() override {
        reset();
        if (chdir(previous_) != 0) ADD_FAILURE() << "chdir back";
        const std::string cmd = "rm -rf '" + scratch_ + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }
    static void reset() {
        translatedRoutines.clear();
        compiledFunctions.clear();
        compiledProcedures.clear();
        clearRoutineState();
        generator.blockDepth = 0;
        generator.idlFlag = false;
        davave2cResetScanner();
    }
    static void writeFile(const std::string &name, const std::string &text) {
        std::ofstream(name, std::ios::binary) << text;
    }
    static std::string readFile(const std::string &name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The text without the lines of the routine's frame and without the
    // statement ends after each statement (their own tests look at them),
    // so that the other tests see the statements as the grammar made them.
    static std::string withoutFrame(const std::string &text) {
        std::string out;
        size_t at = 0;
        while (at < text.size()) {
            size_t nl = text.find('\n', at);
            const size_t end = nl == std::string::npos ? text.size() : nl + 1;
            const std::string line = text.substr(at, end - at);
            const bool frame = line.find("davaveType *const _frameValues[] = {") == 1 ||
                               line.rfind("\tdavaveFrame _frame(", 0) == 0 ||
                               line == "\tdavaveStatementEnd();\n" ||
                               line == "\tdv_nparams = _np;\n";
            if (!frame) out += line;
            at = end;
        }
        return out;
    }
    // The part of a generated file from "// the function itself" to the end
    // of the routine (the slot caller that follows, and the symbol of an
    // imported routine, are left out).
    static std::string routinePart(const std::string &file) {
        const std::string text = withoutFrame(readFile(file));
        const size_t begin = text.find("// the function itself\n");
        const size_t end = std::min(text.find("\n// the call with argument slots"),
                                    text.find("\n// the routine under its symbol"));
        if (begin == std::string::npos) return std::string();
        return text.substr(begin, end == std::string::npos ? end : end - begin);
    }
    // The statements of a generated routine: the lines between "try {" and
    // the catch.
    static std::string statements(const std::string &file) {
        const std::string text = withoutFrame(readFile(file));
        // The routine's own try, at the start of a line (the fixed header's
        // are indented).
        const size_t begin = text.find("\ntry {\n");
        const size_t end = text.find("\n} catch (davaveTypeException e) {");
        if (begin == std::string::npos || end == std::string::npos) return "<no routine>";
        // Each line ends in a line feed of the writer's.
        std::string body = text.substr(begin + 7, end - begin - 7);
        if (!body.empty()) body.pop_back();
        return body;
    }
    // Checks that the generated files compile against the fixed header, as
    // one translation unit: the first file whole, then the routines of the
    // others (they declare each other in the same way). Empty when they
    // do, else the compiler's messages.
    static std::string compileErrors(const std::vector<std::string> &files) {
        std::string unit = readFile(files[0]);
        for (size_t i = 1; i < files.size(); ++i) {
            const std::string text = readFile(files[i]);
            unit += text.substr(text.find("// the function itself\n"));
        }
        writeFile("all.cpp", unit);
        if (std::system("g++ -fsyntax-only -fpermissive -w -DTXQT all.cpp 2>compile.log") == 0) return "";
        const std::string log = readFile("compile.log");
        return log.empty() ? "compiler failed" : log;
    }
    static bool haveCompiler() { return std::system("g++ --version >/dev/null 2>&1") == 0; }

    std::string scratch_;
    char previous_[4096];
};
