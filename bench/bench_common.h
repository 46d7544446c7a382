#pragma once
// What the benchmark programs share: the clock, best and median of repeated
// timings, a field of /proc/self/status, one run of a program on a script
// and the "name best median" lines a peer script prints.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace bench {

inline double seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Processor time of this process (user and system): on a loaded machine
// the wall clock counts the other programs' turns too.
inline double cpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Timing {
    double best, median;
};

inline Timing summarize(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return {t.front(), t[t.size() / 2]};
}

inline double median(std::vector<double> t) { return summarize(std::move(t)).median; }

// Best and median of `runs` timings of f.
template <typename F> Timing timed(int runs, F &&f) {
    std::vector<double> t;
    for (int r = 0; r < runs; ++r) {
        const double t0 = seconds();
        f();
        t.push_back(seconds() - t0);
    }
    return summarize(std::move(t));
}

// A field of /proc/self/status ("VmHWM:" and the like) in kB, -1 when absent.
inline long statusKilobytes(const char *field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n);
    return -1;
}

// Resets the peak resident size (VmHWM) to the present one (a write of 5 to
// clear_refs); false when the kernel does not allow it.
inline bool resetPeak() {
    FILE *f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// Seconds for one run of the shell command line with the script on its
// standard input; its standard output goes into *output. -1 when it could
// not be run.
inline double timedRun(const std::string &command, const std::string &script, std::string *output) {
    char path[] = "/tmp/zzbench_scriptXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return -1;
    if (write(fd, script.data(), script.size()) != static_cast<ssize_t>(script.size())) {
        close(fd);
        unlink(path);
        return -1;
    }
    close(fd);
    const std::string line = command + " < " + path;
    const auto start = std::chrono::steady_clock::now();
    FILE *p = popen(line.c_str(), "r");
    if (!p) {
        unlink(path);
        return -1;
    }
    char buf[4096];
    size_t n;
    output->clear();
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output->append(buf, n);
    pclose(p);
    const auto end = std::chrono::steady_clock::now();
    unlink(path);
    return std::chrono::duration<double>(end - start).count();
}

// The best of `runs` runs of timedRun; *output holds the last run's output.
inline double bestRun(const std::string &command, const std::string &script, int runs,
                      std::string *output) {
    double t = 1e30;
    for (int i = 0; i < runs; ++i) {
        const double s = timedRun(command, script, output);
        if (s >= 0 && s < t) t = s;
    }
    return t;
}

// Runs a peer's command line and collects its "name best median" lines
// (a later line of a name replaces an earlier one). False when the peer
// could not be started or did not exit with 0.
inline bool peerTimings(const std::string &command, std::map<std::string, Timing> *timings) {
    FILE *py = popen(command.c_str(), "r");
    if (!py) return false;
    char line[256];
    while (std::fgets(line, sizeof line, py)) {
        char name[32];
        double best, median;
        if (std::sscanf(line, "%31s %lf %lf", name, &best, &median) == 3)
            (*timings)[name] = {best, median};
    }
    return pclose(py) == 0;
}

// count values to or from a raw binary file; false when the file cannot
// be written or holds fewer values.
template <typename T> bool writeRaw(const std::string &path, const T *data, size_t count) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, sizeof(T), count, f) == count;
    return std::fclose(f) == 0 && ok;
}

template <typename T> bool readRaw(const std::string &path, T *data, size_t count) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const bool ok = std::fread(data, sizeof(T), count, f) == count;
    std::fclose(f);
    return ok;
}

} // namespace bench
