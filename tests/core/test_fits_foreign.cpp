// Headers of files written elsewhere, through the C++ API: an axis of
// length 0 gives the one-element data-less array whose shape matches its
// storage; BLANK integer elements become NaN when the array turns real;
// updateHeader drops the structural cards that no longer describe the data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "Fits.h"

namespace {

// A private directory under $TMPDIR, removed with what the test wrote.
struct ScratchDir {
    // Empty when mkdtemp fails; the destructor takes that as nothing to remove.
    std::string path;
    ScratchDir() {
        const char *t = std::getenv("TMPDIR");
        // An empty TMPDIR counts like an unset one. mkdtemp needs the six X at the end and
        // overwrites them in place, hence a writable string and not a literal.
        std::string pattern = std::string(t && *t ? t : "/tmp") + "/zzforeignXXXXXX";
        path = mkdtemp(&pattern[0]) ? pattern : "";
    }
    ~ScratchDir() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
};

std::string card(const std::string &text) {
    std::string c(text);
    c.resize(80, ' ');
    return c;
}

std::string block(std::string cards) {
    // END goes in before the padding, so the blanks that fill the block follow it.
    cards += card("END");
    // Rounds up to whole 2880-byte blocks: five cards and END are 480 bytes, (480 + 2879) / 2880 =
    // 1, so the result is 2880 bytes; an exact multiple stays as it is.
    cards.resize((cards.size() + 2879) / 2880 * 2880, ' ');
    return cards;
}

// ASSERT_TRUE needs a function returning void and leaves just this one: after a failed open the
// calling test goes on.
void writeText(const std::string &path, const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// The product of up to three axis lengths, naxis[0] being the number of axes; no axes count as 0
// elements. bitpix is negative for reals, hence the abs, and the allocation may be larger than the
// data but not smaller.
bool shapeMatchesStorage(const Fits &f) {
    txint64 count = f.naxis[0] > 0 ? 1 : 0;
    for (txint64 i = 1; i <= f.naxis[0] && i <= 3; ++i) count *= f.naxis[i];
    return count == f.elementCount && count * (std::abs(f.bitpix) / 8) <= f.allocatedBytes;
}

} // namespace

TEST(FitsForeign, ZeroLengthAxisReadsAsTheDatalessResult) {
    ScratchDir dir;
    struct shape {
        long long n1, n2;
    };
    // Each pair multiplies to 0 elements, with the zero on either axis and the other length up to
    // 777777701; the checks below are the same for all of them.
    const shape shapes[] = {{100, 0}, {0, 5}, {1000000, 0}, {777777701, 0}};
    for (const shape &s : shapes) {
        const std::string path = dir.path + "/e.fits";
        char axes[200];
        std::snprintf(axes, sizeof axes, "NAXIS1  = %20lld", s.n1);
        // Right-aligns the number in 20 columns, as %20lld does above, so that it ends in column
        // 30 of the card.
        std::string n2 = "NAXIS2  = " + std::string(20 - std::to_string(s.n2).size(), ' ') +
                         std::to_string(s.n2);
        // No data block follows the header, since an axis of length 0 leaves nothing to store.
        writeText(path, block(card("SIMPLE  =                    T") +
                              card("BITPIX  =                   16") +
                              card("NAXIS   =                    2") + card(axes) + card(n2)));
        Fits f;
        ASSERT_TRUE(f.ReadFits(path.c_str())) << s.n1 << " x " << s.n2;
        EXPECT_EQ(f.elementCount, 1) << s.n1 << " x " << s.n2;
        // Both lengths come back as 1, also the one that was not 0 in the file: 100 x 0 reads as 1
        // x 1.
        EXPECT_EQ(f.naxis[1], 1);
        EXPECT_EQ(f.naxis[2], 1);
        EXPECT_EQ(f.extensionKind, Fits::ExtPrimary);
        EXPECT_TRUE(shapeMatchesStorage(f));
        // BITPIX 16 makes i2data the array to look at; its single element is filled with 0 since
        // the file has no value for it.
        EXPECT_EQ(f.i2data[0], 0);
        // The streaming reader finds no plane in it.
        Fits g;
        ASSERT_TRUE(g.openFile(path.c_str()));
        // The header by itself is read without error; it is the request for the first plane that
        // fails.
        ASSERT_GE(g.readHeader(), 0);
        EXPECT_FALSE(g.readPlane(1));
        g.closeFile();
        // Written back, the header describes the one element.
        const std::string out = dir.path + "/out.fits";
        ASSERT_TRUE(f.WriteFITS(out.c_str()));
        Fits back;
        ASSERT_TRUE(back.ReadFits(out.c_str()));
        EXPECT_EQ(back.elementCount, 1);
    }
}

TEST(FitsForeign, BlankElementsBecomeNaNWhenTheArrayTurnsReal) {
    for (int type : {Fits::I1, Fits::I2, Fits::I4}) {
        for (int target : {Fits::R4, Fits::R8, Fits::C16}) {
            Fits f;
            ASSERT_TRUE(f.create(4, 1, type));
            // The real value is 1 + 2 * stored, so the stored 10, 11 and 13 must turn into 21, 23
            // and 27.
            f.bscale = 2.0;
            f.bzero = 1.0;
            for (int i = 0; i < 4; ++i) { // stored 10 .. 13
                if (type == Fits::I1) f.i1data[i] = static_cast<uint8_t>(10 + i);
                if (type == Fits::I2) f.i2data[i] = static_cast<int16_t>(10 + i);
                if (type == Fits::I4) f.i4data[i] = 10 + i;
            }
            // BLANK is compared with the stored number, before scaling: it hits element 2, which
            // holds 12 and would otherwise become 25.
            ASSERT_TRUE(f.setIntKey("BLANK", 12));
            ASSERT_TRUE(f.setType(target));
            for (int i = 0; i < 4; ++i) {
                // The target type decides which of the data pointers may be read; for C16 the real
                // part is checked.
                const double v = target == Fits::C16  ? f.cdata[i].real()
                                 : target == Fits::R4 ? f.r4data[i]
                                                      : f.r8data[i];
                if (i == 2) {
                    EXPECT_TRUE(std::isnan(v)) << type << " -> " << target;
                } else {
                    EXPECT_EQ(v, 1.0 + 2.0 * (10 + i)) << type << " -> " << target;
                }
            }
            int blank = 0;
            EXPECT_FALSE(f.getIntKey("BLANK", blank)) << "BLANK kept with real data";
        }
    }
    // Between integer types nothing becomes blank.
    Fits f;
    ASSERT_TRUE(f.create(2, 1, Fits::I2));
    f.i2data[0] = 5;
    ASSERT_TRUE(f.setIntKey("BLANK", 5));
    ASSERT_TRUE(f.setType(Fits::I4));
    // The element equals BLANK and still keeps its number, as an integer type has no NaN to turn
    // it into.
    EXPECT_EQ(f.i4data[0], 5);
}

TEST(FitsForeign, UpdateHeaderDropsStaleStructuralCards) {
    Fits f;
    ASSERT_TRUE(f.create(4, 3, 2, Fits::R4));
    // The last two cards are look-alikes: NAXISX and PTYPE have no number after the name, so they
    // must survive, while NAXIS12 and PZERO12 show that two-digit numbers are recognised too.
    for (const char *c : {"NAXIS4  =                    2", "NAXIS12 =                    1",
                          "GROUPS  =                    T", "PCOUNT  =                    5",
                          "GCOUNT  =                    3", "PTYPE1  = 'UU      '",
                          "PSCAL1  =                  1.0", "PZERO12 =                  0.0",
                          "BLANK   =                   -1", "NAXISX  =                    1",
                          "PTYPE   = 'kept    '"})
        ASSERT_TRUE(f.insertCard(c));
    ASSERT_TRUE(f.updateHeader());
    int v = 0;
    txString text;
    for (const char *key : {"NAXIS4", "NAXIS12", "GROUPS", "PCOUNT", "GCOUNT", "PTYPE1", "PSCAL1",
                            "PZERO12", "BLANK"})
        EXPECT_FALSE(f.getStringKey(key, text)) << key;
    EXPECT_TRUE(f.getIntKey("NAXIS3", v));
    // The third axis of the 4 x 3 x 2 array, written by updateHeader itself while NAXIS4 goes.
    EXPECT_EQ(v, 2);
    EXPECT_TRUE(f.getIntKey("NAXISX", v)) << "not an axis length";
    EXPECT_TRUE(f.getStringKey("PTYPE", text)) << "not a group parameter";
    // Without GROUPS, PCOUNT and GCOUNT (of an extension) stay; BLANK stays
    // with integer data.
    Fits g;
    ASSERT_TRUE(g.create(4, 3, Fits::I2));
    ASSERT_TRUE(g.setIntKey("PCOUNT", 0));
    ASSERT_TRUE(g.setIntKey("BLANK", -1));
    ASSERT_TRUE(g.updateHeader());
    EXPECT_TRUE(g.getIntKey("PCOUNT", v));
    EXPECT_TRUE(g.getIntKey("BLANK", v));
}

TEST(FitsForeign, RandomGroupsAndTileCompressionAreRefused) {
    ScratchDir dir;
    const std::string groups = dir.path + "/g.fits";
    // NAXIS1 = 0 is here the mark of random groups, not an empty array as in the first test;
    // GROUPS = T makes the difference. The data are 4 * 1 * (1 + 2) = 12 bytes, padded to one
    // block.
    writeText(
        groups,
        block(card("SIMPLE  =                    T") + card("BITPIX  =                  -32") +
              card("NAXIS   =                    2") + card("NAXIS1  =                    0") +
              card("NAXIS2  =                    2") + card("GROUPS  =                    T") +
              card("PCOUNT  =                    1") + card("GCOUNT  =                    1")) +
            std::string(2880, '\0'));
    Fits f;
    EXPECT_FALSE(f.ReadFits(groups.c_str()));
    const std::string tiles = dir.path + "/t.fits";
    // A primary unit without data, then a table whose ZIMAGE = T marks a tile-compressed image.
    // Its one row of 8 bytes is a 1P descriptor, two 32-bit integers.
    writeText(
        tiles,
        block(card("SIMPLE  =                    T") + card("BITPIX  =                    8") +
              card("NAXIS   =                    0")) +
            block(card("XTENSION= 'BINTABLE'") + card("BITPIX  =                    8") +
                  card("NAXIS   =                    2") + card("NAXIS1  =                    8") +
                  card("NAXIS2  =                    1") + card("PCOUNT  =                    0") +
                  card("GCOUNT  =                    1") + card("TFIELDS =                    1") +
                  card("TFORM1  = '1PB(0)  '") + card("ZIMAGE  =                    T")) +
            std::string(2880, '\0'));
    // The 1 asks for the first extension, the table; the call below without it reads the primary
    // unit.
    EXPECT_FALSE(f.ReadFits(tiles.c_str(), 1, 0, 0, 0, 0, 0, 0));
    // The same object reads a good unit after two refusals, so a failed read must leave it usable.
    EXPECT_TRUE(f.ReadFits(tiles.c_str())) << "the primary unit itself is plain";
}
