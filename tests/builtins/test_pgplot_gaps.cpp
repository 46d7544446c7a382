// The PGPLOT routines giza ships empty or gets wrong, each against the
// pixels it draws on PNG.
#include "pgplot_checks.h"
#include "test_dir.h"

namespace {

// One routine's test: a script that draws one or more pictures, and a check that reads them back
// and prints a verdict.
struct gapCase {
    const char *name;
    // Console lines; "@" stands for the scratch directory.
    std::string script;
    // Python lines printing the result; d is the scratch directory.
    std::string check;
    std::string expected;
};

// The search resumes behind the inserted text, so a replacement that contains the searched text
// isn't replaced again. The searched text must not be empty, as it would then be found at every
// position without end.
std::string replaceAll(std::string s, const std::string &from, const std::string &to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// A PNG device on the whole view surface with the window given.
std::string device(const char *file, const char *window) {
    // This gives script text and opens nothing itself; the "@" stays in it until replaceAll puts
    // in the directory. As the viewport fills the surface, a window of 0 to 10 puts x = 2 at
    // column 160 of 800.
    return std::string("pgbeg 0, \"@/") + file + "/PNG\", 1, 1\npgsvp 0, 1, 0, 1\npgswin " + window +
           "\n";
}

// Python put ahead of each check, which needs d set by the time a function is called. A pixel
// counts as dark if any of its three colour channels is below 200, so coloured ink counts too,
// while same compares all channels.
const char *const helpers = R"(
def dark(f):
    return np.any(pixels(d + '/' + f)[1][:, :, :3] < 200, axis=2)
def same(f, g):
    return bool(np.array_equal(pixels(d + '/' + f)[1], pixels(d + '/' + g)[1]))
)";

class PgplotGaps : public ::testing::Test {
protected:
    // Runs once for this suite, whose scripts read r100.fits, h3.fits and xa.fits.
    static void SetUpTestSuite() { writePlotFixtures(); }
};

TEST_F(PgplotGaps, EachRoutineDrawsWhatPgplotDraws) {
    // The matrix makes world coordinates equal to the array indices. The checks take the value in
    // r to be its column number.
    const std::string tr = zz::inTestDir("tr = [0, 1, 0, 0, 0, 1]\nr = readfits(\"{tmp}/acc/r100.fits\")\n");
    // With two symbols for four points, pgpnts repeats the last: point 1 gets symbol 2 and the
    // others symbol 3. Column 200 is a quarter of the way across, and under transfer function 2 it
    // has to match column 400 of the linear picture, as the square root of 0.25 is 0.5. The band
    // from 30 to 60 has to fill columns 234 to 477, at its full height.
    const gapCase cases[] = {
        {"pgpnts",
         device("pn.png", "0, 5, 0, 5") + "pgpnts 4, [1, 2, 3, 4], [1, 2, 3, 4], [2, 3], 2\npgend\n" +
             device("pt.png", "0, 5, 0, 5") +
             "pgpt 1, [1], [1], 2\npgpt 3, [2, 3, 4], [2, 3, 4], 3\npgend\n" +
             device("pn0.png", "0, 5, 0, 5") + "pgpnts 4, [1, 2, 3, 4], [1, 2, 3, 4], [2, 3], 0\npgend\n",
         "print(same('pn.png', 'pt.png'), int(dark('pn0.png').sum()))\n", "True 0"},
        {"pgsitf",
         tr + device("lin.png", "0.5, 100.5, 0.5, 100.5") +
             "pggray r, 100, 100, 1, 100, 1, 100, 100, 1, tr\npgend\n" +
             device("sq.png", "0.5, 100.5, 0.5, 100.5") +
             "pgsitf 2\nk = -1\npgqitf k\nprint k\npggray r, 100, 100, 1, 100, 1, 100, 100, 1, tr\npgend\n",
         "a = pixels(d + '/lin.png')[1][300, :, 0]\nb = pixels(d + '/sq.png')[1][300, :, 0]\n"
         "print(abs(int(b[200]) - int(a[400])) <= 3, int(a[200]) != int(b[200]))\n",
         "True True"},
        {"pgconf",
         tr + device("cf.png", "1, 100, 1, 100") + "pgconf r, 100, 100, 1, 100, 1, 100, 30, 60, tr\npgend\n",
         "m = dark('cf.png')\ncols = np.nonzero(np.all(m, axis=0))[0]\nany_ = np.nonzero(np.any(m, axis=0))[0]\n"
         "px = lambda x: (x - 1) / 99 * 800\n"
         "print(abs(cols.min() - px(30)) <= 1.5, abs(cols.max() - px(60)) <= 1.5, bool(np.array_equal(cols, any_)))\n",
         "True True True"},
        {"pgconl",
         tr + device("cl0.png", "1, 100, 1, 100") + "pgcont r, 100, 100, 1, 100, 1, 100, [50], 1, tr\npgend\n" +
             device("cl1.png", "1, 100, 1, 100") +
             "pgconl r, 100, 100, 1, 100, 1, 100, 50, tr, \"50\", 30, 10\npgend\n" +
             device("cl2.png", "1, 100, 1, 100") +
             "pgconl r, 100, 100, 1, 100, 1, 100, 50, tr, \"50\", 30, 200\npgend\n",
         "a, b = dark('cl0.png'), dark('cl1.png')\nextra = b & ~a\nys, xs = np.nonzero(extra)\n"
         "line = (50 - 1) / 99 * 800\n"
         "print(int(extra.sum()) > 20, bool(xs.size) and float(np.abs(xs - line).max()) < 30, same('cl0.png', 'cl2.png'))\n",
         "True True True"},
        {"pgconb",
         // The block holds the blank value 45.9; the cells touching it span
         // x and y from 44 to 48.
         tr + "b = r\nb[45:47, 45:47] = 45.9\n" + device("cb0.png", "1, 100, 1, 100") +
             "pgcont b, 100, 100, 1, 100, 1, 100, [46], 1, tr\npgend\n" + device("cb1.png", "1, 100, 1, 100") +
             "pgconb b, 100, 100, 1, 100, 1, 100, [46], 1, tr, 45.9\npgend\n",
         "cx = lambda v: (v - 1) / 99 * 800\ncy = lambda v: 600 - (v - 1) / 99 * 600\n"
         "c0, c1, r0, r1 = int(cx(44)) + 2, int(cx(48)) - 2, int(cy(48)) + 2, int(cy(44)) - 2\n"
         "a, b = dark('cb0.png'), dark('cb1.png')\n"
         "print(bool(a[r0:r1, c0:c1].any()), bool(b[r0:r1, c0:c1].any()), bool(b[50:100, c0:c1].any()))\n",
         "True False True"},
        {"pghi2d",
         zz::inTestDir("h = readfits(\"{tmp}/acc/h3.fits\")\nxa = readfits(\"{tmp}/acc/xa.fits\")\nw = fits(50)\n") +
             device("hi2.png", "-2, 53, -2, 4") + "pghi2d h, 50, 3, 1, 50, 1, 2, xa, 2, 1.0, 1, w\npgend\n" +
             device("hi3.png", "-2, 53, -2, 4") + "pghi2d h, 50, 3, 1, 50, 1, 3, xa, 2, 1.0, 1, w\npgend\n",
         "a, b = dark('hi2.png'), dark('hi3.png')\nnew = b & ~a\nbad = 0\n"
         "for x in range(a.shape[1]):\n"
         "    rows = np.nonzero(a[:, x])[0]\n"
         "    if rows.size == 0: continue\n"
         "    bad += int((np.nonzero(new[:, x])[0] > rows.min() + 1).sum())\n"
         "print(int(new.sum()) > 100, bad)\n",
         "True 0"},
        {"pgscrl",
         device("sc.png", "0, 10, 0, 10") + "pgpt1 2, 2, 17\npgscrl 1, 0\npgend\n" + device("sc1.png", "0, 10, 0, 10") +
             "pgpt1 1, 2, 17\npgend\n",
         "m = dark('sc.png')\nys, xs = np.nonzero(m)\n"
         "print(round(float(xs.mean())), round(float(ys.mean())), bool(m[:, 720:].any()), same('sc.png', 'sc1.png'))\n",
         "80 480 False True"},
    };
    const std::string dir = plotDirectory() + "/gaps";
    // Clearing the directory keeps the checks from reading pictures of an earlier run.
    std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str());
    for (const gapCase &c : cases) {
        const std::vector<std::string> out = plotConsole(replaceAll(c.script, "@", dir));
        std::string printed;
        for (const std::string &l : out) printed += l + ";";
        // pgsitf is the one script that prints, its query giving back the 2 it set. Elsewhere any
        // console line is a refusal or a message from giza and fails the case.
        if (std::string(c.name) == "pgsitf") {
            EXPECT_EQ(printed, "2;") << c.name;
        } else EXPECT_EQ(printed, "") << c.name;
        // For pghi2d, what the third row adds must not appear below the top of what the first two
        // drew. For pgscrl, the marker at 2, 2 moves to 1, 2, which is column 80 and row 480.
        EXPECT_EQ(plotPython("d = '" + dir + "'\n" + helpers + c.check), c.expected) << c.name;
    }
}

TEST_F(PgplotGaps, ColourNamesAndWorldLengths) {
    const std::vector<std::string> out = plotConsole(
        "pgbeg 0, \"{tmp}/acc/gaps-q.png/PNG\", 1, 1\npgscrn 2, \"Slate Blue\"\n"
        "r = 0\ng = 0\nb = 0\npgqcr 2, r, g, b\nprint r * 255, g * 255, b * 255\n"
        "r3 = 0\ng3 = 0\nb3 = 0\npgqcr 3, r3, g3, b3\n"
        "pgscrn 3, \"no such colour\"\npgqcr 3, r, g, b\nprint r == r3, g == g3, b == b3\n"
        "pgenv 0, 1, 0, 1, 0, 0\nxl = 0\nyl = 0\npglen 4, \"hello\", xl, yl\n"
        "x0 = 0\ny0 = 0\npglen 0, \"hello\", x0, y0\n"
        "v1 = 0\nv2 = 0\nv3 = 0\nv4 = 0\npgqvp 0, v1, v2, v3, v4\n"
        "print xl, x0 / (v2 - v1)\npgend\n");
    // Each value of a print with commas arrives as its own line, so the three prints give 3 + 3 +
    // 2. The indexing below relies on that count.
    ASSERT_EQ(out.size(), 8u);
    EXPECT_NEAR(std::stod(out[0]), 106, 0.01);
    EXPECT_NEAR(std::stod(out[1]), 90, 0.01);
    EXPECT_NEAR(std::stod(out[2]), 205, 0.01);
    // An unknown name leaves colour 3 alone.
    EXPECT_EQ(std::vector<std::string>(out.begin() + 3, out.begin() + 6),
              (std::vector<std::string>{"1", "1", "1"}));
    // The length as a fraction of the surface, divided by the viewport's width, equals the length
    // in world units because the window is 1 wide.
    const double xl = std::stod(out[6]), expected = std::stod(out[7]);
    EXPECT_LT(xl, 1.0);
    EXPECT_GT(xl, 0.0);
    EXPECT_NEAR(xl, expected, 0.01 * expected);
}

// PGAXIS and PGTICK on PNG (800 x 600 pixels, a character 12 pixels high,
// the window 0 ... 1 over the whole surface): the axis line, the major and
// minor ticks where the values and lengths put them, and labels only at
// the axis's values.
TEST_F(PgplotGaps, AxesAndTicksDrawTheirLineTicksAndLabels) {
    const std::string dir = plotDirectory() + "/axes";
    std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str());
    // The linear axis runs from column 80 to 720 at row 420, so steps of 0.25 are 160 pixels apart
    // and their quarters 40. The logarithmic one lies at row 240, and its minor ticks follow log10
    // of 2 to 9: the first is at 80 + 640 * 0.301 / 3, or 144.
    const std::vector<std::string> out = plotConsole(replaceAll(
        device("lin.png", "0, 1, 0, 1") + "x = 0\ny = 0\npgqcs 3, x, y\nprint y\n" +
            "pgaxis \"N\", 0.1, 0.3, 0.9, 0.3, 0, 1, 0.25, 4, 1, 0, 0.5, 1.2, 0\npgend\n" +
            device("log.png", "0, 1, 0, 1") +
            "pgaxis \"LN\", 0.1, 0.6, 0.9, 0.6, 0, 3, 1, 0, 0, 1, 0.5, -0.5, 0\npgend\n" +
            device("tick.png", "0, 1, 0, 1") +
            "pgline 2, [0.2, 0.8], [0.85, 0.85]\npgtick 0.2, 0.85, 0.8, 0.85, 0.5, 1, 1, 1.5, 0, \"half\"\n"
            "pgtick 0.2, 0.85, 0.8, 0.85, 0.25, 0.5, 0, 0, 0, \" \"\npgend\n",
        "@", dir));
    // The character height sets the scale of the row ranges below: a major tick is 12 pixels long
    // and a minor one 6. Any message from pgaxis or pgtick would add a line here.
    EXPECT_EQ(out, std::vector<std::string>{"    12"});
    // Column centres of the runs of true values; the rows of the axis
    // line; the columns with ink in rows a .. b.
    const std::string check = R"(
def runs(mask):
    idx = np.nonzero(mask)[0]
    out, start = [], None
    for k, i in enumerate(idx):
        if start is None: start = i
        if k + 1 == len(idx) or idx[k + 1] > i + 3:
            out.append(round((start + i) / 2)); start = None
    return out
def near(got, want):
    return len(got) == len(want) and all(abs(g - w) <= 2 for g, w in zip(got, want))
def ink(m, a, b):
    return m[a:b + 1, :].any(axis=0)
m = dark('lin.png')
row = 420
line = m[row - 1:row + 2, 85:716].any(axis=0).mean()
majors = [80 + 160 * k for k in range(5)]
minors = [80 + 40 * j for j in range(17) if j % 4]
tall = runs(ink(m, row - 11, row - 9))
short = runs(ink(m, row - 5, row - 4) & ~ink(m, row - 11, row - 9))
labels = runs(ink(m, row + 3, row + 20))
print(line > 0.98, near(tall, majors), near(short, minors), bool(m[:row - 14].any()),
      len(labels) == 5 and min(labels) > 70 and max(labels) < 730, bool(m[row + 21:].any()))
m = dark('log.png')
row = 240
px = lambda v: 80 + 640 * v / 3
majors = [round(px(d)) for d in range(4)]
minors = sorted(round(px(d + np.log10(k))) for d in range(3) for k in range(2, 10))
tall = runs(ink(m, row + 9, row + 11))
short = runs(ink(m, row + 4, row + 5) & ~ink(m, row + 9, row + 11))
labels = runs(ink(m, row - 20, row - 3))
print(near(tall, majors), near(short, minors), len(labels), bool(m[row + 14:].any()))
m = dark('tick.png')
row = 90
print(m[row, 165:636].mean() > 0.98, runs(ink(m, row - 11, row - 9)), runs(ink(m, row + 9, row + 11)),
      runs(ink(m, row - 5, row - 3)), runs(ink(m, row + 14, row + 30)))
)";
    // Rows 9 to 11 away from an axis are reached by major ticks alone, while rows 4 to 5 meet both
    // kinds, so the majors are taken out there to leave the minors. In tick.png the line runs from
    // column 160 to 640 at row 90: the fraction 0.5 falls at 400 with ink on both sides, and 0.25
    // at 280 with a half-length tick above the line.
    EXPECT_EQ(plotPython("d = '" + dir + "'\n" + helpers + check),
              "True True True False True False\nTrue True 4 False\nTrue [400] [400] [280, 400] [400]");
}

} // namespace
