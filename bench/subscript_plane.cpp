// One plane of a 512^3 R4 cube read straight from disk by the language's
// subscript, p = 'cube.fits'[*, *, 100], against astropy opening the file
// with memmap=True and copying data[99] into memory; both warm, in one run.
// The whole file read by Fits::ReadFits is timed as well, to show that the
// subscript reads only its box. Target: at most 2 x astropy, and far below
// the whole read.
// Usage: subscript_plane [runs] [directory]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <QString>

#include "Fits.h"
#include "bench_common.h"
#include "davave_thread.h"
#include "interpreterMain.h"

using bench::median;
using bench::seconds;

namespace {

bool writeCube(const std::string &path) {
    if (std::ifstream(path)) return true;
    Fits f;
    if (!f.create(512, 512, 512, Fits::R4)) return false;
    for (txint64 i = 0; i < f.elementCount; ++i) f.r4data[i] = float(i % 1000) * 0.5f - 3.0f;
    return f.WriteFITS(path.c_str());
}

// Seconds for one run of the interpreter over `count` copies of the line.
double interpreterRun(const std::string &line, int count) {
    for (int i = 0; i < count; ++i) appendCommand(QString::fromStdString(line));
    appendCommand(QStringLiteral("exit"));
    const double t0 = seconds();
    interpreterMain();
    return seconds() - t0;
}

double astropyPlane(const std::string &path, int runs) {
    const std::string cmd = "/usr/bin/python3 -c \""
                            "import statistics, sys, time\n"
                            "import numpy as np\n"
                            "from astropy.io import fits\n"
                            "def once():\n"
                            "    with fits.open('" +
                            path +
                            "', memmap=True) as h:\n"
                            "        return np.array(h[0].data[99])\n"
                            "once()\n"
                            "t = []\n"
                            "for _ in range(" +
                            std::to_string(runs) +
                            "):\n"
                            "    t0 = time.perf_counter(); p = once(); "
                            "t.append(time.perf_counter() - t0)\n"
                            "print('%.6f' % statistics.median(t))\n\"";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    double t = -1;
    if (std::fscanf(p, "%lf", &t) != 1) t = -1;
    pclose(p);
    return t;
}

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string dir = argc > 2 ? argv[2] : "/tmp";
    const std::string path = dir + "/subscript_plane_512.fits";
    if (!writeCube(path)) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        return 1;
    }
    installConsoleSink([](const QString &) {});

    // Whole file, which also warms the page cache.
    std::vector<double> whole;
    for (int r = 0; r < std::min(runs, 3); ++r) {
        Fits f;
        const double t0 = seconds();
        if (!f.ReadFits(path.c_str())) return 1;
        whole.push_back(seconds() - t0);
    }

    // The statement's own cost: a run of K subscripts minus a run of K
    // plain assignments (start-up and the line handling cancel out).
    const int k = 20;
    const std::string plane = "p = '" + path + "'[*, *, 100]";
    interpreterRun(plane, 2); // warm
    std::vector<double> ours;
    for (int r = 0; r < runs; ++r) {
        const double a = interpreterRun(plane, k);
        const double b = interpreterRun("p = 0", k);
        ours.push_back(std::max(0.0, a - b) / k);
    }
    const double astropy = astropyPlane(path, runs * 3);
    const double tOurs = median(ours), tWhole = median(whole);
    std::printf("plane 100 of a 512^3 R4 cube (1 MiB of 512 MiB), warm\n");
    std::printf("  subscript p = 'cube'[*, *, 100] : %10.6f s\n", tOurs);
    std::printf("  astropy memmap data[99] copied  : %10.6f s\n", astropy);
    std::printf("  Fits::ReadFits whole file       : %10.6f s\n", tWhole);
    if (astropy > 0)
        std::printf("  ratio subscript / astropy       : %10.2f (target <= 2)\n", tOurs / astropy);
    std::printf("  ratio subscript / whole read    : %10.4f\n", tOurs / tWhole);
    return 0;
}
