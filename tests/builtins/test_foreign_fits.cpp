// FITS files that other programs wrote, through the console: astropy's own
// test files read and written back against astropy and fitsverify, units
// without data, integer images with BLANK, stale structural cards, the
// kinds refused by name, and small fixtures of what archive files hold
// (rows of one byte, CONTINUE texts, reals without a leading digit, tables
// of no rows, column types that are not read) (foreign_fits_peer.py).
#include <gtest/gtest.h>

#include <string>

#include "python_runner.h"

class ForeignFitsPeer : public ::testing::TestWithParam<const char *> {};

TEST_P(ForeignFitsPeer, AgreesWithAstropy) {
    std::string output;
    EXPECT_EQ(runPeerScript("builtins/foreign_fits_peer.py", GetParam(), &output), 0) << output;
}

// The walk over every test file of astropy is shared among several tests,
// each a sixth of the files, so that they run side by side.
INSTANTIATE_TEST_SUITE_P(Files, ForeignFitsPeer,
                         ::testing::Values("walk:0/6", "walk:1/6", "walk:2/6", "walk:3/6",
                                           "walk:4/6", "walk:5/6", "empty", "blank", "structure",
                                           "rows"));
