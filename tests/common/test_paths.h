#pragma once
// The source tree and the build tree the tests run from. They are compiled
// into one small file of each test program (test_paths.cpp, generated), so
// that every other test source is the same in every clone of the project
// and a compiler cache shared by two clones serves both.
#include <string>

namespace zz {
extern const char *const testSourceDir;
extern const char *const testBinaryDir;
} // namespace zz

#define ZZ_SOURCE_DIR (std::string(zz::testSourceDir))
#define ZZ_BINARY_DIR (std::string(zz::testBinaryDir))
