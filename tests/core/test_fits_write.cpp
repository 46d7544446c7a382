// Writing FITS files and BMP pictures: primary HDUs, IMAGE extensions and
// the byte-order routine, checked against fitsverify, astropy and numpy;
// BMP fields checked with Python's struct module.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "Fits.h"
#include "console_sink.h"

namespace {

// The process id keeps test processes that run at the same time apart. Within one process the same
// name gives the same path again, so a test that reuses a name writes over its earlier file and
// has to remove it when done.
std::string tempPath(const std::string &name) {
    return std::string(::testing::TempDir()) + "/zz_j_" + std::to_string(getpid()) + "_" + name;
}

// Standard output (and error) of a shell command.
std::string runCommand(const std::string &command) {
    // The exit status is not passed on, so callers judge a command by its text alone. A command
    // that popen cannot start gives an empty string, which fails the callers' comparisons instead
    // of passing unnoticed.
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    std::string out;
    // A line longer than 511 characters arrives in several pieces, which the appending joins
    // again.
    char buf[512];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    return out;
}

// Runs a Python script with astropy warnings turned into errors.
std::string runPython(const std::string &script) {
    // The script name is fixed, so one process can run one script at a time; each call replaces
    // the script and removes it afterwards.
    const std::string path = tempPath("check.py");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before Python opens it.
    std::ofstream(path) << "import sys, struct, warnings\nimport numpy as np\n"
                           "from astropy.io import fits\nwarnings.simplefilter('error')\n"
                        << script;
    const std::string out = runCommand(ZZ_PYTHON3 " " + path);
    std::remove(path.c_str());
    return out;
}

// "verification OK" from fitsverify: errors only (-e), or also without
// any warning.
bool fitsverifyOk(const std::string &path, bool errorsOnly) {
    // With position 0, rfind can match only at the very start, so this is a prefix test: a shell
    // error or any message printed ahead of the verdict counts as a failure.
    const std::string out =
        runCommand(std::string(ZZ_FITSVERIFY " ") + (errorsOnly ? "-e " : "") + "-q " + path);
    return out.rfind("verification OK", 0) == 0;
}

// A file that cannot be opened reads as an empty string, the same as an empty file. BmpFailures
// uses this to show that no picture was written.
std::string fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The unnamed stream closes with the statement, so the bytes can be
// read back straight away.
void writeBytes(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The physical values of an array as little-endian doubles, for numpy.
void writeExpected(const Fits &f, const std::string &path) {
    // valueAt applies bscale and bzero, so a stored 5 with scale 2 and zero 10 is written as 20.
    // The doubles go out in the machine's own byte order, which matches numpy's '<f8' on a
    // little-endian host.
    std::vector<double> v(static_cast<size_t>(f.elementCount));
    for (txint64 i = 0; i < f.elementCount; ++i) v[size_t(i)] = f.valueAt(i);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(v.data()), std::streamsize(v.size() * 8));
}

// Keywords of the cards up to END (blank cards skipped).
std::vector<std::string> keywordsOf(const char *text, txint64 length) {
    // Only whole 80-byte cards are looked at, so a trailing fragment is ignored. END itself is put
    // in the list as its last entry, and whatever follows it, such as the data of a file passed in
    // whole, is not read.
    std::vector<std::string> keys;
    for (txint64 c = 0; c < length / 80; ++c) {
        std::string key(text + c * 80, 8);
        // For a blank card find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
        // key is erased and the next line skips the card.
        key.erase(key.find_last_not_of(' ') + 1);
        if (key.empty()) continue;
        keys.push_back(key);
        if (key == "END") break;
    }
    return keys;
}

// The offset must not exceed the number of bytes, because the subtraction is unsigned. An empty
// string with offset 0 gives an empty list.
std::vector<std::string> keywordsOf(const std::string &bytes, size_t offset = 0) {
    return keywordsOf(bytes.data() + offset, txint64(bytes.size() - offset));
}

// The cards other than the structural ones and blanks, up to END.
std::vector<std::string> nonStructuralCards(const Fits &f) {
    // These cards are left out because expectReadsBack compares type, shape and scaling through
    // the members, and because PCOUNT and GCOUNT depend on the kind of HDU written.
    static const char *const structural[] = {"SIMPLE", "BITPIX", "NAXIS", "NAXIS1", "NAXIS2",
                                             "NAXIS3", "BSCALE", "BZERO", "PCOUNT", "GCOUNT"};
    std::vector<std::string> cards;
    for (txint64 c = 0; c < f.headerLength / 80; ++c) {
        const char *card = f.headerText + c * 80;
        // All eight characters are compared, so a longer keyword that merely begins with END does
        // not stop the scan.
        if (std::strncmp(card, "END     ", 8) == 0) break;
        bool skip = std::string(card, 80) == std::string(80, ' ');
        for (const char *key : structural) skip = skip || Fits::cardHasKey(card, key);
        if (!skip) cards.emplace_back(card, 80);
    }
    return cards;
}

// The array read back from a file equals the one written: type, shape,
// scaling, every element and the other cards.
void expectReadsBack(const Fits &written, const std::string &path, int extension = 0) {
    // The ASSERT macros return from this helper only; the calling test goes on, with the failure
    // recorded.
    Fits back;
    ASSERT_TRUE(extension == 0 ? back.ReadFits(path.c_str())
                               : back.ReadFits(path.c_str(), extension, 0, 0, 0, 0, 0, 0))
        << path;
    EXPECT_EQ(back.bitpix, written.bitpix) << path;
    // naxis[0] is the number of axes and naxis[1] to naxis[3] are their lengths, so index 0
    // compares the dimension as well.
    for (int a = 0; a < 4; ++a) EXPECT_EQ(back.naxis[a], written.naxis[a]) << path << " axis " << a;
    EXPECT_EQ(back.bscale, written.bscale) << path;
    EXPECT_EQ(back.bzero, written.bzero) << path;
    // This has to be an ASSERT: the memcmp below takes its length from the written array and would
    // run past a shorter buffer.
    ASSERT_EQ(back.elementCount, written.elementCount) << path;
    // Stored bytes are compared rather than values, so NaNs compare equal and a changed sign of
    // zero would show. It also requires that writing left the original array in host byte order.
    EXPECT_EQ(std::memcmp(back.dataBuffer, written.dataBuffer,
                          size_t(written.elementCount * written.bytesPerPixel)),
              0)
        << path;
    // Dropping the length-1 axis of a 1-D file rewrites CTYPEn and CUNITn
    // through the numbered setters, which leaves empty cards for keys the
    // file did not have; those are not cards of the file.
    std::vector<std::string> cards = nonStructuralCards(back);
    const std::vector<std::string> want = nonStructuralCards(written);
    // The cards are compared as an ordered list, so a leftover empty card would shift everything
    // after it. An empty CTYPE or CUNIT card goes only if the written header has no identical
    // card; one that was really written stays and must match.
    cards.erase(std::remove_if(cards.begin(), cards.end(),
                               [&](const std::string &card) {
                                   const bool emptyAxisText =
                                       (card.compare(0, 5, "CTYPE") == 0 ||
                                        card.compare(0, 5, "CUNIT") == 0) &&
                                       card.compare(8, 72, "= ''" + std::string(68, ' ')) == 0;
                                   return emptyAxisText &&
                                          std::find(want.begin(), want.end(), card) == want.end();
                               }),
                cards.end());
    EXPECT_EQ(cards, want) << path;
}

// Fills an array with values its type holds exactly: negative and
// fractional ones for the float types, stored integers for the others.
void fillPattern(Fits &f) {
    // The index is 64 bits wide, so the products do not overflow. The results lie in 0 to 255 for
    // I1, -10000 to 9999 for I2, -2000000 to 1999999 for I4, -12 to 12 for R4 and -0.04 to 0.048
    // for R8. A C16 array matches no case and is left unchanged.
    for (txint64 i = 0; i < f.elementCount; ++i) {
        switch (f.bitpix) {
        case Fits::I1:
            f.i1data[i] = uint8_t(i * 7 % 256);
            break;
        case Fits::I2:
            f.i2data[i] = int16_t(i * 37 % 20000 - 10000);
            break;
        case Fits::I4:
            f.i4data[i] = int32_t(i * 100003 % 4000000 - 2000000);
            break;
        case Fits::R4:
            // Steps of a quarter are exact in binary, so the file, numpy's conversion to double
            // and the array can be compared for equality without a tolerance.
            f.r4data[i] = float(i % 97) * 0.25f - 12.0f;
            break;
        case Fits::R8:
            f.r8data[i] = double(i % 89) * 1e-3 - 0.04;
            break;
        }
    }
}

void setWcs(Fits &f) {
    // One entry per axis, so the array may have at most three axes.
    static const char *const types[] = {"RA---TAN", "DEC--TAN", "FREQ"};
    for (int axis = 1; axis <= f.naxis[0]; ++axis) {
        const std::string n = std::to_string(axis);
        // A single axis gets WAVE because RA---TAN describes half of a celestial pair and needs
        // its DEC--TAN partner on a second axis.
        const char *type = f.naxis[0] == 1 ? "WAVE" : types[axis - 1];
        ASSERT_TRUE(f.setStringKey(("CTYPE" + n).c_str(), type));
        // The numbers differ per axis, so cards written for the wrong axis would show: CRPIX is
        // 2.5, 5 and 7.5, and CRVAL is 10, 20 and 1.4e9.
        ASSERT_TRUE(f.setFloatKey(("CRPIX" + n).c_str(), 2.5 * axis));
        ASSERT_TRUE(f.setFloatKey(("CRVAL" + n).c_str(), axis == 3 ? 1.4e9 : 10.0 * axis));
        ASSERT_TRUE(f.setFloatKey(("CDELT" + n).c_str(), axis == 3 ? 1e5 : -2.8e-4 * axis));
    }
}

// ---- Byte order -------------------------------------------------------------------------

TEST(FitsWrite, SwapByteOrderPerType) {
    struct Case {
        int code;
        int width;
        int groups; // reversed runs per element and their length
        int run;
    };
    // A run of 1 means the bytes stay where they are, as for I1 and code 12. C16 has two runs of 8
    // because its real and imaginary parts are reversed separately; one run of 16 would also
    // exchange the two parts.
    const Case cases[] = {{Fits::I1, 1, 1, 1},   {Fits::I2, 2, 1, 2}, {Fits::I4, 4, 1, 4},
                          {Fits::R4, 4, 1, 4},   {Fits::R8, 8, 1, 8}, {64, 8, 1, 8},
                          {Fits::C16, 16, 2, 8}, {12, 4, 1, 1}};
    for (const Case &c : cases) {
        // An odd start address: the routine needs no alignment.
        std::vector<unsigned char> block(3 * 16 + 2);
        // The block has room for three elements of the widest type, 48 bytes, and one guard byte
        // at each end. The 50 bytes are all different, so any misplaced byte is noticed.
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i);
        unsigned char *p = block.data() + 1;
        const std::vector<unsigned char> before(block);
        Fits::swapByteOrder(p, c.code, 3);
        for (int e = 0; e < 3; ++e)
            for (int g = 0; g < c.groups; ++g)
                for (int k = 0; k < c.run; ++k) {
                    // For C16 with e = 1, g = 1 and k = 0, the target is 16 + 8 + 0 = 24 and the
                    // source is 24 + 7 = 31. The lookup in before adds 1 because p starts one byte
                    // into the block.
                    const int at = e * c.width + g * c.run + k;
                    const int from = e * c.width + g * c.run + (c.run - 1 - k);
                    EXPECT_EQ(p[at], before[size_t(from) + 1]) << "code " << c.code;
                }
        EXPECT_EQ(block[0], before[0]);
        EXPECT_EQ(block.back(), before.back()) << "code " << c.code << " wrote past the end";
        // Reversing twice must give the starting bytes. Comparing the whole block also covers
        // bytes beyond the three elements of the narrower types, which the loop above does not
        // visit.
        Fits::swapByteOrder(p, c.code, 3);
        EXPECT_EQ(block, before) << "code " << c.code << " is not its own inverse";
    }
}

// ---- Primary files ------------------------------------------------------------------------

TEST(FitsWrite, PrimaryFilesPassFitsverifyAndAstropy) {
    struct Shape {
        txint64 n1, n2, n3;
        const char *name;
    };
    // One shape for each dimension from 1 to 3. With five types, each with and without world
    // cards, the loops below write 30 files.
    const Shape shapes[] = {{7, 1, 1, "7"}, {100, 100, 1, "100x100"}, {10, 10, 4, "10x10x4"}};
    const int types[] = {Fits::I1, Fits::I2, Fits::I4, Fits::R4, Fits::R8};
    std::string list;
    std::vector<std::string> paths;
    for (const Shape &s : shapes)
        for (int type : types)
            for (int wcs = 0; wcs < 2; ++wcs) {
                Fits f;
                ASSERT_TRUE(f.create(s.n1, s.n2, s.n3, type));
                fillPattern(f);
                // Scaling is tried on one integer type: a stored -10000 stands for 2 * -10000 + 10
                // = -19990, and astropy has to arrive at the same number from the BSCALE and BZERO
                // cards.
                if (type == Fits::I2) {
                    f.bscale = 2.0;
                    f.bzero = 10.0;
                }
                ASSERT_TRUE(f.setStringKey("OBJECT", "pattern"));
                if (wcs) setWcs(f);
                const std::string base = std::string(s.name) + "_" + std::to_string(type) +
                                         (wcs ? "_wcs" : "") + ".fits";
                const std::string path = tempPath(base);
                ASSERT_TRUE(f.WriteFITS(path.c_str())) << base;
                EXPECT_EQ(f.fileName, path);
                // The expected values are taken after the write, so they are right only if
                // WriteFITS has put the array back into host byte order.
                writeExpected(f, path + ".f8");
                // The first check looks at errors only and the second at warnings too, so a
                // failure of the second alone points to a legal but questionable header.
                EXPECT_TRUE(fitsverifyOk(path, true)) << runCommand(ZZ_FITSVERIFY " " + path);
                EXPECT_TRUE(fitsverifyOk(path, false)) << runCommand(ZZ_FITSVERIFY " " + path);
                expectReadsBack(f, path);
                const std::string bytes = fileBytes(path);
                EXPECT_EQ(bytes.size() % 2880, 0u) << base;
                const std::vector<std::string> keys = keywordsOf(bytes);
                // FITS requires these keywords first and in this order, so the front of the header
                // is compared as a sequence and not searched.
                std::vector<std::string> structural = {"SIMPLE", "BITPIX", "NAXIS"};
                for (int a = 1; a <= f.naxis[0]; ++a)
                    structural.push_back("NAXIS" + std::to_string(a));
                // Without this the iterator range below could reach beyond a short key list.
                ASSERT_GE(keys.size(), structural.size());
                EXPECT_EQ(
                    std::vector<std::string>(keys.begin(), keys.begin() + long(structural.size())),
                    structural)
                    << base;
                // The Python side splits each line at blanks into exactly five fields, so the path
                // must not contain any.
                list += path + " " + std::to_string(f.naxis[0]) + " " + std::to_string(f.naxis[1]) +
                        " " + std::to_string(f.naxis[2]) + " " + std::to_string(f.naxis[3]) + "\n";
                paths.push_back(path);
            }
    const std::string listPath = tempPath("primary_list.txt");
    std::ofstream(listPath) << list;
    // One Python process checks all the files from the list. numpy puts the slowest axis first and
    // the slice drops unused leading axes: naxis 3 gives (n3, n2, n1) = (4, 10, 10), naxis 1 gives
    // (7,). Because runCommand merges the error stream, a traceback or a FAIL line makes the
    // output differ from the single "done".
    const std::string out =
        runPython("with open('" + listPath +
                  "') as lf:\n    lines = lf.read().splitlines()\nfor line in lines:\n"
                  "    p, na, n1, n2, n3 = line.split()\n"
                  "    with fits.open(p) as h:\n"
                  "        d = h[0].data\n"
                  "        want = np.fromfile(p + '.f8', '<f8')\n"
                  "        shape = tuple(int(x) for x in (n3, n2, n1)[3 - int(na):])\n"
                  "        ok = len(h) == 1 and d.shape == shape and "
                  "np.array_equal(d.astype('f8').ravel(), want)\n"
                  "        if not ok: print('FAIL', p, d.shape, shape)\n"
                  "print('done')\n");
    EXPECT_EQ(out, "done\n");
    for (const std::string &p : paths) {
        std::remove(p.c_str());
        std::remove((p + ".f8").c_str());
    }
    std::remove(listPath.c_str());
}

TEST(FitsWrite, FileSizeAndZeroPadding) {
    Fits f;
    ASSERT_TRUE(f.create(100, 100, Fits::R4));
    for (txint64 i = 0; i < f.elementCount; ++i) f.r4data[i] = 1.0f; // no zero bytes in the data
    const std::string path = tempPath("size.fits");
    ASSERT_TRUE(f.WriteFITS(path.c_str()));
    const std::string bytes = fileBytes(path);
    // One header block of 2880 bytes, 100 * 100 * 4 = 40000 data bytes and 320 bytes of padding
    // make 43200, which is 15 blocks of 2880.
    ASSERT_EQ(bytes.size(), 43200u);
    EXPECT_EQ(bytes.substr(2880 + 40000), std::string(320, '\0'));
    // Big-endian 1.0f is 3F 80 00 00.
    EXPECT_EQ(bytes.substr(2880, 4), std::string("\x3f\x80\x00\x00", 4));
    std::remove(path.c_str());
}

TEST(FitsWrite, OpenFailurePrintsMessage) {
    // Must exist before the failing call, since it collects the messages printed while it is
    // alive.
    CapturedConsole console;
    Fits f;
    ASSERT_TRUE(f.create(4, 4, Fits::R4));
    EXPECT_FALSE(f.WriteFITS("/no/such/dir/x.fits"));
    EXPECT_EQ(console.texts(), QStringList{"Could not open file for writing: /no/such/dir/x.fits: "
                                           "No such file or directory"});
    // The name is taken over only by a write that worked; after a failure the array must not claim
    // a file it was never saved to.
    EXPECT_TRUE(f.fileName.empty());
}

// ---- Header synchronisation --------------------------------------------------------------------

TEST(FitsWrite, HeaderIsSynchronisedBeforeWriting) {
    // A plane cut from a cube keeps NAXIS3 in memory; the file has none.
    Fits cube;
    ASSERT_TRUE(cube.create(8, 6, 3, Fits::R4));
    // The array shrinks from 144 to 48 elements, but the card stays in the header in memory. That
    // makes the write the step that has to leave it out.
    ASSERT_TRUE(cube.reshape(8, 6));
    ASSERT_NE(cube.findCard("NAXIS3"), nullptr);
    const std::string plane = tempPath("plane.fits");
    ASSERT_TRUE(cube.WriteFITS(plane.c_str()));
    std::vector<std::string> keys = keywordsOf(fileBytes(plane));
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "NAXIS3"), 0);
    EXPECT_TRUE(fitsverifyOk(plane, false));

    // The same for a plane read from a cube file.
    Fits full;
    ASSERT_TRUE(full.create(8, 6, 3, Fits::R4));
    fillPattern(full);
    const std::string cubeFile = tempPath("cube.fits");
    ASSERT_TRUE(full.WriteFITS(cubeFile.c_str()));
    Fits read;
    // readPlane depends on the open file and on the shape found by readHeader, so the order is
    // open, header, plane, close.
    ASSERT_TRUE(read.openFile(cubeFile.c_str()));
    ASSERT_GT(read.readHeader(), 0);
    ASSERT_TRUE(read.readPlane(2));
    read.closeFile();
    ASSERT_TRUE(read.WriteFITS(plane.c_str()));
    keys = keywordsOf(fileBytes(plane));
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "NAXIS3"), 0);
    EXPECT_TRUE(fitsverifyOk(plane, false)) << runCommand(ZZ_FITSVERIFY " " + plane);
    Fits back;
    ASSERT_TRUE(back.ReadFits(plane.c_str()));
    ASSERT_EQ(back.elementCount, 48);
    // Planes count from 1, so plane 2 starts after the first 8 * 6 = 48 elements, and its 48
    // floats take 48 * 4 bytes.
    EXPECT_EQ(std::memcmp(back.r4data, full.r4data + 48, 48 * 4), 0);
    std::remove(cubeFile.c_str());

    // A float array whose header holds BSCALE and BZERO.
    Fits real;
    ASSERT_TRUE(real.create(5, 5, Fits::R4));
    // A FITS reader applies these cards to float data as well: with them in the file, a stored 1.0
    // would be read as 2 * 1 + 7 = 9.
    ASSERT_TRUE(real.setFloatKey("BSCALE", 2.0));
    ASSERT_TRUE(real.setFloatKey("BZERO", 7.0));
    const std::string scaled = tempPath("scaled.fits");
    ASSERT_TRUE(real.WriteFITS(scaled.c_str()));
    keys = keywordsOf(fileBytes(scaled));
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "BSCALE"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "BZERO"), 0);

    // CRPIX1 and OBJECT stand before a NAXIS3 that appears later.
    Fits grown;
    ASSERT_TRUE(grown.create(4, 3, Fits::I2));
    ASSERT_TRUE(grown.setFloatKey("CRPIX1", 2.0));
    ASSERT_TRUE(grown.setStringKey("OBJECT", "grown"));
    // 4 * 3 and 2 * 3 * 2 are both 12 elements, so only the shape changes. The new NAXIS3 has to
    // reach the file ahead of CRPIX1 and OBJECT, which were set first.
    ASSERT_TRUE(grown.reshape(2, 3, 2));
    const std::string ordered = tempPath("ordered.fits");
    ASSERT_TRUE(grown.WriteFITS(ordered.c_str()));
    keys = keywordsOf(fileBytes(ordered));
    const std::vector<std::string> front = {"SIMPLE", "BITPIX", "NAXIS",
                                            "NAXIS1", "NAXIS2", "NAXIS3"};
    ASSERT_GE(keys.size(), front.size());
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 6), front);
    EXPECT_TRUE(fitsverifyOk(ordered, true)) << runCommand(ZZ_FITSVERIFY " " + ordered);

    for (const std::string &p : {plane, scaled, ordered}) std::remove(p.c_str());
}

TEST(FitsWrite, DataAreRestoredAfterWriting) {
    // I1 is not in the list because single bytes have no order to reverse and restore.
    const int types[] = {Fits::I2, Fits::I4, Fits::R4, Fits::R8, Fits::C16};
    for (int type : types) {
        Fits f;
        ASSERT_TRUE(f.create(33, 7, type));
        unsigned char *p = static_cast<unsigned char *>(f.dataBuffer);
        const txint64 bytes = f.elementCount * f.bytesPerPixel;
        // Neighbouring bytes differ by 31 modulo 256, so a missed or doubled reversal shows. The
        // bit patterns may be NaNs for the float types, which is why the test compares bytes and
        // not values.
        for (txint64 i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(i * 31 + 5);
        const std::string before(reinterpret_cast<char *>(p), size_t(bytes));
        const std::string path = tempPath("restored.fits");
        ASSERT_TRUE(f.WriteFITS(path.c_str()));
        EXPECT_EQ(std::string(reinterpret_cast<char *>(p), size_t(bytes)), before) << type;
        // The file holds each element with its bytes reversed per word.
        const std::string data = fileBytes(path).substr(2880, size_t(bytes));
        // A complex element is two 8-byte doubles, each reversed on its own, so the run is 8
        // although the element has 16 bytes.
        const int run = type == Fits::C16 ? 8 : f.bytesPerPixel;
        for (txint64 i = 0; i < bytes; i += run)
            for (int k = 0; k < run; ++k)
                ASSERT_EQ(data[size_t(i + k)], before[size_t(i + run - 1 - k)]) << type;
        std::remove(path.c_str());
    }
}

TEST(FitsWrite, FullDiskFailsAndRestoresData) {
    Fits f;
    // On Linux every write to /dev/full fails with "no space left". 4 MB is far more than a stream
    // buffers, so the error comes up during the writing, and the array must be back in host order
    // on that path too.
    ASSERT_TRUE(f.create(1024, 1024, Fits::R4)); // 4 MB
    for (txint64 i = 0; i < f.elementCount; ++i) f.r4data[i] = float(i) * 0.5f;
    const std::string before(static_cast<char *>(f.dataBuffer), size_t(f.elementCount * 4));
    EXPECT_FALSE(f.WriteFITS("/dev/full"));
    EXPECT_EQ(std::string(static_cast<char *>(f.dataBuffer), before.size()), before);
    EXPECT_NE(f.fileName, "/dev/full");
    // The handle must be closed and cleared after the failure as well, or the object would still
    // hold an open file.
    EXPECT_EQ(f.fileHandle, nullptr);
    // A small array fits into the stream's buffer: the failure shows at close.
    Fits small;
    ASSERT_TRUE(small.create(3, 3, Fits::I2));
    EXPECT_FALSE(small.WriteFITS("/dev/full"));
    EXPECT_FALSE(small.writeImageExtension("/dev/full"));
}

// ---- IMAGE extensions ------------------------------------------------------------------------

TEST(FitsWrite, PrimaryFollowedByImageExtensions) {
    Fits a, b, c;
    ASSERT_TRUE(a.create(6, 5, Fits::R4));
    ASSERT_TRUE(b.create(4, 3, Fits::I2));
    ASSERT_TRUE(c.create(3, 2, 2, Fits::R8));
    fillPattern(a);
    fillPattern(b);
    fillPattern(c);
    // Only the member is set, with no card. The write has to turn it into a BZERO card for astropy
    // to see stored + 100.
    b.bzero = 100.0;
    ASSERT_TRUE(b.setStringKey("EXTNAME", "SECOND"));
    const std::string path = tempPath("three.fits");
    ASSERT_TRUE(a.WriteFITS(path.c_str()));
    // Each call appends one HDU, so the order of the calls fixes the extension numbers: b becomes
    // 1 and c becomes 2.
    ASSERT_TRUE(b.writeImageExtension(path.c_str()));
    ASSERT_TRUE(c.writeImageExtension(path.c_str()));
    // The suffix is the HDU's index, from which the Python loop builds the name of the file to
    // compare with.
    writeExpected(a, path + ".0");
    writeExpected(b, path + ".1");
    writeExpected(c, path + ".2");
    EXPECT_TRUE(fitsverifyOk(path, true)) << runCommand(ZZ_FITSVERIFY " " + path);
    EXPECT_TRUE(fitsverifyOk(path, false)) << runCommand(ZZ_FITSVERIFY " " + path);
    expectReadsBack(a, path);
    expectReadsBack(b, path, 1);
    expectReadsBack(c, path, 2);

    // The extension's own header: PCOUNT and GCOUNT right after NAXISn.
    const std::vector<std::string> keys = keywordsOf(b.headerText, b.headerLength);
    const std::vector<std::string> front = {"SIMPLE", "BITPIX", "NAXIS", "NAXIS1",
                                            "NAXIS2", "PCOUNT", "GCOUNT"};
    ASSERT_GE(keys.size(), front.size());
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 7), front);
    EXPECT_EQ(
        std::string(b.findCard("PCOUNT"), 80),
        std::string("PCOUNT  =                    0 / size of special data area").append(22, ' '));

    const std::string out = runPython(
        "p = '" + path +
        "'\n"
        "with fits.open(p) as h:\n"
        "    print(len(h), [x.header.get('XTENSION') for x in h], h[1].header['EXTNAME'])\n"
        "    print(h[1].header.cards[0].image.rstrip())\n"
        "    for i in range(3):\n"
        "        want = np.fromfile(p + '.' + str(i), '<f8')\n"
        "        print(h[i].data.shape, np.array_equal(h[i].data.astype('f8').ravel(), want))\n");
    EXPECT_EQ(out, "3 [None, 'IMAGE', 'IMAGE'] SECOND\nXTENSION= 'IMAGE   '\n"
                   "(5, 6) True\n(3, 4) True\n(2, 2, 3) True\n");
    for (const char *s : {"", ".0", ".1", ".2"}) std::remove((path + s).c_str());
}

// World cards of axes beyond NAXIS are written as the array holds them,
// with WCSAXES in front and nothing else added (a missing CTYPE, CRPIX or
// CRVAL keeps the meaning FITS gives it, which fitsverify only warns
// about): the header takes the card in its blank cards after END or grows
// by a block when END is the block's last card, in a primary HDU and in an
// extension alike.
TEST(FitsWrite, WorldCardsBeyondNaxisAreDeclaredAtEveryHeaderFill) {
    std::string program = "import re\nbad = []\n";
    std::vector<std::string> files;
    // A 2880-byte block holds 36 cards. Five structural cards, five world cards and END come to at
    // least 11, so 20 to 34 fillers carry the header across the end of a block. The extension also
    // has PCOUNT and GCOUNT, so it crosses at a different fill than the primary HDU.
    for (int fill = 20; fill <= 34; ++fill) {
        Fits a;
        ASSERT_TRUE(a.create(5, 4, Fits::R4));
        fillPattern(a);
        ASSERT_TRUE(a.setStringKey("CTYPE1", "RA---TAN"));
        ASSERT_TRUE(a.setStringKey("CTYPE2", "DEC--TAN"));
        ASSERT_TRUE(a.setFloatKey("CRVAL3", 1.4e9));
        ASSERT_TRUE(a.setFloatKey("CDELT3", 2.0e7));
        // Axis 4 is the highest one named by a card, so WCSAXES must be 4 although the array has
        // two axes.
        ASSERT_TRUE(a.setStringKey("CTYPE4", "STOKES"));
        for (int k = 0; k < fill; ++k)
            ASSERT_TRUE(a.insertCard(("COMMENT filler " + std::to_string(k)).c_str()));
        const std::string primary = tempPath("beyond_p" + std::to_string(fill) + ".fits");
        const std::string extension = tempPath("beyond_e" + std::to_string(fill) + ".fits");
        // writeImageExtension appends to a file that exists, so a leftover from an earlier run
        // would gain another HDU instead of being replaced.
        std::remove(extension.c_str());
        ASSERT_TRUE(a.WriteFITS(primary.c_str()));
        ASSERT_TRUE(a.writeImageExtension(extension.c_str()));
        // The declaration is the file's; the array's own header has none.
        EXPECT_EQ(a.findCard("WCSAXES"), nullptr);
        for (const std::string &file : {primary, extension}) {
            EXPECT_TRUE(fitsverifyOk(file, true)) << fill << runCommand(ZZ_FITSVERIFY " " + file);
            files.push_back(file);
            // The checks for all files are gathered into one script. hl[-1] is the last HDU, which
            // is the image in both kinds of file: the only HDU of the primary file and the one
            // after the minimal primary in the other. None in the expected list means that the
            // card must be absent.
            program += "with fits.open('" + file +
                       "') as hl:\n"
                       "    hd, shape = hl[-1].header, hl[-1].data.shape\n"
                       "got = [hd.get(k) for k in ('WCSAXES', 'CTYPE1', 'CTYPE3', "
                       "'CRVAL3', 'CDELT3', 'CTYPE4', 'CRPIX4', 'CRVAL4')]\n"
                       "if got != [4, 'RA---TAN', None, 1.4e9, 2.0e7, 'STOKES', None, None] or "
                       "shape != (4, 5) or "
                       "len([c for c in hd['COMMENT'] if c.startswith('filler')]) != " +
                       std::to_string(fill) + ":\n    bad.append(('" + file + "', got))\n";
        }
    }
    EXPECT_EQ(runPython(program + "print(bad)\n"), "[]\n");
    for (const std::string &file : files) std::remove(file.c_str());
}

TEST(FitsWrite, ExtensionToNewFileStartsWithMinimalPrimary) {
    const std::string path = tempPath("new_ext.fits");
    // The minimal primary is written only when there is no file yet, so a leftover has to go
    // first.
    std::remove(path.c_str());
    Fits f;
    ASSERT_TRUE(f.create(10, 4, Fits::R4));
    fillPattern(f);
    ASSERT_TRUE(f.writeImageExtension(path.c_str()));
    const std::string bytes = fileBytes(path);
    // Three blocks: the minimal primary header, the extension's header, and 10 * 4 * 4 = 160 data
    // bytes padded to 2880.
    ASSERT_EQ(bytes.size(), 2880u * 3);
    const std::vector<std::string> primary = {"SIMPLE", "BITPIX", "NAXIS", "EXTEND", "END"};
    EXPECT_EQ(keywordsOf(bytes.substr(0, 2880)), primary);
    // Card n starts at byte 80 * n, counting from 0, and in the fixed format a logical or integer
    // value ends in column 30. The first 30 bytes of a card therefore hold its keyword and its
    // value.
    EXPECT_EQ(bytes.substr(0, 30), "SIMPLE  =                    T");
    EXPECT_EQ(bytes.substr(80, 30), "BITPIX  =                    8");
    EXPECT_EQ(bytes.substr(160, 30), "NAXIS   =                    0");
    EXPECT_EQ(bytes.substr(240, 30), "EXTEND  =                    T");
    EXPECT_TRUE(fitsverifyOk(path, true)) << runCommand(ZZ_FITSVERIFY " " + path);
    EXPECT_TRUE(fitsverifyOk(path, false)) << runCommand(ZZ_FITSVERIFY " " + path);
    const std::string out = runPython("with fits.open('" + path +
                                      "') as h:\n"
                                      "    p = h[0].header\n"
                                      "    print(len(h), p['SIMPLE'], p['BITPIX'], p['NAXIS'], "
                                      "p['EXTEND'], h[0].data is None, h[1].data.shape)\n");
    EXPECT_EQ(out, "2 True 8 0 True True (4, 10)\n");
    std::remove(path.c_str());
}

TEST(FitsWrite, ExtensionRefusesForeignFilesAndPadsShortOnes) {
    Fits f;
    ASSERT_TRUE(f.create(5, 5, Fits::I2));
    CapturedConsole console;

    // A text file and an empty file are refused and stay as they were.
    const std::string text = tempPath("notes.txt");
    // The text differs from a FITS file's start only in the sixth letter, so a check of fewer
    // characters than the whole word SIMPLE would accept it.
    const std::string content = "SIMPLY not a FITS file\n";
    writeBytes(text, content);
    EXPECT_FALSE(f.writeImageExtension(text.c_str()));
    EXPECT_EQ(fileBytes(text), content);
    const std::string empty = tempPath("empty.fits");
    writeBytes(empty, "");
    EXPECT_FALSE(f.writeImageExtension(empty.c_str()));
    EXPECT_EQ(fileBytes(empty), "");
    // A refusal is reported by the return value alone; nothing goes to the console.
    EXPECT_TRUE(console.texts().isEmpty());

    // A FITS file cut inside its data padding is padded first.
    Fits a;
    ASSERT_TRUE(a.create(10, 10, Fits::R4));
    const std::string cut = tempPath("cut.fits");
    ASSERT_TRUE(a.WriteFITS(cut.c_str()));
    std::string bytes = fileBytes(cut);
    // The cut keeps the header block, all 10 * 10 * 4 = 400 data bytes and 17 of the 2480 padding
    // bytes. An HDU must start at a multiple of 2880, so an extension appended at byte 3297 could
    // not be found by a reader.
    ASSERT_EQ(::truncate(cut.c_str(), 2880 + 400 + 17), 0);
    ASSERT_TRUE(f.writeImageExtension(cut.c_str()));
    bytes = fileBytes(cut);
    // Four blocks: header and restored data block of the first HDU, then header and data block of
    // the extension, which begins at 2 * 2880 = 5760.
    EXPECT_EQ(bytes.size(), 2880u * 4);
    EXPECT_EQ(bytes.substr(2880 + 400, 2880 - 400), std::string(2880 - 400, '\0'));
    EXPECT_EQ(bytes.substr(5760, 20), "XTENSION= 'IMAGE   '");
    EXPECT_TRUE(fitsverifyOk(cut, true)) << runCommand(ZZ_FITSVERIFY " " + cut);
    for (const std::string &p : {text, empty, cut}) std::remove(p.c_str());
}

TEST(FitsWrite, CardsOfTheOtherHduKindAreNotWritten) {
    // An array written as an extension keeps PCOUNT and GCOUNT; written
    // later as a primary HDU, the file must not carry them. A header with
    // EXTEND (as primary headers have) written as an extension must not
    // carry EXTEND.
    Fits f;
    ASSERT_TRUE(f.create(6, 6, Fits::R4));
    ASSERT_TRUE(f.setIntKey("EXTEND", 1));
    // setIntKey creates the card with a number, but EXTEND is a logical. The 20 bytes after the
    // keyword and "= " are columns 11 to 30, so the T lands in column 30, where the fixed format
    // wants it.
    std::memcpy(const_cast<char *>(f.findCard("EXTEND")) + 10, "                   T", 20);
    const std::string ext = tempPath("ext_with_extend.fits");
    std::remove(ext.c_str());
    ASSERT_TRUE(f.writeImageExtension(ext.c_str()));
    EXPECT_TRUE(fitsverifyOk(ext, false)) << runCommand(ZZ_FITSVERIFY " " + ext);
    ASSERT_NE(f.findCard("EXTEND"), nullptr); // the array's header keeps it

    const std::string primary = tempPath("primary_after_ext.fits");
    // The extension write above left this card in the array's header. Without it the PCOUNT count
    // further down would be 0 whatever WriteFITS does.
    ASSERT_NE(f.findCard("PCOUNT"), nullptr);
    ASSERT_TRUE(f.WriteFITS(primary.c_str()));
    EXPECT_TRUE(fitsverifyOk(primary, false)) << runCommand(ZZ_FITSVERIFY " " + primary);
    const std::vector<std::string> keys = keywordsOf(fileBytes(primary));
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "PCOUNT"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "GCOUNT"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "EXTEND"), 1);
    std::remove(ext.c_str());
    std::remove(primary.c_str());
}

// ---- BMP pictures ----------------------------------------------------------------------------

// The BMP fields and pixel bytes, read with struct: offsets 2, 10, 18, 22,
// 28, 34, then the pixel bytes in hex.
std::string bmpFields(const std::string &path) {
    // The "<" in the format means little-endian with no alignment gaps, so the fields take exactly
    // the 54 bytes that precede the pixels. The length of the file is printed first, to be
    // compared with the size field inside it; the two reserved fields f[2] and f[3] are not
    // printed.
    return runPython("with open('" + path +
                     "', 'rb') as r:\n    b = r.read()\n"
                     "f = struct.unpack_from('<2sIHHIIiiHHIIiiII', b, 0)\n"
                     "print(len(b), f[0].decode(), f[1], f[4], f[5], f[6], f[7], f[8], f[9], "
                     "f[10], f[11], f[12], f[13], f[14], f[15])\n"
                     "print(b[54:].hex())\n");
}

TEST(FitsWrite, GreyBmpLayout) {
    Fits f;
    ASSERT_TRUE(f.create(3, 2, Fits::I1));
    const uint8_t values[] = {1, 2, 3, 4, 5, 6}; // row 1: 1 2 3, row 2: 4 5 6
    std::memcpy(f.i1data, values, 6);
    const std::string path = tempPath("grey.bmp");
    // A BMP row is padded to a multiple of 4 bytes: 3 pixels of 3 bytes make 9, padded to 12. Two
    // rows give 24 bytes, and 54 more for the header give 78.
    ASSERT_TRUE(f.WriteBMP(path.c_str()));
    // Rows of 9 pixel bytes and 3 padding bytes repeating the last pixel's
    // first bytes; the bottom row (array row 1) comes first.
    EXPECT_EQ(bmpFields(path), "78 BM 78 54 40 3 2 1 24 0 24 2834 2834 0 0\n"
                               "010101020202030303030303040404050505060606060606\n");
    std::remove(path.c_str());
}

TEST(FitsWrite, BmpBytesAreTheLowBitsOfTruncatedValues) {
    struct Case {
        int type;
        double bscale;
        double stored; // stored (integer types) or value
        int byte;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Scaling comes first, then truncation towards zero, then the low 8 bits: 0.5 * 601 = 300.5
    // becomes 300 and 300 - 256 = 44. The -1.5 case tells truncation from rounding down: -1 gives
    // 255, where -2 would give 254. NaN and 1e300 are expected as 0.
    const Case cases[] = {
        {Fits::I1, 2.0, 128, 0},   {Fits::I1, 2.0, 127, 254},   {Fits::I2, 1.0, 256, 0},
        {Fits::I2, 1.0, -1, 255},  {Fits::I4, 0.5, 601, 44},    {Fits::R4, 1.0, -1.0, 255},
        {Fits::R4, 1.0, nan, 0},   {Fits::R4, 1.0, 300.7, 44},  {Fits::R4, 1.0, -1.5, 255},
        {Fits::R8, 1.0, 1e300, 0}, {Fits::R8, 1.0, 255.9, 255}, {Fits::C16, 1.0, 0, 5},
    };
    for (const Case &c : cases) {
        Fits f;
        ASSERT_TRUE(f.create(1, 1, c.type));
        switch (c.type) {
        case Fits::I1:
            f.i1data[0] = uint8_t(c.stored);
            break;
        case Fits::I2:
            f.i2data[0] = int16_t(c.stored);
            break;
        case Fits::I4:
            f.i4data[0] = int32_t(c.stored);
            break;
        case Fits::R4:
            f.r4data[0] = float(c.stored);
            break;
        case Fits::R8:
            f.r8data[0] = c.stored;
            break;
        case Fits::C16:
            // A complex value is drawn by its modulus, here sqrt(9 + 16) = 5; the stored column of
            // the table is not used for this type.
            f.cdata[0] = txComplex(3.0, 4.0);
            break;
        }
        f.bscale = c.bscale;
        const std::string path = tempPath("byte.bmp");
        ASSERT_TRUE(f.WriteBMP(path.c_str()));
        const std::string bytes = fileBytes(path);
        // The single pixel takes three equal bytes and one padding byte that repeats the first of
        // them, so the loop below can expect the same number in all four.
        ASSERT_EQ(bytes.size(), 54u + 3 + 1);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(static_cast<unsigned char>(bytes[size_t(54 + k)]), c.byte)
                << "type " << c.type << " value " << c.stored;
        std::remove(path.c_str());
    }
}

TEST(FitsWrite, ColourBmpStoresBlueGreenRed) {
    Fits r, g, b;
    for (Fits *f : {&r, &g, &b}) ASSERT_TRUE(f->create(2, 2, 2, Fits::R4));
    // The tens tell the colour and the units the element. Elements 4 to 7 belong to plane 2, so a
    // byte from that plane would show up as a wrong number in the picture.
    for (txint64 i = 0; i < 8; ++i) {
        r.r4data[i] = float(10 + i);
        g.r4data[i] = float(20 + i);
        b.r4data[i] = float(30 + i);
    }
    const std::string path = tempPath("colour.bmp");
    // The first pixel is 1e 14 0a, that is 30, 20, 10 for blue, green, red. Each row is 6 bytes
    // padded to 8 by repeating the start of its last pixel, so the file has 54 + 16 = 70 bytes.
    ASSERT_TRUE(Fits::WriteBMP(path.c_str(), r, g, b));
    // Two rows of 2 pixels and 2 padding bytes each; only plane 1.
    EXPECT_EQ(bmpFields(path), "70 BM 70 54 40 2 2 1 24 0 16 2834 2834 0 0\n"
                               "1e140a1f150b1f15"
                               "20160c21170d2117\n");
    std::remove(path.c_str());
}

TEST(FitsWrite, BmpFailures) {
    CapturedConsole console;
    Fits r, g, b;
    ASSERT_TRUE(r.create(4, 4, 2, Fits::R4));
    ASSERT_TRUE(g.create(4, 4, 2, Fits::R4));
    // Only the third axis differs. Even though a picture uses just plane 1, the three arrays must
    // agree in their whole shape.
    ASSERT_TRUE(b.create(4, 4, 3, Fits::R4));
    const std::string path = tempPath("mismatch.bmp");
    // With any leftover removed, the empty result of fileBytes below means that the size check
    // came before anything was written.
    std::remove(path.c_str());
    EXPECT_FALSE(Fits::WriteBMP(path.c_str(), r, g, b));
    EXPECT_EQ(console.texts(), QStringList{"writebmp: The arrays don't match in size"});
    EXPECT_EQ(fileBytes(path), "");
    // Drops the first message, so the second comparison sees only what the failed open prints.
    console.clear();
    EXPECT_FALSE(r.WriteBMP("/no/dir/x.bmp"));
    EXPECT_EQ(console.texts(),
              QStringList{"writebmp: Could not open file /no/dir/x.bmp for writing: "
                          "No such file or directory"});
}

} // namespace
