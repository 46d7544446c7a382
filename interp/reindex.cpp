// Sort orders of the characters of a string or the strings of a list, and
// reorderings by index arrays.
#include "reindex.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "Fits.h"
#include "txNumeric.h"
#include "txOutput.h"
#include "txString.h"
#include "txStringList.h"

namespace {

// result := 1 .. n as I4 sorted by `less` on the 0-based positions, then
// mirrored when reverse is set.
template <typename Less> bool sortedPositions(Fits &result, txint64 n, bool reverse, Less less) {
    if (n > INT32_MAX) {
        tx_output("sort: too many elements (%lld)\n", static_cast<long long>(n));
        return false;
    }
    if (!result.create(n, 1, Fits::I4)) return false;
    int32_t *p = result.i4data;
    for (txint64 i = 0; i < n; ++i) p[i] = static_cast<int32_t>(i);
    std::stable_sort(p, p + n, less);
    for (txint64 i = 0; i < n; ++i) ++p[i];
    if (reverse && n > 1) return result.flip(1);
    return true;
}

// The 1-based positions that idx names inside 1 .. length, or false after
// the message of `who` for a count beyond the length or a position outside.
bool readPositions(const Fits &idx, txint64 length, const char *who,
                   std::vector<txint64> &positions) {
    const txint64 n = idx.elementCount;
    if (length < n) {
        tx_output("%s: too many indices.\n", who);
        return false;
    }
    positions.resize(static_cast<size_t>(n));
    bool inside = true;
    txint64 k = 0;
    const double upper = static_cast<double>(length) + 0.5;
    idx.forEachValue([&](double v) {
        // Tested before rounding, so that no huge value (nor a NaN) wraps
        // into the range; 0.5 rounds to 1, length + 0.5 beyond the end.
        if (v >= 0.5 && v < upper)
            positions[static_cast<size_t>(k)] = nint(v);
        else
            inside = false;
        ++k;
    });
    if (!inside) {
        tx_output("%s: index out of range.\n", who);
        return false;
    }
    return true;
}

// The string or list that the sort being run orders (one sort at a time:
// the language runs one statement at a time).
const txString *publishedString = nullptr;
const txStringList *publishedStringArray = nullptr;

} // namespace

int compareStringCharacters(const int *a, const int *b) {
    const char *c = publishedString->data();
    return static_cast<signed char>(c[*a]) - static_cast<signed char>(c[*b]);
}

int compareStringArrayElements(const int *a, const int *b) {
    return std::strcmp((*publishedStringArray)[static_cast<size_t>(*a)].c_str(),
                       (*publishedStringArray)[static_cast<size_t>(*b)].c_str());
}

bool sortIndicesOfString(Fits &result, const txString &s, bool reverse) {
    publishedString = &s;
    return sortedPositions(result, static_cast<txint64>(s.size()), reverse,
                           [](int32_t a, int32_t b) { return compareStringCharacters(&a, &b) < 0; });
}

bool sortIndicesOfStringArray(Fits &result, const txStringList &list, bool reverse) {
    publishedStringArray = &list;
    return sortedPositions(result, list.count(), reverse, [](int32_t a, int32_t b) {
        return compareStringArrayElements(&a, &b) < 0;
    });
}

bool reindexString(txString &s, const Fits &idx) {
    try {
        std::vector<txint64> positions;
        if (!readPositions(idx, static_cast<txint64>(s.size()), "reindexString", positions))
            return false;
        txString out;
        out.resize(positions.size());
        for (size_t i = 0; i < positions.size(); ++i)
            out[i] = s[static_cast<size_t>(positions[i] - 1)];
        s.swap(out);
        return true;
    } catch (const std::bad_alloc &) {
        tx_output("reindexString: memory allocation error.\n");
        return false;
    }
}

bool reindexStringArray(txStringList &list, const Fits &idx) {
    try {
        std::vector<txint64> positions;
        if (!readPositions(idx, list.count(), "reindexStringArray", positions)) return false;
        txStringList out;
        out.reserve(positions.size());
        for (const txint64 p : positions) out.push_back(list[static_cast<size_t>(p - 1)]);
        list.swap(out);
        list.setFileName("");
        list.setColumnName("");
        return true;
    } catch (const std::bad_alloc &) {
        tx_output("reindexStringArray: memory allocation error.\n");
        return false;
    }
}
