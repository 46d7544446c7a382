// `for i=1,20 c = a*2 + b` on two 4096 x 4096 R4 images, typed into
// davave-console, against the same 20 statements in numpy (float32, one
// thread), in one run. Target: at most 2 x numpy's time, and a peak RSS
// during the loop within three 64 MiB arrays above the two inputs.
//
// The loop's time is the wall time of a console run that reads the images
// and runs the loop, less that of a run that only reads them (best of the
// runs each); the peak RSS of the two runs gives the loop's extra memory.
// Usage: expr_chain [runs]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Fits.h"
#include "bench_common.h"

using bench::seconds;

namespace {

struct Run {
    double seconds;
    long peakKiB;
};

// davave-console on a script file, its output discarded.
Run runConsole(const std::string &script) {
    const double t0 = seconds();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout)) _exit(126);
        execl(ZZ_CONSOLE_PATH, ZZ_CONSOLE_PATH, script.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double t = seconds() - t0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "expr_chain: the console failed on %s\n", script.c_str());
        std::exit(1);
    }
    return {t, usage.ru_maxrss};
}

bool writeText(const std::string &path, const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    const bool ok = std::fputs(text.c_str(), f) >= 0;
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const txint64 n = 4096;
    char dirTemplate[] = "/tmp/zzexprchainXXXXXX";
    if (!mkdtemp(dirTemplate)) return 1;
    const std::string dir = dirTemplate;
    const std::string fileA = dir + "/a.fits", fileB = dir + "/b.fits";
    {
        Fits a, b;
        if (!a.create(n, n, Fits::R4) || !b.create(n, n, Fits::R4)) return 1;
        for (txint64 i = 0; i < n * n; ++i) {
            a.r4data[i] = static_cast<float>(i % 1000) * 0.25f;
            b.r4data[i] = static_cast<float>(i % 777) - 300.0f;
        }
        if (!a.WriteFITS(fileA.c_str()) || !b.WriteFITS(fileB.c_str())) return 1;
    }
    const std::string read = "a = '" + fileA + "'\nb = '" + fileB + "'\n";
    const std::string readOnly = dir + "/read.dav", loop = dir + "/loop.dav";
    if (!writeText(readOnly, read) || !writeText(loop, read + "for i=1,20 c = a*2 + b\n")) return 1;

    Run base{1e30, 0}, full{1e30, 0};
    for (int r = 0; r < runs; ++r) {
        const Run x = runConsole(readOnly);
        const Run y = runConsole(loop);
        base.seconds = std::min(base.seconds, x.seconds);
        full.seconds = std::min(full.seconds, y.seconds);
        base.peakKiB = std::max(base.peakKiB, x.peakKiB);
        full.peakKiB = std::max(full.peakKiB, y.peakKiB);
    }
    const double ours = full.seconds - base.seconds;

    const std::string cmd = std::string("OMP_NUM_THREADS=1 /usr/bin/python3 ") + ZZ_BENCH_DIR +
                            "/expr_chain_numpy.py " + fileA + " " + fileB + " " +
                            std::to_string(runs);
    FILE *p = popen(cmd.c_str(), "r");
    double peer = NAN;
    if (!p || std::fscanf(p, "%lf", &peer) != 1) peer = NAN;
    if (p) pclose(p);
    std::system(("rm -rf " + dir).c_str());

    const double extraMiB = (full.peakKiB - base.peakKiB) / 1024.0;
    std::printf("expr_chain: 20 x (c = a*2 + b), 4096 x 4096 R4\n");
    std::printf("  ours  %8.1f ms  (console runs %.1f ms - %.1f ms reading)\n", ours * 1e3,
                full.seconds * 1e3, base.seconds * 1e3);
    std::printf("  numpy %8.1f ms\n", peer * 1e3);
    std::printf("  ratio %8.2f   (target <= 2)\n", ours / peer);
    std::printf("  peak RSS: reading %.0f MiB, with the loop %.0f MiB: +%.0f MiB (limit 192)\n",
                base.peakKiB / 1024.0, full.peakKiB / 1024.0, extraMiB);
    return 0;
}
