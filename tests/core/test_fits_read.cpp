// Reading FITS files: whole arrays, boxes, damaged files, the HDU walk,
// planes, progress and the camera offset correction. The files are written
// by tests/core/make_fits_fixtures.py (astropy, and raw bytes for hand-made
// cards); values are compared with astropy's, saved next to each file.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Fits.h"
#include "console_sink.h"
#include "davave_thread.h"
#include "saved_doubles.h"
#include "test_dir.h"
#include "txStringList.h"
#include "test_paths.h"

namespace {

// The fixture directory; generated here when the tests run without CTest's
// fixture step.
const std::string &fixtureDir() {
    static const std::string dir = [] {
        const std::string d = ZZ_BINARY_DIR + "/tests/core/fits_fixtures";
        // An unreadable stamp file means that the fixtures have not been made yet. The initialiser
        // of a static runs once, so the script starts at most once per process.
        if (!std::ifstream(d + "/stamp")) {
            const std::string cmd = ZZ_PYTHON3 " " + ZZ_SOURCE_DIR +
                                    "/tests/core/make_fits_fixtures.py " + d;
            if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "could not run " << cmd;
        }
        return d;
    }();
    return dir;
}

std::string fx(const std::string &name) { return fixtureDir() + "/" + name; }

// astropy's values of a file, as saved by the fixture script.
std::vector<double> astropyValues(const std::string &name) {
    const std::vector<double> v = zz::savedDoubles(fx(name + ".f64"));
    EXPECT_FALSE(v.empty()) << "no values for " << name;
    return v;
}

std::vector<double> valuesOf(const Fits &f) {
    std::vector<double> v(static_cast<size_t>(f.elementCount));
    // valueAt applies bscale and bzero, so these are physical values like those astropy saved,
    // whatever the element type in memory.
    for (txint64 i = 0; i < f.elementCount; ++i) v[size_t(i)] = f.valueAt(i);
    return v;
}

// Number of elements that differ (and the first of them in the message).
::testing::AssertionResult sameValues(const std::vector<double> &got,
                                      const std::vector<double> &want) {
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " values, expected " << want.size();
    size_t bad = 0, first = 0;
    // bad++ runs just for elements that differ, so the earliest of them sets first and the rest
    // are counted. A NaN on either side counts as a difference.
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i] && bad++ == 0) first = i;
    if (bad == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << bad << " values differ, first at " << first << ": "
                                         << got[first] << " != " << want[first];
}

bool saw(const CapturedConsole &console, const char *text) {
    // A part of one captured text is enough, so expected messages may leave out paths and numbers.
    for (const QString &t : console.texts())
        if (t.contains(QString::fromUtf8(text))) return true;
    return false;
}

size_t openDescriptors() {
    size_t n = 0;
    // The count takes in the entries . and .. and the descriptor opendir itself uses. These are
    // the same in each call, so just the difference between two calls means anything.
    if (DIR *d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// Peak resident size in kB since the last reset.
long peakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The line holds VmHWM:, blanks, a number and kB; atol skips the blanks and stops at the unit.
    // Without such a line the result is -1, which the caller tests for.
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Linux resets the peak to the current size when 5 is written here. The unnamed stream is closed
// at the end of the statement, which writes the text out.
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

bool hasCard(const Fits &f, const char *key) { return f.findCard(key) != nullptr; }

txString stringKey(const Fits &f, const char *key) {
    txString s;
    f.getStringKey(key, s);
    return s.stripWhiteSpace();
}

// Expected values of a box (1-based inclusive) of a whole array's values.
std::vector<double> boxOf(const std::vector<double> &all, txint64 n1, txint64 n2, int x1, int x2,
                          int y1, int y2, int z1, int z2) {
    std::vector<double> v;
    // x runs fastest, as in storage. For x 10..20 and y 5 of a 100 x 100 array the first value is
    // all[9 + 100 * 4], element 409, and the box takes 11 neighbours from there.
    for (int z = z1; z <= z2; ++z)
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                v.push_back(all[size_t((x - 1) + n1 * ((y - 1) + n2 * (z - 1)))]);
    return v;
}

} // namespace

// ---- Whole reads -------------------------------------------------------------

TEST(FitsReadWhole, ValuesEqualAstropysScaledData) {
    struct Case {
        const char *file;
        const char *values; // fixture whose saved values are expected
        int axes;
        txint64 n1, n2, n3;
        int bitpix;
        double bscale, bzero;
    };
    // Axes that a file lacks have length 1, so n1 * n2 * n3 is the element count for spectra,
    // images and cubes alike. A last axis of length 1 does not count as an axis. u16.fits shows
    // the FITS way to store unsigned values: signed elements with a bzero of 32768.
    const Case cases[] = {
        {"f32.fits", "f32.fits", 2, 100, 100, 1, Fits::R4, 1, 0},
        {"i16_scaled.fits", "i16_scaled.fits", 2, 40, 30, 1, Fits::I2, 2, 10},
        {"u16.fits", "u16.fits", 2, 256, 256, 1, Fits::I2, 1, 32768},
        {"u8.fits", "u8.fits", 2, 64, 48, 1, Fits::I1, 1, 0},
        {"i32.fits", "i32.fits", 2, 30, 40, 1, Fits::I4, 1, 0},
        {"f64.fits", "f64.fits", 2, 25, 20, 1, Fits::R8, 1, 0},
        {"i64.fits", "i64.fits", 2, 12, 10, 1, Fits::R8, 1, 0},
        {"spectrum.fits", "spectrum.fits", 1, 500, 1, 1, Fits::R4, 1, 0},
        {"naxis3_1.fits", "naxis3_1.fits", 2, 30, 40, 1, Fits::R4, 1, 0},
        {"naxis4.fits", "naxis4.fits", 3, 8, 8, 5, Fits::R4, 1, 0},
        {"bscale0.fits", "bscale0.fits", 2, 4, 3, 1, Fits::I2, 1, 0},
        {"gzip_named_plain.fits", "f32.fits", 2, 100, 100, 1, Fits::R4, 1, 0},
        {"only_gz.fits", "f32.fits", 2, 100, 100, 1, Fits::R4, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Fits f;
        ASSERT_TRUE(f.ReadFits(fx(c.file).c_str()));
        EXPECT_EQ(f.naxis[0], c.axes);
        EXPECT_EQ(f.naxis[1], c.n1);
        EXPECT_EQ(f.naxis[2], c.n2);
        EXPECT_EQ(f.naxis[3], c.n3);
        EXPECT_EQ(f.elementCount, c.n1 * c.n2 * c.n3);
        EXPECT_EQ(f.bitpix, c.bitpix);
        EXPECT_EQ(f.bscale, c.bscale);
        EXPECT_EQ(f.bzero, c.bzero);
        EXPECT_TRUE(sameValues(valuesOf(f), astropyValues(c.values)));
        EXPECT_EQ(f.fileName, fx(c.file));
        EXPECT_EQ(f.hduNumber, 0);
        // A whole read closes its file by itself, whether plain or gzip, so neither handle is
        // left.
        EXPECT_FALSE(f.fileOpen);
        EXPECT_EQ(f.fileHandle, nullptr);
        EXPECT_EQ(f.gzHandle, nullptr);
    }
}

TEST(FitsReadWhole, AnEmptyPrimaryGivesOneZero) {
    Fits f;
    ASSERT_TRUE(f.ReadFits(fx("mef.fits").c_str()));
    EXPECT_EQ(f.elementCount, 1);
    EXPECT_EQ(f.valueAt(0), 0.0);
    EXPECT_EQ(f.extensionKind, Fits::ExtPrimary);
}

// ---- Boxes ----------------------------------------------------------------------

TEST(FitsReadBox, BoxesEqualAstropysSlices) {
    struct Case {
        const char *file;
        const char *values;
        txint64 n1, n2; // lengths of the whole array
        // Bounds as x1, x2, y1, y2, z1, z2, 1-based and inclusive; a pair of zeros takes the whole
        // axis.
        int box[6];
        int axes;
        txint64 length[3];
    };
    // Trailing axes cut down to one element are not counted: one row of one plane is 1-D, while 64
    // x 6 x 100 stays 3-D.
    const Case cases[] = {
        // data[4, 9:20]: one row, 1-D.
        {"wcs100.fits", "wcs100.fits", 100, 100, {10, 20, 5, 5, 0, 0}, 1, {11, 1, 1}},
        // data[59:69] and data[:, 4:10, :].
        {"cube64.fits", "cube64.fits", 64, 64, {0, 0, 0, 0, 60, 69}, 3, {64, 64, 10}},
        {"cube64.fits", "cube64.fits", 64, 64, {0, 0, 5, 10, 0, 0}, 3, {64, 6, 100}},
        // A cut on all three axes, and boxes of a gzip stream.
        {"cube64.fits", "cube64.fits", 64, 64, {3, 7, 2, 4, 10, 12}, 3, {5, 3, 3}},
        {"cube64.fits", "cube64.fits", 64, 64, {1, 64, 64, 64, 100, 100}, 1, {64, 1, 1}},
        {"gzip_named_plain.fits", "f32.fits", 100, 100, {10, 20, 3, 9, 0, 0}, 2, {11, 7, 1}},
        {"gzip_named_plain.fits", "f32.fits", 100, 100, {0, 0, 90, 100, 0, 0}, 2, {100, 11, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " box " + std::to_string(c.box[0]) + ".." +
                     std::to_string(c.box[1]) + ", " + std::to_string(c.box[2]) + ".." +
                     std::to_string(c.box[3]) + ", " + std::to_string(c.box[4]) + ".." +
                     std::to_string(c.box[5]));
        Fits f;
        const int *b = c.box;
        ASSERT_TRUE(f.ReadFits(fx(c.file).c_str(), b[0], b[1], b[2], b[3], b[4], b[5]));
        EXPECT_EQ(f.naxis[0], c.axes);
        for (int a = 0; a < 3; ++a) EXPECT_EQ(f.naxis[a + 1], c.length[a]) << "axis " << a + 1;
        const std::vector<double> all = astropyValues(c.values);
        // The number of planes follows from the number of saved values: 409600 of them in planes
        // of 64 x 64 make 100 planes.
        const txint64 n3 = txint64(all.size()) / (c.n1 * c.n2);
        // These turn a bound of 0 into the first or last pixel, as the reader does, so boxOf gets
        // real bounds.
        auto lo = [&](int a) { return b[2 * a] == 0 ? 1 : b[2 * a]; };
        auto hi = [&](int a, txint64 n) { return b[2 * a + 1] == 0 ? int(n) : b[2 * a + 1]; };
        EXPECT_TRUE(sameValues(valuesOf(f), boxOf(all, c.n1, c.n2, lo(0), hi(0, c.n1), lo(1),
                                                  hi(1, c.n2), lo(2), hi(2, n3))));
    }
}

TEST(FitsReadBox, ALowerBoundShiftsCrpix) {
    Fits f;
    ASSERT_TRUE(f.ReadFits(fx("wcs100.fits").c_str(), 10, 20, 5, 5, 0, 0));
    // Dropping the first 9 columns moves the reference pixel from 50 to 41, while its world
    // coordinate stays at 10.
    EXPECT_EQ(f.getCRPIX(1), 41.0);
    EXPECT_EQ(f.getCRVAL(1), 10.0);
}

TEST(FitsReadBox, BadBoundsAreRefusedWithTheirMessages) {
    struct Case {
        int box[6];
        bool direct; // readData after the header instead of ReadFits
        const char *message;
    };
    // The rows are meant for the 100 x 100 image of f32.fits: 101 is one past its edge, and planes
    // 1..2 ask for more than its one plane. A lower bound of 0 with an upper one of 5 is refused,
    // as 0 means the whole axis just when both are 0. With two reversed axes the message names the
    // first.
    const Case cases[] = {
        // Outside any built-in the reader speaks as readfits; the box says why.
        {{20, 10, 0, 0, 0, 0}, false, "readfits: the box 20:10 of axis 1 is empty: its end must not be below its start"},
        {{0, 0, 9, 3, 0, 0}, false, "readfits: the box 9:3 of axis 2 is empty: its end must not be below its start"},
        {{20, 10, 9, 3, 0, 0}, false, "readfits: the box 20:10 of axis 1 is empty: its end must not be below its start"},
        {{20, 10, 0, 0, 0, 0}, true, "Reading partial data: Wrong arguments."},
        {{1, 101, 0, 0, 0, 0}, false, "Reading partial data: Arguments out of bounds."},
        {{0, 0, 1, 101, 0, 0}, true, "Reading partial data: Arguments out of bounds."},
        {{0, 5, 0, 0, 0, 0}, false, "Reading partial data: Wrong arguments."},
        {{-3, 5, 0, 0, 0, 0}, true, "Reading partial data: Wrong arguments."},
        {{0, 0, 0, 0, 1, 2}, false, "Reading partial data: Arguments out of bounds."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        CapturedConsole console;
        Fits f;
        const int *b = c.box;
        if (c.direct) {
            // The direct way needs this order: open, read the header, parse it, then the data, as
            // the lengths that the bounds are checked against come from the header.
            ASSERT_TRUE(f.openFile(fx("f32.fits").c_str()));
            ASSERT_GT(f.readHeader(), 0);
            ASSERT_TRUE(f.parseHeader());
            EXPECT_FALSE(f.readData(b[0], b[1], b[2], b[3], b[4], b[5]));
        } else {
            EXPECT_FALSE(f.ReadFits(fx("f32.fits").c_str(), b[0], b[1], b[2], b[3], b[4], b[5]));
        }
        EXPECT_TRUE(saw(console, c.message)) << console.texts().join("|").toStdString();
        EXPECT_EQ(f.fileHandle, nullptr);
    }
}

// ---- Damaged files ------------------------------------------------------------------

TEST(FitsReadDamaged, EachGivesItsMessageAndFalse) {
    // Messages that begin with a comma follow the file name in the text; the path depends on the
    // build directory, so it is left out.
    const std::pair<const char *, const char *> cases[] = {
        {"one_byte.fits", "Could not open file for reading"},
        {"missing.fits", "Could not open file for reading"},
        {"no_simple.fits", "Specified file is not in valid fits format!"},
        {"cut_header.fits", "Premature end of fits header!"},
        // The data the header promises and what the file holds of them.
        {"cut_data.fits", ", HDU 0: the header promises 40000 bytes of data, the file holds 1000"},
        {"cut_data_gz.fits",
         ", HDU 0: the header promises 40000 bytes of data, the file holds 1000"},
        {"bitpix12.fits", "Unsupported BITPIX value 12"},
        {"naxis1_negative.fits", "Invalid NAXIS1 value -5"},
        {"huge_claim.fits", ", HDU 0: the header promises 80000000000 bytes of data, the file "
                            "holds 1048320"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        CapturedConsole console;
        Fits f;
        EXPECT_FALSE(f.ReadFits(fx(c.first).c_str()));
        EXPECT_TRUE(saw(console, c.second)) << console.texts().join("|").toStdString();
        EXPECT_EQ(f.fileHandle, nullptr);
        EXPECT_EQ(f.gzHandle, nullptr);
    }
}

TEST(FitsReadDamaged, ACutExtensionHeaderIsNamedByTheQuietWalks) {
    // The counts and listings of a file whose second extension header is
    // cut short keep the first extension and say which one is damaged,
    // rather than list the file as if it ended there.
    const std::string file = fx("cut_ext_header.fits");
    // The same line is expected of all three walks; the capture is cleared in between so that each
    // has to give it itself.
    const std::string line = "Premature end of fits header of extension 2 in " + file;
    CapturedConsole console;
    EXPECT_EQ(Fits::countExtensions(file.c_str()), 1);
    EXPECT_TRUE(saw(console, line.c_str())) << console.texts().join("|").toStdString();
    console.clear();
    const txStringList names = Fits::listExtensionNames(file.c_str());
    ASSERT_EQ(names.count(), 1);
    EXPECT_EQ(names[0], "1");
    EXPECT_TRUE(saw(console, line.c_str())) << console.texts().join("|").toStdString();
    console.clear();
    EXPECT_EQ(Fits::findExtension(file.c_str(), "SCI"), -1);
    EXPECT_TRUE(saw(console, line.c_str())) << console.texts().join("|").toStdString();
    // The reader of that extension gives its own line once.
    console.clear();
    Fits f;
    EXPECT_FALSE(f.ReadFits(file.c_str(), 2, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(console.texts().join("|").toStdString(), "Premature end of fits header!");
}

TEST(FitsReadDamaged, AnExtensionLostWithTheEndOfTheFileIsNotCalledMissing) {
    // The file ends inside the data of extension 1: extension 2 is not
    // "missing from a file of 1 extension", the file is cut short.
    const std::string file = fx("cut_ext_data.fits");
    CapturedConsole console;
    Fits f;
    EXPECT_FALSE(f.ReadFits(file.c_str(), 2, 0, 0, 0, 0, 0, 0));
    // Just the start of the line; what follows is the place where the data end, which depends on
    // the file.
    const std::string line =
        "No extension 2 in " + file + ": the file is cut short in the data of HDU 1 (they end at";
    EXPECT_TRUE(saw(console, line.c_str())) << console.texts().join("|").toStdString();
    // A whole file keeps its line.
    console.clear();
    EXPECT_FALSE(f.ReadFits(fx("mef.fits").c_str(), 3, 0, 0, 0, 0, 0, 0));
    EXPECT_TRUE(saw(console, ("No extension 3 in " + fx("mef.fits") + ": the file has 2 "
                              "extensions").c_str()))
        << console.texts().join("|").toStdString();
}

TEST(FitsReadDamaged, AHugeClaimIsRefusedBeforeAllocating) {
    // The peak must be reset first, or a large read in an earlier test would hide a new allocation
    // below the old peak.
    resetPeakResident();
    const long before = peakResidentKb();
    ASSERT_GT(before, 0);
    CapturedConsole console;
    // Three ways in are tried: the whole array, a box and a single plane. Each has to compare the
    // claimed size with the file before it makes room.
    for (int i = 0; i < 3; ++i) {
        Fits f;
        EXPECT_FALSE(f.ReadFits(fx("huge_claim.fits").c_str()));
        EXPECT_FALSE(f.ReadFits(fx("huge_claim.fits").c_str(), 1, 100000, 1, 100000, 0, 0));
        ASSERT_TRUE(f.openFile(fx("huge_claim.fits").c_str()));
        ASSERT_GT(f.readHeader(), 0);
        EXPECT_FALSE(f.readPlane(1));
    }
    // The limit of 50 MiB is tiny next to the 80000000000 bytes claimed, yet leaves room for
    // ordinary growth of the process.
    EXPECT_LT(peakResidentKb() - before, 50 * 1024);
    EXPECT_TRUE(saw(console, "huge_claim.fits, HDU 0: the header promises 80000000000 bytes of "
                             "data, the file holds 1048320"));
}

TEST(FitsReadDamaged, FailedReadsLeaveNoOpenFiles) {
    const char *files[] = {"one_byte.fits",   "missing.fits",         "no_simple.fits",
                           "cut_header.fits", "cut_data.fits",        "cut_data_gz.fits",
                           "bitpix12.fits",   "naxis1_negative.fits", "huge_claim.fits",
                           "f32.fits"};
    CapturedConsole console;
    const size_t before = openDescriptors();
    // 300 rounds over ten files use each file 30 times, so a handle lost on one path adds up to
    // 30.
    for (int i = 0; i < 300; ++i) {
        Fits f;
        const char *name = files[i % 10];
        // f32.fits is a good file, so it is made to fail by a box that ends at column 200 of 100.
        if (i % 10 == 9) {
            EXPECT_FALSE(f.ReadFits(fx(name).c_str(), 1, 200, 0, 0, 0, 0));
        } else {
            EXPECT_FALSE(f.ReadFits(fx(name).c_str()));
        }
        // The extension readers fail on all of these as well.
        EXPECT_FALSE(f.ReadFits(fx(name).c_str(), 1, 0, 0, 0, 0, 0, 0));
    }
    EXPECT_EQ(openDescriptors(), before);
    {
        // A stream left open is closed with its array.
        Fits f;
        ASSERT_TRUE(f.openFile(fx("f32.fits").c_str()));
        ASSERT_TRUE(f.fileOpen);
        // One stream is open now; the end of the block destroys f, and the count below shows that
        // the destructor closed it.
        EXPECT_EQ(openDescriptors(), before + 1);
    }
    EXPECT_EQ(openDescriptors(), before);
}

// ---- HDU walk and planes ------------------------------------------------------------------

TEST(FitsReadHdu, JunkBeforeSimpleIsSkippedForHeaderAndPlanes) {
    const std::vector<double> clean = astropyValues("cube10.fits");
    Fits f;
    ASSERT_TRUE(f.openFile(fx("junk3.fits").c_str()));
    const txint64 offset = f.readHeader();
    // readHeader returns where the data start. Three bytes stand before SIMPLE, so that is 3 past
    // the header's own length. Planes are found from this offset, and leaving out the 3 would mix
    // the bytes of neighbouring elements.
    EXPECT_EQ(offset, f.headerLength + 3);
    EXPECT_EQ(f.dataOffset, f.headerLength + 3);
    ASSERT_TRUE(f.parseHeader());
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        // Each call replaces the array with one 10 x 10 plane, yet the next plane must still be
        // found, so the cube's own layout has to outlive the change of naxis.
        ASSERT_TRUE(f.readPlane(k));
        EXPECT_EQ(f.naxis[0], 2);
        EXPECT_EQ(f.elementCount, 100);
        EXPECT_TRUE(sameValues(valuesOf(f), boxOf(clean, 10, 10, 1, 10, 1, 10, k, k)));
    }
    CapturedConsole console;
    // The cube has four planes. Asking for a fifth fails and also closes the file.
    EXPECT_FALSE(f.readPlane(5));
    EXPECT_TRUE(saw(console, "Cannot acces cube image"));
    EXPECT_FALSE(f.fileOpen);

    Fits whole;
    ASSERT_TRUE(whole.ReadFits(fx("junk3.fits").c_str()));
    EXPECT_TRUE(sameValues(valuesOf(whole), clean));
}

TEST(FitsReadHdu, PlanesOfAGzipCube) {
    // cube64 through gzip: the planes in order, each a forward skip.
    const std::string gz = zz::testPath("cube64_gz.fits");
    {
        std::ifstream src(fx("cube64.fits"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(src)), std::istreambuf_iterator<char>());
        gzFile out = gzopen(gz.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(gzwrite(out, bytes.data(), unsigned(bytes.size())), int(bytes.size()));
        // gzclose writes the rest of the stream and its trailer, so it must come before the file
        // is read.
        gzclose(out);
    }
    const std::vector<double> all = astropyValues("cube64.fits");
    Fits f;
    ASSERT_TRUE(f.openFile(gz.c_str()));
    EXPECT_TRUE(f.gzipped);
    ASSERT_GT(f.readHeader(), 0);
    ASSERT_TRUE(f.parseHeader());
    // Ascending order matters for speed: a gzip stream can go back just by starting over from its
    // beginning. From plane 2 to plane 50 there are 47 planes to pass over.
    for (int k : {1, 2, 50, 100}) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(f.readPlane(k));
        EXPECT_TRUE(sameValues(valuesOf(f), boxOf(all, 64, 64, 1, 64, 1, 64, k, k)));
    }
    EXPECT_TRUE(f.closeFile());
    std::remove(gz.c_str());
}

TEST(FitsReadHdu, ExtensionsAreCountedNamedFoundAndRead) {
    const std::string mef = fx("mef.fits");
    // The primary array is not counted, so extension numbers run from 1 to this count.
    EXPECT_EQ(Fits::countExtensions(mef.c_str()), 2);
    EXPECT_EQ(Fits::findExtension(mef.c_str(), "sci"), 2);
    EXPECT_EQ(Fits::findExtension(mef.c_str(), "SCI"), 2);
    EXPECT_EQ(Fits::findExtension(mef.c_str(), "other"), -1);
    // The unnamed extension is found by the entry listExtensionNames gives
    // it; a named one is not found by its number.
    EXPECT_EQ(Fits::findExtension(mef.c_str(), "1"), 1);
    // The text has to match the listed entry: 01 is not 1, and extension 2 is listed as SCI.
    EXPECT_EQ(Fits::findExtension(mef.c_str(), "01"), -1);
    EXPECT_EQ(Fits::findExtension(mef.c_str(), "2"), -1);
    const txStringList names = Fits::listExtensionNames(mef.c_str());
    ASSERT_EQ(names.count(), 2);
    EXPECT_EQ(names[0], "1");
    EXPECT_EQ(names[1], "SCI");

    Fits f;
    ASSERT_TRUE(f.ReadFits(mef.c_str(), 2, 0, 0, 0, 0, 0, 0));
    EXPECT_TRUE(sameValues(valuesOf(f), astropyValues("mef.fits")));
    EXPECT_EQ(f.naxis[1], 20);
    EXPECT_EQ(f.naxis[2], 15);
    EXPECT_EQ(f.fileName, mef + ", ext #2");
    EXPECT_EQ(f.extensionKind, Fits::ExtImage);
    // In the file an extension begins with an XTENSION card. In memory the first card reads as
    // that of a primary header: 30 characters up to the T in column 30, then 50 blanks to fill the
    // card of 80.
    EXPECT_EQ(std::string(f.headerText, 80),
              std::string("SIMPLE  =                    T") + std::string(50, ' '));

    Fits table;
    ASSERT_TRUE(table.ReadFits(mef.c_str(), 1, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(table.extensionKind, Fits::ExtBinTable);
    // For a binary table the first axis is the bytes in a row and the second the number of rows: 3
    // rows of 12 bytes.
    EXPECT_EQ(table.naxis[1], 12);
    EXPECT_EQ(table.naxis[2], 3);
}

TEST(FitsReadHdu, AMissingExtensionIsReportedUnlessQuiet) {
    const std::string mef = fx("mef.fits");
    {
        CapturedConsole console;
        Fits f;
        EXPECT_FALSE(f.ReadFits(mef.c_str(), 3, 0, 0, 0, 0, 0, 0));
        // A valid file with two extensions: what is missing, not a fault
        // of the file.
        EXPECT_EQ(console.texts(),
                  QStringList{QString::fromStdString("No extension 3 in " + mef +
                                                     ": the file has 2 extensions")});
    }
    {
        // Zero padding after the last unit is no extension either; other
        // bytes there are no FITS.
        std::ifstream in(mef, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        const std::string padded = zz::testPath("padded.fits"), junk = zz::testPath("junk.fits");
        // One FITS block is 2880 bytes, so the added bytes lie just where the header of a third
        // extension would start. The unnamed streams are closed at the end of each statement,
        // before the files are read.
        std::ofstream(padded, std::ios::binary) << bytes << std::string(2880, '\0');
        std::ofstream(junk, std::ios::binary) << bytes << std::string(2880, 'x');
        CapturedConsole console;
        Fits f;
        EXPECT_FALSE(f.ReadFits(padded.c_str(), 4, 0, 0, 0, 0, 0, 0));
        EXPECT_FALSE(f.ReadFits(junk.c_str(), 4, 0, 0, 0, 0, 0, 0));
        EXPECT_EQ(console.texts(),
                  (QStringList{QString::fromStdString("No extension 4 in " + padded +
                                                      ": the file has 2 extensions"),
                               "Specified file is not in valid fits format!"}));
    }
    {
        CapturedConsole console;
        Fits f;
        ASSERT_TRUE(f.openFile(mef.c_str()));
        EXPECT_EQ(f.readExtensionHeader(3, true), -1);
        EXPECT_EQ(Fits::countExtensions(fx("f32.fits").c_str()), 0);
        EXPECT_EQ(Fits::findExtension(fx("f32.fits").c_str(), "SCI"), -1);
        EXPECT_TRUE(Fits::listExtensionNames(fx("f32.fits").c_str()).empty());
        EXPECT_TRUE(console.texts().isEmpty()) << console.texts().join("|").toStdString();
    }
    CapturedConsole console;
    EXPECT_EQ(Fits::countExtensions(fx("missing.fits").c_str()), -1);
    EXPECT_EQ(Fits::findExtension(fx("missing.fits").c_str(), "SCI"), -1);
    EXPECT_TRUE(Fits::listExtensionNames(fx("missing.fits").c_str()).empty());
}

TEST(FitsReadHdu, ALargeImageReportsProgress) {
    std::vector<std::pair<int, QString>> events;
    // With a direct connection the lambda runs inside ReadFits, so events is complete as soon as
    // the call returns, with no event loop.
    QObject::connect(
        &davave_thread::instance(), &davave_thread::davaveProgress, &davave_thread::instance(),
        [&events](int v, QString t) { events.emplace_back(v, t); }, Qt::DirectConnection);
    Fits small;
    ASSERT_TRUE(small.ReadFits(fx("f32.fits").c_str()));
    EXPECT_TRUE(events.empty());
    Fits f;
    ASSERT_TRUE(f.ReadFits(fx("big5mb.fits").c_str()));
    // The lambda refers to the local events, so it must be gone before the test ends. The null
    // pointers drop each receiver of the signal, not just this one.
    QObject::disconnect(&davave_thread::instance(), &davave_thread::davaveProgress, nullptr,
                        nullptr);
    // The start report of -100, the steps 1..99 and the end report of 100 make 101.
    ASSERT_EQ(events.size(), 101u);
    EXPECT_EQ(events.front(), std::make_pair(-100, QString()));
    for (int i = 1; i <= 99; ++i)
        EXPECT_EQ(events[size_t(i)], std::make_pair(i, QString("reading file...")));
    EXPECT_EQ(events.back(), std::make_pair(100, QString()));
    // The last of the 1100 * 1200 elements holds its index times 0.001, which shows that the read
    // went through to the end.
    EXPECT_EQ(f.valueAt(f.elementCount - 1), float((1100 * 1200 - 1) * 1.0e-3));
}

TEST(FitsReadHdu, LargePlainFilesAreReadInParallelPieces) {
    // 16 MiB and more of contiguous data take the parallel path; check its
    // values, its progress and a file that ends early.
    auto value = [](txint64 i) { return float(i % 1000) * 0.25f - 7.0f; };
    // Pieces read into the wrong place show up, as the values repeat just every 1000 elements.
    // They are multiples of 0.25 and so exact in R4.
    auto make = [&](const std::string &name, txint64 n1, txint64 n2, txint64 n3) {
        Fits f;
        EXPECT_TRUE(f.create(n1, n2, n3, Fits::R4));
        for (txint64 i = 0; i < f.elementCount; ++i) f.r4data[i] = value(i);
        EXPECT_TRUE(f.WriteFITS(name.c_str()));
    };
    const std::string image = fixtureDir() + "/parallel_image.fits";
    const std::string cube = fixtureDir() + "/parallel_cube.fits";
    // 2048 * 2048 elements of 4 bytes are exactly 16 MiB, the least that takes the parallel path.
    // The cube has 20 MiB, and its planes 5..70 still 16.5 MiB.
    make(image, 2048, 2048, 1);
    make(cube, 256, 256, 80);

    std::vector<std::pair<int, QString>> events;
    QObject::connect(
        &davave_thread::instance(), &davave_thread::davaveProgress, &davave_thread::instance(),
        [&events](int v, QString t) { events.emplace_back(v, t); }, Qt::DirectConnection);
    Fits f;
    ASSERT_TRUE(f.ReadFits(image.c_str()));
    ASSERT_EQ(f.elementCount, 2048 * 2048);
    txint64 bad = 0;
    for (txint64 i = 0; i < f.elementCount; ++i) bad += f.r4data[i] != value(i);
    EXPECT_EQ(bad, 0);
    ASSERT_EQ(events.size(), 101u);
    EXPECT_EQ(events.front().first, -100);
    for (int i = 1; i <= 99; ++i)
        EXPECT_EQ(events[size_t(i)], std::make_pair(i, QString("reading file...")));
    EXPECT_EQ(events.back(), std::make_pair(100, QString()));

    // Planes 5..70 of the cube: contiguous, read in parallel without progress.
    events.clear();
    Fits planes;
    ASSERT_TRUE(planes.ReadFits(cube.c_str(), 0, 0, 0, 0, 5, 70));
    EXPECT_TRUE(events.empty());
    ASSERT_EQ(planes.elementCount, 256 * 256 * 66);
    bad = 0;
    // Four planes come before plane 5, so element i of the box is element i + 4 * 256 * 256 of the
    // file.
    for (txint64 i = 0; i < planes.elementCount; ++i)
        bad += planes.r4data[i] != value(i + 4 * 256 * 256);
    EXPECT_EQ(bad, 0);

    // The same file cut inside its data is refused before anything is read.
    ASSERT_EQ(truncate(image.c_str(), 2880 + 10 * 1000 * 1000), 0);
    CapturedConsole console;
    events.clear();
    Fits cut;
    EXPECT_FALSE(cut.ReadFits(image.c_str()));
    // About 10 of the nearly 16.8 million data bytes are left. No event may follow, as the size is
    // compared before the reading starts.
    EXPECT_TRUE(saw(console, ", HDU 0: the header promises "));
    EXPECT_TRUE(events.empty());
    QObject::disconnect(&davave_thread::instance(), &davave_thread::davaveProgress, nullptr,
                        nullptr);
    std::remove(image.c_str());
    std::remove(cube.c_str());
}

// ---- Offset correction -----------------------------------------------------------------------

TEST(FitsReadOffset, KeldoFramesAreCorrectedOnlyWithTheExactCards) {
    struct Case {
        const char *file;
        bool corrected;
        double values[4];
    };
    // The raw element -2 is 65534 when its 16 bits are taken as unsigned. With a bzero of 32767 it
    // is held as 32767, since 32767 + 32767 = 65534. The two other files keep their signed values
    // and a bzero of 0.
    const Case cases[] = {
        {"keldo.fits", true, {1000, 65534, 0, 32767}},
        {"keldo_noblank.fits", false, {1000, -2, 0, 32767}},
        {"keldo_bzero.fits", false, {1000, -2, 0, 32767}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Fits f;
        ASSERT_TRUE(f.ReadFits(fx(c.file).c_str()));
        EXPECT_EQ(f.needsOffsetCorrection(), c.corrected);
        EXPECT_EQ(f.bzero, c.corrected ? 32767.0 : 0.0);
        EXPECT_TRUE(sameValues(valuesOf(f), std::vector<double>(c.values, c.values + 4)));
    }
}

// ---- Degenerate axes ---------------------------------------------------------------------------

TEST(FitsReadDegenerate, ASpectrumAtOnePixelIsReadAsOneAxis) {
    Fits f;
    ASSERT_TRUE(f.ReadFits(fx("velo.fits").c_str()));
    // Axes of one pixel are dropped with their cards, and the axis that is left becomes axis 1
    // with its own type, unit and coordinates.
    EXPECT_EQ(f.naxis[0], 1);
    EXPECT_EQ(f.naxis[1], 200);
    EXPECT_EQ(stringKey(f, "CTYPE1"), "VELO");
    EXPECT_EQ(stringKey(f, "CUNIT1"), "km/s");
    EXPECT_FALSE(hasCard(f, "CTYPE2"));
    EXPECT_FALSE(hasCard(f, "CTYPE3"));
    EXPECT_EQ(f.getCRPIX(1), 100.0);
    EXPECT_EQ(f.getCRVAL(1), 1500.0);
    EXPECT_EQ(f.getCDELT(1), 2.5);
    EXPECT_TRUE(sameValues(valuesOf(f), astropyValues("velo.fits")));
}

// ---- Asking for a file
// -----------------------------------------------------------------------------

TEST(FitsReadPrompt, ReadsNamesUntilOneReads) {
    const std::string input = fixtureDir() + "/prompt_input.txt";
    // The unnamed stream is closed at the end of the statement, so the whole text is in the file
    // before stdin is opened on it.
    std::ofstream(input) << fx("missing.fits") << "\n" << fx("f32.fits") << "\nnone\n";
    ASSERT_NE(std::freopen(input.c_str(), "r", stdin), nullptr);
    CapturedConsole console;
    Fits f;
    // This call takes two lines: the missing file fails, the question is put again, and f32.fits
    // is read with its 100 * 100 elements.
    EXPECT_TRUE(readFitsFromPrompt("file? ", f));
    EXPECT_EQ(f.elementCount, 10000);
    // The answer none counts as success with an empty array, so a caller must look at elementCount
    // to tell it from a file.
    EXPECT_TRUE(readFitsFromPrompt("file? ", f));
    EXPECT_EQ(f.elementCount, 0);
    // The end of the input ends the questions.
    EXPECT_FALSE(readFitsFromPrompt("file? ", f));
    // Two questions in the first call, one for none and one that meets the end of the input.
    EXPECT_EQ(console.texts().count(QString("file? ")), 4);
    std::remove(input.c_str());
}
