#pragma once
// One console of a differential run: it reads a routine file by `run` (the
// interpreter stores the routines) or by `compile` (they are built), then
// makes the calls, in a directory of the caller's. The tests of compiled
// routines run the same calls both ways and compare what they print.
#include <fstream>
#include <string>
#include <vector>

#include "console_runner.h"

// The lines printed after the calls' start, without the lines of the
// routine machinery itself (executing a compiled routine). *all receives
// the whole output.
inline std::vector<std::string> differentialConsole(const std::string &dir,
                                                    const std::string &routines,
                                                    const std::string &first,
                                                    const std::string &calls, std::string *all) {
    std::ofstream(dir + "/routines.davave") << routines;
    const ConsoleRun r = runConsole(first + " \"routines.davave\"\nprint \"--calls--\"\n" + calls,
                                    "cd '" + dir + "' &&");
    *all = r.output;
    std::vector<std::string> out;
    bool seen = false;
    for (const std::string &line : r.lines) {
        if (line == "--calls--") {
            seen = true;
            continue;
        }
        if (!seen || line.rfind("Executing selfmade ", 0) == 0) continue;
        out.push_back(line);
    }
    return out;
}
