// Image operations (transforms, shifts, convolution, smoothing, rotation)
// timed on one CPU beside their numpy counterparts in bench/fourier_peer.py;
// bench/run-fourier runs both and prints the table. Prints "name ms checksum"
// per case, best of 5, each run starting again from the same input outside
// the timing. The inputs are the same formulas as the peer's.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Fits.h"
#include "bench_common.h"

namespace {

constexpr int runs = 5;

// a[y, x] = 1 + ((3x + 5y) mod 1024) / 64 + sin(x / 37) cos(y / 23), R4.
void makeImage(Fits &f, txint64 n1, txint64 n2, txint64 n3 = 1) {
    f.create(n1, n2, n3, Fits::R4);
    for (txint64 z = 0; z < n3; ++z)
        for (txint64 y = 0; y < n2; ++y)
            for (txint64 x = 0; x < n1; ++x)
                f.r4data[x + n1 * (y + n2 * z)] = static_cast<float>(
                    1.0 + static_cast<double>((3 * x + 5 * y + 7 * z) % 1024) / 64.0 +
                    std::sin(x / 37.0) * std::cos(y / 23.0));
}

// A Gaussian of FWHM 4.71 centred on (n1/2, n2/2), R4.
void makeKernel(Fits &k, txint64 n1, txint64 n2) {
    k.create(n1, n2, Fits::R4);
    const double c = -2.772588722239781 / (4.71 * 4.71);
    for (txint64 y = 0; y < n2; ++y)
        for (txint64 x = 0; x < n1; ++x) {
            const double dx = static_cast<double>(x - n1 / 2), dy = static_cast<double>(y - n2 / 2);
            k.r4data[x + n1 * y] = static_cast<float>(std::exp(c * (dx * dx + dy * dy)));
        }
}

double checksum(const Fits &f) {
    double s = 0;
    f.forEachValue([&s](double v) { s += v; });
    return s;
}

template <typename Op> void report(const char *name, const Fits &input, Op op) {
    Fits work;
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        work.copy(input);
        const double t0 = bench::seconds();
        op(work);
        best = std::min(best, bench::seconds() - t0);
    }
    std::printf("%s %.3f %.17g\n", name, best * 1e3, checksum(work));
    std::fflush(stdout);
}

} // namespace

int main() {
    Fits image;
    makeImage(image, 2048, 2048);
    report("fft", image, [](Fits &a) { a.fft(); });
    report("wrap", image, [](Fits &a) { a.wrap(3, 5, 0); });
    {
        Fits kernel;
        makeKernel(kernel, 2048, 2048);
        report("convolve_fft", image, [&kernel](Fits &a) { a.convolve(kernel); });
    }
    {
        Fits k15;
        makeKernel(k15, 15, 15);
        report("convolve_15", image, [&k15](Fits &a) { a.convolve(k15); });
        Fits k5;
        makeKernel(k5, 5, 5);
        report("convol_5", image, [&k5](Fits &a) { a.convol(k5); });
    }
    report("smooth", image, [](Fits &a) { a.smooth(4.71); });
    report("rotate", image, [](Fits &a) { a.rotate(30.0f, -1.0f, -1.0f, true); });
    report("shift_linear", image, [](Fits &a) { a.shift(0.7f, 0.3f, 0); });
    {
        Fits cube;
        makeImage(cube, 256, 256, 128);
        report("smooth_cube", cube, [](Fits &a) { a.smooth(4.71); });
    }
    {
        Fits cube;
        makeImage(cube, 256, 256, 512);
        report("smooth1d_z", cube, [](Fits &a) { a.smooth1d(4.71f, 3); });
    }
    return 0;
}
