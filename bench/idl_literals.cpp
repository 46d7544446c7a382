// idl_literals: compiled IDL code against GDL, and the cost of array
// literals in compiled routines.
//   euler    the astronomy library's euler (gdl-astrolib's euler.pro, with
//            the edits that keep its J2000 degrees with five arguments:
//            no keywords, no prompt) called 10^5 times with the same
//            inputs, compiled with compile /idl and run by GDL
//   literals a compiled routine that builds a 24-element literal pass
//            after pass against one that builds a 1-element literal, in
//            IDL (compile /idl) and in a Davave script (compile)
// Every figure is taken from whole runs of the console (or of gdl) with
// two pass counts (the many of the task and one): the difference of the
// times divided by the difference of the passes, so that start-up and the
// C++ compiler cancel. Each run
// checks its result; the best of the rounds counts.
//
// Usage: idl_literals [rounds [console [gdl]]]
//   (defaults 3, the console tool of this build, the gdl found at configure
//   time)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "astrolib_edits.h"
#include "bench_common.h"

namespace {

const char *const astrolibEuler = "/usr/share/gnudatalanguage/astrolib/euler.pro";

bool editedEuler(std::string *text) {
    std::ifstream in(astrolibEuler);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    *text = s.str();
    for (const astrolibEdit &e : astrolibEulerEdits) {
        const size_t at = text->find(e.from);
        if (at == std::string::npos) return false;
        text->replace(at, std::string(e.from).size(), e.to);
    }
    return true;
}

const char *const eulerLoop =
    "pro eulerloop, n\n  ai = 83.633d\n  bi = 22.0145d\n"
    "  for k = 1L, n do euler, ai, bi, ao, bo, 1\n"
    "  if abs(ao - 184.557410218468d) lt 1d-6 then print, 'check-ok'\nend\n";

std::string literal(int n, const char *suffix) {
    std::string s = "[";
    for (int i = 1; i <= n; ++i) s += (i > 1 ? ", " : "") + std::to_string(i) + ".5" + suffix;
    return s + "]";
}

std::string idlLiterals() {
    std::string s;
    for (int n : {1, 24})
        s += "pro lit" + std::to_string(n) + ", n\n  for k = 1L, n do v = " + literal(n, "d") +
             "\n  if v[0] eq 1.5 then print, 'check-ok'\nend\n";
    return s;
}

std::string davaveLiterals() {
    std::string s;
    for (int n : {1, 24})
        s += "function dlit" + std::to_string(n) + ", n {\n  for (i = 1; i <= n; i++) v = " +
             literal(n, "") + "\n  dlit" + std::to_string(n) + " = v[1]\n}\n";
    return s;
}

bool has(const std::string &out, const char *what) { return out.find(what) != std::string::npos; }

// Seconds per pass of a command whose script (or command line) runs
// `passes` passes: from the best run with many and the best with few.
struct Measure {
    std::string name;
    std::string (*script)(long passes, const std::string &arg);
    std::string arg;
    bool gdl = false;
    long many = 0, few = 0;
    double perPass = -1;
};

std::string consoleIdl(long passes, const std::string &routine) {
    const std::string file = routine == "eulerloop" ? "eulerbench.pro" : "literals.pro";
    return "compile \"" + file + "\", /idl\n" + routine + " " + std::to_string(passes) + "\n";
}

std::string consoleDavave(long passes, const std::string &routine) {
    return "compile \"literals.davave\"\nx = " + routine + "(" + std::to_string(passes) +
           ")\nif (x == 1.5) print \"check-ok\"\n";
}

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    const std::string console = argc > 2 ? argv[2] : ZZ_CONSOLE_PATH;
#ifdef ZZ_GDL
    const std::string gdl = argc > 3 ? argv[3] : ZZ_GDL;
#else
    const std::string gdl = argc > 3 ? argv[3] : "gdl";
#endif

    std::string euler;
    if (!editedEuler(&euler)) {
        std::fprintf(stderr, "idl_literals: cannot read or edit %s (gdl-astrolib)\n", astrolibEuler);
        return 2;
    }
    char dir[] = "/tmp/zzbench_idlXXXXXX";
    if (!mkdtemp(dir)) {
        std::perror("idl_literals: mkdtemp");
        return 2;
    }
    const std::string d = dir;
    // GDL finds euler.pro and eulerloop.pro in its directory; compile reads
    // both from one file.
    std::ofstream(d + "/euler.pro") << euler;
    std::ofstream(d + "/eulerloop.pro") << eulerLoop;
    std::ofstream(d + "/eulerbench.pro") << euler << "\n" << eulerLoop;
    std::ofstream(d + "/literals.pro") << idlLiterals();
    std::ofstream(d + "/literals.davave") << davaveLiterals();

    const std::string consoleCommand = "cd " + d + " && TMPDIR=" + d +
                                       " HOME=/nonexistent-home DAVAVE= " + console + " 2>&1";
    std::vector<Measure> m = {
        {"euler compiled /idl", consoleIdl, "eulerloop", false, 100000, 1},
        {"euler GDL", nullptr, "eulerloop", true, 100000, 1},
        {"IDL 1-element literal", consoleIdl, "lit1", false, 4000000, 1},
        {"IDL 24-element literal", consoleIdl, "lit24", false, 4000000, 1},
        {"Davave 1-element literal", consoleDavave, "dlit1", false, 4000000, 1},
        {"Davave 24-element literal", consoleDavave, "dlit24", false, 4000000, 1},
    };
    bool ok = true;
    for (Measure &x : m) {
        double best[2] = {1e30, 1e30};
        for (int r = 0; r < rounds && ok; ++r)
            for (int k = 0; k < 2 && ok; ++k) {
                const long passes = k == 0 ? x.many : x.few;
                std::string out;
                const double t =
                    x.gdl ? bench::timedRun("cd " + d + " && " + gdl + " -quiet -e 'eulerloop, " +
                                                std::to_string(passes) + "' 2>&1",
                                            "", &out)
                          : bench::timedRun(consoleCommand, x.script(passes, x.arg), &out);
                if (t < 0 || !has(out, "check-ok")) {
                    std::fprintf(stderr, "idl_literals: %s failed:\n%s\n", x.name.c_str(), out.c_str());
                    ok = false;
                }
                if (t < best[k]) best[k] = t;
            }
        if (!ok) break;
        x.perPass = (best[0] - best[1]) / static_cast<double>(x.many - x.few);
    }
    if (std::system(("rm -rf '" + d + "'").c_str()) != 0) ok = false;
    if (!ok) return 1;

    std::printf("per pass, from the best of %d whole runs at two pass counts\n", rounds);
    for (const Measure &x : m) std::printf("  %-28s %9.3f us\n", x.name.c_str(), x.perPass * 1e6);
    std::printf("  %-28s %9.2f (target <= 1.0)\n", "euler compiled / GDL", m[0].perPass / m[1].perPass);
    std::printf("  %-28s %9.2f (target <= 2)\n", "IDL 24 / 1 elements", m[3].perPass / m[2].perPass);
    std::printf("  %-28s %9.2f (target <= 2)\n", "Davave 24 / 1 elements", m[5].perPass / m[4].perPass);
    return 0;
}
