#pragma once
// Runs a Python program (numpy, astropy) through the tests' Python (ZZ_PYTHON3) from a
// temporary script file and returns what it printed, standard error included.
// "{tmp}" in the program stands for the test's private directory.
#include "test_dir.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "test_paths.h"

inline std::string runPython(const std::string &programText) {
    const std::string program = zz::inTestDir(programText);
    std::string path = zz::testPath("pythonXXXXXX.py");
    const int fd = mkstemps(&path[0], 3);
    if (fd < 0) return "mkstemps failed";
    const bool written =
        write(fd, program.data(), program.size()) == static_cast<ssize_t>(program.size());
    close(fd);
    std::string out;
    if (written) {
        FILE *p = popen((ZZ_PYTHON3 " " + std::string(path) + " 2>&1").c_str(), "r");
        if (p) {
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
            pclose(p);
        }
    }
    unlink(path.c_str());
    return out;
}

// Runs the peer script tests/<script> with the console tool, a fresh
// directory in the test's private directory and the case name as its arguments; returns its exit
// status (-1 when it could not be run) and what it printed. The directory is
// removed afterwards.
inline int runPeerScript(const std::string &script, const std::string &caseName,
                         std::string *output) {
    const std::string dir = zz::newTestDir("peer");
    if (dir.empty()) return -1;
    const std::string cmd = std::string(ZZ_PYTHON3 " " + ZZ_SOURCE_DIR + "/tests/") + script +
                            " " + ZZ_BINARY_DIR + "/bin/davave-console " + dir + " " + caseName +
                            " 2>&1";
    int status = -1;
    FILE *p = popen(cmd.c_str(), "r");
    if (p) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) output->append(buffer, n);
        status = pclose(p);
    }
    std::system((std::string("rm -rf ") + dir).c_str());
    return status;
}
