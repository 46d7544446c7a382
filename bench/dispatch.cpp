// dispatch: the cost of one built-in function call in a loop of the
// language, side by side with Python in one run.
//     for (i = 1; i <= 1000000; i++) { x = sin(i) }     through davave-console
//     for i in range(1, 1000001): x = math.sin(i)       through /usr/bin/python3
// The same loop with "x = i" instead of the call is timed too, so that the
// share of the function dispatcher can be told from the loop's own cost.
// Start-up times (empty input, "pass") are measured and taken off.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_common.h"

int main(int argc, char **argv) {
    const std::string console =
        "env -u DAVAVE -u GSL_RNG_TYPE -u GSL_RNG_SEED HOME=/nonexistent-home " +
        std::string(argc > 1 ? argv[1] : ZZ_CONSOLE_PATH) + " 2>&1";
    const std::string python = "/usr/bin/python3 - 2>&1";
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    std::string out;

    const double consoleStart = bench::bestRun(console, "", runs, &out);
    const double withCall = bench::bestRun(
        console, "for (i = 1; i <= 1000000; i++) { x = sin(i) }\nprint x\n", runs, &out);
    // sin(1000000) = -0.34999350217...; print writes "%6g".
    if (out.find("-0.349994") == std::string::npos) {
        std::printf("dispatch: the loop did not give sin(1000000):\n%s\n", out.c_str());
        return 1;
    }
    const double withoutCall =
        bench::bestRun(console, "for (i = 1; i <= 1000000; i++) { x = i }\n", runs, &out);

    const double pythonStart = bench::bestRun(python, "pass\n", runs, &out);
    const double pythonLoop = bench::bestRun(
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
