#pragma once
// The values a fixture script saved with numpy's tofile as little-endian
// doubles (astropy's reading of a file, for comparison).
#include <fstream>
#include <string>
#include <vector>

namespace zz {

inline std::vector<double> savedDoubles(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<double> v;
    double d;
    while (in.read(reinterpret_cast<char *>(&d), sizeof d)) v.push_back(d);
    return v;
}

} // namespace zz
