// Sort indices of strings and string arrays, and reordering by index arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Fits.h"
#include "console_sink.h"
#include "reindex.h"
#include "txString.h"
#include "txStringList.h"

namespace {

// Checks one-based sort indices of characters and strings, and the reordering of a string or
// string list by an index array. Sorting fills an I4 array, which indicesOf turns into a vector;
// another element type gives an empty vector, so the comparison with the expected indices fails.
// Reordering works in place on indices that are mostly supplied by makeIndexArray, and it reports
// a refusal both by returning false and by a console message, leaving its target as it was.
std::vector<int> indicesOf(const Fits &f) {
    std::vector<int> out;
    if (f.bitpix != Fits::I4) return out;
    for (txint64 i = 0; i < f.elementCount; ++i) out.push_back(f.i4data[i]);
    return out;
}

// A one-axis R8 array of the values.
void makeIndexArray(Fits &f, const std::vector<double> &values) {
    // A failed ASSERT in a helper ends only the helper, and the calling test goes on. An empty
    // vector asks for an array of 0 elements, which the {} case relies on.
    ASSERT_TRUE(f.create(static_cast<txint64>(values.size()), 1, Fits::R8));
    for (size_t i = 0; i < values.size(); ++i) f.r8data[i] = values[i];
}

std::string consoleText(const CapturedConsole &console) {
    // Texts are joined without a separator: no output gives "", and a second message would spoil
    // the match.
    return console.texts().join("").toStdString();
}

TEST(SortIndices, CharactersOfAString) {
    Fits r;
    ASSERT_TRUE(sortIndicesOfString(r, "bca", false));
    EXPECT_EQ(r.naxis[0], 1);
    EXPECT_EQ(indicesOf(r), (std::vector<int>{3, 1, 2}));
    ASSERT_TRUE(sortIndicesOfString(r, "bca", true));
    EXPECT_EQ(indicesOf(r), (std::vector<int>{2, 1, 3}));
    // Codes from 128 upward are negative as signed bytes: they come first.
    ASSERT_TRUE(sortIndicesOfString(r,
                                    "b\xc3"
                                    "a",
                                    false));
    // 0xC3 is -61 as a signed byte, below 'a' (97) at place 3 and 'b' (98) at place 1.
    EXPECT_EQ(indicesOf(r), (std::vector<int>{2, 3, 1}));
}

TEST(SortIndices, StringsOfAList) {
    txStringList list;
    list.append("b");
    list.append("a");
    list.append("ab");
    Fits r;
    ASSERT_TRUE(sortIndicesOfStringArray(r, list, false));
    EXPECT_EQ(indicesOf(r), (std::vector<int>{2, 3, 1}));
    ASSERT_TRUE(sortIndicesOfStringArray(r, list, true));
    EXPECT_EQ(indicesOf(r), (std::vector<int>{1, 3, 2}));
    // C string order: bytes compare unsigned, so 0xC3 sorts after "z".
    list.append("\xc3");
    list.append("z");
    ASSERT_TRUE(sortIndicesOfStringArray(r, list, false));
    EXPECT_EQ(indicesOf(r), (std::vector<int>{2, 3, 1, 5, 4}));
}

TEST(Reindex, StringByIndexArrays) {
    struct Case {
        // Indices go to the nearest whole number, halves up, before the range check: 2.5 picks
        // place 3, while 3.5 becomes 4 and is refused for "abc". 4294967297 is 2^32 + 1 and would
        // pass as 1 if cut to 32 bits.
        std::vector<double> idx;
        const char *expected; // null: refused with the message
        const char *message;  // as the console shows it
    };
    const Case cases[] = {
        {{3, 3, 1}, "cca", ""},
        {{2.5}, "c", ""},
        {{1.49}, "a", ""},
        {{}, "", ""},
        {{1, 2, 3, 1}, nullptr, "reindexString: too many indices."},
        {{0}, nullptr, "reindexString: index out of range."},
        {{4}, nullptr, "reindexString: index out of range."},
        {{3.5}, nullptr, "reindexString: index out of range."},
        {{-1}, nullptr, "reindexString: index out of range."},
        {{4294967297.0}, nullptr, "reindexString: index out of range."},
        {{NAN}, nullptr, "reindexString: index out of range."},
    };
    for (const Case &c : cases) {
        Fits idx;
        makeIndexArray(idx, c.idx);
        txString s = "abc";
        CapturedConsole console;
        const bool ok = reindexString(s, idx);
        EXPECT_EQ(ok, c.expected != nullptr) << c.message;
        EXPECT_EQ(std::string(s), c.expected ? c.expected : "abc");
        EXPECT_EQ(consoleText(console), c.message);
    }
}

TEST(Reindex, IndicesAreReadAsElementValues) {
    // An I2 index array with BSCALE 2 and BZERO -1: stored 1, 2 mean 1, 3.
    Fits idx;
    ASSERT_TRUE(idx.create(2, 1, Fits::I2));
    idx.i2data[0] = 1;
    idx.i2data[1] = 2;
    // Without the scaling, the stored 1, 2 would give "xy".
    idx.bscale = 2;
    idx.bzero = -1;
    txString s = "xyz";
    ASSERT_TRUE(reindexString(s, idx));
    EXPECT_EQ(std::string(s), "xz");
    // Complex elements by their modulus: |(0, 2)| = 2.
    Fits c;
    ASSERT_TRUE(c.create(1, 1, Fits::C16));
    // The real part alone would be index 0, which is out of range.
    c.cdata[0] = txComplex(0, 2);
    s = "xyz";
    ASSERT_TRUE(reindexString(s, c));
    EXPECT_EQ(std::string(s), "y");
}

TEST(Reindex, StringArrayClearsItsNames) {
    txStringList list;
    list.append("x");
    list.append("y");
    list.append("z");
    list.setFileName("table.fits");
    list.setColumnName("NAME");
    Fits idx;
    makeIndexArray(idx, {3, 1});
    ASSERT_TRUE(reindexStringArray(list, idx));
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(std::string(list[0]), "z");
    EXPECT_EQ(std::string(list[1]), "x");
    EXPECT_STREQ(list.getFileName(), "");
    EXPECT_STREQ(list.getColumnName(), "");

    const struct {
        std::vector<double> idx;
        const char *message;
    } refused[] = {{{1, 1, 1}, "reindexStringArray: too many indices."},
                   {{0}, "reindexStringArray: index out of range."},
                   {{3}, "reindexStringArray: index out of range."}};
    for (const auto &c : refused) {
        // The list now has two strings, so three indices are too many and 3 is out of range. It is
        // not rebuilt between cases, since a refusal must leave it unchanged.
        makeIndexArray(idx, c.idx);
        list.setFileName("kept");
        CapturedConsole console;
        EXPECT_FALSE(reindexStringArray(list, idx));
        EXPECT_EQ(consoleText(console), c.message);
        EXPECT_EQ(list.count(), 2);
        EXPECT_STREQ(list.getFileName(), "kept");
    }
}

} // namespace
