// Reading gzip-compressed FITS files large enough that zlib inflates
// straight into the array: every element type, sizes that do not divide
// into the read pieces, sub-ranges and single planes, each compared byte for
// byte with the plain file read the same way.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Fits.h"
#include "console_scratch.h"
#include "console_sink.h"

namespace {

class GzipLargeRead : public ConsoleScratchTest {
protected:
    // Writes an n1 x n2 x n3 array of `type` with varied elements as
    // name.fits and its gzip copy as name_gz.fits; the plain file's path.
    std::string writePair(const std::string &name, txint64 n1, txint64 n2, txint64 n3,
                          int type) {
        Fits f;
        EXPECT_TRUE(f.create(n1, n2, n3, type));
        for (txint64 i = 0; i < f.elementCount; ++i) {
            const double v = static_cast<double>((i * 7919) % 65521) - 30000.0;
            switch (type) {
            case Fits::I1: f.i1data[i] = static_cast<uint8_t>(i * 31); break;
            // Through 32 bits: v exceeds the 16-bit range, which a direct
            // conversion of the double leaves undefined; this one wraps.
            case Fits::I2:
                f.i2data[i] = static_cast<int16_t>(static_cast<int32_t>(v));
                break;
            case Fits::I4: f.i4data[i] = static_cast<int32_t>(v * 1000.0); break;
            case Fits::R4: f.r4data[i] = static_cast<float>(v / 7.0); break;
            case Fits::R8: f.r8data[i] = v / 7.0; break;
            }
        }
        const std::string plain = dir_ + "/" + name + ".fits";
        EXPECT_TRUE(f.WriteFITS(plain.c_str()));
        std::ifstream in(plain, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        gzFile out = gzopen((dir_ + "/" + name + "_gz.fits").c_str(), "wb1");
        EXPECT_NE(out, nullptr);
        EXPECT_EQ(gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size())),
                  static_cast<int>(bytes.size()));
        EXPECT_EQ(gzclose(out), Z_OK);
        return plain;
    }

    static void expectSame(const Fits &gz, const Fits &plain) {
        ASSERT_EQ(gz.elementCount, plain.elementCount);
        ASSERT_EQ(gz.bitpix, plain.bitpix);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(gz.naxis[i], plain.naxis[i]);
        EXPECT_EQ(gz.bscale, plain.bscale);
        EXPECT_EQ(gz.bzero, plain.bzero);
        EXPECT_EQ(std::memcmp(gz.dataBuffer, plain.dataBuffer,
                              static_cast<size_t>(plain.elementCount * plain.bytesPerPixel)),
                  0);
    }
};

TEST_F(GzipLargeRead, WholeArraysAndBoxesMatchThePlainFile) {
    const struct {
        const char *name;
        txint64 n1, n2, n3;
        int type;
    } cases[] = {
        {"r4", 1000, 701, 1, Fits::R4},  // 2.8 MB: progress pieces, a short last piece
        {"i2", 1501, 333, 1, Fits::I2},  // an odd byte count per piece boundary
        {"r8", 777, 500, 1, Fits::R8},   // 3.1 MB of 8-byte elements
        {"i4", 300, 200, 5, Fits::I4},   // a cube
        {"i1", 2048, 1500, 1, Fits::I1}, // one-byte elements
        {"tiny", 64, 64, 1, Fits::R4},   // below the piece size: one small read
    };
    CapturedConsole console;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string plain = writePair(c.name, c.n1, c.n2, c.n3, c.type);
        const std::string gz = dir_ + "/" + c.name + "_gz.fits";
        Fits p, g;
        ASSERT_TRUE(p.ReadFits(plain.c_str()));
        ASSERT_TRUE(g.ReadFits(gz.c_str()));
        expectSame(g, p);
        // Reading again into the same array (its block reused).
        ASSERT_TRUE(g.ReadFits(gz.c_str()));
        expectSame(g, p);
        // A band of rows and a box of the last plane.
        const int y1 = 3, y2 = static_cast<int>(c.n2) - 2;
        ASSERT_TRUE(p.ReadFits(plain.c_str(), 0, 0, y1, y2, 0, 0));
        ASSERT_TRUE(g.ReadFits(gz.c_str(), 0, 0, y1, y2, 0, 0));
        expectSame(g, p);
        const int z = static_cast<int>(c.n3);
        ASSERT_TRUE(p.ReadFits(plain.c_str(), 5, static_cast<int>(c.n1) - 4, y1, y2, z, z));
        ASSERT_TRUE(g.ReadFits(gz.c_str(), 5, static_cast<int>(c.n1) - 4, y1, y2, z, z));
        expectSame(g, p);
    }
}

TEST_F(GzipLargeRead, PlanesOfACubeMatchThePlainFile) {
    CapturedConsole console;
    const std::string plain = writePair("cube", 600, 500, 4, Fits::R4); // 1.2 MB planes
    const std::string gz = dir_ + "/cube_gz.fits";
    Fits p, g;
    ASSERT_TRUE(p.openFile(plain.c_str()));
    ASSERT_TRUE(g.openFile(gz.c_str()));
    ASSERT_TRUE(g.gzipped);
    ASSERT_GT(p.readHeader(), 0);
    ASSERT_GT(g.readHeader(), 0);
    for (int k : {1, 2, 4, 3}) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(p.readPlane(k));
        ASSERT_TRUE(g.readPlane(k));
        expectSame(g, p);
    }
    p.closeFile();
    g.closeFile();
}

TEST_F(GzipLargeRead, TruncatedStreamReportsShortData) {
    CapturedConsole console;
    writePair("cut", 1000, 1000, 1, Fits::R4);
    // The gzip stream of the file without its last 600000 bytes.
    std::ifstream in(dir_ + "/cut.fits", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(bytes.size() - 600000);
    const std::string gz = dir_ + "/cut_short_gz.fits";
    gzFile out = gzopen(gz.c_str(), "wb1");
    ASSERT_NE(out, nullptr);
    gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(out);
    Fits g;
    EXPECT_FALSE(g.ReadFits(gz.c_str()));
    const QString text = console.texts().join("");
    // The stream is inflated to its end to say how much of the data it holds.
    EXPECT_TRUE(text.contains(QString::fromStdString("file " + gz + ", HDU 0: the header promises "
                                                     "4000000 bytes of data, the file holds "
                                                     "3400320")))
        << text.toStdString();
    EXPECT_EQ(g.gzHandle, nullptr);
}

} // namespace
