// FITS files that other programs wrote, through the console: astropy's own
// test files read and written back against astropy and fitsverify, units
// without data, integer images with BLANK, stale structural cards, the
// kinds refused by name, and small fixtures of what archive files hold
// (rows of one byte, CONTINUE texts, reals without a leading digit, tables
// of no rows, column types that are not read) (foreign_fits_peer.py).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "python_runner.h"

class ForeignFitsPeer : public ::testing::TestWithParam<std::string> {};

TEST_P(ForeignFitsPeer, AgreesWithAstropy) {
    std::string output;
    EXPECT_EQ(runPeerScript("builtins/foreign_fits_peer.py", GetParam().c_str(), &output), 0) << output;
}

// The walk over every test file of astropy is shared among several tests,
// each a sixteenth of the files, so that they run side by side and each
// stays short on a busy machine.
std::vector<std::string> foreignFitsCases() {
    const int n = 16;
    std::vector<std::string> cases;
    for (int k = 0; k < n; ++k) cases.push_back("walk:" + std::to_string(k) + "/" + std::to_string(n));
    for (const char *c : {"empty", "blank", "structure", "rows"}) cases.push_back(c);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, ForeignFitsPeer, ::testing::ValuesIn(foreignFitsCases()));
