#include "txNumeric.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

txint64 truncToInt64(double value) {
    // 2^63 is exact in double; the range check also rejects NaN.
    const double limit = 9223372036854775808.0;
    if (!(value > -limit && value < limit)) return std::numeric_limits<txint64>::min();
    return static_cast<txint64>(value);
}

const char *int32FromReal(double value, int32_t *out) {
    if (!std::isfinite(value)) return "is not a finite number";
    // Everything above -2^31 - 1 and below 2^31 truncates into the range.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return "is out of range";
    if (out) *out = static_cast<int32_t>(value);
    return nullptr;
}

int32_t nint(double value) {
    const txint64 t = truncToInt64(value);
    if (t == std::numeric_limits<txint64>::min()) return 0;
    txint64 r = t;
    // value - trunc(value) is exact, so halves are recognised exactly.
    if (std::fabs(value - std::trunc(value)) >= 0.5) r += value >= 0.0 ? 1 : -1;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(r)));
}

double positive_frac(double value) {
    double f = value - std::trunc(value);
    if (f < 0.0) {
        f += 1.0;
        // A tiny negative remainder rounds to exactly 1; keep the result
        // inside [0, 1).
        if (f >= 1.0) f = 0.0;
    }
    return f;
}

int compareFloats(const void *a, const void *b) {
    const float x = *static_cast<const float *>(a);
    const float y = *static_cast<const float *>(b);
    if (x < y) return -1;
    if (y < x) return 1;
    return 0;
}

double cosd(double degrees) { return std::cos(degrees * txPI / 180.0); }
double sind(double degrees) { return std::sin(degrees * txPI / 180.0); }
double radiansToDegrees(double radians) { return radians * 180.0 / txPI; }
double degreesToRadians(double degrees) { return degrees / 180.0 * txPI; }

namespace {
// Above this x*x would overflow; sqrt(x*x +- 1) + x is exactly 2x long
// before that, so ln(2x) = ln(x) + ln(2) is the same function there.
const double largeArgument = 1e150;
const double ln2 = 0.6931471805599453;
} // namespace

double asinh_log(double x) {
    // ln(sqrt(x*x + 1) + x) cancels to ln(0) for large negative x; the
    // function is odd, so the negative half is taken from the positive one.
    if (x < 0.0) return -asinh_log(-x);
    if (x > largeArgument) return std::log(x) + ln2;
    return std::log(std::sqrt(x * x + 1.0) + x);
}

double acosh_log(double x) {
    if (x > largeArgument) return std::log(x) + ln2;
    return std::log(std::sqrt(x * x - 1.0) + x);
}

double atanh_log(double x) { return 0.5 * std::log((x + 1.0) / (1.0 - x)); }

int sleepSeconds(int32_t seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return 0;
}

namespace {
// A malloc'ed copy of s in a block of strlen(s) + 1 + spare bytes.
char *mallocCopy(const char *s, size_t spare) {
    if (!s) return nullptr;
    const size_t n = std::strlen(s);
    char *copy = static_cast<char *>(std::malloc(n + 1 + spare));
    if (copy) std::memcpy(copy, s, n + 1);
    return copy;
}
} // namespace

char *strdupWithRoom(const char *s) { return mallocCopy(s, 9); }

char *duplicateString(const char *s) { return mallocCopy(s, 0); }

locale_t cNumericLocale() {
    // Made on first use and kept for the life of the process.
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    return c;
}
