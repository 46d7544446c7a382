// The file built-ins side by side with their peers, in one run and with a
// warm cache:
// - cubemerge of 20 files of 1024 x 1024 x 50 int16 against cat over the
//   same files (into a file, as the merge writes one; and into /dev/null),
//   with the growth of the resident set during the merge;
// - import of 10^6 lines of three numbers against numpy.loadtxt.
// Usage: filebuiltins [directory [merge|import]] (default /tmp, both);
// about 4.2 GB are written there for the merge and removed again.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "Fits.h"
#include "bench_common.h"
#include "davaveNodes.h"
#include "fitsFileBuiltins.h"
#include "functionDispatcher.h"
#include "temporaries.h"
#include "txStringList.h"

using bench::statusKilobytes;

namespace {

using benchClock = std::chrono::steady_clock;

// The clock is steady, so setting the system time during a run cannot distort an interval.
double secondsSince(benchClock::time_point start) {
    return std::chrono::duration<double>(benchClock::now() - start).count();
}

// Runs the command through the shell and waits for it, so the figure includes starting the shell.
// A non-zero status is reported on stderr, and the elapsed time is returned either way.
double timeCommand(const std::string &command) {
    const auto start = benchClock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
    return secondsSince(start);
}

void benchCubeMerge(const std::string &dir) {
    constexpr int files = 20;
    const txint64 n1 = 1024, n2 = 1024, n3 = 50;
    {
        // The inner block ends the cube's lifetime before any merge is measured.
        Fits cube;
        cube.create(n1, n2, n3, Fits::I2);
        // The cast keeps the low 16 bits, so the ramp wraps through the whole int16 range: i =
        // 4682 gives 32774, stored as -32762.
        for (txint64 i = 0; i < cube.elementCount; ++i)
            cube.i2data[i] = static_cast<int16_t>(i * 7);
        if (!cube.WriteFITS((dir + "/in0.fits").c_str())) return;
    }
    txStringList inputs;
    std::string all;
    for (int i = 0; i < files; ++i) {
        const std::string name = dir + "/in" + std::to_string(i) + ".fits";
        // File 0 already exists and cp refuses to copy a file onto itself, so copying starts at 1.
        // All inputs therefore hold the same pixels.
        if (i > 0) timeCommand("cp " + dir + "/in0.fits " + name);
        inputs.append(name);
        all += " " + name;
    }
    // Counts pixel data only, without headers: 20 x 104,857,600 = 2,097,152,000 bytes, printed as
    // 2097 MB.
    const double bytes = static_cast<double>(files) * static_cast<double>(n1 * n2 * n3 * 2);
    timeCommand("cat" + all + " > /dev/null"); // warm the cache
    // Each side starts with no dirty pages of the other (sync), and the
    // best of three alternating passes counts.
    double catFile = 1e30, catNull = 1e30, merge = 1e30;
    long growth = 0;
    bool ok = true;
    for (int pass = 0; pass < 3; ++pass) {
        timeCommand("sync");
        catFile = std::min(catFile, timeCommand("cat" + all + " > " + dir + "/cat.out"));
        // Each output is as large as all inputs together, so it is deleted before the next one is
        // written; at most one exists beside the inputs.
        std::remove((dir + "/cat.out").c_str());
        catNull = std::min(catNull, timeCommand("cat" + all + " > /dev/null"));
        timeCommand("sync");
        // Peak resident set from here on (writing 5 resets the high-water mark).
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        // Read after the reset and before the merge, so that the later high-water mark minus this
        // value is the growth caused by the merge alone.
        const long rssBefore = statusKilobytes("VmRSS:");
        const auto start = benchClock::now();
        // The merge stands left of && so that it runs in every pass; with ok first, one failure
        // would skip the later merges and time nothing.
        ok = Fits::CubeMerge((dir + "/merged.fits").c_str(), inputs) && ok;
        merge = std::min(merge, secondsSince(start));
        growth = std::max(growth, statusKilobytes("VmHWM:") - rssBefore);
        std::remove((dir + "/merged.fits").c_str());
    }
    for (const txString &name : inputs) std::remove(name.c_str());

    // One plane is 1024 x 1024 x 2 bytes = 2048 kB, so a growth of 4096 kB prints as 2.00 planes.
    const double planeKb = static_cast<double>(n1 * n2 * 2) / 1024.0;
    std::printf("cubemerge %s: 20 files of 1024 x 1024 x 50 int16 (%.0f MB)\n",
                ok ? "ok" : "FAILED", bytes / 1e6);
    std::printf("  cat > file     %7.3f s  %7.0f MB/s\n", catFile, bytes / 1e6 / catFile);
    std::printf("  cat > null     %7.3f s  %7.0f MB/s\n", catNull, bytes / 1e6 / catNull);
    // The ratio is cat time over merge time, so above 1 the merge is faster: 2.0 s against 1.6 s
    // gives 1.25.
    std::printf("  cubemerge      %7.3f s  %7.0f MB/s   throughput ratio to cat > file %.2f\n",
                merge, bytes / 1e6 / merge, catFile / merge);
    std::printf("  resident set grew by %ld kB = %.2f planes\n", growth,
                static_cast<double>(growth) / planeKb);
}

// Calls functionImport directly with a hand-built call record, so no script parsing enters the
// time.
void benchImport(const std::string &dir) {
    const std::string name = dir + "/table.txt";
    {
        std::mt19937 random(42);
        std::uniform_real_distribution<double> value(-1000.0, 1000.0);
        FILE *f = std::fopen(name.c_str(), "w");
        if (!f) return;
        // The order in which the three arguments draw their numbers is unspecified in C++; only
        // the count and format of the numbers matter here.
        for (int i = 0; i < 1000000; ++i)
            std::fprintf(f, "%.6f %.6f %.6f\n", value(random), value(random), value(random));
        std::fclose(f);
    }
    timeCommand("cat " + name + " > /dev/null");

    txString text(name.c_str());
    conValue argument{};
    argument.type = typeStr;
    // The argument holds a pointer to text, which must stay alive through all passes.
    argument.svalue = &text;
    conValue result{};
    builtinFunctionCall call{};
    call.name = "import";
    call.argumentCount = 1;
    call.args = &argument;
    call.result = &result;
    double best = 1e30;
    for (int pass = 0; pass < 3; ++pass) {
        const auto start = benchClock::now();
        const bool ok = functionImport(call);
        best = std::min(best, secondsSince(start));
        // The type is tested before fvalue is used. 10^6 lines of 3 numbers must give 3,000,000
        // elements.
        if (!ok || result.type != typeFits || result.fvalue->elementCount != 3000000) {
            std::printf("import FAILED\n");
            return;
        }
        // Releases the result outside the timed part, so that the passes do not pile up arrays.
        freeTempFits(result.fvalue);
    }
    const std::string script = dir + "/loadtxt.py";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python starts. It times loadtxt itself, leaving out interpreter start and the numpy
    // import.
    std::ofstream(script) << "import time, numpy\nbest = 1e30\nfor _ in range(3):\n"
                             "    t = time.perf_counter()\n    a = numpy.loadtxt('"
                          << name
                          << "')\n    best = min(best, time.perf_counter() - t)\n"
                             "print(best)\n";
    double numpyTime = 0.0;
    if (FILE *p = popen(("/usr/bin/python3 " + script).c_str(), "r")) {
        if (std::fscanf(p, "%lf", &numpyTime) != 1) numpyTime = 0.0;
        pclose(p);
    }
    std::remove(script.c_str());
    std::remove(name.c_str());
    std::printf("import of 10^6 lines of 3 numbers (best of 3)\n");
    std::printf("  import         %7.3f s\n  numpy.loadtxt  %7.3f s   time ratio %.2f\n", best,
                numpyTime, best / numpyTime);
}

} // namespace

int main(int argc, char **argv) {
    const std::string base = argc > 1 ? argv[1] : "/tmp";
    std::string dir = base + "/zzfilebenchXXXXXX";
    // mkdtemp replaces the X characters in place, so dir has to be a writable string.
    if (!mkdtemp(&dir[0])) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string only = argc > 2 ? argv[2] : "";
    // Each test excludes only the other benchmark's name, so without a second argument both run.
    if (only != "import") benchCubeMerge(dir);
    if (only != "merge") benchImport(dir);
    // rmdir removes only an empty directory, which is why the benchmarks delete their own files.
    rmdir(dir.c_str());
    return 0;
}
