// PGPLOT from the language: device names, the procedures' checks and
// outputs, the queries giza answers wrongly, and the files written.
#include "pgplot_checks.h"
#include "test_dir.h"

#include <cstdlib>
#include <unistd.h>

namespace {

using lines = std::vector<std::string>;

class Pgplot : public ::testing::Test {
protected:
    static void SetUpTestSuite() { writePlotFixtures(); }
};

TEST_F(Pgplot, LineAndDotLandWhereTheWindowSays) {
    const std::string file = plotDirectory() + "/l.png";
    unlink(file.c_str());
    EXPECT_EQ(plotConsole("pgbeg 0, \"" + file + "/PNG\", 1, 1\n" + drawing), lines{});
    // 800 x 600; red in rows 299-300 across every column; the dot within
    // 2 px of (200, 150); nothing else drawn.
    const std::string s = plotPython("summary('" + file + "')\n");
    EXPECT_EQ(s.substr(0, 24), "800 600 RGB 299-300 1 19") << s;
    int x0, y0, x1, y1, others;
    ASSERT_EQ(std::sscanf(s.c_str(), "800 600 RGB 299-300 1 %d,%d-%d,%d %d", &x0, &y0, &x1, &y1,
                          &others),
              5)
        << s;
    EXPECT_GE(x0, 198);
    EXPECT_LE(x1, 202);
    EXPECT_GE(y0, 148);
    EXPECT_LE(y1, 152);
    EXPECT_EQ(others, 0);
}

TEST_F(Pgplot, RefusedCallsDrawNothing) {
    const std::string file = plotDirectory() + "/c.png";
    unlink(file.c_str());
    const std::string script =
        "pgbeg 0, \"" + file + "/PNG\", 1, 1\n"
        "pgline 5, [0, 10], [5, 5]\n"
        "pgsci 2.5\n"
        "g = readfits(\"{tmp}/acc/g10.fits\")\n"
        "tr = [0, 1, 0, 0, 0, 1]\n"
        "pggray g, 10, 10, 1, 10, 1, 10, 1.0, 0.0, [0, 1, 0, 0, 0]\n"
        "pggray g, 10, 10, 0, 10, 1, 10, 1.0, 0.0, tr\n"
        "pggray g, 10, 10, 1, 11, 1, 10, 1.0, 0.0, tr\n"
        "pggray g, 11, 10, 1, 10, 1, 10, 1.0, 0.0, tr\n"
        "u = readfits(\"{tmp}/acc/u5.fits\")\n"
        "pgvect u, u, 10, 10, 1, 10, 1, 5, 1.0, 0, tr, 0.0\n"
        "pgvect u, u, 10, 5, 1, 10, 0, 5, 1.0, 0, tr, 0.0\n"
        "pgbin 5, [1, 2], [3, 4], 1\n"
        "pgconx\n"
        "pgcont g, 10, 10, 1, 10, 1, 10, [1, 2], 3, tr\n"
        "pghi2d g, 10, 10, 3, 3, 1, 10, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9], 1, 0.0, 0, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]\n"
        "pgpnts 2, [1, 2], [1, 2], [2], 2\n"
        "pgend\n";
    EXPECT_EQ(plotConsole(script),
              (lines{"pgline: Inconsistent number of points", "pgsci: Argument 1",
                     " is of wrong type",
                     "pggray: Transformation matrix must have exactly 6 elements",
                     "pggray: Index range outside the array",
                     "pggray: Index range outside the array",
                     "pggray: Dimensions don't match given array", "pgvect: Inconsistent array sizes",
                     "pgvect: Index range outside the array",
                     "pgbin: Inconsistent number of points", "pgconx",
                     ": pgplot subroutine not implemented.", "pgcont: Args 8 and 9 don't match",
                     "pghi2d: IX2 must be greater than IX1", "pgpnts: Inconsistent number of symbols"}));
    // Nothing reached the picture: one colour only.
    EXPECT_EQ(plotPython("im, a = pixels('" + file + "')\n"
                         "print(len(np.unique(a.reshape(-1, 4), axis=0)))\n"),
              "1");
}

TEST_F(Pgplot, QueriesAnswerAsPgplotDoes) {
    const std::string script = "id = -1\npgqid id\nprint id\n"
                               "v = \"\"\nn = 0\npgqinf \"STATE\", v, n\nprint v\n"
                               "pgbeg 0, \"/null\", 1, 1\n"
                               "pgqinf \"STATE\", v, n\nprint v\npgqid id\nprint id\n"
                               "pgsci 3\nci = 0\npgqci ci\nprint ci\n"
                               "pgqinf \"TYPE\", v, n\nprint v\n"
                               "pgqinf \"HARDCOPY\", v, n\nprint v\n"
                               "pgqinf \"user\", v, n\nprint v\n"
                               "pgqndt n\nprint n\n"
                               "t = \"\"\nd = \"\"\ntl = 0\ndl = 0\nia = -1\n"
                               "pgqdt 4, t, tl, d, dl, ia\nprint t\nprint ia\nprint tl\n"
                               "pgqdt 10, t, tl, d, dl, ia\nprint t\nprint ia\n"
                               "xb = 0\nyb = 0\npgqtxt 0.5, 0.5, 0, 0, \"abc\", xb, yb\n"
                               "print getbitpix(xb)\nprint nelements(yb)\n"
                               "ns = 0\nr = pgrnd(7.3, ns)\nprint r\nprint ns\n"
                               "x = 3\ny = 4\nch = \"\"\nk = pgcurs(x, y, ch)\nprint k\nprint x\n"
                               "k = pgband(1, 1, 0, 0, x, y, ch)\nprint k\n"
                               "pgcurs x, y, ch\nprint y\n"
                               "a = [1, 2, 3]\nb = [1, 2, 3]\nsetbitpix a, 16\nsetbitpix b, 16\n"
                               "m = 0\npglcur 3, m, a, b\nprint getbitpix(a)\nprint m\n"
                               "print a[2]\n"
                               "lx = 0\nly = 0\npglen 0, \"abc\", lx, ly\nprint lx > 0\n"
                               "pgend\npgqid id\nprint id\n";
    std::string user;
    if (FILE *p = popen("id -un", "r")) {
        char buffer[256] = {0};
        if (fgets(buffer, sizeof buffer, p)) user = buffer;
        pclose(p);
        while (!user.empty() && user.back() == '\n') user.pop_back();
    }
    EXPECT_EQ(plotConsole(script),
              (lines{"0", "CLOSED", "OPEN", "1", "3", "NULL", "NO", user, "10", "/WINDOWS", "1",
                     "8", "/VCPS", "0", "-32", "4", "    10", "5", "0", "     3", "0", "     4",
                     "-32", "0", "     2", "1", "0"}));
}

TEST_F(Pgplot, DeviceNamesAreCheckedBeforeGiza) {
    EXPECT_EQ(plotConsole("pgbeg 0, \"\", 1, 1\n"
                          "r = pgopen(\"{tmp}/acc/a.svg/SVG\")\nprint r\n"
                          "pgbeg 0, \"/V\", 1, 1\n"
                          "pgbeg 0, \"?/PNG\", 1, 1\n"
                          "pgbeg 0, \"/nonexistent-dir/x.png/PNG\", 1, 1\n"
                          "r = pgbeg(0, \"/WINDOWS\", 1, 1)\nprint r\n"
                          "r = pgbeg(0, \"/nu\", 1, 1)\nprint r\n"),
              (lines{"PGPLOT: no device given", "PGPLOT: unknown device type \"SVG\"", "0",
                     "PGPLOT: unknown device type \"V\"",
                     "PGPLOT: device prompt \"?\" is not supported",
                     "PGPLOT: could not open device \"/nonexistent-dir/x.png/PNG\"",
                     "PGPLOT: no screen device in this program", "0", "1"}));
    // A device prompt never waits for an answer.
    const ConsoleRun run =
        runConsole("pgbeg 0, \"?\", 1, 1\n", "timeout 10");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("PGPLOT: device prompt \"?\" is not supported"), std::string::npos);
    // Without a type, PGPLOT_TYPE names it.
    EXPECT_EQ(plotConsole("r = pgopen(\"plain\")\nprint r\nv = \"\"\nn = 0\n"
                          "pgqinf \"TYPE\", v, n\nprint v\n",
                          "PGPLOT_TYPE=null"),
              (lines{"1", "NULL"}));
}

TEST_F(Pgplot, FilesGetTheNamesAsked) {
    const std::string dir = plotDirectory();
    for (const char *f : {"n.ps", "v.eps", "v.eps.ps"}) unlink((dir + "/" + f).c_str());
    EXPECT_EQ(plotConsole("pgbeg 0, \"" + dir + "/n.ps/pS\", 1, 1\npgenv 0, 1, 0, 1, 0, 0\npgend\n"
                          "pgbeg 0, \"" + dir + "/v.eps/VCPS\", 1, 1\npgenv 0, 1, 0, 1, 0, 0\npgend\n"),
              lines{});
    EXPECT_EQ(readFileStart(dir + "/n.ps", 10), "%!PS-Adobe");
    EXPECT_TRUE(fileThere(dir + "/v.eps"));
    EXPECT_FALSE(fileThere(dir + "/v.eps.ps"));
    const std::string boxes = plotPython(
        "import re\n"
        "for f in ['n.ps', 'v.eps']:\n"
        "    t = open('" + dir + "/' + f, errors='replace').read()\n"
        "    m = re.search(r'%%BoundingBox: *(\\S+) (\\S+) (\\S+) (\\S+)', t)\n"
        "    x0, y0, x1, y1 = map(float, m.groups())\n"
        "    print('wide' if x1 - x0 > y1 - y0 else 'high')\n");
    EXPECT_EQ(boxes, "wide\nhigh");
    for (const char *f : {"n.ps", "v.eps"})
        EXPECT_EQ(std::system(("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage " + dir + "/" + f +
                               " >/dev/null 2>&1")
                                  .c_str()),
                  0)
            << f;

    // An empty file part gives PGPLOT's default name.
    const std::string empty = dir + "/emptydir";
    std::system(("rm -rf " + empty + " && mkdir -p " + empty).c_str());
    const ConsoleRun run = runConsole("pgbeg 0, \"/PNG\", 1, 1\npgenv 0, 1, 0, 1, 0, 0\npgend\n",
                                      "cd " + empty + " && ASAN_OPTIONS=detect_leaks=0");
    EXPECT_EQ(run.status, 0);
    std::string listing;
    if (FILE *p = popen(("ls " + empty).c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p)) listing += buffer;
        pclose(p);
    }
    EXPECT_EQ(listing, "pgplot.png\n");

    // A file device still open when the program ends keeps its picture.
    unlink((dir + "/open.png").c_str());
    EXPECT_EQ(plotConsole("pgbeg 0, \"" + dir + "/open.png/PNG\", 1, 1\npgenv 0, 1, 0, 1, 0, 0\n"),
              lines{});
    EXPECT_EQ(plotPython("print(Image.open('" + dir + "/open.png').size)\n"), "(800, 600)");
}

TEST_F(Pgplot, SeveralDevicesAreSelected) {
    EXPECT_EQ(plotConsole("i1 = pgopen(\"/null\")\ni2 = pgopen(\"{tmp}/acc/m.png/PNG\")\n"
                          "print i2 > i1\nv = \"\"\nn = 0\n"
                          "pgqinf \"TYPE\", v, n\nprint v\n"
                          "pgslct i1\npgqinf \"TYPE\", v, n\nprint v\n"
                          "pgclos\nid = 0\npgqid id\nprint id == i2\n"
                          "pgqinf \"FILE\", v, n\nprint v\npgend\n"),
              (lines{"1", "PNG", "NULL", "1", zz::inTestDir("{tmp}/acc/m.png")}));
}

} // namespace

namespace {

// The cells 2 .. 3 x 2 .. 3 of a 4 x 3 colour array drawn over the window
// give the same picture as the 2 x 2 array of those colours drawn whole:
// pgpixl hands giza only the cells it draws.
TEST(PgplotPixels, APartOfTheArrayDrawsAsThatPartAlone) {
    const std::string dir = plotDirectory();
    const std::string part = dir + "/pixl-part.png", whole = dir + "/pixl-whole.png";
    unlink(part.c_str());
    unlink(whole.c_str());
    const std::string frame = "pgsvp 0, 1, 0, 1\npgswin 0, 1, 0, 1\n";
    EXPECT_EQ(
        plotConsole("pgbeg 0, \"" + part + "/PNG\", 1, 1\n" + frame +
                    "pgpixl [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11], 4, 3, 2, 3, 2, 3, 0.2, 0.8, "
                    "0.3, 0.7\npgend\n"),
        std::vector<std::string>{});
    EXPECT_EQ(plotConsole("pgbeg 0, \"" + whole + "/PNG\", 1, 1\n" + frame +
                          "pgpixl [5, 6, 9, 10], 2, 2, 1, 2, 1, 2, 0.2, 0.8, 0.3, 0.7\npgend\n"),
              std::vector<std::string>{});
    const std::string s = plotPython("ia, a = pixels('" + part + "')\nib, b = pixels('" + whole +
                                     "')\nprint(a.shape == b.shape and bool((a == b).all()), "
                                     "len(np.unique(a.reshape(-1, 4), axis=0)))\n");
    // Equal, and the four colours and the background are there.
    EXPECT_EQ(s, "True 5") << s;
}

} // namespace
