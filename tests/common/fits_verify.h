#pragma once
// What `fitsverify -q` says about a FITS file ("verification OK: ..." when
// the file conforms).
#include <cstdio>
#include <string>

inline std::string verify(const std::string &path) {
    std::string out;
    FILE *p = popen((ZZ_FITSVERIFY " -q '" + path + "' 2>&1").c_str(), "r");
    if (!p) return "popen failed";
    char buffer[1024];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    return out;
}
