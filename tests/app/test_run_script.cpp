// The README's run command, typed in a data folder: scripts/run must start
// the program there, so file arguments keep meaning what they meant where
// the command was typed. The test runs the real script in a copy of the
// checkout's scripts/ whose install, build and program steps are stubs.
#include "console_scratch.h"

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include "test_paths.h"

namespace {

void writeExecutable(const std::string &path, const std::string &text) {
    std::ofstream(path) << text;
    ASSERT_EQ(chmod(path.c_str(), 0755), 0) << path;
}

std::string readAll(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class RunScript : public ConsoleScratchTest {};

TEST_F(RunScript, FileArgumentsMeanWhatTheyMeantWhereTheCommandWasTyped) {
    const std::string checkout = dir_ + "/checkout";
    const std::string data = dir_ + "/data";
    for (const std::string &d : {checkout, checkout + "/scripts", checkout + "/build",
                                 checkout + "/build/bin", data})
        ASSERT_EQ(mkdir(d.c_str(), 0755), 0) << d;
    std::ifstream real(ZZ_SOURCE_DIR + "/scripts/run");
    ASSERT_TRUE(real.good());
    std::stringstream script;
    script << real.rdbuf();
    writeExecutable(checkout + "/scripts/run", script.str());
    writeExecutable(checkout + "/scripts/install-deps", "#!/bin/sh\nexit 0\n");
    writeExecutable(checkout + "/scripts/build", "#!/bin/sh\nexit 0\n");
    // The stub program records where it runs and whether each argument
    // names a file from there.
    const std::string log = dir_ + "/program.log";
    writeExecutable(checkout + "/build/bin/zizuziv",
                    "#!/bin/sh\npwd > '" + log + "'\nfor a in \"$@\"; do\n"
                    "  if [ -f \"$a\" ]; then echo \"found $a\"; else echo \"missing $a\"; fi\n"
                    "done >> '" + log + "'\n");
    std::ofstream(data + "/img.fits") << "x";
    std::ofstream(checkout + "/only-in-checkout.fits") << "x";

    const std::string cmd = "cd '" + data + "' && '" + checkout +
                            "/scripts/run' img.fits 'with space.fits' only-in-checkout.fits";
    std::ofstream(data + "/with space.fits") << "x";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    EXPECT_EQ(readAll(log), data + "\nfound img.fits\nfound with space.fits\n"
                                   "missing only-in-checkout.fits\n");
}

} // namespace
