// pg_loop: 100000 loop passes of a PGPLOT query (pgqci ci, which writes its
// variable back) and of a drawing call (pgline 2, xs, ys) on /NULL, side by
// side in one run with the same loop of x = sin(i), all through
// davave-console. Start-up time is taken off each.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_common.h"

int main(int argc, char **argv) {
    const std::string console =
        "env -u DAVAVE HOME=/nonexistent-home " + std::string(argc > 1 ? argv[1] : ZZ_CONSOLE_PATH);
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    std::string out;
    const std::string open = "pgbeg 0, \"/null\", 1, 1\nci = 0\nxs = [0.0, 1.0]\nys = [0.0, 1.0]\nx = 0.0\n";
    const double startup = bench::bestRun(console, open, runs, &out);
    const double sinLoop = bench::bestRun(console, open + "for i=1,100000 x = sin(i)\n", runs, &out) - startup;
    const double qciLoop = bench::bestRun(console, open + "for i=1,100000 pgqci ci\n", runs, &out) - startup;
    const double lineLoop =
        bench::bestRun(console, open + "for i=1,100000 pgline 2, xs, ys\n", runs, &out) - startup;
    std::printf("x = sin(i)        %8.3f s\n", sinLoop);
    std::printf("pgqci ci          %8.3f s  (%.2f x sin loop)\n", qciLoop, qciLoop / sinLoop);
    std::printf("pgline 2, xs, ys  %8.3f s  (%.2f x sin loop)\n", lineLoop, lineLoop / sinLoop);
    return 0;
}
