#pragma once
// Runs a short numpy program as the reference for an array operation. The
// inputs are raw native-order files whose paths the program finds in the
// list IN; it writes its answer as float64 values to the path OUT.
#include <unistd.h>
#include "test_dir.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Fits.h"

// The raw elements of an array.
inline std::string rawElements(const Fits &f) {
    const size_t bytes = static_cast<size_t>(f.elementCount) * (f.bitpix == Fits::C16 ? 16 : f.bytesPerPixel);
    return std::string(static_cast<const char *>(f.dataBuffer), bytes);
}

// The float64 values written by the program; empty when it failed.
inline std::vector<double> numpyValues(const std::string &program,
                                       const std::vector<std::string> &inputs = {}) {
    std::string dirText = zz::testPath("zznumpyXXXXXX");
    char *dir = &dirText[0];
    if (!mkdtemp(dir)) return {};
    const std::string base(dir);
    std::string list = "[";
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string path = base + "/in" + std::to_string(i);
        std::ofstream(path, std::ios::binary) << inputs[i];
        list += "'" + path + "',";
    }
    list += "]";
    const std::string script = base + "/peer.py", out = base + "/out";
    {
        std::ofstream py(script);
        py << "import numpy as np\nIN = " << list << "\nOUT = '" << out << "'\n" << program
           << "\n";
    }
    std::vector<double> values;
    if (std::system((ZZ_PYTHON3 " " + script).c_str()) == 0) {
        std::ifstream f(out, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        values.resize(bytes.size() / sizeof(double));
        std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
    }
    std::system(("rm -rf " + base).c_str());
    return values;
}

// Fills an array with reproducible values in [-1, 1) (a small LCG).
inline void fillRandom(Fits &f, unsigned seed) {
    unsigned s = seed * 2654435761u + 12345u;
    auto next = [&s]() {
        s = s * 1664525u + 1013904223u;
        return static_cast<double>(s >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
    };
    for (txint64 i = 0; i < f.elementCount; ++i) {
        switch (f.bitpix) {
        case Fits::I1: f.i1data[i] = static_cast<uint8_t>(128 + 127 * next()); break;
        case Fits::I2: f.i2data[i] = static_cast<int16_t>(30000 * next()); break;
        case Fits::I4: f.i4data[i] = static_cast<int32_t>(1e9 * next()); break;
        case Fits::R4: f.r4data[i] = static_cast<float>(next()); break;
        case Fits::R8: f.r8data[i] = next(); break;
        case Fits::C16: f.r8data[2 * i] = next(); f.r8data[2 * i + 1] = next(); break;
        }
    }
}
