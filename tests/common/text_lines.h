#pragma once
// Lines of text as one text, each ended by a newline: the form the tests
// print what a console run gave.
#include <string>
#include <vector>

namespace zz {

inline std::string joined(const std::vector<std::string> &lines) {
    std::string s;
    for (const std::string &l : lines) s += l + "\n";
    return s;
}

} // namespace zz
