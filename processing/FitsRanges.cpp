// Range specifications and the partial, in-place forms of assignment and
// arithmetic: a box, a flat run, a list of indices or a range set to a
// number or combined with a number or the elements of another array.
//
// Every member makes its own check first, then turns an integer target
// into a real one that keeps its values (I4 into R8, I1 and I2 into R4)
// and refuses a C16 target; only R4 and R8 data are
// written. Writes run row by row over the typed view, and values of other
// arrays are read through withValueReader, so no loop switches on the
// element type per element.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>

#include "Fits.h"
#include "safeFile.h"
#include "txOutput.h"

namespace {

// An exact box on all three axes, 1-based and inclusive.
struct Box {
    txint64 x1, x2, y1, y2, z1, z2;
    txint64 width() const { return x2 - x1 + 1; }
    txint64 size() const { return (x2 - x1 + 1) * (y2 - y1 + 1) * (z2 - z1 + 1); }
};

// Sets the new element value from the old one and the operand. Subtraction
// and division take the element first.
struct Assign {
    template <typename T> T operator()(T, T v) const { return v; }
};

// Integer data become real (I4 as R8, the others as R4, values kept); true
// when the data may now be written (R4, R8).
bool prepareTarget(Fits &a) {
    if (!a.makeRealInPlace()) return false;
    return a.bitpix == Fits::R4 || a.bitpix == Fits::R8;
}

// Calls f(row pointer, n) for every row of the box, z outer, then y; the
// row holds the box's width of elements of type T.
template <typename T, typename F> void forEachRow(T *data, const Fits &a, const Box &b, F &&f) {
    const txint64 n1 = a.axisLength(1), n2 = a.axisLength(2);
    for (txint64 z = b.z1; z <= b.z2; ++z)
        for (txint64 y = b.y1; y <= b.y2; ++y)
            f(data + (b.x1 - 1) + n1 * ((y - 1) + n2 * (z - 1)), b.width());
}

// Every element of the box := element op value (R4 in single precision).
template <typename Op> void combineBoxWithValue(Fits &a, const Box &b, double value) {
    if (a.bitpix == Fits::R4) {
        const float v = static_cast<float>(value);
        forEachRow(a.r4data, a, b, [v](float *p, txint64 n) {
            for (txint64 i = 0; i < n; ++i) p[i] = Op{}(p[i], v);
        });
    } else {
        forEachRow(a.r8data, a, b, [value](double *p, txint64 n) {
            for (txint64 i = 0; i < n; ++i) p[i] = Op{}(p[i], value);
        });
    }
}

// Every element of the box := element op the next value of source, the
// source walked from its first element. The caller has checked the sizes.
template <typename Op> void combineBoxWithArray(Fits &a, const Box &b, const Fits &source) {
    source.withValueReader([&](auto read) {
        txint64 k = 0;
        if (a.bitpix == Fits::R4) {
            forEachRow(a.r4data, a, b, [&](float *p, txint64 n) {
                for (txint64 i = 0; i < n; ++i, ++k)
                    p[i] = static_cast<float>(Op{}(static_cast<double>(p[i]), read(k)));
            });
        } else {
            forEachRow(a.r8data, a, b, [&](double *p, txint64 n) {
                for (txint64 i = 0; i < n; ++i, ++k) p[i] = Op{}(p[i], read(k));
            });
        }
    });
}

// Element at each listed 1-based index := element op value. An index is
// the value truncated toward zero; [1, n + 1) is exactly the set of values
// that truncate into 1 .. n, and it leaves out NaN and infinities.
template <typename Op> bool combineAtIndices(Fits &a, double value, const Fits &indices) {
    if (!prepareTarget(a)) return false;
    const txint64 n = a.elementCount, count = indices.elementCount;
    const double upper = static_cast<double>(n) + 1.0;
    indices.withValueReader([&](auto read) {
        if (a.bitpix == Fits::R4) {
            float *d = a.r4data;
            const float v = static_cast<float>(value);
            for (txint64 k = 0; k < count; ++k) {
                const double x = read(k);
                if (x >= 1.0 && x < upper) {
                    const txint64 i = static_cast<txint64>(x) - 1;
                    d[i] = Op{}(d[i], v);
                }
            }
        } else {
            double *d = a.r8data;
            for (txint64 k = 0; k < count; ++k) {
                const double x = read(k);
                if (x >= 1.0 && x < upper) {
                    const txint64 i = static_cast<txint64>(x) - 1;
                    d[i] = Op{}(d[i], value);
                }
            }
        }
    });
    return true;
}

// The box of a valid range specification.
Box boxOfSpec(int count, const int *bounds) {
    Box b{bounds[0], bounds[1], 1, 1, 1, 1};
    if (count >= 4) {
        b.y1 = bounds[2];
        b.y2 = bounds[3];
    }
    if (count >= 6) {
        b.z1 = bounds[4];
        b.z2 = bounds[5];
    }
    return b;
}

template <typename Op> bool rangeWithValue(Fits &a, double value, int count, const int *bounds) {
    if (!a.checkRangeSpec(count, bounds)) return false;
    if (!prepareTarget(a)) return false;
    combineBoxWithValue<Op>(a, boxOfSpec(count, bounds), value);
    return true;
}

template <typename Op>
bool rangeWithArray(Fits &a, const Fits &other, int count, const int *bounds) {
    if (!a.checkRangeSpec(count, bounds)) return false;
    if (!prepareTarget(a)) return false;
    const Box b = boxOfSpec(count, bounds);
    if (b.size() != other.elementCount) return false;
    combineBoxWithArray<Op>(a, b, other);
    return true;
}

// Normalises a box as setRange takes it; false (with the normaliser's
// message) when it lies outside the array.
bool normalizedBox(const Fits &a, int x1, int x2, int y1, int y2, int z1, int z2, Box &b) {
    if (!a.normalizeBox(x1, x2, y1, y2, z1, z2)) return false;
    b = Box{x1, x2, y1, y2, z1, z2};
    return true;
}

// A number as atoi reads it, but held at the ends of the int range (where
// atoi is undefined); any axis then refuses it.
int fieldNumber(const char *text) {
    const long v = std::strtol(text, nullptr, 10);
    return static_cast<int>(std::max<long>(INT_MIN, std::min<long>(INT_MAX, v)));
}

// One field of a box-file line, blanks before it dropped: empty or "*" is
// the whole axis; "a" is a .. a; "a:b" is a .. b.
void parseField(const std::string &field, txint64 axisLength, int &lo, int &hi) {
    const size_t start = field.find_first_not_of(" \t");
    const char *p = start == std::string::npos ? "" : field.c_str() + start;
    if (*p == '\0' || *p == '*') {
        lo = 1;
        hi = static_cast<int>(std::min<txint64>(axisLength, INT_MAX));
        return;
    }
    lo = hi = fieldNumber(p);
    const char *colon = std::strchr(p, ':');
    if (colon) hi = fieldNumber(colon + 1);
}

} // namespace

// ---- Range specifications ------------------------------------------------------

bool Fits::checkRangeBounds(int count, const int *bounds) const {
    for (int k = 0; k < count / 2; ++k) {
        const txint64 lo = bounds[2 * k], hi = bounds[2 * k + 1];
        if (lo < 1 || lo > hi || hi > axisLength(k + 1)) return false;
    }
    return true;
}

bool Fits::checkRangeSpec(int count, const int *bounds) const {
    if (count != 2 && count != 4 && count != 6) return false;
    if (count / 2 != naxis[0]) return false;
    return checkRangeBounds(count, bounds);
}

bool Fits::clampRangeSpec(int count, int *bounds) const {
    if (count != 2 && count != 4 && count != 6) return false;
    if (count / 2 != naxis[0]) return false;
    for (int k = 0; k < count / 2; ++k) {
        int &lo = bounds[2 * k];
        int &hi = bounds[2 * k + 1];
        const int n = static_cast<int>(std::min<txint64>(axisLength(k + 1), INT_MAX));
        auto clamp = [&] {
            if (lo < 1) lo = 1;
            if (hi > n) hi = n;
            if (hi < 1) hi = n;
        };
        clamp();
        if (lo > hi) std::swap(lo, hi);
        clamp();
    }
    return true;
}

// ---- Boxes and flat runs -----------------------------------------------------------

bool Fits::setRange(double value, int x1, int x2, int y1, int y2, int z1, int z2) {
    Box b;
    if (!normalizedBox(*this, x1, x2, y1, y2, z1, z2, b)) {
        tx_output("[%i:%i, %i:%i, %i:%i] out of bounds\n", x1, x2, y1, y2, z1, z2);
        return false;
    }
    if (!prepareTarget(*this)) return false;
    combineBoxWithValue<Assign>(*this, b, value);
    return true;
}

bool Fits::setRange(const Fits &source, int x1, int x2, int y1, int y2, int z1, int z2) {
    Box b;
    if (!normalizedBox(*this, x1, x2, y1, y2, z1, z2, b)) return false;
    if (b.size() != source.elementCount) {
        tx_output("Arrays [%lix%lix%li] and [%lix%lix%li] are not of the same size.\n",
                  static_cast<long>(b.x2 - b.x1 + 1), static_cast<long>(b.y2 - b.y1 + 1),
                  static_cast<long>(b.z2 - b.z1 + 1), static_cast<long>(source.axisLength(1)),
                  static_cast<long>(source.axisLength(2)), static_cast<long>(source.axisLength(3)));
        return false;
    }
    // The source is read after the conversion: it may be this array.
    if (!prepareTarget(*this)) return false;
    combineBoxWithArray<Assign>(*this, b, source);
    return true;
}

bool Fits::setRawRange(double value, txint64 from, txint64 to) {
    if (from < 1 || from > elementCount || to < 1 || to > elementCount || from > to) {
        // A subset assignment reaches here: said in the subscript's words.
        tx_output("the range %lli:%lli is out of bounds: the array has %lli elements\n",
                  static_cast<long long>(from), static_cast<long long>(to), static_cast<long long>(elementCount));
        return false;
    }
    if (!prepareTarget(*this)) return false;
    if (bitpix == R4)
        std::fill(r4data + from - 1, r4data + to, static_cast<float>(value));
    else
        std::fill(r8data + from - 1, r8data + to, value);
    return true;
}

// ---- Index lists ---------------------------------------------------------------------

bool Fits::setAtIndices(double value, const Fits &indices) {
    return combineAtIndices<Assign>(*this, value, indices);
}
bool Fits::addAtIndices(double value, const Fits &indices) {
    return combineAtIndices<std::plus<>>(*this, value, indices);
}
bool Fits::subAtIndices(double value, const Fits &indices) {
    return combineAtIndices<std::minus<>>(*this, value, indices);
}
bool Fits::mulAtIndices(double value, const Fits &indices) {
    return combineAtIndices<std::multiplies<>>(*this, value, indices);
}
bool Fits::divAtIndices(double value, const Fits &indices) {
    return combineAtIndices<std::divides<>>(*this, value, indices);
}

// ---- Range specifications in place -----------------------------------------------------

bool Fits::incRange(int count, const int *bounds) {
    return rangeWithValue<std::plus<>>(*this, 1.0, count, bounds);
}
bool Fits::decRange(int count, const int *bounds) {
    return rangeWithValue<std::minus<>>(*this, 1.0, count, bounds);
}
bool Fits::addRange(double value, int count, const int *bounds) {
    return rangeWithValue<std::plus<>>(*this, value, count, bounds);
}
bool Fits::subRange(double value, int count, const int *bounds) {
    return rangeWithValue<std::minus<>>(*this, value, count, bounds);
}
bool Fits::mulRange(double value, int count, const int *bounds) {
    return rangeWithValue<std::multiplies<>>(*this, value, count, bounds);
}
bool Fits::divRange(double value, int count, const int *bounds) {
    return rangeWithValue<std::divides<>>(*this, value, count, bounds);
}
bool Fits::addRange(const Fits &other, int count, const int *bounds) {
    return rangeWithArray<std::plus<>>(*this, other, count, bounds);
}
bool Fits::subRange(const Fits &other, int count, const int *bounds) {
    return rangeWithArray<std::minus<>>(*this, other, count, bounds);
}
bool Fits::mulRange(const Fits &other, int count, const int *bounds) {
    return rangeWithArray<std::multiplies<>>(*this, other, count, bounds);
}
bool Fits::divRange(const Fits &other, int count, const int *bounds) {
    return rangeWithArray<std::divides<>>(*this, other, count, bounds);
}

// ---- Box files ---------------------------------------------------------------------------

bool Fits::setRangesFromFile(float value, const char *path) {
    FILE *file = path ? openStreamForReading(path) : nullptr;
    if (!file) {
        tx_output("File %s does not exist.\n", path ? path : "");
        return false;
    }
    auto applyLine = [&](std::string &line) {
        // A file written on Windows ends its lines with CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) return;
        std::string fields[3];
        size_t start = 0;
        for (int k = 0; k < 3 && start <= line.size(); ++k) {
            const size_t comma = line.find(',', start);
            fields[k] =
                line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            start = comma == std::string::npos ? line.size() + 1 : comma + 1;
        }
        int b[6];
        for (int k = 0; k < 3; ++k)
            parseField(fields[k], axisLength(k + 1), b[2 * k], b[2 * k + 1]);
        setRange(static_cast<double>(value), b[0], b[1], b[2], b[3], b[4], b[5]);
    };
    std::string line;
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        if (c == '\n') {
            applyLine(line);
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    // The last line counts also without a newline after it.
    if (!line.empty()) applyLine(line);
    std::fclose(file);
    return true;
}
