// The mosaic of a list of FITS files placed at given sub-pixel shifts.
#include <cmath>

#include "Fits.h"
#include "blankPixels.h"
#include "cubeSpectraBuiltins.h"
#include "txOutput.h"
#include "txStringList.h"

namespace {

// Clears column 16 of rows 1 .. 16 in every plane up to `planes`.
void clearColumn16(Fits &f, txint64 planes) {
    const txint64 n1 = f.axisLength(1), plane = n1 * f.axisLength(2);
    for (txint64 z = 0; z < planes; ++z)
        for (txint64 y = 0; y < 16; ++y) f.r4data[z * plane + y * n1 + 15] = 0.0f;
}

} // namespace

bool mosaicFiles(Fits &result, const txStringList &names, const Fits &xshifts, const Fits &yshifts,
                 const Fits *scales) {
    const txint64 n = names.count();
    if (n == 0) return false;
    if (xshifts.elementCount < n || yshifts.elementCount < n || (scales && scales->elementCount < n)) {
        tx_output("mosaic: the shift and scale arrays need one value per file.\n");
        return false;
    }
    double minX = xshifts.valueAt(0), maxX = minX, minY = yshifts.valueAt(0), maxY = minY;
    for (txint64 j = 1; j < n; ++j) {
        minX = std::fmin(minX, xshifts.valueAt(j));
        maxX = std::fmax(maxX, xshifts.valueAt(j));
        minY = std::fmin(minY, yshifts.valueAt(j));
        maxY = std::fmax(maxY, yshifts.valueAt(j));
    }
    const double gx = std::fmin(minX, 0.0), gy = std::fmin(minY, 0.0);
    Fits image;
    if (!image.ReadFits(names[0].c_str())) return false;
    const txint64 n3 = image.axisLength(3);
    const double w1 = std::trunc(std::fabs(maxX)) + std::trunc(std::fabs(gx)) + image.axisLength(1);
    const double w2 = std::trunc(std::fabs(maxY)) + std::trunc(std::fabs(gy)) + image.axisLength(2);
    if (!(w1 < 2147483647.0 && w2 < 2147483647.0)) {
        tx_output("mosaic: the shifts are too large.\n");
        return false;
    }
    const txint64 m1 = static_cast<txint64>(w1), m2 = static_cast<txint64>(w2);
    // Blank (NaN) pixels are missing: an image adds nothing and weighs
    // nothing where it is blank, so a pixel is the mean of the images that
    // hold a finite value there, and NaN where the images that cover it
    // are all blank there. The weights are kept per pixel of a plane, and
    // per element once a cube with blanks comes.
    Fits weights, blanks;
    if (!(n3 < 2 ? result.create(m1, m2, Fits::R4) : result.create(m1, m2, n3, Fits::R4)) ||
        !weights.create(m1, m2, Fits::R4))
        return false;
    bool perElement = false;
    for (txint64 j = 0; j < n; ++j) {
        if (j > 0 && !image.ReadFits(names[static_cast<size_t>(j)].c_str())) continue;
        if (!image.setType(Fits::R4, 1.0, 0.0)) return false;
        const bool blank = blank::any(image);
        const txint64 planes = image.axisLength(3);
        if (blank && planes > 1 && !perElement) {
            // The plane weights so far, for every plane of the result.
            Fits each;
            if (!each.create(m1, m2, n3, Fits::R4)) return false;
            for (txint64 i = 0; i < each.elementCount; ++i)
                each.r4data[i] = weights.r4data[i % (m1 * m2)];
            if (!weights.copy(each)) return false;
            perElement = true;
        }
        Fits weight;
        if (!(perElement && planes > 1
                  ? weight.create(image.axisLength(1), image.axisLength(2), planes, Fits::R4)
                  : weight.create(image.axisLength(1), image.axisLength(2), Fits::R4)))
            return false;
        for (txint64 i = 0; i < weight.elementCount; ++i) weight.r4data[i] = 1.0f;
        if (image.axisLength(1) == 16 && image.axisLength(2) == 16) {
            tx_output("Dealing with 3D data\n");
            clearColumn16(weight, weight.axisLength(3) > 1
                                      ? std::min<txint64>(weight.axisLength(3), 600)
                                      : 1);
            clearColumn16(image, std::min<txint64>(image.axisLength(3), 600));
        }
        Fits gaps;
        blank::takeOut(image, weight, gaps);
        if (!image.resize(m1, m2, -1) || !weight.resize(m1, m2, -1)) return false;
        const float dx = static_cast<float>(xshifts.valueAt(j) - gx), dy = static_cast<float>(yshifts.valueAt(j) - gy);
        if (!image.shift(dx, dy, 0) || !weight.shift(dx, dy, 0)) return false;
        if (gaps.elementCount > 0) {
            if (!gaps.resize(m1, m2, -1) || !gaps.shift(dx, dy, 0)) return false;
            if (blanks.elementCount == 0 &&
                !(n3 < 2 ? blanks.create(m1, m2, Fits::R4) : blanks.create(m1, m2, n3, Fits::R4)))
                return false;
            if (!(blanks += gaps)) return false;
        }
        if (scales && !(image *= scales->valueAt(j))) return false;
        if (!(result += image) || !(weights += weight)) return false;
        if (j == 0) result.copyHeader(image);
    }
    blank::uncoveredBlanks(weights, blanks);
    weights.replaceZeros(1.0);
    return result /= weights;
}
