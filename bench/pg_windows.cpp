// pg_windows: 2000 unbuffered points (the body of pgpt1: the point, then the
// router's hand-off) on /WINDOWS with a recording screen driver whose
// hand-off copies the picture into a backing image, side by side with the
// same loop on /PNG, and one hand-off against a memcpy of its 640 x 450 x 4
// bytes in the same run.
#include <cpgplot.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pgplotRouter.h"

namespace {

std::vector<uint32_t> backing(640 * 450);

void driver(int *ifunc, float *rbuf, int *nbuf, char *chr, int *lchr, int) {
    switch (*ifunc) {
    case 6:
        rbuf[0] = 0;
        rbuf[1] = 640;
        rbuf[2] = 0;
        rbuf[3] = 450;
        *nbuf = 4;
        break;
    case 9:
        rbuf[0] = 1;
        rbuf[1] = 1;
        *nbuf = 2;
        break;
    case 17:
        chr[0] = 'X';
        *lchr = 1;
        *nbuf = 2;
        break;
    default: break;
    }
}

void handOff(const uint32_t *pixels, int width, int height) {
    std::memcpy(backing.data(), pixels, sizeof(uint32_t) * static_cast<size_t>(width) * height);
}

double seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

double pointLoop(const char *device) {
    pgRouterOpen(device);
    cpgsvp(0, 1, 0, 1);
    cpgswin(0, 1, 0, 1);
    const auto t = std::chrono::steady_clock::now();
    for (int i = 0; i < 2000; ++i) {
        cpgpt1(static_cast<float>(i % 100) / 100.0f, static_cast<float>(i / 100) / 20.0f, 1);
        pgRouterAfterCall();
    }
    const double s = seconds(t);
    pgRouterEnd();
    return s;
}

} // namespace

int main() {
    pgRouterInstallWindowsDriver(driver, handOff);
    const double windows = pointLoop("/WINDOWS");
    const double png = pointLoop("/tmp/pg_windows_bench.png/PNG");
    std::remove("/tmp/pg_windows_bench.png");

    pgRouterOpen("/WINDOWS");
    cpgenv(0, 1, 0, 1, 0, 0);
    std::vector<uint32_t> source(640 * 450, 0x00ff00u);
    const int rounds = 2000;
    auto t = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) pgRouterUpdate();
    const double oneHandOff = seconds(t) / rounds;
    t = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        source[static_cast<size_t>(i)] = static_cast<uint32_t>(i);
        std::memcpy(backing.data(), source.data(), source.size() * sizeof(uint32_t));
    }
    const double oneCopy = seconds(t) / rounds;
    pgRouterEnd();

    std::printf("2000 points on /WINDOWS  %8.4f s\n", windows);
    std::printf("2000 points on /PNG      %8.4f s  (/WINDOWS %.2f x /PNG)\n", png, windows / png);
    std::printf("one hand-off             %8.1f us\n", oneHandOff * 1e6);
    std::printf("memcpy of 640x450x4      %8.1f us  (hand-off %.2f x memcpy)\n", oneCopy * 1e6,
                oneHandOff / oneCopy);
    return 0;
}
