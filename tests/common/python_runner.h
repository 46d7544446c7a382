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
