// interp_loop: the time of a counting loop of one million passes in the
// language, run through davave-console:
//     s = 0.0
//     for i=1,1000000 s += i
// A run with no input gives the start-up time, which is taken off. The
// loop's result is checked through the script itself: a wrong sum makes the
// last statement fail with a message that the benchmark looks for.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Seconds for one run of the console tool on the script; the output goes
// into *output.
double timedRun(const std::string &console, const std::string &script, std::string *output) {
    char path[] = "/tmp/zzbench_loopXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return -1;
    if (write(fd, script.data(), script.size()) != static_cast<ssize_t>(script.size())) {
        close(fd);
        return -1;
    }
    close(fd);
    const std::string command = "env -u DAVAVE HOME=/nonexistent-home " + console + " < " + path;
    const auto start = std::chrono::steady_clock::now();
    FILE *p = popen(command.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    output->clear();
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output->append(buf, n);
    pclose(p);
    const auto end = std::chrono::steady_clock::now();
    unlink(path);
    return std::chrono::duration<double>(end - start).count();
}

double best(const std::string &console, const std::string &script, int runs, std::string *out) {
    double t = 1e30;
    for (int i = 0; i < runs; ++i) {
        const double s = timedRun(console, script, out);
        if (s >= 0 && s < t) t = s;
    }
    return t;
}

} // namespace

int main(int argc, char **argv) {
    const std::string console = argc > 1 ? argv[1] : ZZ_CONSOLE_PATH;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    std::string out;
    const double startup = best(console, "", runs, &out);
    // 1 + 2 + ... + 1000000 = 500000500000; the if fails the last statement
    // with its message when the sum differs.
    const std::string script = "s = 0.0\n"
                               "for i=1,1000000 s += i\n"
                               "if s == 500000500000.0 ok = 1; else ok = [1, \"wrong sum\"]\n";
    const double total = best(console, script, runs, &out);
    if (out.find("Wrong argument type to set an array") != std::string::npos) {
        std::printf("interp_loop: the loop gave a wrong sum\n");
        return 1;
    }
    std::printf("davave-console start-up          %8.3f s\n", startup);
    std::printf("davave-console start-up and loop %8.3f s\n", total);
    std::printf("loop of 1000000 passes           %8.3f s (%.0f ns per pass)\n", total - startup,
                (total - startup) * 1e3);
    std::printf("GDL: not run (no IDL-like program is installed or run here)\n");
    return 0;
}
