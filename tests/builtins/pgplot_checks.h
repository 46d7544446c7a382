#pragma once
// Helpers of the plotting tests: console runs that skip the banner,
// fixtures written by astropy, and pictures read back by PIL.
#include "test_dir.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "console_runner.h"

// A red line at y = 5 and a green dot at (2.5, 7.5) in a 0..10 window over
// the whole view surface, then the device is closed.
inline const char *const drawing = "pgsvp 0, 1, 0, 1\n"
                                   "pgswin 0, 10, 0, 10\n"
                                   "pgsci 2\n"
                                   "pgline 2, [0, 10], [5, 5]\n"
                                   "pgsci 3\n"
                                   "pgpt1 2.5, 7.5, -1\n"
                                   "pgend\n";

inline std::string plotDirectory() {
    const std::string dir = zz::testPath("acc");
    mkdir(dir.c_str(), 0755);
    return dir;
}

// The console lines a script prints (banner and start-up lines left out).
inline std::vector<std::string> plotConsole(const std::string &script,
                                            const std::string &env = "") {
    // In a sanitizer build, what giza's fontconfig leaves allocated at exit
    // would print a leak report among the lines: leak reports are left out.
    const ConsoleRun run =
        runConsole("print \"--start--\"\n" + script, "ASAN_OPTIONS=detect_leaks=0 " + env);
    bool seen = false;
    std::vector<std::string> lines = linesAfterStart(run, &seen);
    EXPECT_TRUE(seen) << run.output;
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// What the tests' Python prints for a script; PIL's Image and numpy are
// imported, and summary(file) describes a picture:
//   size mode red-rows red-columns green-box others
// red: red exceeds green and blue by more than 50; green likewise; others:
// pixels neither red nor green nor of the corner's colour. green: green exceeds red by more than 50.
inline std::string plotPython(const std::string &script) {
    static int serial = 0;
    const std::string path = plotDirectory() + "/pgcheck" + std::to_string(++serial) + ".py";
    std::ofstream(path) << R"(import sys
import numpy as np
from PIL import Image
def pixels(f):
    im = Image.open(f)
    return im, np.asarray(im.convert('RGBA')).astype(int)
def summary(f):
    im, a = pixels(f)
    r, g, b = a[:, :, 0], a[:, :, 1], a[:, :, 2]
    red = (r - np.maximum(g, b)) > 50
    green = (g - r) > 50
    bg = a[0, 0, :3]
    other = ~red & ~green & np.any(a[:, :, :3] != bg, axis=2)
    def rng(m, axis):
        idx = np.nonzero(np.any(m, axis=axis))[0]
        return '%d-%d' % (idx.min(), idx.max()) if idx.size else 'none'
    gy, gx = np.nonzero(green)
    gbox = '%d,%d-%d,%d' % (gx.min(), gy.min(), gx.max(), gy.max()) if gx.size else 'none'
    redfull = int(np.all(np.any(red, axis=0))) if red.any() else 0
    print(im.size[0], im.size[1], im.mode, rng(red, 1), redfull, gbox, int(other.sum()))
)" << script;
    std::string out;
    FILE *p = popen((ZZ_PYTHON3 " " + path + " 2>&1").c_str(), "r");
    char buffer[512];
    while (p && fgets(buffer, sizeof buffer, p)) out += buffer;
    if (p) pclose(p);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Writes the FITS fixtures through astropy: g10 (10 x 10 R4, value = x,
// counted from 1), u5 (10 x 5 R4), r100 (100 x 100, value = x), c5 (4 x 4
// x 5, plane k holding k), s7 and s5 (7 x 12 and 5 x 12 tables), h3 (50 x
// 3, three phase-shifted sine rows) and xa (1 .. 50).
inline void writePlotFixtures() {
    const std::string dir = plotDirectory();
    const std::string out = plotPython("from astropy.io import fits\n"
                                       "d = '" + dir + "'\n"
                                       "x = np.arange(1, 11, dtype=np.float32)\n"
                                       "fits.writeto(d + '/g10.fits', np.tile(x, (10, 1)), overwrite=True)\n"
                                       "fits.writeto(d + '/u5.fits', np.ones((5, 10), np.float32), overwrite=True)\n"
                                       "r = np.arange(1, 101, dtype=np.float32)\n"
                                       "fits.writeto(d + '/r100.fits', np.tile(r, (100, 1)), overwrite=True)\n"
                                       "c = np.zeros((5, 4, 4), np.float32)\n"
                                       "for k in range(5): c[k] = k + 1\n"
                                       "fits.writeto(d + '/c5.fits', c, overwrite=True)\n"
                                       "s = np.zeros((12, 7), np.float32)\n"
                                       "for i in range(12): s[i] = [0, 0, i, 10 + i, 100 + 2 * i, 3 + 0.1 * i, 1]\n"
                                       "fits.writeto(d + '/s7.fits', s, overwrite=True)\n"
                                       "fits.writeto(d + '/s5.fits', s[:, :5].copy(), overwrite=True)\n"
                                       "i = np.arange(1, 51, dtype=np.float32)\n"
                                       "h = np.array([np.sin(i / 4.0 + 0.7 * j) for j in range(3)], np.float32)\n"
                                       "fits.writeto(d + '/h3.fits', h, overwrite=True)\n"
                                       "fits.writeto(d + '/xa.fits', i, overwrite=True)\n"
                                       "print('ok')\n");
    ASSERT_EQ(out, "ok");
}

inline std::string readFileStart(const std::string &name, size_t n) {
    std::ifstream in(name, std::ios::binary);
    std::string s(n, '\0');
    in.read(&s[0], static_cast<std::streamsize>(n));
    s.resize(static_cast<size_t>(in.gcount()));
    return s;
}

inline bool fileThere(const std::string &name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0;
}
