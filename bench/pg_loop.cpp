// pg_loop: loop passes of a PGPLOT query (pgqci ci, which writes its
// variable back) and of a drawing call (pgline 2, xs, ys) on /NULL, side by
// side in one run with the same loop of x = sin(i), all through
// davave-console, compared per pass. Start-up time is taken off each; the
// query and sin loops run 2000000 passes so that start-up noise does not
// swamp them, the pgline loop 100000 (giza's own line costs tens of
// microseconds even on /NULL).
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
    const double sinPass =
        (bench::bestRun(console, open + "for i=1,2000000 x = sin(i)\n", runs, &out) - startup) / 2e6;
    const double qciPass =
        (bench::bestRun(console, open + "for i=1,2000000 pgqci ci\n", runs, &out) - startup) / 2e6;
    const double linePass =
        (bench::bestRun(console, open + "for i=1,100000 pgline 2, xs, ys\n", runs, &out) - startup) /
        1e5;
    std::printf("x = sin(i)        %8.1f ns per pass\n", sinPass * 1e9);
    std::printf("pgqci ci          %8.1f ns per pass  (%.2f x sin loop)\n", qciPass * 1e9,
                qciPass / sinPass);
    std::printf("pgline 2, xs, ys  %8.1f ns per pass  (%.2f x sin loop)\n", linePass * 1e9,
                linePass / sinPass);
    return 0;
}
