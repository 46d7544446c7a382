// PGPLOT from the language: device names, the procedures' checks and
// outputs, the queries giza answers wrongly, and the files written.
#include "pgplot_checks.h"
#include "test_dir.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace {

using lines = std::vector<std::string>;

// Fixture for the tests that run PGPLOT scripts through the console and then judge the console
// lines, the files written or the pixels in them. It holds no state of its own, so what the tests
// share is the plot directory on disk and each uses its own file names there.
class Pgplot : public ::testing::Test {
protected:
    // Static, so it runs once before the first test of the suite, also when a filter picks a
    // single test. Scripts below read g10.fits and u5.fits from {tmp}/acc.
    static void SetUpTestSuite() { writePlotFixtures(); }
};

TEST_F(Pgplot, LineAndDotLandWhereTheWindowSays) {
    const std::string file = plotDirectory() + "/l.png";
    // A picture left by an earlier run would otherwise satisfy the checks when this run writes
    // nothing.
    unlink(file.c_str());
    EXPECT_EQ(plotConsole("pgbeg 0, \"" + file + "/PNG\", 1, 1\n" + drawing), lines{});
    // 800 x 600; red in rows 299-300 across every column; the dot within
    // 2 px of (200, 150); nothing else drawn.
    const std::string s = plotPython("summary('" + file + "')\n");
    // The 24 characters end inside the dot's left edge, so the number after the line's colour has
    // to begin with 19. Together with the bounds below, that edge can be 198 or 199.
    EXPECT_EQ(s.substr(0, 24), "800 600 RGB 299-300 1 19") << s;
    int x0, y0, x1, y1, others;
    // The literal text has to match before a number is stored, and 5 counts the four edges plus
    // the tally of other pixels. The assertion stops the test here because the five variables are
    // uninitialised until the scan succeeds.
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

// What giza says of a call reaches the console as a line of the routine
// (the window's console shows every console text); nothing of giza's own
// goes to standard error.
TEST_F(Pgplot, GizasMessagesReachTheConsoleWithTheRoutine) {
    // The first pgenv gives an x range of no width (1.0 to 1.0) and pgsch a negative height, so
    // each draws one complaint. The printed marker separates the script's own lines from whatever
    // the console writes at startup.
    const ConsoleRun run = runConsole("print \"--start--\"\npgbeg 0, \"/NULL\", 1, 1\n"
                                      "pgenv 1.0, 1.0, 0.0, 10.0, 0, 0\npgsch -1\npgend\n",
                                      "ASAN_OPTIONS=detect_leaks=0");
    bool seen = false;
    const lines out = linesAfterStart(run, &seen);
    // An empty list would also result from a run that never got as far as the marker, so that case
    // ends the test with the whole output shown.
    ASSERT_TRUE(seen) << run.output;
    // The second line also shows that the script carried on after the first complaint.
    EXPECT_EQ(out, (lines{"pgenv: giza_set_window: Invalid arguments, reverting to default",
                          "pgsch: giza_set_character_height: Invalid character height, "
                          "character height not set"}))
        << run.output;
    // The search covers the whole output and not just the part after the marker.
    EXPECT_EQ(run.output.find("%giza"), std::string::npos) << run.output;
}

TEST_F(Pgplot, RefusedCallsDrawNothing) {
    const std::string file = plotDirectory() + "/c.png";
    // With the old file gone, the pixel check at the end can pass only on a picture written by
    // this run, which also needs pgend to complete the file despite all the refusals.
    unlink(file.c_str());
    // The four pggray calls each break one rule: five matrix elements, a first index of 0, a last
    // index of 11 in a dimension of 10, and a declared dimension of 11 for an array of 10. The
    // first pgvect call fails on its declared size of 10 x 10, while the second gets past that
    // check with 10 x 5 and fails on the index 0.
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
    // Thirteen refused calls give fifteen lines, since the messages of pgsci and pgconx each
    // arrive as two. The order is that of the calls, so a missing check shows up as a shift in the
    // list.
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
    // Outputs start from values the answer can't be mistaken for, such as id = -1 where 0 means no
    // device is open. pgrnd rounds 7.3 up to 10 and reports 5 subdivisions; /WINDOWS has a length
    // of 8 with its slash. pgcurs and pgband return 0 and leave x and y as they were. pglcur turns
    // the 16-bit arrays into -32 ones, yet keeps their values and the count 0.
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
    // The expected answer to the item "user" depends on who runs the test, so it is taken from the
    // system. The line end that id prints has to go, because console lines are compared without
    // one.
    std::string user;
    if (FILE *p = popen("id -un", "r")) {
        char buffer[256] = {0};
        if (fgets(buffer, sizeof buffer, p)) user = buffer;
        pclose(p);
        while (!user.empty() && user.back() == '\n') user.pop_back();
    }
    // Numbers printed with leading blanks are floating point values, and the comparison here is
    // exact text, so the padding is part of what is checked.
    EXPECT_EQ(plotConsole(script),
              (lines{"0", "CLOSED", "OPEN", "1", "3", "NULL", "NO", user, "10", "/WINDOWS", "1",
                     "8", "/VCPS", "0", "-32", "4", "    10", "5", "0", "     3", "0", "     4",
                     "-32", "0", "     2", "1", "0"}));
}

TEST_F(Pgplot, DeviceNamesAreCheckedBeforeGiza) {
    // Called as a function, an open that fails gives its message and then returns 0; called as a
    // procedure it gives just the message. Type names may be shortened and in lower case, as "/nu"
    // shows by returning 1, but "/V" is refused although /VCPS begins with it. "/WINDOWS" is a
    // known type that still can't be opened here.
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
    // The time limit ends a console that sits waiting for input, and that gives a non-zero status,
    // so 0 shows that it finished by itself.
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
    // v.eps.ps is removed as well, so that its absence later says something about this run.
    for (const char *f : {"n.ps", "v.eps", "v.eps.ps"}) unlink((dir + "/" + f).c_str());
    EXPECT_EQ(plotConsole("pgbeg 0, \"" + dir + "/n.ps/pS\", 1, 1\npgenv 0, 1, 0, 1, 0, 0\npgend\n"
                          "pgbeg 0, \"" + dir + "/v.eps/VCPS\", 1, 1\npgenv 0, 1, 0, 1, 0, 0\npgend\n"),
              lines{});
    // The ten characters are the start of a PostScript header. The type was given as "pS", so this
    // also shows that its case doesn't matter.
    EXPECT_EQ(readFileStart(dir + "/n.ps", 10), "%!PS-Adobe");
    EXPECT_TRUE(fileThere(dir + "/v.eps"));
    // The name asked for has to be used as it stands, with no .ps added after .eps.
    EXPECT_FALSE(fileThere(dir + "/v.eps.ps"));
    // The shape comes from the file's own bounding box: /PS gives a page wider than high and /VCPS
    // one higher than wide. Undecodable bytes are replaced on reading so that they can't stop the
    // search.
    const std::string boxes = plotPython(
        "import re\n"
        "for f in ['n.ps', 'v.eps']:\n"
        "    t = open('" + dir + "/' + f, errors='replace').read()\n"
        "    m = re.search(r'%%BoundingBox: *(\\S+) (\\S+) (\\S+) (\\S+)', t)\n"
        "    x0, y0, x1, y1 = map(float, m.groups())\n"
        "    print('wide' if x1 - x0 > y1 - y0 else 'high')\n");
    EXPECT_EQ(boxes, "wide\nhigh");
    // Ghostscript interprets the whole file but renders nothing on the nullpage device, so its
    // exit status tells whether the PostScript is valid. -dBATCH makes it quit at the end and not
    // wait for commands.
    for (const char *f : {"n.ps", "v.eps"})
        EXPECT_EQ(std::system(("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage " + dir + "/" + f +
                               " >/dev/null 2>&1")
                                  .c_str()),
                  0)
            << f;

    // An empty file part gives PGPLOT's default name.
    const std::string empty = dir + "/emptydir";
    // The directory has to start empty, because the listing below is compared as a whole.
    std::system(("rm -rf " + empty + " && mkdir -p " + empty).c_str());
    // The default name is relative, so the console must be started inside the empty directory for
    // the file to land there.
    const ConsoleRun run = runConsole("pgbeg 0, \"/PNG\", 1, 1\npgenv 0, 1, 0, 1, 0, 0\npgend\n",
                                      "cd " + empty + " && ASAN_OPTIONS=detect_leaks=0");
    EXPECT_EQ(run.status, 0);
    std::string listing;
    if (FILE *p = popen(("ls " + empty).c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p)) listing += buffer;
        pclose(p);
    }
    // An exact match also rules out a second file left beside the picture.
    EXPECT_EQ(listing, "pgplot.png\n");

    // A file device still open when the program ends keeps its picture.
    unlink((dir + "/open.png").c_str());
    // This script has no pgend, so the file is completed by the end of the program alone.
    EXPECT_EQ(plotConsole("pgbeg 0, \"" + dir + "/open.png/PNG\", 1, 1\npgenv 0, 1, 0, 1, 0, 0\n"),
              lines{});
    EXPECT_EQ(plotPython("print(Image.open('" + dir + "/open.png').size)\n"), "(800, 600)");
}

TEST_F(Pgplot, SeveralDevicesAreSelected) {
    // Opening a device selects it, so the first TYPE is PNG, and NULL follows once i1 is selected
    // again. Closing i1 leaves nothing selected (0) although i2 is still open, and i2 can then be
    // selected by its old number. FILE gives the full path without the /PNG part.
    EXPECT_EQ(plotConsole("i1 = pgopen(\"/null\")\ni2 = pgopen(\"{tmp}/acc/m.png/PNG\")\n"
                          "print i2 > i1\nv = \"\"\nn = 0\n"
                          "pgqinf \"TYPE\", v, n\nprint v\n"
                          "pgslct i1\npgqinf \"TYPE\", v, n\nprint v\n"
                          "pgclos\nid = -1\npgqid id\nprint id\n"
                          "pgslct i2\npgqid id\nprint id == i2\n"
                          "pgqinf \"FILE\", v, n\nprint v\npgend\n"),
              (lines{"1", "PNG", "NULL", "0", "1", zz::inTestDir("{tmp}/acc/m.png")}));
}

// The queries after drawing and setting give what classic PGPLOT gives: the
// pen at the last point drawn, viewport and view surface in inches,
// millimetres and pixels with y counted up from the bottom, character sizes
// in those units, PGPLOT's hue circle, no device selected after a close and
// PGPLOT's default colours. A line of numbers is compared within 2e-4 of
// the larger of 1 and the value, any other line as text.
struct queryCase {
    const char *name;
    std::string script;
    // One entry for each console line, so messages such as the one for pgdraw without a device
    // stand among the printed values.
    lines expected;
};

// The expected line decides how the two are compared, and it counts as a number only if strtod
// uses it up to its end. Leading blanks in the printed value don't matter, since strtod skips
// them. An empty expected line is compared as text.
bool sameLine(const std::string &got, const std::string &want) {
    char *end = nullptr;
    const double w = std::strtod(want.c_str(), &end);
    if (end == want.c_str() || *end) return got == want;
    const double g = std::strtod(got.c_str(), &end);
    if (end == got.c_str() || *end) return false;
    // For small values the tolerance is absolute: 0.015 may be off by 0.0002. For 94.1176 it grows
    // to about 0.019.
    return std::fabs(g - w) <= 2e-4 * std::max(1.0, std::fabs(w));
}

TEST_F(Pgplot, QueriesAfterDrawingGiveWhatPgplotGives) {
    const std::string dir = plotDirectory();
    // The query routines write into variables that already exist, so a script has to set these
    // four before its first query.
    const std::string four = "q1 = 0\nq2 = 0\nq3 = 0\nq4 = 0\n";
    const std::string shown = "print q1\nprint q2\nprint q3\nprint q4\n";
    // On the surface of 8.5 x 6.375 inches these fractions give 0.85 to 4.25 across and 0.6375 to
    // 3.1875 up. Times 25.4 that is 21.59 to 107.95 and 16.1925 to 80.9625 millimetres, and on 800
    // x 600 pixels 80 to 400 and 60 to 300.
    const std::string viewport = "pgsvp 0.1, 0.5, 0.1, 0.5\n" + four;
    // Both ends of the range are included and each index prints three lines, in the order red,
    // green, blue. Indices 0 to 15 thus give 48 lines, and the repeat of index 2 after pgpage
    // makes 51.
    auto colours = [](int from, int to) {
        return "r = 0\ng = 0\nb = 0\nfor i = " + std::to_string(from) + ", " + std::to_string(to) +
               " do begin\npgqcr i, r, g, b\nprint r\nprint g\nprint b\nendfor\n";
    };
    // giza's view surface is 8.5 x 6.375 inches (800 x 600 pixels on the
    // image devices, and on the null device taken alike); its characters
    // are 1/50 of the surface height there and 0.117563 inches on
    // PostScript. The first text measured on a device is measured as every
    // later one.
    const queryCase cases[] = {
        {"pen after pgdraw, pgline and pgmove",
         "pgopen \"/NULL\"\npgswin 0, 10, 0, 10\nx = 0\ny = 0\npgmove 1, 1\npgdraw 3, 4\n"
         "pgqpos x, y\nprint x\nprint y\npgline 3, [1, 2, 3], [1, 4, 9]\npgqpos x, y\nprint x\nprint y\n"
         "pgline 1, [7], [7]\npgqpos x, y\nprint x\nprint y\n"
         "pgmove 2, 5\npgqpos x, y\nprint x\nprint y\npgend\n",
         {"3", "4", "3", "9", "3", "9", "2", "5"}},
        {"viewport in inches and millimetres",
         "pgopen \"/NULL\"\n" + viewport + "pgqvp 1, q1, q2, q3, q4\n" + shown +
             "pgqvp 2, q1, q2, q3, q4\n" + shown + "pgqvp 0, q1, q2, q3, q4\n" + shown + "pgend\n",
         {"0.85", "4.25", "0.6375", "3.1875", "21.59", "107.95", "16.1925", "80.9625", "0.1", "0.5",
          "0.1", "0.5"}},
        {"pixels of the null device",
         "pgopen \"/NULL\"\n" + viewport + "pgqvsz 3, q1, q2, q3, q4\n" + shown +
             "pgqvp 3, q1, q2, q3, q4\n" + shown + "pgqvsz 1, q1, q2, q3, q4\nprint q2\nprint q4\npgend\n",
         {"0", "800", "0", "600", "80", "400", "60", "300", "8.5", "6.375"}},
        {"pixels of PostScript and PNG files",
         "pgopen \"" + dir + "/q.ps/PS\"\n" + viewport + "pgqvp 3, q1, q2, q3, q4\n" + shown +
             "pgqvp 1, q1, q2, q3, q4\nprint q3\nprint q4\npgend\n"
             "pgopen \"" + dir + "/q.png/PNG\"\n" + viewport + "pgqvp 3, q1, q2, q3, q4\n" + shown +
             "pgend\n",
         {"80", "400", "60", "300", "0.6375", "3.1875", "80", "400", "60", "300"}},
        {"character sizes",
         "pgopen \"/NULL\"\n" + four + "pgqcs 1, q1, q2\nprint q1\nprint q2\n"
             "pgqcs 2, q1, q2\nprint q1\nprint q2\npgqcs 3, q1, q2\nprint q1\nprint q2\n"
             "pgqcs 0, q1, q2\nprint q1\nprint q2\n"
             "pglen 1, \"Hello\", q1, q2\nprint q2\npglen 3, \"Hello\", q3, q4\nprint q4\n"
             "print q3 / q1\npgend\n"
             "pgopen \"" + dir + "/q.png/PNG\"\npglen 3, \"Hello\", q1, q2\nprint abs(q1 - q3) < 0.01\n"
             "pgqcs 3, q1, q2\nprint q2\npgend\n"
             "pgopen \"" + dir + "/q.ps/PS\"\npgqcs 1, q1, q2\nprint q1\nprint q2\npgend\n",
         {"0.1275", "0.1275", "3.2385", "3.2385", "12", "12", "0.015", "0.02", "0.1275", "12",
          "94.1176", "1", "12", "0.117563", "0.117563"}},
        {"hues of pgshls",
         "pgopen \"/NULL\"\npgshls 6, 0, 0.5, 1\npgshls 7, 120, 0.5, 1\npgshls 8, 240, 0.5, 1\n"
         "pgshls 9, 60, 0.25, 1\npgshls 10, -300, 0.75, 0.5\npgshls 11, 90, 0.4, 0\n" +
             colours(6, 11) + "pgend\n",
         {"0", "0", "1", "1", "0", "0", "0", "1", "0", "0.5", "0", "0.5", "0.875", "0.625", "0.875",
          "0.4", "0.4", "0.4"}},
        {"no device selected after pgclos",
         "a = pgopen(\"/NULL\")\nb = pgopen(\"/NULL\")\npgclos\nid = -1\npgqid id\nprint id\n"
         "pgdraw 1, 1\nv = \"\"\nn = 0\npgqinf \"STATE\", v, n\nprint v\n"
         "pgslct a\npgqid id\nprint id == a\npgclos\npgqid id\nprint id\npgend\n",
         {"0", "pgdraw: No PGPLOT device open", "CLOSED", "1", "0"}},
        {"default colours 0 to 15",
         "pgopen \"/NULL\"\n" + colours(0, 15) + "pgpage\n" + colours(2, 2) + "pgend\n",
         {"1", "1", "1", "0", "0", "0", "1", "0", "0", "0", "1", "0", "0", "0", "1", "0", "1", "1",
          "1", "0", "1", "1", "1", "0", "1", "0.5", "0", "0.5", "1", "0", "0", "1", "0.5",
          "0", "0.5", "1", "0.5", "0", "1", "1", "0", "0.5", "0.33", "0.33", "0.33", "0.66",
          "0.66", "0.66", "1", "0", "0"}},
    };
    // Some expected values worked out: a character is 6.375 / 50 = 0.1275 inches or 600 / 50 = 12
    // pixels high, and pixels over inches is 800 / 8.5 = 94.1176. Hue 0 is blue, 120 red and 240
    // green, and -300 wraps to 60, where lightness 0.75 and saturation 0.5 give 0.875 and 0.625. A
    // pgline of a single point leaves the pen at 3, 9.
    for (const queryCase &c : cases) {
        const lines out = plotConsole(c.script);
        // The loop below indexes both lists with the same k, so their sizes must agree first. A
        // mismatch ends the test, including the cases after this one.
        ASSERT_EQ(out.size(), c.expected.size()) << c.name << ": " << ::testing::PrintToString(out);
        for (size_t k = 0; k < out.size(); ++k)
            EXPECT_TRUE(sameLine(out[k], c.expected[k]))
                << c.name << ", line " << k + 1 << ": " << out[k] << " for " << c.expected[k];
    }
}

// What a PNG shows in colour index 2 and 8 is PGPLOT's red and orange.
TEST_F(Pgplot, DefaultColoursAreDrawn) {
    const std::string file = plotDirectory() + "/colours.png";
    unlink(file.c_str());
    EXPECT_EQ(plotConsole("pgbeg 0, \"" + file + "/PNG\", 1, 1\npgsvp 0, 1, 0, 1\n"
                          "pgswin 0, 10, 0, 10\npgslw 10\npgsci 2\npgline 2, [0, 10], [2.5, 2.5]\n"
                          "pgsci 8\npgline 2, [0, 10], [7.5, 7.5]\npgend\n"),
              lines{});
    // Pixels are indexed by row from the top, then column. The window is 10 high, so y = 2.5 lies
    // at row 600 - 150 = 450 and y = 7.5 at row 150. The line width of 10 keeps the sampled row
    // inside the stroke.
    EXPECT_EQ(plotPython("im, a = pixels('" + file + "')\n"
                         "print(tuple(a[450, 400, :3]), tuple(a[150, 400, :3]))\n"),
              "(255, 0, 0) (255, 128, 0)");
}

} // namespace

namespace {

// The cells 2 .. 3 x 2 .. 3 of a 4 x 3 colour array drawn over the window
// give the same picture as the 2 x 2 array of those colours drawn whole:
// pgpixl hands giza only the cells it draws.
TEST(PgplotPixels, APartOfTheArrayDrawsAsThatPartAlone) {
    // No fixture files are needed here because both arrays are written out in the scripts.
    const std::string dir = plotDirectory();
    const std::string part = dir + "/pixl-part.png", whole = dir + "/pixl-whole.png";
    unlink(part.c_str());
    unlink(whole.c_str());
    const std::string frame = "pgsvp 0, 1, 0, 1\npgswin 0, 1, 0, 1\n";
    // The first index runs fastest, so the rows of the array are 0 to 3, 4 to 7 and 8 to 11.
    // Columns 2 to 3 of rows 2 to 3 are then 5, 6, 9 and 10, the array of the second picture.
    EXPECT_EQ(
        plotConsole("pgbeg 0, \"" + part + "/PNG\", 1, 1\n" + frame +
                    "pgpixl [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11], 4, 3, 2, 3, 2, 3, 0.2, 0.8, "
                    "0.3, 0.7\npgend\n"),
        std::vector<std::string>{});
    EXPECT_EQ(plotConsole("pgbeg 0, \"" + whole + "/PNG\", 1, 1\n" + frame +
                          "pgpixl [5, 6, 9, 10], 2, 2, 1, 2, 1, 2, 0.2, 0.8, 0.3, 0.7\npgend\n"),
              std::vector<std::string>{});
    // The shapes are compared first, so the pixel comparison is made on arrays of equal size. The
    // colour count rules out two pictures that agree because both are blank.
    const std::string s = plotPython("ia, a = pixels('" + part + "')\nib, b = pixels('" + whole +
                                     "')\nprint(a.shape == b.shape and bool((a == b).all()), "
                                     "len(np.unique(a.reshape(-1, 4), axis=0)))\n");
    // Equal, and the four colours and the background are there.
    EXPECT_EQ(s, "True 5") << s;
}

} // namespace
