// dispatch: the cost of one built-in function call in a loop of the
// language, side by side with Python in one run.
//     for (i = 1; i <= 1000000; i++) { x = sin(i) }     through davave-console
//     for i in range(1, 1000001): x = math.sin(i)       through /usr/bin/python3
// The same loop with "x = i" instead of the call is timed too, so that the
// share of the function dispatcher can be told from the loop's own cost.
// Start-up times (empty input, "pass") are measured and taken off.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

// Seconds for one run of command with the script on its standard input;
// its output goes into *output.
double timedRun(const std::string &command, const std::string &script, std::string *output) {
    char path[] = "/tmp/zzbench_dispatchXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return -1;
    if (write(fd, script.data(), script.size()) != static_cast<ssize_t>(script.size())) {
        close(fd);
        unlink(path);
        return -1;
    }
    close(fd);
    const std::string line = command + " < " + path + " 2>&1";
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

double best(const std::string &command, const std::string &script, int runs, std::string *out) {
    double t = 1e30;
    for (int i = 0; i < runs; ++i) {
        const double s = timedRun(command, script, out);
        if (s >= 0 && s < t) t = s;
    }
    return t;
}

} // namespace

int main(int argc, char **argv) {
    const std::string console =
        "env -u DAVAVE -u GSL_RNG_TYPE -u GSL_RNG_SEED HOME=/nonexistent-home " +
        std::string(argc > 1 ? argv[1] : ZZ_CONSOLE_PATH);
    const std::string python = "/usr/bin/python3 -";
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    std::string out;

    const double consoleStart = best(console, "", runs, &out);
    const double withCall =
        best(console, "for (i = 1; i <= 1000000; i++) { x = sin(i) }\nprint x\n", runs, &out);
    // sin(1000000) = -0.34999350217...; print writes "%6g".
    if (out.find("-0.349994") == std::string::npos) {
        std::printf("dispatch: the loop did not give sin(1000000):\n%s\n", out.c_str());
        return 1;
    }
    const double withoutCall =
        best(console, "for (i = 1; i <= 1000000; i++) { x = i }\n", runs, &out);

    const double pythonStart = best(python, "pass\n", runs, &out);
    const double pythonLoop = best(
        python, "import math\nfor i in range(1, 1000001): x = math.sin(i)\nprint(x)\n", runs, &out);
    if (out.find("-0.349993502171") == std::string::npos) {
        std::printf("dispatch: python did not give sin(1000000): %s\n", out.c_str());
        return 1;
    }

    const double davave = withCall - consoleStart;
    const double loopOnly = withoutCall - consoleStart;
    const double peer = pythonLoop - pythonStart;
    std::printf("davave  x = sin(i), 1000000 passes  %8.3f s (%.0f ns per pass)\n", davave,
                davave * 1e3);
    std::printf("davave  x = i,      1000000 passes  %8.3f s (%.0f ns per pass)\n", loopOnly,
                loopOnly * 1e3);
    std::printf("python  x = math.sin(i)             %8.3f s (%.0f ns per pass)\n", peer,
                peer * 1e3);
    std::printf("ratio davave / python               %8.2f (limit 5)\n", davave / peer);
    std::printf("call share (sin loop - plain loop)  %8.3f s (%.0f ns per call)\n",
                davave - loopOnly, (davave - loopOnly) * 1e3);
    return 0;
}
