#pragma once
// A test that runs the console tool in a scratch directory of its own,
// made afresh for each test and removed after it.
#include "test_dir.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

class ConsoleScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = zz::newTestDir("scratch");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        const std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }
    void writeFile(const std::string &name, const std::string &text) {
        std::ofstream(dir_ + "/" + name) << text;
    }
    std::string dir_;
};
