// engine_figures: the interpreter's four engine figures, each through
// davave-console (minus the time of the same console run without the timed
// statement) beside its peer, in one run:
//   x = 0; for i=1,1000000 x = x + 1     vs CPython's loop
//   for i=1,1000000 x = sin(i)           vs CPython's math.sin loop
//   m = median(a), a 4096^2 R4 image     vs numpy.median (float32)
//   c = a*2 + b, 4096^2 R4               vs numpy (float32)
// The images are written once as FITS by numpy/astropy and read by both.
// Usage: engine_figures [runs]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_common.h"

namespace {

double pythonBest(const std::string &program, int runs) {
    char path[] = "/tmp/zzbench_pyXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return -1;
    if (write(fd, program.data(), program.size()) != static_cast<ssize_t>(program.size())) {
        close(fd);
        return -1;
    }
    close(fd);
    FILE *p = popen(("/usr/bin/python3 " + std::string(path) + " " + std::to_string(runs)).c_str(),
                    "r");
    double best = -1;
    if (p) {
        if (std::fscanf(p, "%lf", &best) != 1) best = -1;
        pclose(p);
    }
    unlink(path);
    return best;
}

// The best time of `body` (Python statements, indented by four) over the runs.
std::string pythonTimer(const std::string &setup, const std::string &body) {
    return "import sys, time, math\n" + setup +
           "best = 1e30\n"
           "for r in range(int(sys.argv[1])):\n"
           "    t0 = time.perf_counter()\n" +
           body +
           "    best = min(best, time.perf_counter() - t0)\n"
           "print(best)\n";
}

void row(const char *name, double ours, double peer, double target) {
    std::printf("%-34s ours %8.4f s  peer %8.4f s  ratio %5.2f  (target %.1f)\n", name, ours, peer,
                ours / peer, target);
}

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    const std::string console = "env -u DAVAVE HOME=/nonexistent-home " ZZ_CONSOLE_PATH;
    std::string out;

    const std::string dir = "/tmp/zzbench_engine";
    std::system(("mkdir -p " + dir).c_str());
    const std::string make = "/usr/bin/python3 -c \"import numpy as np; from astropy.io import fits; "
                             "r = np.random.default_rng(1); "
                             "fits.PrimaryHDU(r.random((4096, 4096), dtype=np.float32)).writeto('" +
                             dir + "/a.fits', overwrite=True); "
                             "fits.PrimaryHDU(r.random((4096, 4096), dtype=np.float32)).writeto('" +
                             dir + "/b.fits', overwrite=True)\"";
    if (std::system(make.c_str()) != 0) {
        std::printf("engine_figures: could not write the images\n");
        return 1;
    }

    const double startup = bench::bestRun(console, "x = 0\n", runs, &out);
    const double loop =
        bench::bestRun(console, "x = 0\nfor i=1, 1000000 x = x + 1\n", runs, &out) - startup;
    const double pyLoop = pythonBest(
        pythonTimer("", "    x = 0\n    for i in range(1, 1000001):\n        x = x + 1\n"), runs);
    row("x = x + 1, 10^6 passes", loop, pyLoop, 1.0);

    const double sinLoop =
        bench::bestRun(console, "for i=1,1000000 x = sin(i)\n", runs, &out) - startup;
    const double pySin = pythonBest(
        pythonTimer("", "    for i in range(1, 1000001):\n        x = math.sin(i)\n"), runs);
    row("x = sin(i), 10^6 passes", sinLoop, pySin, 2.0);

    const std::string readBoth =
        "a = readfits(\"" + dir + "/a.fits\")\nb = readfits(\"" + dir + "/b.fits\")\n";
    const double read = bench::bestRun(console, readBoth, runs, &out);
    const double median = bench::bestRun(console, readBoth + "m = median(a)\n", runs, &out) - read;
    const std::string npSetup = "import numpy as np\nfrom astropy.io import fits\n"
                                "a = fits.getdata('" +
                                dir + "/a.fits').astype(np.float32)\nb = fits.getdata('" + dir +
                                "/b.fits').astype(np.float32)\n";
    const double npMedian = pythonBest(pythonTimer(npSetup, "    m = np.median(a)\n"), runs);
    row("m = median(a), 4096^2 R4", median, npMedian, 0.8);

    const double expr = bench::bestRun(console, readBoth + "c = a*2 + b\n", runs, &out) - read;
    const double npExpr = pythonBest(pythonTimer(npSetup, "    c = a * 2 + b\n"), runs);
    row("c = a*2 + b, 4096^2 R4", expr, npExpr, 1.0);
    std::printf("GDL: not run (no IDL-like program is installed or run here)\n");
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
