#pragma once
// Runs each test in a fresh scratch directory (the translators write their
// files into the current directory) with the built-in registries built and
// the translators' shared state emptied.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "builtinRegistry.h"
#include "codeGenerator.h"
#include "compiledEntry.h"
#include "davave2c.h"

class TranslateTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (functionRegistry.empty()) registerFunctions();
        if (procedureRegistry.empty()) registerProcedures();
        char dir[] = "/tmp/zztranslateXXXXXX";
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
    // The part of a generated file from "// the function itself" to the end
    // of the routine (the slot caller that follows is left out).
    static std::string routinePart(const std::string &file) {
        const std::string text = readFile(file);
        const size_t begin = text.find("// the function itself\n");
        const size_t end = text.find("\n// the call with argument slots");
        if (begin == std::string::npos) return std::string();
        return text.substr(begin, end == std::string::npos ? end : end - begin);
    }
    static bool haveCompiler() { return std::system("g++ --version >/dev/null 2>&1") == 0; }

    std::string scratch_;
    char previous_[4096];
};
