// Speed of a buffer's cube display against numpy, in one run:
//   one plane step (setAxisCenter and the rebuild) of a 1024 x 1024 x 100
//   R4 cube in single-plane mode, min/max   against numpy's slice, min,
//   max, scale and uint8 cast of that plane (target <= 2x)
//   the average mode on a 512 x 512 x 400 cube  against
//   np.nansum(axis=0) / 400                 (target <= 2x)
// Usage: cube_display [runs]   (runs on the offscreen Qt platform)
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

namespace {

ZenSingleBuffer *bufferOf(Fits *cube) {
    for (long i = 0; i < cube->elementCount; ++i)
        cube->r4data[i] = static_cast<float>((i * 7919) % 100003);
    auto *value = new davaveType;
    value->type = typeFits;
    value->fvalue = cube;
    return new ZenSingleBuffer(static_cast<QWidget *>(nullptr), value, 0, QString());
}

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    auto *planes = new Fits;
    if (!planes->create(1024, 1024, 100, Fits::R4)) return 1;
    ZenSingleBuffer *single = bufferOf(planes);
    single->rebuildDisplayImage();
    int z = 1;
    const Timing step = timed(runs, [&] { single->setAxisCenter(z = z % 100 + 1, 3, false); });

    // The parts of a step: the rebuild alone (no cube stage), the plane cut.
    const Timing rebuildOnly = timed(runs, [&] { single->rebuildDisplayImage(); });
    Fits cut;
    const Timing planeCut = timed(runs, [&] { planes->extractSubArray(cut, -1, -1, -1, -1, 7, 7); });
    double lo, hi;
    const Timing minMax = timed(runs, [&] { single->cubeImage->getMinMax(&lo, &hi); });
    Fits bytes;
    const Timing scale = timed(runs, [&] { scaleToBytes(*single->cubeImage, bytes, lo, hi, 0); });

    auto *deep = new Fits;
    if (!deep->create(512, 512, 400, Fits::R4)) return 1;
    ZenSingleBuffer *average = bufferOf(deep);
    average->setCubeMode(1, false);
    const Timing mean = timed(runs, [&] { average->setAxisCenter(200, 3, false); });

    const std::string cmd = std::string("/usr/bin/python3 ") + ZZ_BENCH_DIR +
                            "/cube_display_numpy.py " + std::to_string(runs);
    std::map<std::string, Timing> numpy;
    if (!bench::peerTimings(cmd, &numpy)) std::printf("numpy peer failed\n");
    std::printf("best of %d runs\n", runs);
    std::printf("%-44s ours %8.2f ms  peer %8.2f ms  ratio %.2f (target <= 2)\n",
                "plane step 1024^2 x 100 / numpy plane bytes", step.best * 1e3,
                numpy["plane"].best * 1e3, step.best / numpy["plane"].best);
    std::printf("%-44s ours %8.2f ms  peer %8.2f ms  ratio %.2f (target <= 2)\n",
                "average 512^2 x 400 / numpy nansum / 400", mean.best * 1e3,
                numpy["average"].best * 1e3, mean.best / numpy["average"].best);
    std::printf("  of which: rebuild without cube stage %.2f ms (min/max %.2f, bytes %.2f), plane cut %.2f ms\n",
                rebuildOnly.best * 1e3, minMax.best * 1e3, scale.best * 1e3, planeCut.best * 1e3);
    delete single;
    delete average;
    delete planes;
    delete deep;
    return 0;
}
