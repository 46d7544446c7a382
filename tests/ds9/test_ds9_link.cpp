// The ds9 link against a real ds9: images as ds9 holds them afterwards
// (read back as FITS and compared with numpy), the scale and region state
// ds9 reports, the messages without ds9 or without image, and the key
// loops driven by key presses in ds9's window (xdotool on the virtual X
// server), with the pointer's image position taken from ds9's crosshair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Fits.h"
#include "builtinRegistry.h"
#include "console_sink.h"
#include "ds9_peer.h"
#include "entryPoints.h"
#include "../compiled/entry_values.h"
#include "interpreterMain.h"
#include "python_runner.h"
#include "temporaries.h"
#include "text_lines.h"

using ds9test::Ds9Peer;
using ds9test::LiveConsole;

namespace {

const char *const noDs9 = "ERROR: No ds9 is running! Please start first ds9 (at least v5.2)\n";
const char *const noImage =
    "ERROR: First load a fits-file into ds9 either in ds9 itself or with sao in davave!\n";

using entryvalues::thrown;

davaveType arrayValue(Fits *f) { return ::arrayValue(*f); }

bool contains(const std::vector<std::string> &lines, const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool startsAny(const std::vector<std::string> &lines, const std::string &prefix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &l) { return l.rfind(prefix, 0) == 0; });
}

// The n lines after the line `marker`, blanks around them removed (print
// gives each of its arguments a line of its own).
std::vector<std::string> valuesAfter(const std::vector<std::string> &lines, const std::string &marker,
                                     size_t n) {
    std::vector<std::string> out;
    const auto at = std::find(lines.begin(), lines.end(), marker);
    if (at == lines.end()) return out;
    for (auto it = at + 1; it != lines.end() && out.size() < n; ++it) {
        const size_t first = it->find_first_not_of(' ');
        out.push_back(first == std::string::npos ? "" : it->substr(first, it->find_last_not_of(' ') - first + 1));
    }
    return out;
}

using Values = std::vector<std::string>;

using zz::joined;

class Ds9Link : public EntryPointTest {
protected:
    static void SetUpTestSuite() {
        EntryPointTest::SetUpTestSuite();
        if (procedureRegistry.empty()) registerProcedures();
    }
    // Each test starts without a link, whatever a test before it in the
    // process left.
    void SetUp() override { closeDs9Connection(); }
    void TearDown() override {
        closeDs9Connection();
        collectTemporaries();
    }
};

// ---- Without ds9 ---------------------------------------------------------------------

TEST_F(Ds9Link, WithoutDs9EveryEntryPointSaysSoAndTheHandleStaysClosed) {
    Ds9Peer peer; // its XPA folder only: no name server, no ds9
    Fits *a = newTempFits();
    ASSERT_TRUE(a->create(4, 3, Fits::R4));
    const davaveType A = arrayValue(a);
    const std::vector<std::function<void()>> calls = {
        [&] { davaveProcedure_sao(A); },
        [&] { davaveProcedure_sao(A, davaveType(1), davaveType(2)); },
        [&] { davaveProcedure_saoclear(); },
        [&] { davaveProcedure_saomarkpoint(davaveType(1), davaveType(2), davaveType(3), davaveType(2)); },
        [&] { davaveProcedure_saomarklabel(davaveType(1), davaveType(2), davaveType("x")); },
        [&] { davaveProcedure_imexa(A); },
        [&] { davaveFunction_saomark(); },
        [&] { davaveFunction_markpos(A, davaveType(2), txString("")); },
        [&] { davaveFunction_markpos(A, txString("nocenter")); },
    };
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(thrown(calls[i]), noDs9) << i;
    EXPECT_EQ(ds9Available(), 0);
    EXPECT_EQ(ds9XpaHandle, nullptr);
    // The argument check comes first.
    EXPECT_EQ(thrown([&] { davaveProcedure_sao(davaveType(3)); }),
              "First argument is of wrong type\n");
    EXPECT_EQ(thrown([&] {
                  davaveProcedure_saomarkpoint(davaveType(1), davaveType(2.5), davaveType(3),
                                               davaveType(2));
              }),
              "Second argument is of wrong type\n");
}

// ---- Images, scaling and regions -----------------------------------------------------

// Stored value of the 1-based pixel (x, y, z) in every fixture array; the
// same formula is given to numpy.
double fixtureValue(int x, int y, int z, int bitpix) {
    const double v = (x * 7 + y * 13 + z * 31) % 97;
    if (bitpix == Fits::I1) return v;
    if (bitpix < 0) return v - 40.25;
    return (v - 40) * 300;
}

Fits *fixture(int bitpix, int n1, int n2, int n3) {
    Fits *f = newTempFits();
    EXPECT_TRUE(f->create(n1, n2, n3, bitpix));
    for (int z = 1; z <= n3; ++z)
        for (int y = 1; y <= n2; ++y)
            for (int x = 1; x <= n1; ++x) {
                const txint64 i = f->pixelIndex1(x, y, z);
                const double v = fixtureValue(x, y, z, bitpix);
                switch (bitpix) {
                case Fits::I1: f->i1data[i] = static_cast<uint8_t>(v); break;
                case Fits::I2: f->i2data[i] = static_cast<int16_t>(v); break;
                case Fits::I4: f->i4data[i] = static_cast<int32_t>(v) * 1000; break;
                case Fits::R4: f->r4data[i] = static_cast<float>(v); break;
                case Fits::R8: f->r8data[i] = v; break;
                }
            }
    return f;
}

TEST_F(Ds9Link, ImagesScalingAndRegionsAsDs9HoldsThem) {
    REQUIRE_DS9_TOOLS();
    Ds9Peer peer;
    ASSERT_TRUE(peer.start()) << "ds9 did not come up";
    CapturedConsole console;

    // An empty ds9 holds no image: markers are refused before any request.
    EXPECT_EQ(thrown([] {
                  davaveProcedure_saomarkpoint(davaveType(1), davaveType(2), davaveType(3), davaveType(2));
              }),
              noImage);
    EXPECT_EQ(thrown([] { davaveProcedure_saoclear(); }), noImage);
    EXPECT_EQ(ds9XpaHandle, nullptr);

    // Each element type goes as stored: integers without their scaling, a
    // cube as its first plane.
    struct Case {
        int bitpix, n1, n2, n3;
        double bscale;
    };
    const std::vector<Case> cases = {{Fits::I1, 7, 5, 1, 1.0},
                                     {Fits::I2, 7, 5, 1, 2.0},
                                     {Fits::I4, 6, 9, 1, 1.0},
                                     {Fits::R4, 4, 3, 2, 1.0},
                                     {Fits::R8, 9, 2, 1, 1.0}};
    std::string checks = "import numpy as np\nfrom astropy.io import fits\n";
    for (size_t c = 0; c < cases.size(); ++c) {
        const Case &k = cases[c];
        Fits *f = fixture(k.bitpix, k.n1, k.n2, k.n3);
        f->bscale = k.bscale;
        davaveProcedure_sao(arrayValue(f));
        ASSERT_NE(ds9XpaHandle, nullptr);
        EXPECT_EQ(peer.get("fits size"), std::to_string(k.n1) + " " + std::to_string(k.n2) + "\n");
        const std::string file = peer.saveFits("case" + std::to_string(c) + ".fits");
        checks += "h = fits.open('" + file + "')[0]\n"
                  "y, x = np.mgrid[1:" + std::to_string(k.n2 + 1) + ", 1:" + std::to_string(k.n1 + 1) + "]\n"
                  "v = ((x * 7 + y * 13 + 31) % 97).astype(float)\n";
        switch (k.bitpix) {
        case Fits::I1: checks += "e = v\n"; break;
        case Fits::I2: checks += "e = (v - 40) * 300\n"; break;
        case Fits::I4: checks += "e = (v - 40) * 300 * 1000\n"; break;
        default: checks += "e = v - 40.25\n"; break;
        }
        checks += "print(" + std::to_string(c) + ", h.header['BITPIX'], h.data.shape == e.shape, "
                  "h.header.get('BSCALE', 1), bool(np.array_equal(h.data.astype(float), e)))\n";
    }
    const std::string report = runPython(checks);
    EXPECT_EQ(report, "0 8 True 1 True\n1 16 True 1 True\n2 32 True 1 True\n3 -32 True 1 True\n"
                      "4 -64 True 1 True\n");

    // Scaling.
    Fits *image = fixture(Fits::R4, 60, 40, 1);
    const davaveType A = arrayValue(image);
    davaveProcedure_sao(A, davaveType(10), davaveType(250.7));
    EXPECT_EQ(peer.get("scale"), "linear\n");
    EXPECT_EQ(peer.get("scale limits"), "10 250\n");
    davaveProcedure_sao(A, txString("log"), txString(""));
    EXPECT_EQ(peer.get("scale"), "log\n");
    EXPECT_EQ(peer.get("scale mode"), "minmax\n");
    davaveProcedure_sao(A, txString(""), txString("zscale"));
    EXPECT_EQ(peer.get("scale"), "linear\n");
    EXPECT_EQ(peer.get("scale mode"), "zscale\n");
    davaveProcedure_sao(A, txString("LOG"), txString(""));
    EXPECT_EQ(peer.get("scale"), "linear\n"); // only the exact option name selects
    console.clear();
    davaveProcedure_sao(A, davaveType(10), davaveType(20), txString(""), txString("zscale"));
    EXPECT_EQ(peer.get("scale mode"), "zscale\n");
    EXPECT_EQ(console.texts().join("").toStdString(),
              ">>> min/max-values have been omitted, since zscale-option has been specified!");

    // Regions: the last of the bits 2, 4, 32, 64 decides the marker.
    console.clear();
    struct Mark {
        int x, y, size, type;
        const char *region; // "" when nothing is drawn
    };
    const std::vector<Mark> marks = {{30, 20, 9, 2, "point(30,20)"},
                                     {30, 20, 9, 4, "box(30,20,9,9,0)"},
                                     {30, 20, 9, 32, "box(30,20,9,9,45)"},
                                     {100, 50, 9, 64, "circle(100,50,4)"},
                                     {12, 13, 9, 66, "circle(12,13,4)"},
                                     {12, 13, 9, 8, ""}};
    for (const Mark &m : marks) {
        davaveProcedure_saoclear();
        davaveProcedure_saomarkpoint(davaveType(m.x), davaveType(m.y), davaveType(m.size),
                                     davaveType(m.type));
        const std::vector<std::string> regions = peer.regions();
        if (!*m.region) {
            EXPECT_TRUE(regions.empty()) << joined(regions);
            continue;
        }
        ASSERT_EQ(regions.size(), 1u) << m.type << "\n" << joined(regions);
        EXPECT_EQ(regions[0].rfind(m.region, 0), 0u) << regions[0];
    }
    EXPECT_EQ(console.texts().join("").toStdString(), "This marker type is not supported anymore!");
    davaveProcedure_saomarklabel(davaveType(10), davaveType(20), davaveType("two words"));
    EXPECT_EQ(peer.regions(), std::vector<std::string>({"# text(10,20) text={two words}"}));
    davaveProcedure_saoclear();
    EXPECT_TRUE(peer.regions().empty());

    // The language's rows: options, the integers they pass, the surplus
    // arguments' messages after the call.
    LiveConsole run("print \"--start--\"\n"
                    "a = floatarray(60, 40)\n"
                    "sao a, 10, 250.7, /zscale\n"
                    "sao a, /log, /zscale\n"
                    "saoclear\n"
                    "saomarkpoint 5, 6, 9, 64, 3\n"
                    "saomarklabel 1, 2, \"hi there\", 3\n",
                    peer.dir());
    ASSERT_TRUE(run.finish());
    const std::vector<std::string> lines = run.lines();
    EXPECT_TRUE(contains(lines, ">>> min/max-values have been omitted, since zscale-option has been specified!"))
        << run.all();
    EXPECT_TRUE(contains(lines, "Colour is not supported anymore!")) << run.all();
    EXPECT_TRUE(contains(lines, "Size, type and colour are not supported anymore!")) << run.all();
    EXPECT_EQ(peer.get("scale"), "log\n");
    EXPECT_EQ(peer.get("scale mode"), "minmax\n"); // /zscale counts only without /log
    EXPECT_EQ(peer.regions(),
              std::vector<std::string>({"circle(5,6,4)", "# text(1,2) text={hi there}"}));
}

// Label texts reach ds9 as text only: a text that could end ds9's quotes
// or its braces and start a command of its own is refused before anything
// is sent, typed or read from a header; ordinary labels (blanks, either
// quote, signs, unicode) show as they are.
TEST_F(Ds9Link, LabelsAreTextOnlyWhateverTheyHold) {
    REQUIRE_DS9_TOOLS();
    Ds9Peer peer;
    ASSERT_TRUE(peer.start()) << "ds9 did not come up";
    ds9test::shell("head -c 2400 /dev/zero | xpaset ds9 'array [xdim=60,ydim=40,bitpix=8]'");
    const std::string saved = peer.dir() + "/injected.reg", ran = peer.dir() + "/ran";
    const std::string refusal = "saomarklabel: the text holds characters ds9 would read as commands\n";
    const std::vector<std::string> hostile = {
        "M31\"};regions save " + saved + ";#",
        "M31\"};tcl {exec touch " + ran + "};#",
        "M31'};tcl {exec touch " + ran + "};#",
        "a [exec touch " + ran + "] b",
        "a\\\" b",
        "two\nlines",
        "carriage\rreturn",
        "a;b",
        "tab\there",
        "both \" and '",
    };
    for (const std::string &label : hostile)
        EXPECT_EQ(thrown([&] {
                      davaveProcedure_saomarklabel(davaveType(10), davaveType(10),
                                                   davaveType(label.c_str()));
                  }),
                  refusal)
            << label;

    // The same through the language, with an OBJECT value of a file.
    const std::string object = peer.dir() + "/object.fits";
    ASSERT_EQ(runPython("import numpy as np\nfrom astropy.io import fits\n"
                        "h = fits.PrimaryHDU(np.zeros((4, 4), dtype=np.float32))\n"
                        "h.header['OBJECT'] = 'M31\"};tcl {exec touch " + ran + "};#'\n"
                        "h.writeto('" + object + "')\nprint('ok')\n"),
              "ok\n");
    LiveConsole run("print \"--start--\"\n"
                    "saomarklabel 20, 20, \"M31\\\"};regions save " + saved + ";#\"\n"
                    "o = getfitskey(readfits(\"" + object + "\"), \"OBJECT\")\n"
                    "saomarklabel 20, 20, o\n"
                    "print \"--end--\"\n",
                    peer.dir());
    ASSERT_TRUE(run.finish()) << run.all();
    EXPECT_EQ(run.lines(), std::vector<std::string>({refusal.substr(0, refusal.size() - 1),
                                                     refusal.substr(0, refusal.size() - 1),
                                                     "--end--"}))
        << run.all();
    EXPECT_TRUE(peer.regions().empty()) << joined(peer.regions());
    EXPECT_NE(access(saved.c_str(), F_OK), 0) << "ds9 wrote a region file";
    EXPECT_NE(access(ran.c_str(), F_OK), 0) << "ds9 ran a command";
    EXPECT_EQ(peer.get("version").rfind("ds9 ", 0), 0u);

    // Ordinary labels, drawn where they can be read on the screen.
    peer.set("zoom to 8");
    struct Label {
        int x, y;
        const char *text;
    };
    const std::vector<Label> labels = {{30, 35, "two words"},
                                       {30, 29, "O'Hare"},
                                       {30, 23, "M31 \"Andromeda\""},
                                       {30, 17, "Ünïcødé Ωmega"},
                                       {30, 11, "$HOME #1 50% <a> & b"}};
    std::vector<std::string> expected;
    for (const Label &l : labels) {
        EXPECT_EQ(thrown([&] {
                      davaveProcedure_saomarklabel(davaveType(l.x), davaveType(l.y),
                                                   davaveType(l.text));
                  }),
                  "")
            << l.text;
        expected.push_back("# text(" + std::to_string(l.x) + "," + std::to_string(l.y) +
                           ") text={" + l.text + "}");
    }
    EXPECT_EQ(peer.regions(), expected);
    // The screen, for a person to look at.
    const std::string dump = peer.dir() + "/screen.xwd";
    ds9test::shell(ZZ_XWD " -root -silent > '" + dump + "'");
    const std::string artifacts = ZZ_BINARY_DIR + "/test-artifacts";
    ds9test::shell("mkdir -p '" + artifacts + "' && " ZZ_PYTHON3 " " + ZZ_SOURCE_DIR +
                   "/tests/app/e2e/xwd.py png '" + dump + "' '" + artifacts + "/ds9-labels.png'");
}

// ---- Key loops -----------------------------------------------------------------------

// ds9 under the pointer: the screen pixel a quarter pixel right of and
// below the centre of image pixel (x, y) at zoom 4, where ds9 reports
// x + 0.25, y - 0.25.
struct Spot {
    int x, y;
    int sx = 0, sy = 0;
};

void place(const Ds9Peer &peer, Spot &s) {
    s.sx = peer.screenX(s.x) + 1;
    s.sy = peer.screenY(s.y) + 1;
}

// The image pixel ds9 shows at the spot's screen pixel (checked after the
// loops, with ds9's crosshair).
void expectPixelUnder(Ds9Peer &peer, const Spot &s) {
    const auto at = peer.imageAt(s.sx, s.sy);
    EXPECT_EQ(std::lround(at.first), s.x) << at.first;
    EXPECT_EQ(std::lround(at.second), s.y) << at.second;
}

class Ds9Keys : public Ds9Link {
protected:
    // ds9 up, zoomed to 4 on an image of 60 x 40, and the screen mapped.
    bool bringUp() {
        if (!peer.start()) return false;
        ds9test::shell("head -c 2400 /dev/zero | xpaset ds9 'array [xdim=60,ydim=40,bitpix=8]'");
        return peer.calibrate();
    }
    // Waits for the line, gives the loop time to ask again, presses.
    void pressAfter(LiveConsole &run, const std::string &line, const std::string &key,
                    const Spot &s, int *index) {
        const int at = run.waitFor(line, static_cast<size_t>(*index + 1));
        ASSERT_GE(at, 0) << "no line " << line << "\n" << run.all();
        *index = at;
        ds9test::sleepMs(250);
        peer.press(key, s.sx, s.sy);
    }
    Ds9Peer peer;
};

TEST_F(Ds9Keys, SaomarkAndMarkposTakeThePixelsUnderThePointer) {
    REQUIRE_DS9_TOOLS();
    ASSERT_TRUE(bringUp()) << "ds9 did not come up";
    Spot first{20, 15}, second{41, 30}, near{40, 29};
    for (Spot *s : {&first, &second, &near}) place(peer, *s);

    // A star around (41, 30) for markpos's centroid: (40 * 20 + 41 * 100 +
    // 42 * 40) / 160 puts it at x 41.125.
    LiveConsole run("print \"--start--\"\n"
                    "a = floatarray(60, 40)\n"
                    "a[41, 30] = 100\n"
                    "a[40, 30] = 20\n"
                    "a[42, 30] = 40\n"
                    "sao a\n"
                    "print \"markpos next\"\n"
                    "p = markpos(a, 3)\n"
                    "print \"rows\", nelements(p) / 2\n"
                    "print \"row3\", p[1, 3], p[2, 3]\n"
                    "print \"row4\", p[1, 4], p[2, 4]\n"
                    "print \"row1\", p[1, 1], p[2, 1]\n"
                    "q = markpos(a, /nocenter)\n"
                    "print \"plain\", q[1], q[2], nelements(q)\n"
                    "m = saomark()\n"
                    "print \"marks\", total(m), m[20, 15], m[41, 30]\n",
                    peer.dir());
    int index = -1;
    // markpos: the key 3 fills row 3, the next key row 4.
    pressAfter(run, "markpos next", "3", near, &index);
    pressAfter(run, "markpos: key 3 at (41, 30)", "x", first, &index);
    pressAfter(run, "markpos: key x at (20, 15)", "q", first, &index);
    // Radius 0: the pointer's pixel as it is.
    pressAfter(run, "rows", "k", near, &index);
    pressAfter(run, "markpos: key k at (40, 29)", "q", near, &index);
    // saomark: two marks, the second taken back.
    pressAfter(run, "size: [60, 40]", "m", first, &index);
    pressAfter(run, "marked [20 15]", "n", second, &index);
    pressAfter(run, "marked [41 30]", "d", second, &index);
    pressAfter(run, "unmarked [41 30]", "q", second, &index);
    ASSERT_TRUE(run.finish()) << run.all();
    const std::vector<std::string> lines = run.lines();
    EXPECT_EQ(valuesAfter(lines, "marks", 3), Values({"1", "1", "0"})) << run.all();
    EXPECT_EQ(valuesAfter(lines, "rows", 1), Values({"4"})) << run.all();
    EXPECT_EQ(valuesAfter(lines, "row3", 2), Values({"41.125", "30"})) << run.all();
    // Nothing bright within 3 pixels of (20, 15): no centroid.
    EXPECT_EQ(valuesAfter(lines, "row4", 2), Values({"0", "0"})) << run.all();
    EXPECT_EQ(valuesAfter(lines, "row1", 2), Values({"0", "0"})) << run.all();
    EXPECT_EQ(valuesAfter(lines, "plain", 3), Values({"40", "29", "2"})) << run.all();
    // saomark's points went to ds9 where the keys were pressed.
    const std::vector<std::string> regions = peer.regions();
    EXPECT_TRUE(startsAny(regions, "point(20,15)")) << joined(regions);
    // Far apart in turn: ds9 may leave a crosshair that is clicked close by.
    for (const Spot &s : {near, first, second}) expectPixelUnder(peer, s);
}

TEST_F(Ds9Keys, ImexaPlotsItsCutsAndALostDs9EndsTheLoopQuietly) {
    REQUIRE_DS9_TOOLS();
    ASSERT_TRUE(bringUp()) << "ds9 did not come up";
    Spot centre{30, 20};
    place(peer, centre);
    const std::string plot = peer.dir() + "/cut.png";
    LiveConsole run("print \"--start--\"\n"
                    "a = floatarray(60, 40)\n"
                    "a[30, 20] = 5\n"
                    "a[35, 20] = 9\n"
                    "plotdevice = \"" + plot + "/PNG\"\n"
                    "print \"imexa next\"\n"
                    "imexa a\n"
                    "print \"saomark next\"\n"
                    "m = saomark()\n"
                    "print \"after\", total(m)\n",
                    peer.dir());
    int index = -1;
    pressAfter(run, "imexa next", "h", centre, &index);
    pressAfter(run, "h [30 20]", "i", centre, &index);
    pressAfter(run, "i [30 20]", "d", centre, &index);
    pressAfter(run, "d [30 20]", "q", centre, &index);
    ASSERT_GE(run.waitFor("q [30 20]", static_cast<size_t>(index + 1)), 0) << run.all();
    // ds9 quits while saomark waits for a key.
    index = run.waitFor("size: [60, 40]", static_cast<size_t>(index + 1));
    ASSERT_GE(index, 0) << run.all();
    ds9test::sleepMs(400);
    peer.quitDs9();
    ASSERT_TRUE(run.finish()) << run.all();
    const std::vector<std::string> lines = run.lines();
    EXPECT_TRUE(contains(lines, "Lost connection to ds9.")) << run.all();
    EXPECT_EQ(valuesAfter(lines, "after", 1), Values({"0"})) << run.all();
    EXPECT_FALSE(startsAny(lines, "marked")) << run.all();

    // The row cut through (30, 20) as drawn: a plot with the step of the
    // row's values in it.
    const std::string pixels = runPython("from PIL import Image\n"
                                         "im = Image.open('" + plot + "').convert('RGB')\n"
                                         "print(im.size[0] > 100, len(set(im.getdata())) > 1)\n");
    EXPECT_EQ(pixels, "True True\n");
}

} // namespace
