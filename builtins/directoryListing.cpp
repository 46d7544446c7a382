// Directory listings and recursive file searches in a fixed order, shared
// by the dir built-ins and the compiled-code library's dir.
#include "directoryListing.h"

#include <algorithm>

namespace {

// Paths compared component by component in byte order, so that a sorted
// list of a depth-first walk is sorted within every directory and keeps a
// directory's contents right after the directory.
bool pathBefore(const txString &a, const txString &b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ca = static_cast<unsigned char>(a[i]);
        const unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca == cb) continue;
        if (ca == '/') return true;
        if (cb == '/') return false;
        return ca < cb;
    }
    return a.size() < b.size();
}

} // namespace

txStringList directoryListing(const txString &pattern, bool recursive) {
    txStringList list = recursive ? findFilesRecursive(pattern) : listDirectory(pattern);
    if (recursive)
        std::sort(list.begin(), list.end(), pathBefore);
    else
        std::sort(list.begin(), list.end());
    return list;
}
