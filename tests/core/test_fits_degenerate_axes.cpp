// FITS files of astropy read, cut and written back: unsigned 64-bit images
// read exactly (up to 2^53; beyond, the nearest double), cubes with
// length-1 axes at every position in every world-coordinate form read
// with each kept axis's own world coordinates, and sub-arrays, planes,
// rows and columns written as files that fitsverify accepts and that
// astropy reads with the world coordinates of the original's slice. The
// fixtures and astropy's answers come from degenerate_axes_peer.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Fits.h"
#include "fits_verify.h"
#include "test_dir.h"
#include "test_paths.h"

namespace {

std::string runPeer(const std::string &mode, const std::string &dir) {
    const std::string cmd =
        std::string(ZZ_PYTHON3 " " + ZZ_SOURCE_DIR + "/tests/core/degenerate_axes_peer.py ") + mode +
        " " + dir + " 2>&1";
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return "popen failed";
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    return out;
}

class DegenerateAxes : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = zz::newTestDir("degenerate");
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(runPeer("make", dir_), "");
        std::ifstream in(dir_ + "/cases.txt");
        std::string line;
        while (std::getline(in, line)) lines_.push_back(line);
        ASSERT_FALSE(lines_.empty());
    }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    // The case lines that start with `tag`, the tag taken off.
    std::vector<std::string> cases(const std::string &tag) const {
        std::vector<std::string> out;
        for (const std::string &l : lines_)
            if (l.compare(0, tag.size() + 1, tag + " ") == 0)
                out.push_back(l.substr(tag.size() + 1));
        return out;
    }
    std::string dir_;
    std::vector<std::string> lines_;
};

} // namespace

TEST_F(DegenerateAxes, SixtyFourBitImagesReadAsAstropyReadsThem) {
    for (const char *tag : {"U64", "I64"}) {
        SCOPED_TRACE(tag);
        const std::vector<std::string> values = cases(tag);
        ASSERT_EQ(values.size(), 1u);
        std::istringstream s(values[0]);
        Fits f;
        ASSERT_TRUE(f.ReadFits(path(tag[0] == 'U' ? "u64.fits" : "i64.fits").c_str()));
        ASSERT_EQ(f.bitpix, Fits::R8);
        ASSERT_EQ(f.elementCount, 6);
        for (txint64 i = 0; i < 6; ++i) {
            std::string v;
            s >> v;
            // The nearest double of astropy's integer: the integer itself up
            // to 2^53.
            const double want = tag[0] == 'U'
                                    ? static_cast<double>(std::strtoull(v.c_str(), nullptr, 10))
                                    : static_cast<double>(std::strtoll(v.c_str(), nullptr, 10));
            EXPECT_EQ(f.r8data[i], want) << "element " << i << ": astropy " << v;
        }
    }
}

// Each cube is read, its header as the array holds it saved, and a copy
// written; the peer compares both with astropy on the original.
TEST_F(DegenerateAxes, KeptAxesKeepTheirOwnWorldCoordinates) {
    const std::vector<std::string> list = cases("CASE");
    ASSERT_GE(list.size(), 25u);
    for (const std::string &c : list) {
        std::istringstream s(c);
        std::string name;
        int axes = 0;
        s >> name >> axes;
        SCOPED_TRACE(name);
        Fits f;
        ASSERT_TRUE(f.ReadFits(path(name + ".fits").c_str()));
        EXPECT_EQ(f.naxis[0], axes);
        std::ofstream(path(name + ".hdr"), std::ios::binary)
            .write(f.headerText, static_cast<std::streamsize>(f.headerLength));
        ASSERT_TRUE(f.WriteFITS(path(name + ".copy.fits").c_str()));
        const std::string said = verify(path(name + ".copy.fits"));
        EXPECT_EQ(said.rfind("verification OK", 0), 0u) << said;
    }
    EXPECT_EQ(runPeer("cases", dir_), "done\n");
}

// Boxes, planes, rows and columns of cubes and of 4-D extensions behind
// an empty primary HDU, cut while reading and from the array read.
TEST_F(DegenerateAxes, CutsAreValidFilesThatMeanWhatTheOriginalMeant) {
    const std::vector<std::string> list = cases("CUT");
    ASSERT_FALSE(list.empty());
    int i = 0;
    for (const std::string &c : list) {
        std::istringstream s(c);
        std::string name;
        int hdu = 0, b[6] = {}, checked = 0;
        s >> name >> hdu;
        for (int &v : b) s >> v;
        s >> checked;
        SCOPED_TRACE(name + " cut " + std::to_string(i));
        const std::string source = path(name + ".fits");
        // The box read from the file, and the same box cut from the whole.
        Fits read, whole, cut;
        ASSERT_TRUE(hdu == 0
                        ? read.ReadFits(source.c_str(), b[0], b[1], b[2], b[3], b[4], b[5])
                        : read.ReadFits(source.c_str(), hdu, b[0], b[1], b[2], b[3], b[4], b[5]));
        ASSERT_TRUE(hdu == 0 ? whole.ReadFits(source.c_str())
                             : whole.ReadFits(source.c_str(), hdu, 0, 0, 0, 0, 0, 0));
        const int full[6] = {1, int(whole.naxis[1]),     1, int(whole.axisLength(2)),
                             1, int(whole.axisLength(3))};
        int box[6];
        for (int k = 0; k < 6; ++k) box[k] = b[k] == 0 ? full[k] : b[k];
        ASSERT_TRUE(whole.extractSubArray(cut, box[0], box[1], box[2], box[3], box[4], box[5]));
        const std::string first = path(name + ".cut" + std::to_string(i) + ".fits");
        const std::string second = path(name + ".sub" + std::to_string(i) + ".fits");
        ASSERT_TRUE(read.WriteFITS(first.c_str()));
        ASSERT_TRUE(cut.WriteFITS(second.c_str()));
        // A cut of the cut, after the write has brought its header in line
        // (the cards of the axes it no longer has are gone, free slots now).
        Fits again;
        ASSERT_TRUE(read.extractSubArray(again, 2, int(std::min<txint64>(3, read.naxis[1])), 1,
                                         int(read.axisLength(2)), 1, int(read.axisLength(3))));
        const std::string third = path(name + ".again" + std::to_string(i) + ".fits");
        ASSERT_TRUE(again.WriteFITS(third.c_str()));
        for (const std::string &file : {first, second, third}) {
            const std::string said = verify(file);
            EXPECT_EQ(said.rfind("verification OK", 0), 0u) << file << ": " << said;
        }
        ++i;
    }
    EXPECT_EQ(runPeer("cuts", dir_), "done\n");
}
