// Array arithmetic on 4096 x 4096 R4 images, the C++ side of bench/run-arith
// (bench/arith_peer.py is the numpy side). Each case restarts from the same
// input outside the timing and reports the best of 7 runs.
//
// Output, one line per case: name, best milliseconds, checksum (the sum of
// the result in double), bytes the case must move. A last line gives the
// 64 MiB memcpy time of the same run.
//
// With --sizes [runs], the C++ side of bench/run-arith-sizes: c = a*2 + b
// as the evaluator runs it (a result written from a in one pass, b added
// in place, the old c dropped) at 1024^2 ... 8192^2, each size `runs`
// times. One line per size: "size N", median ms, checksum, the growth of
// the peak resident size over the inputs in KiB, and the most bytes the
// block pool held in KiB.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "Fits.h"
#include "bench_common.h"
#include "blockPool.h"

namespace {

constexpr txint64 kN = 4096;
constexpr int kRuns = 7;
constexpr double kPlane = double(kN) * kN * sizeof(float);

// The inputs, the same formulas as the numpy side; all values are exact
// in float and non-negative, b and s above 0.
float inputA(txint64 x, txint64 y) {
    return 1.0f + static_cast<float>((x * 3 + y * 5) % 1024) / 64.0f;
}
float inputB(txint64 x, txint64 y) {
    return 1.0f + static_cast<float>((x * 7 + y * 11) % 512) / 32.0f;
}
float inputS(txint64 x) { return 1.0f + static_cast<float>(x % 64) / 32.0f; }
int16_t inputI(txint64 x, txint64 y) { return static_cast<int16_t>(1 + (x * 3 + y * 5) % 1024); }

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double checksum(const Fits &f) {
    double s = 0.0;
    f.forEachValue([&](double v) { s += v; });
    return s;
}

// Best of kRuns: prepare() outside the timing, then run(); returns ms and
// leaves the result of the last run for the checksum.
double best(const std::function<void()> &prepare, const std::function<void()> &run) {
    double t = 1e30;
    for (int r = 0; r < kRuns; ++r) {
        prepare();
        const double t0 = now();
        run();
        const double t1 = now();
        if (t1 - t0 < t) t = t1 - t0;
    }
    return t * 1e3;
}

void report(const char *name, double ms, double sum, double bytes) {
    std::printf("%s %.3f %.17g %.0f\n", name, ms, sum, bytes);
}

int sizesMain(int runs) {
    for (const txint64 n : {txint64(1024), txint64(2048), txint64(4096), txint64(8192)}) {
        Fits a, b;
        a.create(n, n, Fits::R4);
        b.create(n, n, Fits::R4);
        for (txint64 y = 0; y < n; ++y)
            for (txint64 x = 0; x < n; ++x) {
                a.r4data[x + n * y] = inputA(x, y);
                b.r4data[x + n * y] = inputB(x, y);
            }
        // What an earlier size left in the pool is not this size's.
        blockPool::trim();
        const long base = bench::statusKilobytes("VmRSS:");
        const bool peakReset = bench::resetPeak();
        Fits *c = nullptr;
        std::vector<double> t;
        for (int r = 0; r < runs; ++r) {
            const double t0 = now();
            Fits *next = new Fits;
            next->setFromScalarOp(a, '*', 2.0);
            *next += b;
            delete c;
            c = next;
            t.push_back(now() - t0);
        }
        const long hwm = bench::statusKilobytes("VmHWM:");
        const blockPool::Stats pool = blockPool::stats();
        std::printf("size %lld %.3f %.17g %ld %lld\n", static_cast<long long>(n),
                    bench::median(t) * 1e3, checksum(*c), peakReset ? hwm - base : -1L,
                    static_cast<long long>(pool.peakBytes >> 10));
        std::fflush(stdout);
        delete c;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "--sizes") == 0)
        return sizesMain(argc > 2 ? std::max(1, std::atoi(argv[2])) : 9);
    Fits a0, b, s, i0;
    a0.create(kN, kN, Fits::R4);
    b.create(kN, kN, Fits::R4);
    s.create(kN, 1, Fits::R4);
    i0.create(kN, kN, Fits::I2);
    for (txint64 y = 0; y < kN; ++y)
        for (txint64 x = 0; x < kN; ++x) {
            a0.r4data[x + kN * y] = inputA(x, y);
            b.r4data[x + kN * y] = inputB(x, y);
            i0.i2data[x + kN * y] = inputI(x, y);
        }
    for (txint64 x = 0; x < kN; ++x) s.r4data[x] = inputS(x);

    Fits a;
    a.copy(a0);
    auto restart = [&] {
        std::memcpy(a.r4data, a0.r4data, static_cast<size_t>(kN * kN) * sizeof(float));
    };

    {
        // As the evaluator runs c = a*2 + b: a fresh temporary copy of a.
        Fits *c = nullptr;
        double sum = 0.0;
        const double ms = best(
            [&] {
                delete c;
                c = nullptr;
            },
            [&] {
                c = new Fits;
                c->copy(a0);
                *c *= 2.0;
                *c += b;
            });
        sum = checksum(*c);
        delete c;
        report("a*2+b", ms, sum, 3 * kPlane);
    }
    {
        const double ms = best(restart, [&] { a *= 2.0; });
        report("a*=2", ms, checksum(a), 2 * kPlane);
    }
    {
        const double ms = best(restart, [&] { a += b; });
        report("a+=b", ms, checksum(a), 3 * kPlane);
    }
    {
        const double ms = best(restart, [&] { a *= b; });
        report("a*=b", ms, checksum(a), 3 * kPlane);
    }
    {
        const double ms = best(restart, [&] { a /= b; });
        report("a/=b", ms, checksum(a), 3 * kPlane);
    }
    {
        const double ms = best(restart, [&] { a *= s; });
        report("g*=s", ms, checksum(a), 2 * kPlane);
    }
    {
        // I2 += R4: the conversion to R4 is part of the case.
        Fits *c = nullptr;
        const double ms = best(
            [&] {
                delete c;
                c = new Fits;
                c->copy(i0);
            },
            [&] { *c += b; });
        const double sum = checksum(*c);
        delete c;
        report("I2+=b", ms, sum, 2.5 * kPlane);
    }
    {
        const double ms = best(restart, [&] { a.sqrt(); });
        report("sqrt", ms, checksum(a), 2 * kPlane);
    }
    {
        // m = a > b: the mask is remade in the same array every run, as the
        // evaluator's temporary would be.
        Fits m;
        const double ms = best([] {}, [&] { Fits::compareGT(m, a0, b); });
        report("a>b", ms, checksum(m), 2.25 * kPlane);
    }
    {
        // where(m) of that mask (about half of it true).
        Fits m, w;
        Fits::compareGT(m, a0, b);
        const double ms = best([] {}, [&] { Fits::where(w, m); });
        report("where", ms, checksum(w), 0.25 * kPlane + 4.0 * static_cast<double>(w.elementCount));
    }
    {
        const size_t bytes = size_t(64) << 20;
        std::vector<char> from(bytes, 1), to(bytes, 0);
        const double ms = best([] {}, [&] { std::memcpy(to.data(), from.data(), bytes); });
        report("memcpy64MiB", ms, static_cast<double>(to[bytes - 1]),
               2.0 * static_cast<double>(bytes));
    }
    return 0;
}
