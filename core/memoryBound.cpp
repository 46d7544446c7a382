/*
 * Works out how much memory the process can still get and holds block and result sizes against it.
 * availableMemoryBytes starts from unlimited and lowers the figure by each source it can read.
 * Nothing is cached, so each call reads the system's figures again.
 */
#include "memoryBound.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include <sys/resource.h>
#include <unistd.h>

// The memory budget mirrored from the predefined variable tmpmem
// (davave_thread.cpp).
extern std::atomic<int32_t> memoryBudget;

namespace {

constexpr txint64 unlimited = std::numeric_limits<txint64>::max();

// The first number after `key` in a small text file, or -1.
txint64 numberAfterKey(const char *path, const char *key) {
    FILE *f = std::fopen(path, "r");
    if (!f) return -1;
    char line[256];
    txint64 value = -1;
    const size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, key, keyLength) != 0) continue;
        long long v = 0;
        if (std::sscanf(line + keyLength, "%lld", &v) == 1) value = static_cast<txint64>(v);
        // Only the first line starting with the key counts, even when no number follows it.
        break;
    }
    std::fclose(f);
    return value;
}

// The number a one-line file holds ("max" and unreadable files give -1).
txint64 numberInFile(const char *path) { return numberAfterKey(path, ""); }

} // namespace

txint64 availableMemoryBytes() {
    txint64 available = unlimited;
    const txint64 kb = numberAfterKey("/proc/meminfo", "MemAvailable:");
    if (kb >= 0) available = kb * 1024;
    // A control-group limit (cgroup v2, as seen from inside the group).
    const txint64 limit = numberInFile("/sys/fs/cgroup/memory.max");
    const txint64 used = numberInFile("/sys/fs/cgroup/memory.current");
    // A limit of "max" arrives as -1 and lowers nothing; usage above the limit counts as 0 bytes
    // left, not a negative size.
    if (limit > 0 && used >= 0) available = std::min(available, std::max<txint64>(0, limit - used));
    // The address-space limit, less what the process has mapped already.
    struct rlimit rl;
    if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
        const txint64 pages = numberInFile("/proc/self/statm");
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages >= 0 && pageSize > 0) {
            // statm starts with the total size in pages: 1000 pages of 4096 bytes make 4096000
            // bytes.
            const txint64 mapped = pages * pageSize;
            const txint64 cap = static_cast<txint64>(rl.rlim_cur);
            available = std::min(available, std::max<txint64>(0, cap - mapped));
        }
    }
    return available;
}

bool blockWithinMemory(txint64 bytes) {
    return bytes < memoryCheckThreshold || bytes <= availableMemoryBytes();
}

txint64 resultByteLimit() {
    const txint64 budget = memoryBudget.load(std::memory_order_relaxed);
    const txint64 available = availableMemoryBytes();
    // Unlimited is passed on whole, not quartered. With 40 MB available the quarter is 10 MB, so a
    // budget of 20971520 wins; with 16 GB the quarter, 4 GB, does.
    return std::max(budget, available == unlimited ? unlimited : available / 4);
}

bool rangeLengthAllowed(double elements, int bytes) {
    // The product is formed in double, so a huge count cannot wrap around; a NaN count fails the
    // first comparison and is refused.
    return elements <= 2147483648.0 &&
           elements * static_cast<double>(bytes) <= static_cast<double>(resultByteLimit());
}

void formatByteCount(txint64 bytes, char *out, size_t room) {
    static const char *const units[] = {"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
    if (bytes < 1024) {
        std::snprintf(out, room, "%lld bytes", static_cast<long long>(bytes));
        return;
    }
    double value = static_cast<double>(bytes);
    int unit = 0;
    // 734003200 is divided twice and prints as 700 MB; the bound on unit keeps the index within
    // the table.
    while (value >= 1024.0 && unit < 6) {
        value /= 1024.0;
        ++unit;
    }
    std::snprintf(out, room, "%.0f %s", value, units[unit]);
}
