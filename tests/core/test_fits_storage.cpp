// Storage of Fits arrays: element types and their conversion, creation,
// re-shaping, copying, allocation and 64-bit sizes.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Fits.h"
#include "console_sink.h"

namespace {

// The magnitude of a type code divided by 8 is the element size in bytes. The tests below rely on
// this when they check bytesPerPixel and allocatedBytes.
const int kAllTypes[] = {Fits::I1, Fits::I2, Fits::I4, Fits::R4, Fits::R8, Fits::C16};

// One result shape for real and complex elements: im stays 0 for the real types, so the same
// comparison serves both.
struct Stored {
    double re, im;
};

// The stored (unscaled) element i, read through the typed view.
Stored storedAt(const Fits &f, txint64 i) {
    // The code in bitpix picks the pointer, so after setType the same call reads the block through
    // the new type. Neither bscale nor bzero is applied.
    switch (f.bitpix) {
    case Fits::I1:
        return {double(f.i1data[i]), 0};
    case Fits::I2:
        return {double(f.i2data[i]), 0};
    case Fits::I4:
        return {double(f.i4data[i]), 0};
    case Fits::R4:
        return {double(f.r4data[i]), 0};
    case Fits::R8:
        return {f.r8data[i], 0};
    case Fits::C16:
        return {f.cdata[i].real(), f.cdata[i].imag()};
    }
    // ADD_FAILURE records the failure and lets the function go on to return a value. The ASSERT
    // macros return without one and would not compile here.
    ADD_FAILURE() << "bad bitpix " << f.bitpix;
    return {0, 0};
}

// Writes the number as it stands, without scaling. It must fit the element type after truncation,
// since casting an out-of-range double to an integer is undefined. The imaginary part is dropped
// for the real types.
void storeRaw(Fits &f, txint64 i, double re, double im = 0) {
    switch (f.bitpix) {
    case Fits::I1:
        f.i1data[i] = static_cast<uint8_t>(re);
        break;
    case Fits::I2:
        f.i2data[i] = static_cast<int16_t>(re);
        break;
    case Fits::I4:
        f.i4data[i] = static_cast<int32_t>(re);
        break;
    case Fits::R4:
        f.r4data[i] = static_cast<float>(re);
        break;
    case Fits::R8:
        f.r8data[i] = re;
        break;
    case Fits::C16:
        f.cdata[i].set(re, im);
        break;
    }
}

// Lists the keywords in card order up to and including END, so a test can compare the sequence as
// well as the presence of cards. Header text is made of 80-character cards with the keyword in the
// first 8 characters.
std::vector<std::string> headerKeys(const Fits &f) {
    std::vector<std::string> keys;
    for (txint64 c = 0; c < f.headerLength / 80; ++c) {
        // Cards follow one another without a separator or terminator, so the length has to be
        // given.
        std::string card(f.headerText + c * 80, 80);
        std::string key = card.substr(0, 8);
        // For a blank keyword find_last_not_of returns npos, and npos + 1 wraps to 0. The erase
        // then empties the string and the next line skips the card.
        key.erase(key.find_last_not_of(' ') + 1);
        if (key.empty()) continue;
        keys.push_back(key);
        if (key == "END") break;
    }
    return keys;
}

// Inputs without an integer counterpart. The table below expects integer elements converted from
// them to be 0.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// ---- setType ---------------------------------------------------------------------

struct TypeCase {
    const char *name;
    int from;
    // The scaling that gives the stored input its meaning: physical value = stored * fromScale +
    // fromZero.
    double fromScale, fromZero;
    std::vector<Stored> input;
    int to;
    double toScale, toZero;
    // Stored elements after the conversion, not physical values.
    std::vector<Stored> expected;
    // Kept apart from toScale and toZero because a conversion to the same type ignores the
    // requested scaling and keeps the old one.
    double expectScale, expectZero;
};

// The stored result is (stored * fromScale + fromZero - toZero) / toScale. I2 5 with scale 2 and
// zero 10 is 20 as R4; R4 101 becomes (101 - 100) / 0.5 = 2; I4 -7 with scale 3 and zero 1 is -20,
// stored as -10 at scale 2.
TEST(FitsSetType, ConvertsByTable) {
    // Integer targets drop the fraction and keep the low bits: 300.7 becomes 300 and then 300 -
    // 256 = 44 in I1, -1.5 becomes -1 and then 255, and 3e9 becomes 3e9 - 2^32 = -1294967296 in
    // I4. NaN, infinity and 1e300 give 0.
    const std::vector<TypeCase> cases = {
        {"I2 scaled to R4", Fits::I2, 2, 10, {{5, 0}}, Fits::R4, 1, 0, {{20, 0}}, 1, 0},
        {"same type keeps scaling", Fits::I2, 2, 10, {{5, 0}}, Fits::I2, 1, 0, {{5, 0}}, 2, 10},
        {"R4 to scaled I2", Fits::R4, 1, 0, {{101, 0}}, Fits::I2, 0.5, 100, {{2, 0}}, 0.5, 100},
        {"C16 to R8 takes real part", Fits::C16, 1, 0, {{3, 4}}, Fits::R8, 1, 0, {{3, 0}}, 1, 0},
        {"R8 to C16", Fits::R8, 1, 0, {{7, 0}}, Fits::C16, 1, 0, {{7, 0}}, 1, 0},
        {"R4 to I1 truncates and wraps",
         Fits::R4,
         1,
         0,
         {{300.7, 0}, {255.9, 0}, {-1.5, 0}, {kNaN, 0}},
         Fits::I1,
         1,
         0,
         {{44, 0}, {255, 0}, {255, 0}, {0, 0}},
         1,
         0},
        {"R4 to I4 truncates",
         Fits::R4,
         1,
         0,
         {{300.7, 0}, {255.9, 0}, {-1.5, 0}, {kNaN, 0}},
         Fits::I4,
         1,
         0,
         {{300, 0}, {255, 0}, {-1, 0}, {0, 0}},
         1,
         0},
        {"R8 out of range to I4",
         Fits::R8,
         1,
         0,
         {{3e9, 0}, {1e300, 0}, {-kInf, 0}},
         Fits::I4,
         1,
         0,
         {{-1294967296, 0}, {0, 0}, {0, 0}},
         1,
         0},
        {"I1 reads unsigned", Fits::I1, 1, 0, {{200, 0}}, Fits::I2, 1, 0, {{200, 0}}, 1, 0},
        {"I4 scaled to I2 rescales", Fits::I4, 3, 1, {{-7, 0}}, Fits::I2, 2, 0, {{-10, 0}}, 2, 0},
    };
    for (const TypeCase &c : cases) {
        SCOPED_TRACE(c.name);
        Fits f;
        ASSERT_TRUE(f.create(static_cast<txint64>(c.input.size()), 1, c.from));
        // Scaling has to be set after create, which resets it to 1 and 0.
        f.bscale = c.fromScale;
        f.bzero = c.fromZero;
        for (size_t i = 0; i < c.input.size(); ++i)
            storeRaw(f, txint64(i), c.input[i].re, c.input[i].im);
        ASSERT_TRUE(f.setType(c.to, c.toScale, c.toZero));
        EXPECT_EQ(f.bitpix, c.to);
        EXPECT_EQ(f.bytesPerPixel, std::abs(c.to) / 8);
        EXPECT_EQ(f.bscale, c.expectScale);
        EXPECT_EQ(f.bzero, c.expectZero);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const Stored s = storedAt(f, txint64(i));
            // The real part may differ by a few units in the last place because scaling is
            // arithmetic. The imaginary part is either copied or set to 0, so it is compared
            // exactly.
            EXPECT_DOUBLE_EQ(s.re, c.expected[i].re) << "element " << i;
            EXPECT_EQ(s.im, c.expected[i].im) << "element " << i;
        }
    }
}

// Every pair of types, with counts that end inside a conversion chunk and
// cross the size at which blocks become mappings.
TEST(FitsSetType, EveryPairKeepsSmallValues) {
    // At 600001 elements the block runs from about 0.6 MB as I1 to 9.6 MB as C16, so one
    // conversion can start in one kind of block and end in the other.
    for (const txint64 n : {txint64(1), txint64(5001), txint64(600001)}) {
        for (int from : kAllTypes) {
            for (int to : kAllTypes) {
                // Conversion to the same type follows its own rule and has a row in the table
                // above.
                if (from == to) continue;
                SCOPED_TRACE("n " + std::to_string(n) + " from " + std::to_string(from) + " to " +
                             std::to_string(to));
                Fits f;
                ASSERT_TRUE(f.create(n, 1, from));
                // The values 0 to 99 are exact in all six types, so a mismatch means a lost, moved
                // or overwritten element and not rounding.
                for (txint64 i = 0; i < n; ++i) storeRaw(f, i, double(i % 100));
                ASSERT_TRUE(f.setType(to));
                EXPECT_EQ(f.allocatedBytes, n * (std::abs(to) / 8));
                // Mismatches are counted and checked once, since a check per element could print
                // 600001 failures.
                txint64 bad = 0;
                for (txint64 i = 0; i < n; ++i) {
                    const Stored s = storedAt(f, i);
                    if (s.re != double(i % 100) || s.im != 0) ++bad;
                }
                EXPECT_EQ(bad, 0);
            }
        }
    }
}

// One block goes from 1 to 8 and then to 2 bytes per element: 1000001, 8000008 and 2000002 bytes.
// Elements overwritten before they were read would show up as wrong values.
TEST(FitsSetType, WideningAndNarrowingSizes) {
    Fits f;
    const txint64 n = 1000001;
    ASSERT_TRUE(f.create(n, 1, Fits::I1));
    // Because 7 is odd, the pattern runs through all 256 byte values before it repeats, which
    // includes those above 127 that a signed read would turn negative.
    for (txint64 i = 0; i < n; ++i) f.i1data[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(f.setType(Fits::R8));
    txint64 bad = 0;
    for (txint64 i = 0; i < n; ++i) bad += f.r8data[i] != double(static_cast<uint8_t>(i * 7));
    EXPECT_EQ(bad, 0);
    ASSERT_TRUE(f.setType(Fits::I2));
    EXPECT_EQ(f.allocatedBytes, 2 * n);
    // The last element is 7000000 modulo 256 = 192. It sits at the end of the block, where a wrong
    // chunk count or an early shrink would lose it.
    EXPECT_EQ(f.i2data[n - 1], static_cast<uint8_t>((n - 1) * 7));
}

TEST(FitsSetType, EmptyArrayAndUnknownCode) {
    Fits f;
    // With no elements to convert, setType still succeeds and records the new type.
    EXPECT_TRUE(f.setType(Fits::R8));
    EXPECT_EQ(f.elementCount, 0);
    EXPECT_EQ(f.bitpix, Fits::R8);
    // 12 is not a type code. The refusal must leave the previous type in place.
    EXPECT_FALSE(f.setType(12));
    EXPECT_EQ(f.bitpix, Fits::R8);
}

// ---- Creation --------------------------------------------------------------------

TEST(FitsCreate, OneAxisI2) {
    Fits f;
    // A second length of 0 asks for a single axis. naxis[0] holds the number of axes, and the
    // lengths of the unused ones read 1, so the product of the lengths still equals elementCount.
    ASSERT_TRUE(f.create(5, 0, 16));
    EXPECT_EQ(f.naxis[0], 1);
    EXPECT_EQ(f.naxis[1], 5);
    EXPECT_EQ(f.naxis[2], 1);
    EXPECT_EQ(f.naxis[3], 1);
    EXPECT_EQ(f.elementCount, 5);
    EXPECT_EQ(f.extensionKind, Fits::ExtImage);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(f.i2data[i], 0);
    int v = 0;
    double d = 0;
    EXPECT_TRUE(f.getIntKey("BITPIX", v));
    EXPECT_EQ(v, 16);
    EXPECT_TRUE(f.getIntKey("NAXIS", v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(f.getIntKey("NAXIS1", v));
    EXPECT_EQ(v, 5);
    EXPECT_TRUE(f.getFloatKey("BSCALE", d));
    EXPECT_EQ(d, 1.0);
    EXPECT_TRUE(f.getFloatKey("BZERO", d));
    EXPECT_EQ(d, 0.0);
    // The NAXISn cards must agree with NAXIS, so a one-axis header has no NAXIS2.
    EXPECT_EQ(f.findCard("NAXIS2"), nullptr);
}

TEST(FitsCreate, ShapesAndEmptyArray) {
    Fits f;
    // The middle axis of length 1 is kept because a third axis follows it: three axes, 4 * 1 * 3 =
    // 12 elements.
    ASSERT_TRUE(f.create(4, 1, 3, -32));
    EXPECT_EQ(f.naxis[0], 3);
    EXPECT_EQ(f.naxis[1], 4);
    EXPECT_EQ(f.naxis[2], 1);
    EXPECT_EQ(f.naxis[3], 3);
    EXPECT_EQ(f.elementCount, 12);
    // The order matters as well as the set, since FITS prescribes the sequence of the leading
    // keywords. This R4 header has no BSCALE and BZERO cards, unlike the I2 header in the test
    // above.
    EXPECT_EQ(headerKeys(f), (std::vector<std::string>{"SIMPLE", "BITPIX", "NAXIS", "NAXIS1",
                                                       "NAXIS2", "NAXIS3", "END"}));

    // A successful empty create still owns a small block. A failed one, tested below, leaves a
    // null dataBuffer and 0 bytes.
    ASSERT_TRUE(f.create(0, 0, -32));
    EXPECT_EQ(f.elementCount, 0);
    EXPECT_EQ(f.allocatedBytes, 16);
    EXPECT_NE(f.dataBuffer, nullptr);
}

TEST(FitsCreate, ResetsScalingAndZeroFillsReusedBlocks) {
    for (const txint64 n : {txint64(10), txint64(1) << 20}) { // small and mapped blocks
        // The form is the number of axis lengths passed, which selects the overload of create
        // under test.
        for (int form = 2; form <= 3; ++form) {
            SCOPED_TRACE("n " + std::to_string(n) + " form " + std::to_string(form));
            Fits f;
            ASSERT_TRUE(f.create(n, 1, Fits::I2));
            f.bscale = 2;
            f.bzero = 10;
            // Non-zero contents reveal a create that hands back the same block without clearing
            // it.
            for (txint64 i = 0; i < n; ++i) f.i2data[i] = 7;
            f.hduNumber = 3;
            f.fileName = "kept.fits";
            ASSERT_TRUE(form == 2 ? f.create(n, 1, Fits::I2) : f.create(n, 1, 1, Fits::I2));
            EXPECT_EQ(f.bscale, 1.0);
            EXPECT_EQ(f.bzero, 0.0);
            // Creating an array in place keeps the file name and HDU number, whereas reshape,
            // tested below, clears them.
            EXPECT_EQ(f.hduNumber, 3);
            EXPECT_EQ(f.fileName, "kept.fits");
            txint64 nonzero = 0;
            for (txint64 i = 0; i < n; ++i) nonzero += f.i2data[i] != 0;
            EXPECT_EQ(nonzero, 0);
            // A different size (block released and obtained again).
            ASSERT_TRUE(f.create(n + 3, 1, Fits::I2));
            nonzero = 0;
            for (txint64 i = 0; i < n + 3; ++i) nonzero += f.i2data[i] != 0;
            EXPECT_EQ(nonzero, 0);
        }
    }
}

TEST(FitsCreate, FailureKeepsHeaderAndEmptiesArray) {
    CapturedConsole console;
    Fits f;
    ASSERT_TRUE(f.create(3, 3, Fits::R4));
    ASSERT_TRUE(f.setStringKey("OBJECT", "M31"));
    // A copy of the text is taken, as comparing through the pointer afterwards would show nothing
    // about an edit made in place.
    const std::string header(f.headerText, size_t(f.headerLength));
    f.hduNumber = 2;
    f.columnNumber = 4;
    f.fileName = "a.fits";
    // Far beyond any address space.
    EXPECT_FALSE(f.create(txint64(1) << 40, txint64(1) << 20, Fits::I1));
    EXPECT_EQ(std::string(f.headerText, size_t(f.headerLength)), header);
    // After the failure the header still describes the 3 by 3 array while the fields describe an
    // empty one. Code that follows a failed create must go by elementCount or dataBuffer, not by
    // the NAXIS cards.
    EXPECT_EQ(f.elementCount, 0);
    EXPECT_EQ(f.naxis[0], 0);
    // The type stays that of the old array; the requested I1 is not taken over.
    EXPECT_EQ(f.bitpix, Fits::R4);
    EXPECT_EQ(f.dataBuffer, nullptr);
    EXPECT_EQ(f.allocatedBytes, 0);
    EXPECT_EQ(f.hduNumber, 2);
    EXPECT_EQ(f.columnNumber, 4);
    // The file name is cleared although the HDU and column numbers stay.
    EXPECT_TRUE(f.fileName.empty());
    EXPECT_EQ(console.texts(), QStringList{"Could not allocate enough memory"});
    // The emptied array is usable again.
    EXPECT_TRUE(f.create(2, 2, Fits::R8));
}

// ---- Re-shaping and allocation ---------------------------------------------------------

TEST(FitsReshape, KeepsElementsAndClearsOrigin) {
    Fits f;
    ASSERT_TRUE(f.create(4, 3, Fits::R4));
    // Distinct values in storage order show that 4 by 3 to 3 by 4 leaves the linear sequence alone
    // and does not transpose.
    for (int i = 0; i < 12; ++i) f.r4data[i] = float(i + 1);
    f.fileName = "image.fits";
    f.hduNumber = 1;
    f.columnNumber = 2;
    ASSERT_TRUE(f.reshape(3, 4));
    EXPECT_EQ(f.naxis[0], 2);
    EXPECT_EQ(f.naxis[1], 3);
    EXPECT_EQ(f.naxis[2], 4);
    EXPECT_EQ(f.elementCount, 12);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(f.r4data[i], float(i + 1));
    EXPECT_TRUE(f.fileName.empty());
    EXPECT_EQ(f.hduNumber, -1);
    EXPECT_EQ(f.columnNumber, -1);
    int n1 = 0;
    ASSERT_TRUE(f.getIntKey("NAXIS1", n1));
    EXPECT_EQ(n1, 4); // the header is left alone
}

// Growing a block (malloc, malloc to mapping, mapping shrunk then grown
// again) keeps the old bytes and gives zeros in the added ones.
TEST(FitsReshape, AddedBytesReadZero) {
    const txint64 MiB = txint64(1) << 20;
    const std::vector<std::vector<txint64>> steps = {
        {100, 5000},                         // small blocks
        {1000, 3 * MiB},                     // small block to mapping
        {5 * MiB, 2 * MiB + 12345, 7 * MiB}, // mapping shrunk, then grown past the old size
        {4 * MiB, MiB, 6 * MiB},             // mapping to small block and back
    };
    for (const auto &sizes : steps) {
        Fits f;
        ASSERT_TRUE(f.create(sizes[0], 1, Fits::I1));
        // The marker byte is non-zero, so old contents can be told from added zeros.
        std::memset(f.i1data, 0xAB, size_t(sizes[0]));
        txint64 valid = sizes[0]; // bytes known to hold 0xAB
        for (size_t k = 1; k < sizes.size(); ++k) {
            SCOPED_TRACE("step " + std::to_string(k) + " to " + std::to_string(sizes[k]));
            ASSERT_TRUE(f.reshape(sizes[k], 1));
            EXPECT_EQ(f.allocatedBytes, sizes[k]);
            // Bytes cut off by a shrink must not come back. In the third sequence the size goes
            // from 5 MiB to 2109497 bytes and then to 7 MiB: beyond byte 2109497 zeros are
            // expected, even where 0xAB stood before.
            valid = std::min(valid, sizes[k]);
            txint64 bad = 0;
            for (txint64 i = 0; i < sizes[k]; ++i) bad += f.i1data[i] != (i < valid ? 0xAB : 0);
            EXPECT_EQ(bad, 0);
        }
    }
}

TEST(FitsAllocate, ByteCountSetsElementCount) {
    Fits f;
    ASSERT_TRUE(f.create(10, 10, Fits::R8));
    // 84 bytes hold 10 whole R8 elements and 4 bytes over. The count rounds down while
    // allocatedBytes keeps the request.
    ASSERT_TRUE(f.allocateMemory(84));
    EXPECT_EQ(f.elementCount, 10);
    EXPECT_EQ(f.allocatedBytes, 84);
}

TEST(FitsAllocate, LargeBlocksAreHugePageAligned) {
    Fits f;
    // 4096 * 4096 R4 elements take 64 MiB, and the change to C16 below makes that 256 MiB. The
    // block must start on a 2 MiB boundary both times.
    ASSERT_TRUE(f.create(4096, 4096, -32));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(f.dataBuffer) % (uintptr_t(2) << 20), 0u);
    // Growing moves the pages, keeps the contents and the alignment.
    f.r4data[4096 * 4096 - 1] = 3.5f;
    ASSERT_TRUE(f.setType(Fits::C16));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(f.dataBuffer) % (uintptr_t(2) << 20), 0u);
    EXPECT_EQ(f.cdata[4096 * 4096 - 1].real(), 3.5);
}

// ---- 64-bit sizes ------------------------------------------------------------------------

TEST(FitsSizes, BeyondFourGigabytes) {
    Fits f;
    ASSERT_TRUE(f.create(1, 1, Fits::I1));
    // 65537 * 65537 = 2^32 + 131073, so a count cut to 32 bits would come out as 131073.
    ASSERT_TRUE(f.reshape(65537, 65537));
    EXPECT_EQ(f.allocatedBytes, txint64(4295098369));
    EXPECT_EQ(f.elementCount, txint64(4295098369));
    // setValue counts pixels from 1 and valueAt counts elements from 0, so both address the last
    // element here. The neighbour must stay 0, which shows that the write hit a single element.
    ASSERT_TRUE(f.setValue(200.0, 65537, 65537, 1));
    EXPECT_EQ(f.valueAt(f.elementCount - 1), 200.0);
    EXPECT_EQ(f.valueAt(f.elementCount - 2), 0.0);
}

TEST(FitsSizes, CreateCountsInSixtyFourBits) {
    Fits f;
    // 2500000000 is above the largest signed 32-bit number, 2147483647, so the lengths must be
    // widened before they are multiplied.
    ASSERT_TRUE(f.create(50000, 50000, 8));
    EXPECT_EQ(f.elementCount, txint64(2500000000));
    EXPECT_EQ(f.allocatedBytes, txint64(2500000000));
    int n = 0;
    ASSERT_TRUE(f.getIntKey("NAXIS2", n));
    EXPECT_EQ(n, 50000);
}

// ---- Copies and the live count --------------------------------------------------------------

TEST(FitsCopy, DeepCopyWithWcs) {
    Fits a;
    ASSERT_TRUE(a.create(3, 4, 2, Fits::I2));
    a.bscale = 0.5;
    a.bzero = 7;
    for (int i = 0; i < 24; ++i) a.i2data[i] = int16_t(i * 3);
    const double crpix[3] = {10, 20, 1}, crval[3] = {150, 2, 5000}, cdelt[3] = {-0.001, 0.001, 2.5};
    ASSERT_TRUE(a.setFloatKeys("CRPIX", crpix, 3));
    ASSERT_TRUE(a.setFloatKeys("CRVAL", crval, 3));
    ASSERT_TRUE(a.setFloatKeys("CDELT", cdelt, 3));
    std::strcpy(a.projectionCode, "-TAN");
    a.fileName = "cube.fits";
    a.hduNumber = 0;
    a.columnNumber = 3;
    a.columnName = "FLUX";
    a.dataOffset = 5760;
    a.fileBitpix = 16;
    a.extensionKind = Fits::ExtImage;

    Fits b;
    // Values that differ from those of the source, so that copying them by mistake would be seen.
    b.dataOffset = 11;
    b.fileBitpix = -64;
    ASSERT_TRUE(b.copy(a));
    EXPECT_EQ(std::string(b.headerText, size_t(b.headerLength)),
              std::string(a.headerText, size_t(a.headerLength)));
    EXPECT_STREQ(b.projectionCode, "-TAN");
    EXPECT_EQ(b.fileName, "cube.fits");
    EXPECT_EQ(b.columnName, "FLUX");
    EXPECT_EQ(b.columnNumber, 3);
    EXPECT_EQ(b.bscale, 0.5);
    EXPECT_EQ(b.bzero, 7);
    EXPECT_EQ(b.elementCount, 24);
    EXPECT_EQ(b.naxis[3], 2);
    // The copy needs its own block, or a change to one array would show in the other.
    EXPECT_NE(b.dataBuffer, a.dataBuffer);
    // 3 * 4 * 2 = 24 elements of 2 bytes make 48 bytes.
    EXPECT_EQ(std::memcmp(b.dataBuffer, a.dataBuffer, 48), 0);
    EXPECT_EQ(b.dataOffset, 11); // file state is not copied
    EXPECT_EQ(b.fileBitpix, -64);
}

TEST(FitsCopy, HeaderCopyTakesProjectionOnlyWithWcs) {
    Fits a, b;
    ASSERT_TRUE(a.create(2, 2, Fits::R4));
    std::strcpy(a.projectionCode, "-SIN");
    std::strcpy(b.projectionCode, "-CAR");
    // The header of a holds no WCS card yet, so b must keep its own projection code. Adding CRPIX1
    // below is enough to make the second copy take it over.
    b.copyHeader(a);
    EXPECT_STREQ(b.projectionCode, "-CAR");
    ASSERT_TRUE(a.setFloatKey("CRPIX1", 5));
    b.copyHeader(a);
    EXPECT_STREQ(b.projectionCode, "-SIN");
    EXPECT_EQ(b.headerLength, a.headerLength);
}

TEST(FitsCopy, CopyConstructorWarnsAndCountReturns) {
    // The count is compared with its value at the start, since other live objects may already be
    // included in it. The inner block ends the life of a, b and c before the last check.
    const long start = Fits::liveFitsCount.load();
    CapturedConsole console;
    {
        Fits a;
        ASSERT_TRUE(a.create(3, 1, Fits::R8));
        a.r8data[2] = 9;
        EXPECT_EQ(Fits::liveFitsCount.load(), start + 1);
        Fits b(a);
        Fits c(b);
        EXPECT_EQ(Fits::liveFitsCount.load(), start + 3);
        EXPECT_EQ(c.r8data[2], 9.0);
        // One message per copy construction, compared letter by letter; the text in the class and
        // here must change together.
        EXPECT_EQ(console.texts(),
                  QStringList({"WARNING --- Dangerous contructor for class Fits",
                               "WARNING --- Dangerous contructor for class Fits"}));
    }
    EXPECT_EQ(Fits::liveFitsCount.load(), start);
}

// ---- Large: run only with the CTest label "large" --------------------------------------------

TEST(LargeFitsStorage, SixHundredMillionR4ToR8InOneBlock) {
    // 2.4e9 bytes as R4 and 4.8e9 as R8. Holding both blocks at once would need 7.2e9, well over
    // the limit checked at the end, so the conversion has to work within one growing block.
    const txint64 n = 600000000;
    Fits f;
    ASSERT_TRUE(f.create(n, 1, Fits::R4));
    // Values up to 65535 are exact in a float, so the comparison after widening can be exact.
    for (txint64 i = 0; i < n; ++i) f.r4data[i] = float(i & 0xFFFF);
    ASSERT_TRUE(f.setType(Fits::R8));
    EXPECT_EQ(f.allocatedBytes, 8 * n);
    txint64 bad = 0;
    // Sampling one element in 9973 keeps the check short. The step is odd, so the samples do not
    // settle on a few values of the 65536-long pattern.
    for (txint64 i = 0; i < n; i += 9973) bad += f.r8data[i] != double(i & 0xFFFF);
    EXPECT_EQ(f.r8data[n - 1], double((n - 1) & 0xFFFF));
    EXPECT_EQ(bad, 0);
    struct rusage usage;
    ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
    // Linux reports ru_maxrss in KiB. It is the peak of the whole process, so memory used by
    // earlier tests in the same run counts too.
    const double peakBytes = double(usage.ru_maxrss) * 1024.0;
    EXPECT_LT(peakBytes, 5.3e9);
}

} // namespace
