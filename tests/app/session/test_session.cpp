// The real program as a user meets it, on a virtual X server: a large image
// or cube opened from the command line keeps its centre when the first zoom
// is chosen; closing the main window ends the program whatever else is open
// (the script editor asks about an unsaved script first), and the settings
// store keeps the window size written at the end.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "python_runner.h"
#include "test_paths.h"

namespace {

std::string readFile(const std::string &path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The result lines of one driven run: the first word is the key.
std::map<std::string, std::string> drive(const std::string &arguments, std::string *all) {
    // A virtual X server of its own, which picks a free display itself, so
    // any number of these run at once.
    const std::string cmd = ZZ_SOURCE_DIR + "/tests/common/x-server 1280x1024x24 " ZZ_PYTHON3
                            " " + ZZ_SOURCE_DIR + "/tests/app/session/drive.py " + arguments + " 2>&1";
    std::string out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    *all = out;
    std::map<std::string, std::string> result;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const size_t space = line.find(' ');
        result[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return result;
}

const std::string program = ZZ_BINARY_DIR + "/bin/zizuziv";

// Image and cube values: 0 and 2 in a chequer of four quadrants, so that
// the image centre is where the colours change on both axes, and one pixel
// of 1 twenty pixels right of and above the centre, whose size on the screen
// is the zoom.
void zoomKeepsTheCentre(const std::string &shape, const std::string &type, int percent) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string work = dir.path().toStdString();
    const std::string file = work + "/data.fits";
    ASSERT_EQ(runPython("import numpy as np\nfrom astropy.io import fits\n"
                        "shape = (" + shape + ")\n"
                        "h, w = shape[-2], shape[-1]\n"
                        "y = np.arange(h)[:, None] >= h // 2\n"
                        "x = np.arange(w)[None, :] >= w // 2\n"
                        "plane = 2 * (x ^ y).astype(np." + type + ")\n"
                        "plane[h // 2 + 20, w // 2 + 20] = 1\n"
                        "fits.PrimaryHDU(np.broadcast_to(plane, shape)).writeto('" + file + "')\n"
                        "print('ok')\n"),
              "ok\n");
    std::string all;
    auto r = drive("zoom '" + work + "' '" + program + "' '" + file + "' " + std::to_string(percent), &all);
    ASSERT_EQ(r.count("offset"), 1u) << all << readFile(work + "/stderr");
    double dx = 99, dy = 99;
    std::istringstream(r["offset"]) >> dx >> dy;
    // The middle of the view lies on the image centre on both axes, within
    // the rounding of the scroll position.
    EXPECT_LE(std::abs(dx), 1.0) << all;
    EXPECT_LE(std::abs(dy), 1.0) << all;
    // The zoom chosen is the one shown: at 200 % the marked pixel is a
    // 2 x 2 block 40 screen pixels right of and above the centre, at 100 %
    // a single pixel 20 screen pixels away.
    ASSERT_EQ(r.count("marker"), 1u) << all;
    const int z = percent / 100;
    EXPECT_EQ(r["marker"], std::to_string(z) + " " + std::to_string(z) + " " + std::to_string(20 * z) + " " +
                               std::to_string(20 * z))
        << all;
    EXPECT_EQ(r.count("noexit"), 0u) << all;
}

} // namespace

TEST(SessionZoom, TheFirstZoomOfALargeImageKeepsItsCentre) { zoomKeepsTheCentre("4096, 4096", "float32", 200); }

TEST(SessionZoom, TheFirstZoomOfACubeKeepsItsCentre) { zoomKeepsTheCentre("512, 512, 512", "uint8", 200); }

TEST(SessionZoom, TheFirstZoomToActualSizeKeepsTheCentre) {
    zoomKeepsTheCentre("4096, 4096", "float32", 100);
    zoomKeepsTheCentre("512, 512, 512", "uint8", 100);
}

struct endCase {
    const char *how;
    bool unsaved;
};

void PrintTo(const endCase &c, std::ostream *os) { *os << c.how << (c.unsaved ? " unsaved" : " clean"); }

class SessionEnd : public ::testing::TestWithParam<endCase> {};

TEST_P(SessionEnd, ClosingTheMainWindowEndsTheProgramWithTheEditorOpen) {
    const endCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string work = dir.path().toStdString();
    std::string all;
    auto r = drive(std::string("exit '") + work + "' '" + program + "' " + c.how + " " +
                       (c.unsaved ? "1" : "0"),
                   &all);
    if (c.unsaved) {
        // The question was cancelled once: the program and its interpreter
        // went on.
        EXPECT_EQ(r["alive"], "True") << all;
        EXPECT_EQ(r.count("interpreter"), 1u) << all;
    }
    const std::string stderrText = readFile(work + "/stderr");
    ASSERT_EQ(r["status"], "0") << all << stderrText;
    // The program ended by stopping its interpreter, not by giving up on it
    // after the shutdown limit; the bound, far above both, only catches a
    // program that does not end.
    EXPECT_EQ(stderrText.find("did not stop"), std::string::npos) << stderrText;
    EXPECT_LT(std::stod(r["took"]), 60.0) << all;
    const std::string store = readFile(work + "/config/Zizuziv/zizuziv.conf");
    EXPECT_NE(store.find("width=900\n"), std::string::npos) << store;
    EXPECT_NE(store.find("height=600\n"), std::string::npos) << store;
}

INSTANTIATE_TEST_SUITE_P(Ways, SessionEnd,
                         ::testing::Values(endCase{"menu", false}, endCase{"quit", false},
                                           endCase{"close", false}, endCase{"menu", true},
                                           endCase{"quit", true}, endCase{"close", true}),
                         [](const ::testing::TestParamInfo<endCase> &i) {
                             return std::string(i.param.how) + (i.param.unsaved ? "Unsaved" : "Clean");
                         });
