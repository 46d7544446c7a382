// Speed of a buffer's display image against numpy, in one run:
//   rebuildDisplayImage of a 4096^2 R4 buffer (min/max, linear) against
//   numpy's min, max, scale, uint8 cast and flipud   (target <= 1.5x)
//   a brightness change (colour table and recolouring, no paint) against
//   that rebuild                                      (target <= 1/100)
// Usage: display_rebuild [runs]   (runs on the offscreen Qt platform)
#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "bench_common.h"
#include "davaveType.h"

using bench::timed;
using bench::Timing;

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = 4096;
    auto *array = new Fits;
    if (!array->create(n, n, Fits::R4)) return 1;
    for (long i = 0; i < static_cast<long>(n) * n; ++i)
        array->r4data[i] = static_cast<float>((i * 7919) % 100003);
    auto *value = new davaveType;
    value->type = typeFits;
    value->fvalue = array;
    auto *buffer = new ZenSingleBuffer(static_cast<QWidget *>(nullptr), value, 0, QString());
    buffer->rebuildDisplayImage(); // the first one takes the storage
    const Timing rebuild = timed(runs, [&] { buffer->rebuildDisplayImage(); });
    int b = 500;
    const Timing colours = timed(runs * 20, [&] { buffer->setBrightness(b = b == 500 ? 501 : 500, false); });

    const std::string cmd = std::string("/usr/bin/python3 ") + ZZ_BENCH_DIR +
                            "/display_rebuild_numpy.py " + std::to_string(runs);
    std::map<std::string, Timing> numpy;
    if (!bench::peerTimings(cmd, &numpy)) std::printf("numpy peer failed\n");
    const Timing peer = numpy["bytes"];
    std::printf("best of %d runs\n", runs);
    std::printf("%-40s ours %8.2f ms  peer %8.2f ms  ratio %.2f (target <= 1.5)\n",
                "rebuild 4096^2 R4 / numpy bytes+flipud", rebuild.best * 1e3, peer.best * 1e3,
                peer.best > 0 ? rebuild.best / peer.best : 0.0);
    std::printf("%-40s %8.4f ms  of the rebuild %.5f (target <= 0.01)\n", "brightness change",
                colours.best * 1e3, colours.best / rebuild.best);
    delete buffer; // releases its record copy; the array stays with us
    delete array;
    return 0;
}
