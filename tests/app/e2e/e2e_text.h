#pragma once
// Reading what a run of the real program left: a whole file, and what a
// shell command prints.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

inline std::string readFile(const std::string &path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string output(const std::string &command) {
    FILE *p = popen(command.c_str(), "r");
    std::string out;
    if (!p) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}
