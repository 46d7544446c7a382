// Ready-made plots as a user meets them: console lines, pictures read back
// with PIL, positions from the viewport and window PGPLOT reports.
#include "pgplot_checks.h"
#include "test_dir.h"

#include <cstdlib>

namespace {

using lines = std::vector<std::string>;

class Plots : public ::testing::Test {
protected:
    // Runs once before the first test of the suite; the tests share the FITS files and only read
    // them.
    static void SetUpTestSuite() { writePlotFixtures(); }
};

// Script lines put in front of a test's own. The checks below rely on the pixel values: in g each
// equals its column number, 1 to 10, and in r likewise, 1 to 100.
const char *const readFixtures = "g = readfits(\"{tmp}/acc/g10.fits\")\n"
                                 "r = readfits(\"{tmp}/acc/r100.fits\")\n";

// The viewport in device pixels that pgenv gives for a window.
std::string viewportOf(const std::string &env) {
    // Runs the given pgenv on a separate PNG page, so the tests get the viewport that a plot with
    // the same window should have without touching that plot's file. Unit 3 of pgqvp is device
    // pixels, with y upwards.
    const lines out = plotConsole("pgbeg 0, \"{tmp}/acc/vp.png/PNG\", 1, 1\n" + env +
                                  "\nx1 = 0\nx2 = 0\ny1 = 0\ny2 = 0\npgqvp 3, x1, x2, y1, y2\n"
                                  "print x1\nprint x2\nprint y1\nprint y2\npgend\n");
    // Joins the four printed numbers into a Python tuple such as (x1, x2, y1, y2), ready to be
    // pasted into a script as vp. The padding in front of the numbers does no harm there.
    std::string s;
    for (const std::string &l : out) s += (s.empty() ? "" : ", ") + l;
    return "(" + s + ")";
}

// Python helpers: the frame inside a viewport (x1, x2, y1, y2 in device
// pixels, y up) as image rows and columns, inset by two pixels.
const char *const frameHelpers = R"(
def inside(vp, inset=12):
    x1, x2, y1, y2 = vp
    return int(round(600 - y2)) + inset, int(round(600 - y1)) - inset, int(round(x1)) + inset, int(round(x2)) - inset
def dark(a):
    return np.all(a[:, :, :3] < 200, axis=2)
)";

TEST_F(Plots, PlotDrawsVectorsLinesAndMarkers) {
    const std::string dir = plotDirectory() + "/plot";
    // The directory is listed at the end, so it has to start empty.
    std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str());
    // All plots run in one console session, where variables last from one plot to the next. That
    // is why c = 3, which switches from a line to markers, is set only before the last plot. The
    // two refused plots still have p1.png as their device, and its first picture must survive
    // them.
    const lines out = plotConsole(
        std::string(readFixtures) + "plotdevice = \"" + dir + "/p1.png/PNG\"\n"
        "plot [2, 2, 2], /noclose\n"
        "x1 = 0\nx2 = 0\ny1 = 0\ny2 = 0\npgqvp 3, x1, x2, y1, y2\nprint x1, x2, y1, y2\n"
        "w1 = 0\nw2 = 0\nw3 = 0\nw4 = 0\npgqwin w1, w2, w3, w4\nprint w3, w4\npgend\n"
        "plot [1, 2, 3], [1, 2]\nplot g\n"
        "plotdevice = \"" + dir + "/p2.png/PNG\"\n"
        "x = [1, 2, 3]\ny = [1, 4, 9]\nplot y, /noclose\nplot x, y\n"
        "plotdevice = \"" + dir + "/line.png/PNG\"\nplot [1, 2, 3], /noclose\n"
        "pgqvp 3, x1, x2, y1, y2\nprint x1, x2, y1, y2\npgend\n"
        "c = 3\nplotdevice = \"" + dir + "/marks.png/PNG\"\nplot [1, 2, 3]\n");
    // Four viewport values, two window limits, two messages and four more viewport values; the
    // indices below rest on this order.
    ASSERT_EQ(out.size(), 12u);
    // A constant vector of 2 has no range of its own, so the y window becomes 1 to 3, and the line
    // is expected halfway up the frame.
    EXPECT_EQ(out[4], "     1");
    EXPECT_EQ(out[5], "     3");
    EXPECT_EQ(out[6], "plot: x and y do not match in size.");
    EXPECT_EQ(out[7], "plot: not a 1-dimensional vector.");
    // print puts each value on its own line, so the viewport is put together from four entries
    // into a tuple for Python.
    const std::string vp = "(" + out[0] + "," + out[1] + "," + out[2] + "," + out[3] + ")";
    const std::string vpLine = "(" + out[8] + "," + out[9] + "," + out[10] + "," + out[11] + ")";
    // The constant vector lies on the middle row of the frame across its
    // whole width.
    EXPECT_EQ(plotPython(std::string(frameHelpers) +
                         "vp = " + vp + "\n"
                         "im, a = pixels('" + dir + "/p1.png')\n"
                         "r0, r1, c0, c1 = inside(vp)\n"
                         "d = dark(a)[r0:r1 + 1, c0:c1 + 1]\n"
                         "rows = np.nonzero(np.any(d, axis=1))[0] + r0\n"
                         "mid = 600 - (vp[2] + vp[3]) / 2\n"
                         "print(bool(rows.size) and bool(np.all(np.abs(rows - mid) <= 1)),\n"
                         "      bool(np.all(np.any(d, axis=0))))\n"),
              "True True");
    // plot y, /noclose and plot x, y wrote one file.
    std::string listing;
    // ls sorts its names, so the listing can be compared as one string.
    if (FILE *p = popen(("ls " + dir).c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p)) listing += buffer;
        pclose(p);
    }
    // An exact match also shows that the refused plots and the open or closed variants left no
    // extra files.
    EXPECT_EQ(listing, "line.png\nmarks.png\np1.png\np2.png\n");
    // Markers instead of a line: far fewer dark pixels, none halfway
    // between the points (x = 1.5, y = 1.5 in the window 1..3 x 1..3).
    EXPECT_EQ(plotPython(std::string(frameHelpers) +
                         "vp = " + vpLine + "\n"
                         "r0, r1, c0, c1 = inside(vp)\n"
                         "counts = []\n"
                         "for f in ['line', 'marks']:\n"
                         "    im, a = pixels('" + dir + "/' + f + '.png')\n"
                         "    d = dark(a)\n"
                         "    col = int(round(vp[0] + 0.25 * (vp[1] - vp[0])))\n"
                         "    row = int(round(600 - (vp[2] + 0.25 * (vp[3] - vp[2]))))\n"
                         "    counts.append((int(d[r0:r1 + 1, c0:c1 + 1].sum()), bool(d[row - 1:row + 2, col - 1:col + 2].any())))\n"
                         "print(counts[1][0] * 5 < counts[0][0], counts[0][1], counts[1][1])\n"),
              "True True False");
}

TEST_F(Plots, DisplayShowsWholePixelsInGrey) {
    const std::string dir = plotDirectory();
    // Limits 0 to 11 keep the values 1 to 10 strictly between black and white, which the grey test
    // relies on. The pair d2 and d3 differ only in whether the high limit of 10 is given. method =
    // 2 selects the square root and is set back to 0 at the end.
    EXPECT_EQ(plotConsole(std::string(readFixtures) +
                          "plotdevice = \"" + dir + "/d.png/PNG\"\ndisplay g, 0, 11\n"
                          "plotdevice = \"" + dir + "/d2.png/PNG\"\ndisplay g, 0\n"
                          "plotdevice = \"" + dir + "/d3.png/PNG\"\ndisplay g, 0, 10\n"
                          "plotdevice = \"" + dir + "/dlin.png/PNG\"\ndisplay r\n"
                          "method = 2\nplotdevice = \"" + dir + "/dsqrt.png/PNG\"\ndisplay r\n"
                          "method = 0\n"),
              lines{});
    // The window reaches half a pixel beyond the first and last element, so each of the ten
    // columns is shown at full width. The check insets the frame by two pixels, so the first and
    // last bands are counted two pixels narrower and get 2 added back.
    const std::string vp = viewportOf("pgenv 0.5, 10.5, 0.5, 10.5, 1, 0");
    // Ten bands of grey, darker to the right, all of one width.
    EXPECT_EQ(plotPython(std::string(frameHelpers) +
                         "vp = " + vp + "\n"
                         "im, a = pixels('" + dir + "/d.png')\n"
                         "r0, r1, c0, c1 = inside(vp, 2)\n"
                         "box = a[r0:r1 + 1, c0:c1 + 1, :3]\n"
                         "grey = np.all(box[:, :, 0:1] == box, axis=2) & (box[:, :, 0] > 0) & (box[:, :, 0] < 255)\n"
                         "row = box[(r1 - r0) // 2, :, 0]\n"
                         "runs = []\n"
                         "for v in row:\n"
                         "    if runs and runs[-1][0] == v: runs[-1][1] += 1\n"
                         "    else: runs.append([v, 1])\n"
                         "widths = [w for v, w in runs]\n"
                         "inner = widths[1:-1]\n"
                         "print(bool(grey.all()), len(runs), all(runs[i][0] > runs[i + 1][0] for i in range(len(runs) - 1)),\n"
                         "      max(inner) - min(inner) <= 1, abs(widths[0] + 2 - inner[0]) <= 2, abs(widths[-1] + 2 - inner[0]) <= 2,\n"
                         "      bool(np.all(np.all(box == box[0:1], axis=0))))\n"),
              "True 10 True True True True True");
    // Two arguments take the largest element as the high limit.
    EXPECT_EQ(plotPython("print(bool(np.array_equal(pixels('" + dir + "/d2.png')[1], pixels('" +
                         dir + "/d3.png')[1])))\n"),
              "True");
    // The square root at a quarter of the range is linear's grey at half.
    const std::string vr = viewportOf("pgenv 0.5, 100.5, 0.5, 100.5, 1, 0");
    // At a quarter of the width the square root gives sqrt(0.25) = 0.5, the linear grey of the
    // middle. The second condition makes sure the linear picture has a gradient at all, since two
    // flat pictures would pass the first.
    EXPECT_EQ(plotPython("vp = " + vr + "\n"
                         "row = int(round(600 - (vp[2] + vp[3]) / 2))\n"
                         "def at(f, frac):\n"
                         "    a = pixels('" + dir + "/' + f)[1]\n"
                         "    return int(a[row, int(round(vp[0] + frac * (vp[1] - vp[0]))), 0])\n"
                         "print(abs(at('dsqrt.png', 0.25) - at('dlin.png', 0.5)) <= 2, at('dlin.png', 0.5) != at('dlin.png', 0.25))\n"),
              "True True");
}

TEST_F(Plots, ContourDrawsTheLevelsInPerCent) {
    const std::string dir = plotDirectory();
    EXPECT_EQ(plotConsole(std::string(readFixtures) + "plotdevice = \"" + dir +
                          "/ct.png/PNG\"\ncontour r, [10, 50, 90]\n"),
              lines{});
    // Contours are drawn between element centres, so this window runs from 1 to 100 and not from
    // 0.5 to 100.5 as for display.
    const std::string vp = viewportOf("pgenv 1, 100, 1, 100, 1, 0");
    // Per cent levels are taken between the smallest and largest value: 10 per cent of 1 to 100 is
    // 1 + 0.1 * 99 = 10.9, and 50 and 90 give 50.5 and 90.1. As r equals its column number, each
    // level is a vertical line at that x. The near list rejects dark columns more than two pixels
    // from a level, and full demands that each line crosses every row of the inset frame.
    EXPECT_EQ(plotPython(std::string(frameHelpers) +
                         "vp = " + vp + "\n"
                         "im, a = pixels('" + dir + "/ct.png')\n"
                         "r0, r1, c0, c1 = inside(vp)\n"
                         "d = dark(a)[r0:r1 + 1, c0:c1 + 1]\n"
                         "cols = np.nonzero(np.any(d, axis=0))[0] + c0\n"
                         "want = [vp[0] + (l - 1) / 99 * (vp[1] - vp[0]) for l in (10.9, 50.5, 90.1)]\n"
                         "near = [min(abs(c - w) for w in want) for c in cols]\n"
                         "full = [bool(np.all(np.any(d[:, [int(c - c0) for c in cols if abs(c - w) <= 2]], axis=1))) for w in want]\n"
                         "print(max(near) <= 2, full)\n"),
              "True [True, True, True]");
}

TEST_F(Plots, SpectrumRadialAndShiftAndAddPlots) {
    const std::string dir = plotDirectory();
    // The mask is a 4 x 4 array of ones, so spec3d uses the whole plane of the cube, and its
    // spectrum must give the same picture as plotting 1 to 5 directly. The last two commands are
    // meant to be refused: s5 does not have seven columns, and the 3 x 3 mask does not fit the
    // cube.
    const lines out = plotConsole(
        std::string(readFixtures) +
        "cube = readfits(\"{tmp}/acc/c5.fits\")\nm = fits(4, 4)\nm = m + 1\n"
        "plotdevice = \"" + dir + "/s3.png/PNG\"\nspec3d cube, m\n"
        "plotdevice = \"" + dir + "/s3ref.png/PNG\"\nplot [1, 2, 3, 4, 5]\n"
        "plotdevice = \"" + dir + "/rp.png/PNG\"\nradialplot g, 5, 5, 3\n"
        "plotdevice = \"" + dir + "/ssa.png/PNG\"\ns7 = readfits(\"{tmp}/acc/s7.fits\")\n"
        "ssaplot s7, \"night 1\"\nv = \"\"\nn = 0\npgqinf \"STATE\", v, n\nprint v\npgend\n"
        "s5 = readfits(\"{tmp}/acc/s5.fits\")\nssaplot s5\n"
        "spec3d cube, fits(3, 3)\n");
    // OPEN comes from the query straight after ssaplot, which leaves its device open until pgend.
    // The two refusals follow in the order of the commands.
    EXPECT_EQ(out, (lines{"OPEN", "ssaplot: table must have 7 columns",
                          "spec3d: the mask must have the size of a cube plane."}));
    EXPECT_EQ(plotPython("print(bool(np.array_equal(pixels('" + dir + "/s3.png')[1], pixels('" +
                         dir + "/s3ref.png')[1])))\n"),
              "True");
    // Every (distance, value) pair of the box +-3 around (5, 5) inside the
    // window (distance up to 3) has its marker; nothing is drawn away from
    // them.
    const std::string vp = viewportOf("pgenv 0, 3, 2, 8, 0, 0");
    // As g equals its column number, an element dx columns from the centre has the value 5 + dx
    // and the distance hypot(dx, dy). For dx = 2, dy = 0 that is the point 2, 7. The set merges
    // points that coincide, such as those of dy and -dy, and distances above 3 fall outside the
    // window. Each point needs a dark pixel within three pixels, and dark pixels more than 8 from
    // all points, rows and columns added, count as stray.
    EXPECT_EQ(plotPython(std::string(frameHelpers) +
                         "vp = " + vp + "\n"
                         "im, a = pixels('" + dir + "/rp.png')\n"
                         "d = dark(a)\n"
                         "pts = set()\n"
                         "for dy in range(-3, 4):\n"
                         "    for dx in range(-3, 4):\n"
                         "        if np.hypot(dx, dy) <= 3: pts.add((np.hypot(dx, dy), 5 + dx))\n"
                         "px = [(vp[0] + dist / 3 * (vp[1] - vp[0]), 600 - (vp[2] + (v - 2) / 6 * (vp[3] - vp[2]))) for dist, v in pts]\n"
                         "hit = all(d[int(round(y)) - 3:int(round(y)) + 4, int(round(x)) - 3:int(round(x)) + 4].any() for x, y in px)\n"
                         "r0, r1, c0, c1 = inside(vp)\n"
                         "ys, xs = np.nonzero(d[r0:r1 + 1, c0:c1 + 1])\n"
                         "stray = sum(1 for y, x in zip(ys + r0, xs + c0) if min(abs(x - X) + abs(y - Y) for X, Y in px) > 8)\n"
                         "print(hit, stray)\n"),
              "True 0");
}

} // namespace
