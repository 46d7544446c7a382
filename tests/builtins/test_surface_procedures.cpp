// The language's three-dimensional drawing procedures as a user types them:
// grids held by variables keep their element type, results reach the named
// variables, and surface and shade draw pictures.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <QImage>

#include <cstdlib>
#include <string>

#include "console_runner.h"

namespace {

const std::string dir = zz::testPath("surface_procedures");

// Counts the pixels whose red, green and blue add up to less than 700 of 765, so white and
// near-white background is left out: (240, 240, 240) gives 720 and does not count. A file that
// cannot be loaded gives a null image of height 0, hence 0 pixels.
long drawnPixels(const std::string &path) {
    QImage image(QString::fromStdString(path));
    long n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += qRed(p) + qGreen(p) + qBlue(p) < 700;
        }
    return n;
}

TEST(SurfaceProcedures, DrawAndGiveResultsBack) {
    // Starting from an empty directory keeps pictures of an earlier run from satisfying the pixel
    // counts below.
    ASSERT_EQ(std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str()), 0);
    const ConsoleRun run = runConsole(
        "g = [[1, 2, 3, 4], [2, 5, 6, 3], [1, 4, 9, 2]]\nsetbitpix g, 16\n"
        "pgbeg 0, \"" + dir + "/brisko.png/PNG\", 1, 1\npgenv 0, 1, 0, 1, 1, -2\n"
        "brisko g, 4, 3, 1.0, 30\npgend\nprint getbitpix(g)\n"
        "pgbeg 0, \"" + dir + "/ball.png/PNG\", 1, 1\npgenv -1, 1, -1, 1, 1, -2\n"
        "n = 0\nsbfint [1.0, 1.0, 1.0], 0, 1, 1, n\ncolint [1.0, 0.0, 0.0], 20, 40, 0.8, 0.3, 2\n"
        "x = 0\ny = 0\nr = 0\nsbball [0, 0, 10], [0.5, 0, 0], 0.25, 20, 40, [1, 1, 1], 1, x, y, r\n"
        "sbfcls 1\npgend\nprint n\nprint x\nprint r\n"
        "sbfint [1.0, 1.0], 0, 1, 1, n\nsbfbkg 1.5, 2, 0\n"
        "plotdevice = \"" + dir + "/surface.png/PNG\"\nsurface g, 30, 1\n"
        "plotdevice = \"" + dir + "/shade.png/PNG\"\nshade g\n");
    // In order: the element type of g after brisko, then n, x and r. The last three were set to 0
    // beforehand, so these values must come from the procedures.
    EXPECT_NE(run.output.find("\n16\n4\n   0.5\n  0.25\n"), std::string::npos) << run.output;
    // The two faulty calls must be reported without ending the script, because surface and shade
    // come after them.
    EXPECT_NE(run.output.find("sbfint: Argument 1 holds too few elements"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("sbfbkg: Argument 1"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("not implemented"), std::string::npos) << run.output;
    for (const char *f : {"brisko", "ball", "surface", "shade"})
        EXPECT_GT(drawnPixels(dir + "/" + f + ".png"), 2000) << f;
}

} // namespace
