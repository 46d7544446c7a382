#pragma once
// Runs build/bin/davave-console on a script given as text and returns what
// it printed, one console text per line. "{tmp}" in the script stands for
// the test's private directory.
#include "test_dir.h"
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>
#include "test_paths.h"

struct ConsoleRun {
    int status = -1;
    std::vector<std::string> lines;
    std::string output;
};

inline ConsoleRun runConsole(const std::string &scriptText, const std::string &env = "") {
    const std::string script = zz::inTestDir(scriptText);
    std::string path = zz::testPath("consoleXXXXXX");
    int fd = mkstemp(&path[0]);
    ConsoleRun run;
    if (fd < 0) return run;
    if (write(fd, script.data(), script.size()) != static_cast<ssize_t>(script.size())) {
        close(fd);
        return run;
    }
    close(fd);
    std::string cmd = env + " " + ZZ_BINARY_DIR + "/bin/davave-console < " + path + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    if (p) {
        std::array<char, 4096> buf;
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) run.output.append(buf.data(), n);
        int st = pclose(p);
        run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    unlink(path.c_str());
    size_t start = 0;
    while (start < run.output.size()) {
        size_t nl = run.output.find('\n', start);
        if (nl == std::string::npos) nl = run.output.size();
        run.lines.push_back(run.output.substr(start, nl - start));
        start = nl + 1;
    }
    return run;
}

// The lines a run printed after its first line "--start--": a script that
// prints that marker first leaves the banner and the start-up lines out.
// *seen tells whether the marker came at all.
inline std::vector<std::string> linesAfterStart(const ConsoleRun &run, bool *seen) {
    std::vector<std::string> out;
    *seen = false;
    for (const std::string &line : run.lines) {
        if (*seen) out.push_back(line);
        if (line == "--start--") *seen = true;
    }
    return out;
}

// The blocks of lines that follow each "== name" line, by name.
inline std::map<std::string, std::vector<std::string>>
sectionsOf(const std::vector<std::string> &lines) {
    std::map<std::string, std::vector<std::string>> out;
    std::vector<std::string> *current = nullptr;
    for (const std::string &line : lines) {
        if (line.rfind("== ", 0) == 0) {
            current = &out[line.substr(3)];
        } else if (current) {
            current->push_back(line);
        }
    }
    return out;
}
