// PostScript plots as PGPLOT draws them: a fill after a line is the same
// picture the same calls make from C against giza (no path of the line
// left open), the pen after PGLINE, and the monochrome devices /PS and
// /VPS beside the colour ones. Pages are rendered with ghostscript.
#include "pgplot_checks.h"
#include "test_dir.h"

namespace {

using lines = std::vector<std::string>;

// Renders a PostScript page into a PNG; true when ghostscript did.
bool render(const std::string &ps, const std::string &png) {
    const std::string command = std::string(ZZ_GS) +
                                " -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r40 -sOutputFile=" +
                                png + " " + ps + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

std::string postscriptDirectory(const char *name) {
    const std::string dir = plotDirectory() + "/" + name;
    std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str());
    return dir;
}

} // namespace

TEST(PgplotPostScript, FillsAfterALineAreGizasOwnPicturesAndThePenStaysAtTheLinesEnd) {
    struct shape {
        const char *name;
        const char *call;
    };
    // The calls of giza_reference's shapes, in the language.
    const shape shapes[] = {
        {"circle", "pgcirc 0.3, 0.5, 0.08"},
        {"polygon", "pgpoly 3, [0.6, 0.9, 0.75], [0.6, 0.6, 0.9]"},
        {"rectangle", "pgrect 0.2, 0.4, 0.75, 0.9"},
        {"arrow", "pgarro 0.2, 0.9, 0.45, 0.8"},
        {"points", "pgpt 2, [0.3, 0.6], [0.85, 0.5], 17"},
        {"point", "pgpt1 0.3, 0.85, -5"},
    };
    const std::string dir = postscriptDirectory("ps-fills");
    for (const char *type : {"PS", "CPS"}) {
        for (const shape &s : shapes) {
            const std::string base = dir + "/" + s.name + "-" + type;
            const lines out = plotConsole("pgbeg 0, \"" + base + ".ps/" + type +
                                          "\", 1, 1\npgswin 0, 1, 0, 1\npgsvp 0.1, 0.9, 0.1, 0.9\n"
                                          "pgsfs 1\npgline 3, [0.1, 0.5, 0.8], [0.2, 0.7, 0.3]\n"
                                          "x = 0\ny = 0\npgqpos x, y\nprint x, y\n" +
                                          s.call + "\npgend\n");
            EXPECT_EQ(out, (lines{"   0.8", "   0.3"})) << s.name << " " << type;
            const std::string reference = ZZ_BINARY_DIR + std::string("/bin/giza_reference ") + base +
                                          "-giza.ps/ps " + s.name;
            ASSERT_EQ(std::system(reference.c_str()), 0) << reference;
            ASSERT_TRUE(render(base + ".ps", base + ".png")) << base;
            ASSERT_TRUE(render(base + "-giza.ps", base + "-giza.png")) << base;
            EXPECT_EQ(plotPython("a = pixels('" + base + ".png')[1]\nb = pixels('" + base +
                                 "-giza.png')[1]\n"
                                 "print(a.shape == b.shape and int((a != b).any(axis=2).sum()), "
                                 "int((a[:, :, :3] < 128).all(axis=2).sum()) > 50)\n"),
                      "0 True")
                << s.name << " " << type;
        }
    }
}

TEST(PgplotPostScript, PsAndVpsAreMonochromeAndCpsKeepsColour) {
    const std::string dir = postscriptDirectory("ps-mono");
    // Colour indices 2 to 15 as lines, fills and text; an image through a
    // red-to-blue colour table; cells of colour indices.
    const std::string body =
        "pgenv 0, 16, 0, 16, 0, 0\npgsfs 1\n"
        "for i = 2, 15 do { pgsci i\npgrect i - 1, i - 0.2, 8, 14\npgline 2, [i - 1, i], [15, 15.5]\n"
        "pgptxt i - 1, 6, 0, 0, \"a\" }\n"
        "pgsci 1\npgscir 16, 17\npgctab [0, 1], [1, 0], [0, 0], [0, 1], 2, 1, 0.5\n"
        "m = [0, 1]\npgimag m, 2, 1, 1, 2, 1, 1, 0, 1, [0.5, 4, 0, 1, 0, 2]\n"
        "pgscr 20, 0, 1, 0\npgpixl [20, 3], 2, 1, 1, 2, 1, 1, 10, 14, 1, 3\n"
        "r = 0\ng = 0\nb = 0\npgqcr 2, r, g, b\nprint r, g, b\npgqcr 20, r, g, b\nprint r, g, b\n"
        "pgend\n";
    const lines asked{"     1", "     0", "     0", "     0", "     1", "     0"};
    for (const char *type : {"PS", "VPS", "CPS", "VCPS"}) {
        const std::string base = dir + "/" + type;
        EXPECT_EQ(plotConsole("pgbeg 0, \"" + base + ".ps/" + type + "\", 1, 1\n" + body), asked)
            << type;
        ASSERT_TRUE(render(base + ".ps", base + ".png")) << type;
    }
    // The colour operators of the files (rg and RG with three components,
    // g and G with one) and the rendered pages' coloured pixels.
    const std::string report = plotPython(
        "import re\n"
        "d = '" + dir + "'\n"
        "for t in ['PS', 'VPS', 'CPS', 'VCPS']:\n"
        "    text = open(d + '/' + t + '.ps', errors='replace').read()\n"
        "    ops = re.findall(r'(?m)(?:^|\\s)([-\\d.]+) ([-\\d.]+) ([-\\d.]+) (?:rg|RG)(?=\\s)', text)\n"
        "    greys = re.findall(r'(?m)(?:^|\\s)[-\\d.]+ (?:g|G)(?=\\s)', text)\n"
        "    mixed = sum(1 for o in ops if len(set(map(float, o))) > 1)\n"
        "    a = pixels(d + '/' + t + '.png')[1][:, :, :3]\n"
        "    coloured = int((a.max(axis=2) - a.min(axis=2) > 8).sum())\n"
        "    print(t, len(ops) + len(greys) > 0, mixed > 0, coloured > 100)\n");
    EXPECT_EQ(report, "PS True False False\nVPS True False False\nCPS True True True\nVCPS True True True");
}

TEST(PgplotPostScript, MonochromeImagesAreTheirGreyLevels) {
    const std::string dir = postscriptDirectory("ps-grey");
    // A 4 x 1 image through red, blue, green and white, and two cells of
    // indices 2 (red) and 3 (green), over the whole view surface.
    const std::string base = dir + "/grey";
    EXPECT_EQ(plotConsole("pgbeg 0, \"" + base + ".ps/PS\", 1, 1\npgsvp 0, 1, 0, 1\n"
                          "pgswin 0.5, 4.5, 0.5, 2.5\npgscir 16, 19\n"
                          "pgctab [0, 0.333333, 0.666667, 1], [1, 0, 0, 1], [0, 0, 1, 1], [0, 1, 0, 1], 4, 1, 0.5\n"
                          "m = [0, 1, 2, 3]\npgimag m, 4, 1, 1, 4, 1, 1, 0, 3, [0, 1, 0, 0, 0, 1]\n"
                          "pgpixl [2, 3], 2, 1, 1, 2, 1, 1, 0.5, 4.5, 1.5, 2.5\npgend\n"),
              lines{});
    ASSERT_TRUE(render(base + ".ps", base + ".png"));
    // Rows of the page: the cells in the upper half, the image in the lower.
    // Each sample is grey (its three components equal) within one level of
    // 255 times 0.30 red + 0.59 green + 0.11 blue.
    EXPECT_EQ(plotPython("a = pixels('" + base + ".png')[1][:, :, :3]\n"
                         "rows = np.nonzero((a < 250).any(axis=(1, 2)))[0]\n"
                         "cols = np.nonzero((a < 250).any(axis=(0, 2)))[0]\n"
                         "y0, y1, x0, x1 = rows.min(), rows.max(), cols.min(), cols.max()\n"
                         "def at(fx, fy, want):\n"
                         "    p = a[int(y0 + fy * (y1 - y0)), int(x0 + fx * (x1 - x0))].astype(int)\n"
                         "    return p.max() == p.min() and abs(int(p[0]) - want) <= 1\n"
                         "wants = [76.5, 28.05, 150.45, 255]\n"
                         "print([at((k + 0.5) / 4, 0.75, wants[k]) for k in range(4)], at(0.25, 0.25, 76.5), "
                         "at(0.75, 0.25, 150.45))\n"),
              "[True, True, True, True] True True");
}
