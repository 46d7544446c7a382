// Images and cubes with blank (NaN) pixels: smooth, magnify, boxcar,
// cubeavg and find through the console against astropy, scipy.ndimage,
// numpy and photutils, and the same built-ins on images without NaN giving
// the bits they gave before (blank_pixels_peer.py).
#include <gtest/gtest.h>

#include <string>

#include "python_runner.h"

class BlankPixelsPeer : public ::testing::TestWithParam<const char *> {};

TEST_P(BlankPixelsPeer, Agrees) {
    std::string output;
    EXPECT_EQ(runPeerScript("processing/blank_pixels_peer.py", GetParam(), &output), 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Blank, BlankPixelsPeer,
                         ::testing::Values("smooth", "boxcar", "cubeavg", "find", "deconvolve",
                                           "unchanged"));
