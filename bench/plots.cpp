// plots: the ready-made plots against the one PGPLOT call they make, on
// /NULL, side by side in one run: plot of a 10^6-element vector against a
// bare pgline of the same points, and display of a 2048 x 2048 R4 image
// against a bare pggray of it (each bare call with its device opened, its
// frame drawn and closed, as the plot does).
#include <cpgplot.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Fits.h"
#include "pgplotGaps.h"
#include "pgplotRouter.h"
#include "plotRoutines.h"
#include "temporaries.h"
#include "txString.h"
#include "variables.h"

namespace {

double seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

template <typename F> double best(F f, int runs = 3) {
    double b = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto t = std::chrono::steady_clock::now();
        f();
        b = std::min(b, seconds(t));
    }
    return b;
}

} // namespace

int main() {
    initVariableTable();
    conValue device{};
    device.type = typeStr;
    device.svalue = newTempStringCopy(txString("/null"));
    storeVariable(createVariable(txString("plotdevice")), device);

    const long n = 1000000;
    Fits y;
    y.create(n, 1, Fits::R4);
    y.naxis[0] = 1;
    for (long i = 0; i < n; ++i) y.r4data[i] = static_cast<float>(std::sin(i * 1e-4));
    std::vector<float> xs(static_cast<size_t>(n)), ys(y.r4data, y.r4data + n);
    for (long i = 0; i < n; ++i) xs[static_cast<size_t>(i)] = static_cast<float>(i + 1);

    const double plot = best([&] { plotVectors(nullptr, &y, 0, 0, 0, 0); });
    const double line = best([&] {
        pgRouterBegin(0, "/null", 1, 1);
        pgRouterEnv(1, static_cast<float>(n), -1, 1, 0, 0);
        cpglab("", "", "");
        cpgline(static_cast<int>(n), xs.data(), ys.data());
        pgRouterEnd();
    });

    const int side = 2048;
    Fits image;
    image.create(side, side, Fits::R4);
    for (long i = 0; i < static_cast<long>(side) * side; ++i)
        image.r4data[i] = static_cast<float>(i % side);
    const float tr[6] = {0, 1, 0, 0, 0, 1};
    const double display = best([&] { displayImage(image, 0, 0, 0); });
    const double gray = best([&] {
        pgRouterBegin(0, "/null", 1, 1);
        pgRouterEnv(0.5f, side + 0.5f, 0.5f, side + 0.5f, 1, 0);
        cpglab("", "", "");
        // The same grey scale as display (foreground the maximum), through the
        // routine that draws it as PGPLOT does.
        zzpggray(image.r4data, side, side, 1, side, 1, side, side - 1.0f, 0.0f, tr);
        cpgwedg("R", 1.0f, 3.0f, side - 1.0f, 0.0f, " ");
        pgRouterEnd();
    });

    std::printf("plot of 10^6 points     %8.4f s\n", plot);
    std::printf("bare pgline             %8.4f s  (plot %.2f x pgline)\n", line, plot / line);
    std::printf("display of 2048 x 2048  %8.4f s\n", display);
    std::printf("bare pggray             %8.4f s  (display %.2f x pggray)\n", gray, display / gray);
    return 0;
}
