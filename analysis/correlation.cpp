// World coordinates along an axis.
#include "correlation.h"

#include "Fits.h"

bool wcs_axis_vector(Fits &dest, const Fits &src, int axis) {
    if (axis < 1 || axis > 3) return false;
    const txint64 n = src.axisLength(axis);
    if (!dest.create(n, 1, Fits::R8)) return false;
    const double crpix = src.getCRPIX(axis), crval = src.getCRVAL(axis), cdelt = src.getCDELT(axis);
    // Pixels count from 1 but storage from 0: with crpix 2, crval 5000 and cdelt 10, the vector
    // starts 4990, 5000, 5010.
    for (txint64 i = 1; i <= n; ++i) dest.r8data[i - 1] = (static_cast<double>(i) - crpix) * cdelt + crval;
    return true;
}
