#pragma once
// Runs a Python program (numpy, astropy) through /usr/bin/python3 from a
// temporary script file and returns what it printed, standard error included.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

inline std::string runPython(const std::string &program) {
    char path[] = "/tmp/zzpythonXXXXXX.py";
    const int fd = mkstemps(path, 3);
    if (fd < 0) return "mkstemps failed";
    const bool written =
        write(fd, program.data(), program.size()) == static_cast<ssize_t>(program.size());
    close(fd);
    std::string out;
    if (written) {
        FILE *p = popen(("/usr/bin/python3 " + std::string(path) + " 2>&1").c_str(), "r");
        if (p) {
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
            pclose(p);
        }
    }
    unlink(path);
    return out;
}

// Runs the peer script tests/<script> with the console tool, a fresh
// directory under /tmp and the case name as its arguments; returns its exit
// status (-1 when it could not be run) and what it printed. The directory is
// removed afterwards.
inline int runPeerScript(const std::string &script, const std::string &caseName,
                         std::string *output) {
    char dir[] = "/tmp/zzpeerXXXXXX";
    if (!mkdtemp(dir)) return -1;
    const std::string cmd = std::string("/usr/bin/python3 " ZZ_SOURCE_DIR "/tests/") + script +
                            " " ZZ_BINARY_DIR "/bin/davave-console " + dir + " " + caseName +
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
