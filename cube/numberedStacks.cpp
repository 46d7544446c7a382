// Numbered file stacks: the naming rule and the combinations over a stack.
#include "numberedStacks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Fits.h"
#include "blockPool.h"
#include "cubeStats.h"
#include "davave_thread.h"
#include "txOutput.h"

// Builds file names from a running number and combines the files of such a stack pixel by pixel
// into a mean, median or minimum. Each combination reads its first file straight into the result,
// which supplies the size and header, then folds in the later numbers in rising order. The mean
// takes a pattern with a run of # signs, split once before the loop, while the others take prefix,
// width and suffix directly. A file that cannot be read ends the work with false and leaves the
// result partly combined.
std::string numberedFileName(const std::string &prefix, int number, int width,
                             const std::string &suffix) {
    width = std::clamp(width, 1, 9);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%*i", width, number);
    // The number is padded with blanks, which become zeros here: 7 at width 3 gives 007. A number
    // longer than the width keeps all its digits, so 1234 at width 3 stays 1234.
    for (int i = 0; i < width && digits[i] != '\0'; ++i)
        if (digits[i] == ' ') digits[i] = '0';
    return prefix + digits + suffix;
}

// Only the first run of # counts, and later ones stay in the suffix: a##b# gives a, 2 and b#.
// Without a # the width is 0, which numberedFileName raises to 1, so the number follows the whole
// pattern.
void splitNumberPattern(const std::string &pattern, std::string &prefix, int &width,
                        std::string &suffix) {
    const size_t at = pattern.find('#');
    if (at == std::string::npos) {
        prefix = pattern;
        width = 0;
        suffix.clear();
        return;
    }
    size_t end = at;
    while (end < pattern.size() && pattern[end] == '#') ++end;
    prefix = pattern.substr(0, at);
    width = static_cast<int>(end - at);
    suffix = pattern.substr(end);
}

bool averageNumberedFiles(Fits &result, const std::string &pattern, int first, int last) {
    if (last < first) return false;
    std::string prefix, suffix;
    int width;
    splitNumberPattern(pattern, prefix, width, suffix);
    Fits scratch;
    for (int i = first; i <= last; ++i) {
        const std::string name = numberedFileName(prefix, i, width, suffix);
        tx_output("Reading file %s...\n", name.c_str());
        if (i == first) {
            if (!result.ReadFits(name.c_str())) return false;
        } else if (!scratch.ReadFits(name.c_str()) || !(result += scratch)) {
            return false;
        }
    }
    return result /= static_cast<double>(static_cast<float>(last - first + 1));
}

// The first file fixes the output size. Every file is read again for each block of rows, which
// trades reading time for memory.
bool medianNumberedFiles(Fits &result, const std::string &prefix, int first, int last,
                         int width, const std::string &suffix) {
    if (!result.ReadFits(numberedFileName(prefix, first, width, suffix).c_str()) ||
        !result.setType(Fits::R4))
        return false;
    const txint64 n = static_cast<txint64>(last) - first + 1;
    // An empty range still succeeds, with the first file as the result.
    if (n < 1) return true;
    const txint64 n1 = result.naxis[1], n2 = result.axisLength(2);
    // Work within the memory budget: blocks kept for reuse are released first.
    blockPool::trim();
    const txint64 rows = blockRows(n, n1, n2, memoryBudget.load());
    std::vector<float> runs(static_cast<size_t>(n1 * rows * n));
    Fits file;
    for (txint64 row0 = 0; row0 < n2; row0 += rows) {
        tx_output("Doing %i rows at a time...at row %li...\n", static_cast<int>(rows),
                  static_cast<long>(row0));
        const txint64 pixels = std::min(rows, n2 - row0) * n1;
        std::fill(runs.begin(), runs.end(), 0.0f);
        for (txint64 i = 0; i < n; ++i) {
            const std::string name =
                numberedFileName(prefix, static_cast<int>(first + i), width, suffix);
            if (!file.ReadFits(name.c_str())) return false;
            const txint64 f1 = file.naxis[1], f2 = file.axisLength(2);
            for (txint64 p = 0; p < pixels; ++p) {
                const txint64 x = p % n1, y = row0 + p / n1;
                // The n values of a pixel lie side by side so that selection can run on them in
                // place. Pixels outside a smaller file count as 0.
                runs[static_cast<size_t>(p * n + i)] =
                    x < f1 && y < f2 ? static_cast<float>(file.valueAt(x + f1 * y)) : 0.0f;
            }
        }
        for (txint64 p = 0; p < pixels; ++p) {
            float *v = runs.data() + p * n;
            std::nth_element(v, v + n / 2, v + n);
            // An even count takes the upper middle value, not the mean of two as CubeMedian does:
            // 1, 2, 3, 9 gives 3.
            result.r4data[row0 * n1 + p] = v[n / 2];
        }
    }
    return true;
}

bool minimumNumberedFiles(Fits &result, const std::string &prefix, int first, int last,
                          int width, const std::string &suffix) {
    std::string name = numberedFileName(prefix, first, width, suffix);
    tx_output("reading file %s...\n", name.c_str());
    if (!result.ReadFits(name.c_str()) || !result.setType(Fits::R4)) return false;
    Fits scratch;
    for (int i = first + 1; i <= last; ++i) {
        name = numberedFileName(prefix, i, width, suffix);
        tx_output("reading file %s...\n", name.c_str());
        if (!scratch.ReadFits(name.c_str())) return false;
        // Elements are paired by storage index, and those beyond the shorter file keep their
        // value.
        const txint64 count = std::min(result.elementCount, scratch.elementCount);
        float *r = result.r4data;
        txint64 j = 0;
        scratch.forEachValue(
            [&](double v) {
                // A NaN v compares false and so never replaces a value.
                if (v < r[j]) r[j] = static_cast<float>(v);
                ++j;
            },
            count);
    }
    return true;
}

// On success the file stays open with its header parsed, and the caller closes it. Failures after
// opening close it here.
bool openCubeFile(Fits &file, const std::string &name) {
    if (!file.openFile(name.c_str())) return false;
    if (file.readHeader() < 0) {
        file.closeFile();
        return false;
    }
    if (file.parseHeader() && file.axisLength(3) > 1) return true;
    tx_output("File %s is not a fits cube.\n", name.c_str());
    file.closeFile();
    return false;
}

bool single2cube() {
    tx_output("%s", "single2cube not implemented\n");
    return false;
}

bool raw2fits() {
    tx_output("%s", "raw2fits not implemented\n");
    return false;
}

bool davave2fits() {
    tx_output("%s", "davave2fits not implemented\n");
    return false;
}
