// The named colour tables: names and order, the computed ramps, the stored
// tables against their known samples, run counts and the grey fallback.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QSet>
#include <QStringList>

#include <array>
#include <cstdio>
#include <set>
#include <tuple>

#include "colourTables.h"
#include "python_runner.h"
#include "test_paths.h"
#include "artifacts.h"

namespace {

using Colour = std::tuple<int, int, int>;

// Gathers one index of the three planes into a tuple, whose ready-made ==, != and < let the tests
// compare whole colours and keep them in a std::set. The index is not checked, so callers stay
// within 0 to 255.
Colour at(const ColourTable &t, int i) { return {t.red[i], t.green[i], t.blue[i]}; }

// Counts stretches of equal neighbouring colours, not distinct colours: the first stretch is the
// initial 1 and each change adds one. A colour that comes back later counts again, so the sequence
// A A B A would give 3.
int runCount(const ColourTable &t) {
    int runs = 1;
    for (int i = 1; i < 256; ++i) runs += at(t, i) != at(t, i - 1);
    return runs;
}

// The tests share the global colourTables map instead of holding tables of their own, so a test
// that added or removed a name would be seen by those that run after it.
class ColourTables : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Googletest calls this once before the first test of the suite, so a single test picked
        // by a filter also finds the map filled. The check leaves alone a map that is already
        // filled.
        if (colourTables.isEmpty()) createColourTables();
    }
};

// Each stored table's colour at the indices 0, 32, ..., 224, 255.
const char *const knownSamples[] = {
    "alex 255,255,0 163,12,0 244,185,185 97,0,179 0,70,157 0,159,3 0,236,0 0,198,0 255,255,0",
    "backgr 0,0,0 129,129,129 0,0,255 0,129,125 0,255,0 129,255,0 255,255,0 255,125,0 255,0,0",
    "bl 0,0,0 0,0,32 1,1,64 5,5,96 16,16,128 40,40,160 82,82,192 152,152,224 255,255,255",
    "flag 0,0,0 250,250,250 250,250,250 250,250,250 250,250,250 250,250,250 250,250,250 250,250,250 0,125,250",
    "halley 0,0,0 0,255,0 0,255,0 255,0,0 0,255,0 252,185,0 255,0,180 120,0,220 0,0,0",
    "heat 0,0,0 96,32,0 192,64,0 255,96,0 255,128,0 255,160,0 255,192,81 255,224,177 255,255,255",
    "idl11 0,0,0 0,123,123 0,255,255 0,126,255 0,0,255 129,0,255 255,0,255 255,0,124 255,0,0",
    "idl12 0,0,0 0,255,0 0,255,168 0,0,255 255,0,220 255,0,128 255,0,0 220,220,220 255,255,255",
    "idl14 0,0,0 0,0,0 0,0,0 0,0,0 63,0,0 181,1,1 251,2,2 255,70,30 255,255,255",
    "idl15 0,0,0 161,32,63 64,64,127 96,96,191 128,128,255 160,160,119 192,192,15 224,224,137 255,255,255",
    "idl2 0,0,0 24,240,0 216,48,0 237,0,41 216,0,108 192,0,174 168,0,241 160,32,255 255,255,255",
    "idl4 0,0,0 0,0,66 0,100,100 0,150,50 120,100,0 208,36,0 224,110,0 240,184,0 255,255,0",
    "idl5 0,0,0 0,0,166 81,0,174 164,0,0 255,81,0 255,163,0 255,255,51 255,255,154 255,255,255",
    "idl6 0,0,0 121,0,0 243,0,0 134,127,0 0,255,7 0,126,131 0,0,255 0,0,126 0,0,0",
    "ikon 0,0,0 0,0,144 0,0,0 84,0,144 84,0,0 168,0,144 168,0,0 252,0,144 252,252,252",
    "imtoolrgb 0,0,0 97,0,0 194,0,0 0,33,0 0,131,0 0,228,0 0,0,67 0,0,164 255,255,255",
    "isophot 0,0,0 0,24,255 0,218,255 0,255,95 225,255,0 254,137,0 255,0,0 255,255,255 255,255,255",
    "light 0,1,0 7,33,119 103,65,162 198,97,189 233,129,207 248,161,222 254,193,235 255,225,246 255,0,255",
    "lnspiral 0,0,0 120,0,220 255,0,180 252,185,0 0,255,0 120,200,255 255,180,255 0,255,0 0,0,0",
    "manycol 89,89,89 0,176,0 0,225,0 89,89,89 255,0,0 0,225,0 114,200,236 255,0,0 185,0,185",
    "mousse 0,0,0 0,0,68 0,0,136 68,0,136 136,0,136 204,0,0 255,0,0 255,238,0 255,255,255",
    "pastel 0,0,0 117,7,138 161,19,94 188,35,67 207,56,48 222,85,33 235,125,20 246,180,9 255,253,0",
    "pseudo1 0,0,255 21,3,217 48,23,180 78,41,144 111,9,110 145,150,77 181,16,47 218,97,20 255,255,0",
    "pseudo2 79,74,57 183,210,164 170,148,131 160,210,122 233,148,186 225,248,116 199,255,188 95,76,142 222,210,200",
    "rainbow 0,0,42 59,0,205 0,85,131 0,171,0 0,248,0 33,207,0 250,255,0 175,0,0 255,255,255",
    "rainbow1 0,0,42 59,0,205 0,85,144 0,171,42 0,248,0 181,207,0 255,255,0 249,0,0 187,0,0",
    "rainbow2 0,0,0 255,0,255 0,0,255 0,255,255 0,255,0 255,255,0 255,127,0 255,0,0 255,248,248",
    "rainbow3 0,0,0 0,24,255 0,218,255 0,255,96 225,255,0 254,137,0 255,0,0 255,18,255 255,255,255",
    "rainbow4 0,0,3 0,0,129 0,0,255 0,225,255 0,255,13 253,228,0 255,18,0 255,18,255 255,255,255",
    "random 0,0,0 0,255,0 255,180,255 120,200,255 0,255,0 252,185,0 255,0,180 120,0,220 0,0,0",
    "random1 0,0,42 59,0,205 0,85,144 0,171,42 0,248,0 181,207,0 255,255,0 249,0,0 201,0,0",
    "random2 0,0,0 1,200,1 0,200,160 60,120,255 160,1,160 255,120,0 251,217,0 255,255,255 255,255,255",
    "random3 0,0,0 0,0,180 0,0,255 0,255,255 0,255,0 252,185,0 255,0,0 255,120,255 255,255,255",
    "random4 0,0,0 0,0,220 255,0,255 255,120,0 251,217,0 0,255,0 120,200,255 200,120,255 255,255,255",
    "real 2,1,0 66,33,0 130,65,0 194,97,0 255,129,2 255,161,66 255,193,130 255,225,194 255,255,255",
    "smooth 0,0,255 138,0,117 255,10,0 254,93,0 253,164,0 251,205,0 199,183,0 64,58,0 0,0,0",
    "staircase 1,1,80 33,33,160 65,65,240 12,80,12 44,160,44 76,240,76 120,23,23 200,55,55 255,255,255",
    "stairs8 195,0,255 255,0,255 0,0,255 0,255,0 255,255,0 255,127,0 255,0,0 255,255,255 255,255,255",
    "stairs9 0,0,0 155,0,121 200,0,0 236,167,95 0,145,0 0,246,0 0,255,255 0,177,255 0,0,255",
    "standard 1,1,85 33,33,149 65,65,213 12,107,12 44,171,44 76,235,76 129,23,23 193,55,55 255,86,86",
    "velmap 0,0,255 0,64,255 0,201,255 0,255,211 66,255,61 215,255,0 255,199,0 255,61,0 255,0,0",
    "sauron 0,0,0 0,0,191 51,109,255 116,237,255 8,230,0 255,235,0 255,104,0 248,62,62 229,229,229",
};

} // namespace

TEST_F(ColourTables, NamesInMapOrder) {
    // The names are in plain string order, which compares character by character: idl11 comes
    // before idl2, and sauron sits between red and smooth although it is last among the stored
    // samples. A new table must be put in at its sorted place.
    const QStringList expected = QStringLiteral(
        "alex backgr bb bl blue flag gray green halley heat idl11 idl12 idl14 idl15 idl2 idl4 idl5 "
        "idl6 ikon imtoolrgb isophot light lnspiral manycol mousse pastel pseudo1 pseudo2 rainbow "
        "rainbow1 rainbow2 rainbow3 rainbow4 random random1 random2 random3 random4 real red sauron "
        "smooth staircase stairs8 stairs9 standard velmap").split(' ');
    EXPECT_EQ(colourTables.keys(), expected);
    // 42 stored tables, one per line of knownSamples, plus the five computed ones: bb, blue, gray,
    // green and red.
    EXPECT_EQ(colourTables.size(), 47);
    // A picture of every table, one strip each, for a look by eye.
    QImage strips(256, 8 * colourTables.size(), QImage::Format_RGB32);
    // The row runs on from table to table, so the table at position k in map order fills rows 8k
    // to 8k + 7, and the last of the 47 ends at row 375.
    int row = 0;
    for (const ColourTable &t : colourTables) {
        const QVector<QRgb> colours = colourTableColours(t);
        for (int y = 0; y < 8; ++y, ++row)
            for (int i = 0; i < 256; ++i) strips.setPixel(i, row, colours[i]);
    }
    strips.save(gui::artifactDir() + QStringLiteral("/colour_tables.png"));
    // Filling again replaces the tables under their names.
    createColourTables();
    EXPECT_EQ(colourTables.size(), 47);
}

TEST_F(ColourTables, ComputedRamps) {
    const ColourTable &bb = colourTables[QStringLiteral("bb")];
    // The indices lie on both sides of the bends at 128 and 192. Red equals the index throughout;
    // the green values fit 2 * (i - 128) and the blue ones 3 * (i - 192), so index 255 gives 2 *
    // 127 = 254 and 3 * 63 = 189.
    const std::pair<int, Colour> cases[] = {{127, {127, 0, 0}}, {128, {128, 0, 0}}, {191, {191, 126, 0}},
                                            {192, {192, 128, 0}}, {255, {255, 254, 189}}};
    for (const auto &c : cases) EXPECT_EQ(at(bb, c.first), c.second) << "bb at " << c.first;
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(at(colourTables[QStringLiteral("gray")], i), Colour(i, i, i));
        EXPECT_EQ(at(colourTables[QStringLiteral("red")], i), Colour(i, 0, 0));
        EXPECT_EQ(at(colourTables[QStringLiteral("green")], i), Colour(0, i, 0));
        EXPECT_EQ(at(colourTables[QStringLiteral("blue")], i), Colour(0, 0, i));
    }
}

TEST_F(ColourTables, StoredTablesPassThroughTheirSamples) {
    // Steps of 32, except that the last is 255 because 256 would be past the end of a table.
    const int indices[9] = {0, 32, 64, 96, 128, 160, 192, 224, 255};
    // This has to stop the test on a mismatch, since the loop below uses storedColourTableCount as
    // its bound for indexing knownSamples.
    ASSERT_EQ(std::size(knownSamples), size_t(storedColourTableCount));
    for (int n = 0; n < storedColourTableCount; ++n) {
        // A line splits into the name and nine colour triples, hence ten fields. Table names
        // therefore can't contain a space, and the triples none after their commas.
        const QStringList fields = QString::fromLatin1(knownSamples[n]).split(' ');
        ASSERT_EQ(fields.size(), 10);
        // The stored block keeps the tables in their order of insertion.
        EXPECT_EQ(fields[0], QString::fromLatin1(storedColourTableNames[n]));
        // Checked before the lookup because operator[] on a missing name would insert an empty
        // table and so change the map for the other tests.
        ASSERT_TRUE(colourTables.contains(fields[0])) << fields[0].toStdString();
        const ColourTable &t = colourTables[fields[0]];
        for (int k = 0; k < 9; ++k) {
            // Field 0 is the name, so sample k is in field k + 1: for alex, k = 1 reads "163,12,0"
            // and compares it with index 32.
            const QStringList v = fields[k + 1].split(',');
            EXPECT_EQ(at(t, indices[k]), Colour(v[0].toInt(), v[1].toInt(), v[2].toInt()))
                << fields[0].toStdString() << " at " << indices[k];
        }
        // The planes are the de-interleaved block.
        const unsigned char *rgb = storedColourTableData + 768 * n;
        // Each table takes 256 * 3 = 768 bytes, stored as red, green, blue per index. Index 255 of
        // table 2 is thus at bytes 2301 to 2303, just before table 3 begins at 2304.
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(at(t, i), Colour(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2])) << n << " " << i;
    }
}

TEST_F(ColourTables, PiecewiseConstantTablesHaveTheirRuns) {
    // Each number is the count of colour changes plus one, so stairs9 changes nine times.
    // In-between colours blended across a step would raise the count, while a step moved by an
    // index without swallowing a run would leave it the same.
    const std::pair<const char *, int> runs[] = {
        {"random", 62}, {"random1", 30}, {"random2", 23}, {"random3", 20}, {"random4", 22}, {"halley", 61},
        {"lnspiral", 62}, {"manycol", 29}, {"mousse", 57}, {"idl12", 20}, {"stairs9", 10}};
    for (const auto &r : runs)
        EXPECT_EQ(runCount(colourTables[QString::fromLatin1(r.first)]), r.second) << r.first;
    // Smooth tables change gradually: neighbours differ by at most the
    // steepest step between two samples (255 over 31 indices, rounded up).
    const ColourTable &heat = colourTables[QStringLiteral("heat")];
    // Starts at 1 since each index is compared with the one before it. Between heat's samples red
    // and blue climb by at most 96 over 32 indices, about 3 per index on average, so the bound of
    // 9 leaves room for uneven steps.
    for (int i = 1; i < 256; ++i) {
        EXPECT_LE(std::abs(heat.red[i] - heat.red[i - 1]), 9) << i;
        EXPECT_LE(std::abs(heat.blue[i] - heat.blue[i - 1]), 9) << i;
    }
}

TEST_F(ColourTables, FlagChangesAtEveryIndexAmongThreeColours) {
    const ColourTable &flag = colourTables[QStringLiteral("flag")];
    std::set<Colour> seen;
    for (int i = 0; i < 256; ++i) {
        seen.insert(at(flag, i));
        // Index 0 has no neighbour before it.
        if (i > 0) {
            EXPECT_NE(at(flag, i), at(flag, i - 1)) << i;
        }
    }
    // Equality of the sets checks both directions: no fourth colour turns up, and each of the
    // three is used at least once.
    EXPECT_EQ(seen, (std::set<Colour>{{0, 0, 0}, {250, 250, 250}, {0, 125, 250}}));
}

TEST_F(ColourTables, UnknownNameGivesTheGreyRamp) {
    // Covers a name that is in no table, a null string, and a name that differs from a table's
    // only in case.
    for (const QString &name : {QStringLiteral("nosuch"), QString(), QStringLiteral("Gray")}) {
        const ColourTable &t = colourTable(name);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(at(t, i), Colour(i, i, i)) << name.toStdString();
    }
    // Asking for an unknown name must not add it to the map, or the list of names and the count of
    // 47 would no longer hold.
    EXPECT_FALSE(colourTables.contains(QStringLiteral("nosuch")));
    // Comparing addresses shows that a known name yields the map's own entry rather than an equal
    // copy.
    EXPECT_EQ(&colourTable(QStringLiteral("bb")), &colourTables.find(QStringLiteral("bb")).value());
    const QVector<QRgb> colours = colourTableColours(colourTable(QStringLiteral("bb")));
    ASSERT_EQ(colours.size(), 256);
    // The last entry of bb, as in the ramp test, now packed into a QRgb with full opacity.
    EXPECT_EQ(colours[255], qRgba(255, 254, 189, 255));
}

// Runs the generator into a temporary file, so the committed one is not overwritten, and compares
// the two. With check=True a failing generator raises before anything is printed, and
// shallow=False makes filecmp compare the contents instead of accepting matching size and time.
// Any change to the table data therefore has to be made in the generator and the file regenerated,
// as a hand edit makes this print "differs".
TEST(ColourTableData, CommittedFileIsTheGeneratorsOutput) {
    const std::string out = runPython(
        "import filecmp, os, subprocess, sys, tempfile\n"
        "src = '" + ZZ_SOURCE_DIR + "'\n"
        "fd, out = tempfile.mkstemp(suffix='.cpp')\n"
        "os.close(fd)\n"
        "subprocess.run([sys.executable, src + '/tools/make_colour_tables.py', out], check=True)\n"
        "print('same' if filecmp.cmp(out, src + '/display/colourTableData.cpp', shallow=False) else 'differs')\n"
        "os.unlink(out)\n");
    EXPECT_EQ(out, "same\n");
}
