// The ready-made plot, measurement and three-dimensional drawing entry
// points: they draw byte for byte what the language's procedures draw, the
// drawing kit puts its objects where they belong, results reach the result
// arguments, and bad arguments get their messages.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <QImage>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Fits.h"
#include "builtinRegistry.h"
#include "console_runner.h"
#include "console_sink.h"
#include "davaveType.h"
#include "entryPoints.h"
#include "entry_values.h"
#include "pgxtal.h"
#include "temporaries.h"
#include "variables.h"
#include "writefits.h"

using namespace entryvalues;

namespace {

// Each test draws into a folder of its own below this one (tests of this
// suite run side by side).
const std::string root = zz::testPath("plot_entries");

// The folder of one test, emptied of what an earlier run left.
std::string freshFolder(const char *name) {
    const std::string folder = root + "/" + name;
    // mkdir -p also creates the root folder when it is absent, and it runs only if the removal
    // succeeded. A failure is recorded, but the path is returned all the same.
    EXPECT_EQ(std::system(("rm -rf " + folder + " && mkdir -p " + folder).c_str()), 0);
    return folder;
}

// Gives an empty string for a file that cannot be opened, so a comparison of two results needs a
// size check beside it.
std::string fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void setVariable(const char *name, const davaveType &value) {
    // Puts a value under a name where the entry points look variables up. This is how the plot
    // procedures learn their output device, through plotdevice.
    storeVariable(createVariable(name), value.toConValue());
}

// Shares the folder name dir between a test and its helpers. Each test that draws to files must
// set it before it calls writeFixtures, fixture or kitScene, since it starts empty and otherwise
// keeps the previous test's folder.
class PlotEntries : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Functions and procedures are checked apart, as either registry may already have been
        // filled by another suite in the same process.
        if (functionRegistry.empty()) registerFunctions();
        if (procedureRegistry.empty()) registerProcedures();
    }
    // The fixture files in dir: a blob on a slope, a three-plane cube, its mask, a statistics table
        // of ten frames and a vector.
    static void writeFixtures() {
        Fits g, cube, mask, table, y;
        // The blob peaks at column 9, row 7 counted from 0, with the value 1 + 0.09. Counted from
        // 1 that is pixel (10, 8), the centre the radial plot is given.
        g.create(20, 15, Fits::R4);
        for (int j = 0; j < 15; ++j)
            for (int i = 0; i < 20; ++i)
                g.r4data[j * 20 + i] = static_cast<float>(std::exp(-((i - 9) * (i - 9) + (j - 7) * (j - 7)) / 12.0) +
                                                          0.01 * i);
        cube.create(6, 5, 3, Fits::R4);
        for (long k = 0; k < cube.elementCount; ++k) cube.r4data[k] = static_cast<float>(k % 11);
        // One plane of ones with the 6 x 5 size of the cube's planes, so every pixel of a plane is
        // selected.
        mask.create(6, 5, Fits::R4);
        for (long k = 0; k < mask.elementCount; ++k) mask.r4data[k] = 1.0f;
        // Seven columns by ten rows, one row per frame. The values repeat in a fixed pattern
        // between 0 and 12, so both sides of the comparison read the same numbers on every run.
        table.create(7, 10, Fits::R4);
        for (long k = 0; k < table.elementCount; ++k) table.r4data[k] = static_cast<float>((k * 7) % 13);
        y.create(10, 1, Fits::R4);
        // The squares are taken modulo 17, which gives 0, 1, 4, 9, 16, 8, 2, 15, 13, 13: a curve
        // that rises and falls and starts at zero.
        for (int k = 0; k < 10; ++k) y.r4data[k] = static_cast<float>(k * k % 17);
        const std::pair<const char *, Fits *> files[] = {
            {"g", &g}, {"cube", &cube}, {"mask", &mask}, {"table", &table}, {"y", &y}};
        for (const auto &f : files) {
            // The value handed to writefits points at a copy from newTempFits, not at the local
            // arrays, which end with this function.
            Fits *copy = newTempFits();
            copy->copy(*f.second);
            davaveType v;
            v.type = typeFits;
            v.fvalue = copy;
            davaveProcedure_writefits(davaveType((dir + "/" + f.first + ".fits").c_str()), v);
        }
    }
    // Being static, it can be used by lambdas that capture nothing, and they read it when they
    // run, not when the table is built.
    static std::string dir;
    // The fixture array read back, held by no variable.
    static davaveType fixture(const char *name) {
        davaveType v;
        v.type = typeFits;
        // A new array is read from disk on each call, so a procedure that changes its argument
        // cannot affect a later case. A failed read is recorded, but the value is still returned.
        v.fvalue = newTempFits();
        EXPECT_TRUE(v.fvalue->ReadFits((dir + "/" + name + ".fits").c_str()));
        return v;
    }
};

std::string PlotEntries::dir;

// Builds the script lines that load each fixture into a console variable of the same name. The
// case lines can then say g or y where the entry side says fixture("g") or fixture("y").
std::string readFixtures(const std::string &dir) {
    std::string lines;
    for (const char *name : {"g", "cube", "mask", "table", "y"})
        lines += std::string(name) + " = readfits(\"" + dir + "/" + name + ".fits\")\n";
    return lines;
}

// A small scene of the drawing kit in a square window, and the same lines
// for the console.
void kitScene(const std::string &file) {
    // Opens the page that the console side opens with the pgbeg line of its case. Otherwise the
    // calls match kitLines step by step, so a change here needs the same change there.
    davaveProcedure_pgbeg(davaveType(0), davaveType((file + "/PNG").c_str()), davaveType(1), davaveType(1));
    // Both axes run from -1 to 1 with equal scales, and axis style -2 draws no box. The picture
    // therefore holds nothing but the scene itself.
    davaveProcedure_pgenv(davaveType(-1.0), davaveType(1.0), davaveType(-1.0), davaveType(1.0), davaveType(1),
                          davaveType(-2));
    davaveType n;
    // Starts the frame the objects are drawn into and sets its background to dark blue, so it has
    // to come before them. The frame number comes back in n.
    davaveProcedure_sbfint(array({0.0, 0.0, 0.3}), davaveType(0), davaveType(1), davaveType(1), n);
    // Indices 20 to 40 become shades of red and, in the next call, 41 to 60 shades of green. The
    // ball and the rod are given exactly these ranges, which is how the pixel test tells them
    // apart.
    davaveProcedure_colint(array({1.0, 0.1, 0.1}), davaveType(20), davaveType(40), davaveType(0.8),
                           davaveType(0.3), davaveType(2.0));
    davaveProcedure_colint(array({0.1, 1.0, 0.1}), davaveType(41), davaveType(60), davaveType(0.8),
                           davaveType(0.0), davaveType(1.0));
    davaveType x0, y0, r0;
    // The eye is on the z axis at 10 and the ball of radius 0.5 sits at the origin. Its projection
    // is therefore centred on (0, 0) with radius 0.5, and that is what comes back in x0, y0 and
    // r0.
    davaveProcedure_sbball(array({0.0, 0.0, 10.0}), array({0.0, 0.0, 0.0}), davaveType(0.5), davaveType(20),
                           davaveType(40), array({1.0, 1.0, 1.0}), davaveType(1), x0, y0, r0);
    davaveProcedure_sbrod(array({0.0, 0.0, 10.0}), array({-0.9, -0.8, 0.0}), array({0.9, -0.8, 0.0}),
                          davaveType(0.08), davaveType(41), davaveType(60), array({1.0, 1.0, 1.0}), davaveType(12),
                          davaveType(1));
    davaveProcedure_sbline(array({0.0, 0.0, 10.0}), array({-0.9, 0.9, 0.0}), array({0.9, 0.9, 0.0}),
                           davaveType(7), davaveType(0));
    davaveProcedure_sbtext(array({0.0, 0.0, 10.0}), davaveType("kit"), davaveType(1), array({0.0, 0.7, 0.0}),
                           davaveType(0.5), array({1.0, 0.0, 0.0, 0.0, 1.0, 0.0}), davaveType(1.5));
    // The objects exist only in the frame until this call puts it on the page, so it has to come
    // after the last of them and before pgend.
    davaveProcedure_sbfcls(davaveType(1));
    davaveProcedure_pgend();
}
// The console twin of kitScene, without the pgbeg line that its case supplies. The result
// variables are assigned before they are passed, and the four prints at the end expose them to the
// test.
const char *const kitLines = "pgenv -1.0, 1.0, -1.0, 1.0, 1, -2\nn = 0\nsbfint [0.0, 0.0, 0.3], 0, 1, 1, n\n"
                             "colint [1.0, 0.1, 0.1], 20, 40, 0.8, 0.3, 2.0\n"
                             "colint [0.1, 1.0, 0.1], 41, 60, 0.8, 0.0, 1.0\n"
                             "x0 = 0.0\ny0 = 0.0\nr0 = 0.0\n"
                             "sbball [0.0, 0.0, 10.0], [0.0, 0.0, 0.0], 0.5, 20, 40, [1.0, 1.0, 1.0], 1, x0, y0, r0\n"
                             "sbrod [0.0, 0.0, 10.0], [-0.9, -0.8, 0.0], [0.9, -0.8, 0.0], 0.08, 41, 60, "
                             "[1.0, 1.0, 1.0], 12, 1\n"
                             "sbline [0.0, 0.0, 10.0], [-0.9, 0.9, 0.0], [0.9, 0.9, 0.0], 7, 0\n"
                             "sbtext [0.0, 0.0, 10.0], \"kit\", 1, [0.0, 0.7, 0.0], 0.5, "
                             "[1.0, 0.0, 0.0, 0.0, 1.0, 0.0], 1.5\n"
                             "sbfcls 1\npgend\nprint n\nprint x0\nprint y0\nprint r0\n";

// One drawing made twice: entry runs at once in the test process, and lines are added to the
// script run afterwards. Both must leave the same picture.
struct drawCase {
    const char *name;
    std::function<void()> entry;
    const char *lines; // console lines after plotdevice is set
};

TEST_F(PlotEntries, DrawsAsTheBuiltinsDraw) {
    CapturedConsole console;
    // Set before anything else because the fixtures are written below it and the case lambdas read
    // them back from it.
    dir = freshFolder("draws");
    writeFixtures();
    const std::vector<drawCase> cases = {
        {"plot", [] { davaveProcedure_plot(fixture("y")); }, "plot y\n"},
        {"plotxy",
         [] {
             davaveProcedure_plot(fixture("y"), fixture("y"), txString("xlog"), txString("ylog"));
             davaveProcedure_pgend();
         },
         "plot y, y, /xlog, /ylog\npgend\n"},
        {"plotrange", [] { davaveProcedure_plot(fixture("y"), davaveType(0), davaveType(30)); }, "plot y, 0, 30\n"},
        {"contour", [] { davaveProcedure_contour(fixture("g"), array({10, 50, 90})); }, "contour g, [10, 50, 90]\n"},
        {"display", [] { davaveProcedure_display(fixture("g"), davaveType(0.0), davaveType(0.8)); },
         "display g, 0.0, 0.8\n"},
        {"displayall", [] { davaveProcedure_display(fixture("g")); }, "display g\n"},
        {"radial", [] { davaveProcedure_radialplot(fixture("g"), davaveType(10), davaveType(8), davaveType(5)); },
         "radialplot g, 10, 8, 5\n"},
        {"shade", [] { davaveProcedure_shade(fixture("g")); }, "shade g\n"},
        {"ssaplot",
         [] {
             // The page is ended explicitly on both sides, here and in the script lines of the
             // case.
             davaveProcedure_ssaplot(fixture("table"), davaveType("run 7"));
             davaveProcedure_pgend();
         },
         "ssaplot table, \"run 7\"\npgend\n"},
        {"spec3d", [] { davaveProcedure_spec3d(fixture("cube"), fixture("mask")); }, "spec3d cube, mask\n"},
        {"surface", [] { davaveProcedure_surface(fixture("g"), davaveType(30.0), davaveType(2)); },
         "surface g, 30.0, 2\n"},
        {"brisko",
         [] {
             // brisko draws on a page that is already open, so this case opens its own. The file
             // name must follow the pattern the loop expects, the case name followed by _e.png.
             davaveProcedure_pgbeg(davaveType(0), davaveType((dir + "/brisko_e.png/PNG").c_str()), davaveType(1),
                                   davaveType(1));
             davaveProcedure_pgenv(davaveType(0), davaveType(1), davaveType(0), davaveType(1), davaveType(1),
                                   davaveType(-2));
             // 20 and 15 are the columns and rows of the fixture g, and their product may not
             // exceed its number of elements.
             davaveProcedure_brisko(fixture("g"), davaveType(20), davaveType(15), davaveType(1.5),
                                    davaveType(-20.0));
             davaveProcedure_pgend();
         },
         "pgbeg 0, plotdevice, 1, 1\npgenv 0, 1, 0, 1, 1, -2\nbrisko g, 20, 15, 1.5, -20.0\npgend\n"},
        {"kit", [] { kitScene(dir + "/kit_e.png"); }, "pgbeg 0, plotdevice, 1, 1\n"},
    };
    std::string script = readFixtures(dir) + "c = 0.5\n";
    for (const drawCase &c : cases) {
        // Entry pictures end in _e.png and console pictures in _c.png. The variable is set again
        // for each case, so a drawing cannot overwrite the one before it.
        setVariable("plotdevice", davaveType((dir + "/" + c.name + "_e.png/PNG").c_str()));
        c.entry();
        script += std::string("plotdevice = \"") + dir + "/" + c.name + "_c.png/PNG\"\n" + c.lines;
        // The table holds only the opening line for this case; the scene has to follow it
        // directly, while that page is open.
        if (std::string(c.name) == "kit") script += kitLines;
    }
    const ConsoleRun run = runConsole(script);
    for (const drawCase &c : cases) {
        const std::string entry = fileBytes(dir + "/" + c.name + "_e.png");
        // A picture that was never written reads as empty on both sides and would compare equal,
        // so a minimum size is required first.
        ASSERT_GT(entry.size(), 1000u) << c.name << "\n" << run.output;
        EXPECT_TRUE(entry == fileBytes(dir + "/" + c.name + "_c.png")) << c.name << "\n" << run.output;
    }
    // The kit's results reached the console's variables: the frame count,
    // the ball's projected centre and radius.
    EXPECT_NE(run.output.find("\n4\n     0\n     0\n   0.5\n"), std::string::npos) << run.output;
    // The type checker's refusals contain these words, so a script call turned away for its
    // argument types shows up here even if the pictures agree.
    EXPECT_EQ(run.output.find("wrong type"), std::string::npos) << run.output;
}

// The sum of the three channels, from 0 for black to 765 for white.
int brightness(QRgb p) { return qRed(p) + qGreen(p) + qBlue(p); }

TEST_F(PlotEntries, KitObjectsLandWhereTheyBelong) {
    CapturedConsole console;
    dir = freshFolder("where");
    kitScene(dir + "/where.png");
    QImage image(QString::fromStdString(dir + "/where.png"));
    // A null image means that the file is missing or could not be decoded; the pixel reads below
    // would then be out of range.
    ASSERT_FALSE(image.isNull());
    // The window's square viewport, found as the extent of the dark blue
    // background colour.
    int x1 = image.width(), x2 = -1, y1 = image.height(), y2 = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The background was set to (0, 0, 0.3), and 0.3 of 255 is about 76, in the middle of
            // the accepted range of blue.
            if (qRed(p) < 10 && qGreen(p) < 10 && qBlue(p) > 60 && qBlue(p) < 90) {
                // The extent starts inverted, with the minima at the image size and the maxima at
                // -1, so the first match sets all four. If nothing matches, the width is negative
                // and the assertion below stops the test.
                x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
            }
        }
    ASSERT_GT(x2 - x1, 100);
    // Maps window coordinates from -1 to 1 onto the extent just found. With x1 = 100 and x2 = 500,
    // wx = 0.25 gives 100 + 0.625 * 400 = 350. The vertical axis is turned over because image rows
    // count downward.
    auto at = [&](double wx, double wy) {
        return image.pixel(static_cast<int>(x1 + (wx + 1) / 2 * (x2 - x1)), static_cast<int>(y2 - (wy + 1) / 2 * (y2 - y1)));
    };
    // Ball: red, lit toward the upper right; rod: green; corner: background.
    const QRgb centre = at(0, 0), lit = at(0.25, 0.25), shadow = at(-0.3, -0.3), rod = at(0, -0.8),
               corner = at(-0.95, -0.5);
    EXPECT_GT(qRed(centre), qGreen(centre) + 60);
    // Both points are inside the radius of 0.5, at distances of about 0.35 and 0.42, so the
    // shading of the ball is compared and not its edge.
    EXPECT_GT(brightness(lit), brightness(shadow));
    EXPECT_GT(qGreen(rod), qRed(rod) + 60);
    EXPECT_LT(qRed(corner), 10);
    EXPECT_GT(qBlue(corner), 60);
    // Nothing of the ball outside its radius.
    EXPECT_LT(qRed(at(0.6, 0)), 10);
}

TEST_F(PlotEntries, SurfacesDrawWhereTheDataAre) {
    CapturedConsole console;
    dir = freshFolder("iso");
    // An iso-surface of a centred blob and a height surface, side by side.
    davaveProcedure_pgbeg(davaveType(0), davaveType((dir + "/iso.png/PNG").c_str()), davaveType(1), davaveType(1));
    // The window is 4 wide and 2 high, so each surface has a half of its own: the blob left of x =
    // 0, the heights right of it.
    davaveProcedure_pgenv(davaveType(-2.0), davaveType(2.0), davaveType(-1.0), davaveType(1.0), davaveType(1),
                          davaveType(-2));
    davaveType n;
    // A white background has equal red and blue, so the colour test at the end counts only the
    // surfaces.
    davaveProcedure_sbfint(array({1.0, 1.0, 1.0}), davaveType(0), davaveType(1), davaveType(1), n);
    davaveProcedure_colint(array({0.2, 0.2, 1.0}), davaveType(20), davaveType(40), davaveType(0.8),
                           davaveType(0.2), davaveType(2.0));
    // Nine points per axis hold 16 minus the squared distance from the middle point. The level 7
    // asked for below is reached at a squared distance of 9, a sphere of radius 3 grid steps.
    std::vector<double> blob;
    for (int k = 0; k <= 8; ++k)
        for (int j = 0; j <= 8; ++j)
            for (int i = 0; i <= 8; ++i) blob.push_back(16.0 - ((i - 4) * (i - 4) + (j - 4) * (j - 4) + (k - 4) * (k - 4)));
    // The lattice starts at (-1.9, -0.9, -0.9) and each side is 1.8 long, so a step is 1.8 / 8 =
    // 0.225. The sphere is centred at x = -1 with radius 0.675 and ends near x = -0.33. The counts
    // passed are intervals, one less than the points.
    davaveProcedure_sbsurf(array({0.0, 0.0, 20.0}), array({-1.9, -0.9, -0.9, 1.8, 0, 0, 0, 1.8, 0, 0, 0, 1.8}),
                           array(blob, 81), davaveType(8), davaveType(8), davaveType(8), davaveType(7.0),
                           davaveType(20), davaveType(40), array({1.0, 1.0, 1.0}), davaveType(0));
    // Eleven points per axis with heights from 0 to 20, the range passed to sb2srf. The base runs
    // from x = 0.2 to 1.8, which leaves a gap between it and the sphere.
    std::vector<double> heights;
    for (int j = 0; j <= 10; ++j)
        for (int i = 0; i <= 10; ++i) heights.push_back(i + j);
    davaveProcedure_sb2srf(array({0.0, 0.0, 20.0}), array({0.2, -0.9, 0.0, 1.6, 0, 0, 0, 1.8, 0}),
                           array(heights, 11), davaveType(10), davaveType(10), davaveType(0.0), davaveType(20.0),
                           davaveType(0.5), davaveType(20), davaveType(40), davaveType(2), array({0.0, 0.0, 1.0}),
                           davaveType(0));
    davaveProcedure_sbfcls(davaveType(1));
    davaveProcedure_pgend();
    QImage image(QString::fromStdString(dir + "/iso.png"));
    ASSERT_FALSE(image.isNull());
    // Blue where each surface lies, white in the gap between and outside.
    long leftBlue = 0, rightBlue = 0, gapBlue = 0;
    const int w = image.width(), h = image.height();
    // Only the middle third of the rows is scanned; both objects are centred vertically and cross
    // it.
    for (int y = h / 3; y < 2 * h / 3; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = image.pixel(x, y);
            // The conditional picks one of the three counters and the increment applies to that
            // one. Pixels from 45 to 53 percent of the width count as gap, those to either side as
            // left or right.
            if (qBlue(p) > qRed(p) + 40) (x < w * 0.45 ? leftBlue : x > w * 0.53 ? rightBlue : gapBlue)++;
        }
    EXPECT_GT(leftBlue, 1000);
    EXPECT_GT(rightBlue, 1000);
    EXPECT_LT(gapBlue, 50);
}

// Pixels of a PNG that are not the white background.
long drawnPixels(const std::string &path) {
    QImage image(QString::fromStdString(path));
    // An image that cannot be loaded has no rows or columns, so the count stays 0 and fails the
    // callers' minimum.
    long n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += brightness(image.pixel(x, y)) < 700;
    // White is 765, and anything from 700 up still counts as background, so very faint shades are
    // left out of the result.
    return n;
}

TEST_F(PlotEntries, EveryKitObjectDraws) {
    CapturedConsole console;
    dir = freshFolder("objects");
    const davaveType eye = array({0.0, 0.0, 10.0}), light = array({1.0, 1.0, 1.0});
    // An origin followed by three axis vectors: a unit cube from -0.5 to 0.5 on each axis, centred
    // on the point the eye looks at.
    const davaveType lattice = array({-0.5, -0.5, -0.5, 1, 0, 0, 0, 1, 0, 0, 0, 1});
    // Five points per axis with values i + j + k, from 0 in one corner to 12 in the opposite one.
    // The slice uses that whole range, and the level 6 of the transparent surface passes through
    // the centre of the cube.
    std::vector<double> grid;
    for (int k = 0; k <= 4; ++k)
        for (int j = 0; j <= 4; ++j)
            for (int i = 0; i <= 4; ++i) grid.push_back(i + j + k);
    struct Case {
        const char *name;
        // The lambdas capture the shared vectors and results by reference, so a plain function
        // pointer would not do.
        std::function<void()> draw;
    };
    // Shared by the cases and checked after the loop. Two of them write these, the ellipsoid first
    // and then the ball, so the check depends on no later case writing them.
    davaveType x0, y0, r0;
    const Case cases[] = {
        {"elip",
         [&] {
             davaveProcedure_sbelip(eye, array({0.2, 0.0, 0.0}), array({0.5, 0, 0, 0, 0.3, 0, 0, 0, 0.3}),
                                    davaveType(20), davaveType(40), light, davaveType(1), davaveType(1),
                                    davaveType(30.0), x0, y0, r0);
         }},
        {"tbal",
         [&] {
             davaveProcedure_sbtbal(eye, array({0.0, 0.0, 0.0}), davaveType(0.5), davaveType(20), davaveType(40), light,
                                    davaveType(0), x0, y0, r0, davaveType(1));
         }},
        {"cone",
         [&] {
             davaveProcedure_sbcone(eye, array({0.0, -0.5, 0.0}), array({0.0, 0.5, 0.0}), davaveType(0.4),
                                    davaveType(20), davaveType(40), light, davaveType(16));
         }},
        {"plan",
         [&] {
             // Four vertices need 4 x 3 = 12 coordinates, listed around the outline of a square.
             davaveProcedure_sbplan(eye, davaveType(4), array({-0.5, -0.5, 0, 0.5, -0.5, 0, 0.5, 0.5, 0, -0.5, 0.5, 0}),
                                    davaveType(20), davaveType(40), light);
         }},
        {"plnt",
         [&] {
             // The vertex count is given as a real here and as an integer in the case before; both
             // are accepted.
             davaveProcedure_sbplnt(eye, davaveType(3.0), array({-0.5, -0.5, 0, 0.5, -0.5, 0, 0.0, 0.5, 0}),
                                    davaveType(20), davaveType(40), light, davaveType(1));
         }},
        {"slic",
         [&] {
             davaveProcedure_sbslic(eye, lattice, array(grid, 25), davaveType(4), davaveType(4), davaveType(4),
                                    davaveType(0.0), davaveType(12.0), davaveType(20), davaveType(40),
                                    array({0.0, 0.0, 1.0}), array({0.0, 0.0, 0.0}), davaveType(1));
         }},
        {"cpln",
         [&] {
             davaveProcedure_sbcpln(eye, lattice, davaveType(20), davaveType(40), light, array({1.0, 0.0, 1.0}),
                                    array({0.0, 0.0, 0.0}), davaveType(1), davaveType(0));
         }},
        {"tsur",
         [&] {
             davaveProcedure_sbtsur(eye, lattice, array(grid, 25), davaveType(4), davaveType(4), davaveType(4),
                                    davaveType(6.0), davaveType(20), davaveType(40), light, davaveType(1),
                                    davaveType(2));
         }},
    };
    // Each object gets a page and a white frame of its own, so the pixel count of one file
    // measures that object alone.
    for (const Case &c : cases) {
        const std::string file = dir + "/obj_" + c.name + ".png";
        davaveProcedure_pgbeg(davaveType(0), davaveType((file + "/PNG").c_str()), davaveType(1), davaveType(1));
        davaveProcedure_pgenv(davaveType(-1.0), davaveType(1.0), davaveType(-1.0), davaveType(1.0), davaveType(1),
                              davaveType(-2));
        davaveType n;
        davaveProcedure_sbfint(array({1.0, 1.0, 1.0}), davaveType(0), davaveType(1), davaveType(1), n);
        // Two colours of three components each are spread over indices 20 to 40, the range that
        // the objects are shaded with. The table has to be in place before the object is drawn.
        davaveProcedure_coltab(array({0.0, 0.0, 0.5, 0.0, 0.5, 1.0}), davaveType(2), davaveType(1.0), davaveType(20),
                               davaveType(40));
        c.draw();
        davaveProcedure_sbfcls(davaveType(1));
        davaveProcedure_pgend();
        EXPECT_GT(drawnPixels(file), 3000) << c.name;
    }
    // The last ball's projection: centre (0, 0), radius 0.5.
    EXPECT_EQ(x0.type, typeDbl);
    EXPECT_DOUBLE_EQ(r0.dvalue, 0.5);

    // A saved frame is shown again after the working one was cleared and
    // given a shaded background.
    const std::string saved = dir + "/saved.png", cleared = dir + "/cleared.png";
    davaveType n;
    davaveProcedure_pgbeg(davaveType(0), davaveType((saved + "/PNG").c_str()), davaveType(1), davaveType(1));
    davaveProcedure_pgenv(davaveType(-1.0), davaveType(1.0), davaveType(-1.0), davaveType(1.0), davaveType(1),
                          davaveType(-2));
    davaveProcedure_sbfint(array({1.0, 1.0, 1.0}), davaveType(0), davaveType(1), davaveType(1), n);
    // One table from red to blue is shared out: the ball uses indices 20 to 30, the background 31
    // to 40.
    davaveProcedure_colsrf(array({1.0, 0.0, 0.0, 0.0, 0.0, 1.0}), davaveType(2), davaveType(1.0), davaveType(20),
                           davaveType(40), davaveType(2), davaveType(0.8), davaveType(0.2), davaveType(2.0));
    davaveProcedure_sbball(eye, array({0.0, 0.0, 0.0}), davaveType(0.5), davaveType(20), davaveType(30), light,
                           davaveType(0), x0, y0, r0);
    // Keeps the frame with the ball as number 2. It has to come before the next sbfint, which
    // starts the working frame afresh.
    davaveProcedure_sbfsav(davaveType(2));
    davaveProcedure_sbfint(array({1.0, 1.0, 1.0}), davaveType(0), davaveType(1), davaveType(1), n);
    davaveProcedure_sbfbkg(davaveType(31), davaveType(40), davaveType(1));
    // Shows the saved frame, so this file must hold the ball alone, without the shaded background
    // that was given to the working frame a moment ago.
    davaveProcedure_sbfcls(davaveType(2));
    davaveProcedure_pgend();
    davaveProcedure_pgbeg(davaveType(0), davaveType((cleared + "/PNG").c_str()), davaveType(1), davaveType(1));
    davaveProcedure_pgenv(davaveType(-1.0), davaveType(1.0), davaveType(-1.0), davaveType(1.0), davaveType(1),
                          davaveType(-2));
    // No new frame is started for this page. What appears is the working frame as it was left,
    // which has to outlast the closing of the first page.
    davaveProcedure_sbfcls(davaveType(1));
    davaveProcedure_pgend();
    // The ball covers part of its page and the background all of it. Had both files shown the same
    // frame, the counts would be equal and the last check would fail.
    const long ball = drawnPixels(saved), background = drawnPixels(cleared);
    EXPECT_GT(ball, 20000);
    EXPECT_LT(ball, background); // the shaded background fills the whole frame
}

TEST_F(PlotEntries, ResultArgumentsReceiveTheMeasures) {
    CapturedConsole console;
    Fits f;
    f.create(12, 6, Fits::R4);
    davaveType image = array(std::vector<double>(72, 0.0), 6);
    // Rows of 12 values follow one another, so index 3 * 12 + 2 is the third column of the fourth
    // row. As the only pixel that is not zero, it is the centroid exactly.
    image.fvalue->r8data[3 * 12 + 2] = 5.0; // pixel (3, 4)
    // x starts as text to show that the result replaces the type as well as the value.
    davaveType x("text"), y, z;
    davaveProcedure_centroid(image, x, y);
    EXPECT_EQ(x.type, typeDbl);
    EXPECT_DOUBLE_EQ(x.dvalue, 3.0);
    EXPECT_DOUBLE_EQ(y.dvalue, 4.0);
    davaveType box = array(std::vector<double>(72, 0.0), 6);
    // Sets columns 4 to 8 of rows 1 and 2, counted from 0. The limits count from 1, hence the
    // expected 5, 9, 2, 3.
    for (int i = 4; i <= 8; ++i) box.fvalue->r8data[1 * 12 + i] = box.fvalue->r8data[2 * 12 + i] = 1.0;
    davaveType b[4];
    davaveProcedure_limits(box, b[0], b[1], b[2], b[3]);
    EXPECT_EQ(b[0].type, typeCon);
    EXPECT_EQ((std::vector<int>{b[0].lvalue, b[1].lvalue, b[2].lvalue, b[3].lvalue}), (std::vector<int>{5, 9, 2, 3}));
    // With two result arguments only the column limits are returned. They start as reals and must
    // come back as integers.
    davaveType only[2] = {davaveType(0.5), davaveType(0.5)};
    davaveProcedure_limits(box, only[0], only[1]);
    EXPECT_EQ(only[1].type, typeCon);
    EXPECT_EQ(only[1].lvalue, 9);

    // read: one line per result, typed by the variable; an array takes
    // nothing but uses its line up.
    const ConsoleRun run = runConsole("k = 0\ns = \"\"\nr = 1.5\na = [1, 2]\nread \"Give: \", k, s, r\n"
                                      "42 apples\nhello there\nno number\nprint k\nprint s\nprint r\n"
                                      "print a\n");
    EXPECT_NE(run.output.find("Give: "), std::string::npos) << run.output;
    // The integer takes the leading 42 and drops the rest of its line, the text takes its whole
    // line, and the real becomes 0 when the line holds no number.
    EXPECT_NE(run.output.find("42\nhello there\n     0\n"), std::string::npos) << run.output;
}

TEST_F(PlotEntries, BadArgumentsAreRefused) {
    CapturedConsole console;
    davaveFunction_pgopen(davaveType("/NULL"));
    // Messages about a type end in a newline and those about too few elements do not. The
    // comparison is exact, so both forms are part of what is checked.
    const struct {
        std::function<void()> call;
        const char *message;
    } cases[] = {
        {[] { davaveProcedure_plot(davaveType("y")); }, "First argument is of wrong type\n"},
        {[] { davaveProcedure_contour(array({1, 2}), davaveType(5)); }, "Second argument is of wrong type\n"},
        {[] { davaveProcedure_display(array({1, 2}), davaveType(0), davaveType("high")); },
         "Third argument is of wrong type\n"},
        {[] { davaveProcedure_ssaplot(array({1, 2}), davaveType(3)); }, "Second argument is of wrong type\n"},
        {[] { davaveProcedure_surface(davaveType(1), davaveType(30)); }, "First argument is of wrong type\n"},
        {[] {
             // The prompt has to be a text. The result needs a variable of its own, as it is
             // passed to be written to.
             davaveType r(0);
             davaveProcedure_read(davaveType(3), r);
         },
         "First argument is of wrong type\n"},
        {[] {
             davaveType x;
             davaveProcedure_centroid(davaveType(2), x);
         },
         "First argument is of wrong type\n"},
        {[] { davaveProcedure_sbfbkg(davaveType(1.5), davaveType(2), davaveType(0)); },
         "First argument is of wrong type\n"},
        {[] {
             // A background colour takes three components, and this array has two.
             davaveType n;
             davaveProcedure_sbfint(array({1, 1}), davaveType(0), davaveType(1), davaveType(1), n);
         },
         "sbfint: Argument 1 holds too few elements"},
        {[] {
             // Four vertices need 12 coordinates, but 9 are given, enough for three.
             davaveProcedure_sbplan(array({0, 0, 9}), davaveType(4.0), array({0, 0, 0, 1, 0, 0, 1, 1, 0}),
                                    davaveType(1), davaveType(2), array({1, 1, 1}));
         },
         "sbplan: Argument 3 holds too few elements"},
        {[] {
             // Two intervals per axis mean three points, so the grid needs 3 x 3 x 3 = 27 values
             // and is one short. The lattice before it has its full 12, which leaves argument 3 as
             // the one at fault.
             davaveProcedure_sbsurf(array({0, 0, 9}), array(std::vector<double>(12, 1.0)),
                                    array(std::vector<double>(26, 1.0)), davaveType(2), davaveType(2),
                                    davaveType(2), davaveType(0.5), davaveType(1), davaveType(2), array({1, 1, 1}),
                                    davaveType(0));
         },
         "sbsurf: Argument 3 holds too few elements"},
        {[] { davaveProcedure_coltab(array({1, 0, 0, 0, 1}), davaveType(2), davaveType(1.0), davaveType(1), davaveType(9)); },
         "coltab: Argument 1 holds too few elements"},
        {[] {
             // A grid of 4 x 3 needs 12 values, one more than the array holds.
             davaveProcedure_brisko(array(std::vector<double>(11, 1.0)), davaveType(4), davaveType(3), davaveType(1.0),
                                    davaveType(0.0));
         },
         "brisko: Argument 1 holds too few elements"},
    };
    for (const auto &c : cases) EXPECT_EQ(thrown(c.call), c.message);
    // sbtext of a text: the kit gets the characters and the length; without
    // a frame it draws nothing and throws nothing.
    EXPECT_EQ(thrown([] {
                  davaveProcedure_sbtext(array({0, 0, 9}), davaveType("abc"), davaveType(1), array({0, 0, 0}),
                                         davaveType(0.0), array({1, 0, 0, 0, 1, 0}), davaveType(1.0));
              }),
              "");
    davaveProcedure_pgend();
}

TEST_F(PlotEntries, DensityGridsBecomeFloatsOnlyWhenNoVariableHoldsThem) {
    CapturedConsole console;
    davaveFunction_pgopen(davaveType("/NULL"));
    davaveProcedure_pgenv(davaveType(0), davaveType(1), davaveType(0), davaveType(1), davaveType(1), davaveType(-2));
    davaveType held = array({1, 2, 3, 4, 5, 6}, 2, Fits::I2);
    // From here on a variable refers to the data, so the conversion to floats that brisko needs
    // must not be made in place. The array has to keep its 16-bit type.
    setVariable("zz_held_grid", held);
    davaveProcedure_brisko(held, davaveType(3), davaveType(2), davaveType(1.0), davaveType(30.0));
    EXPECT_EQ(held.fvalue->bitpix, Fits::I2);
    davaveType loose = array({1, 2, 3, 4, 5, 6}, 2, Fits::I2);
    // The same data with no variable behind them. Here the array itself is turned into floats, and
    // the check of the values shows that the conversion does not alter them.
    davaveProcedure_brisko(loose, davaveType(3), davaveType(2), davaveType(1.0), davaveType(30.0));
    EXPECT_EQ(loose.fvalue->bitpix, Fits::R4);
    EXPECT_EQ(valuesOf(loose), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    davaveProcedure_pgend();
}

TEST(KitRandomNumbers, FollowTheMinimalStandardGenerator) {
    // A zero state would stay zero in a purely multiplicative generator, yet a number is expected.
    // The figures fit a state combined by exclusive or with 123459876: times 16807, modulo
    // 2147483647, that gives 520932930, and the same exclusive or again gives the stored
    // 408360806.
    int state = 0;
    const float r = ran0(&state);
    EXPECT_EQ(r, static_cast<float>(520932930.0 / 2147483647.0));
    EXPECT_EQ(state, 408360806);
    // A long run stays strictly between 0 and 1.
    for (int k = 0; k < 10000; ++k) {
        const float v = ran0(&state);
        ASSERT_GT(v, 0.0f);
        // The upper bound is a real test in single precision, where a quotient within about 3e-8
        // of 1 rounds up to 1.0 itself.
        ASSERT_LT(v, 1.0f);
    }
}

} // namespace
