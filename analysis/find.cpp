// The star finder and the calibrated photometry (see find.h).
#include "find.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "Fits.h"
#include "collapse.h"
#include "txNumeric.h"
#include "txOutput.h"

findKernel makeFindKernel(double fwhm, txint64 naxis1) {
    findKernel k;
    k.radius = 0.637 * fwhm;
    if (k.radius < 2.001) k.radius = 2.001;
    // The half-width is at most 6: clamped before the conversion, which a
    // radius beyond the int range (a FWHM of 1e10) would overflow.
    k.nhalf = k.radius >= 6.0 ? 6 : static_cast<int>(k.radius);
    if (k.radius == 2.001) k.nhalf = 2;
    k.nbox = 2 * k.nhalf + 1;
    k.radsq = k.radius * k.radius;
    k.sigsq = (fwhm / 2.35482) * (fwhm / 2.35482);
    k.ir = std::max(k.nhalf - 1, 1);
    const int nbox = k.nbox, nhalf = k.nhalf;
    const size_t boxSize = static_cast<size_t>(nbox) * nbox;

    // The squared distance from the centre, built row by row.
    std::vector<float> row2(static_cast<size_t>(nbox));
    for (int u = 0; u < nbox; ++u) row2[u] = static_cast<float>((u - nhalf) * (u - nhalf));
    k.c.assign(boxSize, 0.0f);
    for (int i = 0; i <= nhalf; ++i) {
        const float ii = static_cast<float>(i * i);
        for (int u = 0; u < nbox; ++u) {
            k.c[static_cast<size_t>(nhalf - i) * nbox + u] = row2[u] + ii;
            k.c[static_cast<size_t>(nhalf + i) * nbox + u] = row2[u] + ii;
        }
    }
    k.mask.assign(boxSize, 0);
    for (size_t p = 0; p < boxSize; ++p) {
        k.mask[p] = k.radsq >= static_cast<double>(k.c[p]) ? 1 : 0;
        k.maskPixels += k.mask[p];
    }

    // The zero-sum Gaussian over the mask.
    double sumc2 = 0.0, sumsq = 0.0;
    for (size_t p = 0; p < boxSize; ++p) {
        k.c[p] *= static_cast<float>(k.mask[p]);
        if (k.mask[p]) k.c[p] = static_cast<float>(std::exp(-0.5 * k.c[p] / k.sigsq));
        sumc2 += k.c[p];
        sumsq += static_cast<double>(k.c[p]) * k.c[p];
    }
    const double pixels = k.maskPixels;
    const double sumcsq = sumsq - sumc2 * sumc2 / pixels;
    for (size_t p = 0; p < boxSize; ++p)
        if (k.mask[p]) k.c[p] = static_cast<float>((k.c[p] - sumc2 / pixels) / sumcsq);

    // The one-dimensional kernel and the centroid weights. The variance term
    // subtracts the mean itself, not its square.
    k.c1.resize(static_cast<size_t>(nbox));
    double sumc1 = 0.0, sumc1sq = 0.0;
    for (int u = 0; u < nbox; ++u) {
        k.c1[u] = static_cast<float>(std::exp(-0.5 * row2[u] / k.sigsq));
        sumc1 += k.c1[u];
        sumc1sq += static_cast<double>(k.c1[u]) * k.c1[u];
    }
    sumc1 /= nbox;
    sumc1sq -= sumc1;
    for (int u = 0; u < nbox; ++u) k.c1[u] = static_cast<float>((k.c1[u] - sumc1) / sumc1sq);
    k.dd.resize(static_cast<size_t>(nbox - 1));
    k.dd2.resize(static_cast<size_t>(nbox - 1));
    k.w.resize(static_cast<size_t>(nbox - 1));
    for (int u = 0; u < nbox - 1; ++u) {
        k.dd[u] = static_cast<float>(u + 0.5 - nhalf);
        k.dd2[u] = k.dd[u] * k.dd[u];
        k.w[u] = static_cast<float>(1.0 - 0.5 * (std::fabs(k.dd[u]) - 0.5) / (nhalf - 0.5));
        k.sumc += k.w[u];
    }

    double squares = 0.0;
    for (size_t p = 0; p < boxSize; ++p)
        if (k.mask[p]) squares += static_cast<float>(k.c[p] * k.c[p]);
    k.relativeError = std::sqrt(squares);

    for (int v = 0; v < nbox; ++v)
        for (int u = 0; u < nbox; ++u)
            if (k.mask[static_cast<size_t>(v) * nbox + u] && !(u == nhalf && v == nhalf))
                k.neighbours.push_back(static_cast<txint64>(v - nhalf) * naxis1 + (u - nhalf));
    return k;
}

namespace {

double element(const Fits &f, txint64 i) { return f.valueAt(i); }

// Sum of the finite values of a one-column collapse result.
double dotFinite(const Fits &sums, const float *weights, int count) {
    double s = 0.0;
    for (int i = 0; i < count; ++i) s += weights[i] * sums.valueAt(i);
    return s;
}

// The convolved value at every interior pixel whose window holds a blank
// (non-finite) pixel, which the plain convolution leaves NaN: blank pixels
// are missing values, so the zero-sum kernel is made anew over the window's
// finite mask positions F. The kernel c is (g - mean g) / S with S the sum
// of (g - mean g)^2 over the mask, which is the least-squares height of a
// Gaussian g above a constant; over F the same height is
//   sum_F (c - mean_F c) v / (S sum_F (c - mean_F c)^2),  1/S = sum c^2.
// A blank pixel itself, and a window whose finite positions leave nothing
// to fit, get NaN, which no candidate test accepts.
void refillBlankWindows(float *hd, const Fits &image, const findKernel &k) {
    const txint64 n1 = image.naxis[1], n2 = image.naxis[2];
    const int nhalf = k.nhalf, nbox = k.nbox;
    // Most images have no blank pixel: one vectorised pass tells.
    txint64 blank = 0;
    for (txint64 i = 0; i < n1 * n2; ++i) blank += std::fabs(hd[i]) <= FLT_MAX ? 0 : 1;
    if (blank == 0) return;
    double total = 0.0;
    for (size_t q = 0; q < k.c.size(); ++q)
        if (k.mask[q]) total += static_cast<double>(k.c[q]) * k.c[q];
    std::vector<double> c, v;
    for (txint64 y = nhalf; y < n2 - nhalf; ++y)
        for (txint64 x = nhalf; x < n1 - nhalf; ++x) {
            float &out = hd[y * n1 + x];
            if (std::isfinite(out)) continue;
            if (!std::isfinite(image.valueAt(y * n1 + x))) {
                out = std::numeric_limits<float>::quiet_NaN();
                continue;
            }
            c.clear();
            v.clear();
            for (int b = 0; b < nbox; ++b)
                for (int a = 0; a < nbox; ++a) {
                    const size_t q = static_cast<size_t>(b) * nbox + a;
                    if (!k.mask[q]) continue;
                    const double value = image.valueAt((y - nhalf + b) * n1 + (x - nhalf + a));
                    if (!std::isfinite(value)) continue;
                    c.push_back(k.c[q]);
                    v.push_back(value);
                }
            double mean = 0.0;
            for (const double w : c) mean += w;
            mean /= static_cast<double>(c.size());
            double num = 0.0, den = 0.0;
            for (size_t i = 0; i < c.size(); ++i) {
                num += (c[i] - mean) * v[i];
                den += (c[i] - mean) * (c[i] - mean);
            }
            out = den > 0.0 ? static_cast<float>(num * total / den)
                            : std::numeric_limits<float>::quiet_NaN();
        }
}

// The blank (non-finite) pixels of a candidate's box B get the values of
// the model the convolution fitted there, a constant plus height d times
// the kernel's Gaussian g, so that the sharpness, roundness and centroid
// read a complete box: B = a + d g, with a the mean of B - d g over the
// box's finite mask positions.
void fillBlankBox(double *B, const findKernel &k, const std::vector<double> &g, double d) {
    const size_t n = g.size();
    bool blank = false;
    for (size_t q = 0; q < n; ++q) blank |= !std::isfinite(B[q]);
    if (!blank) return;
    double sum = 0.0;
    int count = 0;
    for (size_t q = 0; q < n; ++q)
        if (k.mask[q] && std::isfinite(B[q])) {
            sum += B[q] - d * g[q];
            ++count;
        }
    const double a = count > 0 ? sum / count : 0.0;
    for (size_t q = 0; q < n; ++q)
        if (!std::isfinite(B[q])) B[q] = a + d * g[q];
}

} // namespace

bool find(const Fits &image, Fits &result, double hmin, double fwhm, const Fits &roundlim,
          const Fits &sharplim, bool print) {
    CNumericLocaleScope cLocale;
    if (image.naxis[0] != 2) {
        tx_output("find: ERROR - Image array (first parameter) must be 2 dimensional\n");
        return false;
    }
    const txint64 n1 = image.naxis[1], n2 = image.naxis[2];
    tx_output("Input Image Size is %i by %i\n", static_cast<int>(n1), static_cast<int>(n2));
    if (!(fwhm > 0.0) || !std::isfinite(fwhm)) {
        tx_output("find: ERROR - FWHM must be positive\n");
        return false;
    }
    const findKernel k = makeFindKernel(fwhm, n1);
    const int nhalf = k.nhalf, nbox = k.nbox, ir = k.ir;
    tx_output("RELATIVE ERROR computed from FWHM2: %f\n", k.relativeError);
    if (n1 <= nbox || n2 <= nbox) {
        tx_output("find: ERROR - Image too small for the kernel\n");
        return false;
    }

    tx_output("Beginning convolution of image\n");
    Fits h, kernel;
    if (!kernel.create(nbox, nbox, Fits::R4) || !h.copy(image)) return false;
    std::memcpy(kernel.r4data, k.c.data(), k.c.size() * sizeof(float));
    if (!h.convol(kernel)) return false;
    float *hd = h.r4data;
    refillBlankWindows(hd, image, k);
    for (txint64 y = 0; y < n2; ++y)
        for (txint64 x = 0; x < n1; ++x)
            if (x < nhalf || x >= n1 - nhalf || y < nhalf || y >= n2 - nhalf) hd[y * n1 + x] = 0.0f;
    tx_output("Finished convolution of image\n");

    // Candidates: interior pixels at or above the threshold, then one
    // filtering pass per neighbour offset. Only interior pixels are
    // considered, so no neighbour or box read leaves the image.
    std::vector<txint64> candidates;
    for (txint64 y = nhalf; y < n2 - nhalf; ++y)
        for (txint64 x = nhalf; x < n1 - nhalf; ++x)
            if (hd[y * n1 + x] >= hmin) candidates.push_back(y * n1 + x);
    if (candidates.empty()) {
        tx_output("ERROR - No maxima exceed input threshold of %f\n", hmin);
        return false;
    }
    for (const txint64 offset : k.neighbours) {
        size_t kept = 0;
        for (const txint64 p : candidates)
            if (!(hd[p + offset] > hd[p])) candidates[kept++] = p;
        candidates.resize(kept);
        if (kept == 0) {
            tx_output("ERROR - No maxima exceed input threshold of %f\n", hmin);
            return false;
        }
    }
    const txint64 nstar = static_cast<txint64>(candidates.size());
    tx_output("%i local maxima located above threshold\n", static_cast<int>(nstar));
    if (!result.create(5, nstar, Fits::R4)) return false;
    std::memset(result.r4data, 0, static_cast<size_t>(5 * nstar) * sizeof(float));

    const double sharpLow = element(sharplim, 0), sharpHigh = element(sharplim, 1);
    const double roundLow = element(roundlim, 0), roundHigh = element(roundlim, 1);
    // The box, its differences and the sums along its axes, reused for
    // every candidate.
    Fits box, diffX, diffY, sums;
    if (!box.create(nbox, nbox, Fits::R8) || !diffX.create(nbox - 1, 2 * ir + 1, Fits::R8) ||
        !diffY.create(2 * ir + 1, nbox - 1, Fits::R8))
        return false;
    double *B = box.r8data;
    const int pixels = k.maskPixels - 1;
    // The Gaussian the kernel fits, over the box.
    std::vector<double> gaussBox(static_cast<size_t>(nbox) * nbox);
    for (int v = 0; v < nbox; ++v)
        for (int u = 0; u < nbox; ++u)
            gaussBox[static_cast<size_t>(v) * nbox + u] =
                std::exp(-0.5 * ((u - nhalf) * (u - nhalf) + (v - nhalf) * (v - nhalf)) / k.sigsq);
    int rejectedSharp = 0, rejectedRound = 0, rejectedCentroid = 0, ngood = 0;
    for (const txint64 p : candidates) {
        const txint64 ix = p % n1, iy = p / n1;
        for (int v = 0; v < nbox; ++v)
            for (int u = 0; u < nbox; ++u)
                B[v * nbox + u] = image.valueAt(image.pixelIndex(ix - nhalf + u, iy - nhalf + v, 0));
        const double d = hd[p];

        fillBlankBox(B, k, gaussBox, d);

        double S = 0.0;
        for (int q = 0; q < nbox * nbox; ++q)
            if (k.mask[q] && q != nhalf * nbox + nhalf) S += B[q];
        const double sharp = (B[nhalf * nbox + nhalf] - S / pixels) / d;
        if (sharp < sharpLow || sharp > sharpHigh) {
            ++rejectedSharp;
            continue;
        }

        // Px(u): sums over v (axis 2); Py(v): sums over u (axis 1).
        if (!collapse_total(sums, box, 2)) return false;
        const double rx = dotFinite(sums, k.c1.data(), nbox);
        if (!collapse_total(sums, box, 1)) return false;
        const double ry = dotFinite(sums, k.c1.data(), nbox);
        if (rx <= 0.0 || ry <= 0.0) {
            ++rejectedRound;
            continue;
        }
        const double round = 2.0 * (rx - ry) / (rx + ry);
        if (round < roundLow || round > roundHigh) {
            ++rejectedRound;
            continue;
        }

        // Derivative centroids over the central 2 ir + 1 lines.
        auto centroidShift = [&](bool alongX, double &shift) {
            Fits &diff = alongX ? diffX : diffY;
            for (int a = 0; a < nbox - 1; ++a)
                for (int b = 0; b < 2 * ir + 1; ++b) {
                    const int line = nhalf - ir + b;
                    const double delta = alongX ? B[line * nbox + a + 1] - B[line * nbox + a]
                                                : B[(a + 1) * nbox + line] - B[a * nbox + line];
                    if (alongX)
                        diff.r8data[b * (nbox - 1) + a] = delta;
                    else
                        diff.r8data[a * (2 * ir + 1) + b] = delta;
                }
            if (!collapse_total(sums, diff, alongX ? 2 : 1)) return false;
            double sumd = 0.0, sumxd = 0.0, sumxsq = 0.0;
            for (int a = 0; a < nbox - 1; ++a) {
                const double D = sums.valueAt(a);
                sumd += k.w[a] * D;
                sumxd += k.w[a] * k.dd[a] * D;
                sumxsq += k.w[a] * k.dd2[a];
            }
            if (sumxd >= 0.0) return false;
            shift = sumxsq * sumd / (k.sumc * sumxd);
            return std::fabs(shift) <= nhalf;
        };
        double dxc = 0.0, dyc = 0.0;
        if (!centroidShift(true, dxc) || !centroidShift(false, dyc)) {
            ++rejectedCentroid;
            continue;
        }
        const double xcen = ix - dxc, ycen = iy - dyc;
        float *row = result.r4data + 5 * ngood;
        row[0] = static_cast<float>(xcen + 1);
        row[1] = static_cast<float>(ycen + 1);
        row[2] = static_cast<float>(d);
        row[3] = static_cast<float>(sharp);
        row[4] = static_cast<float>(round);
        if (print) {
            if (ngood == 0) tx_output("   STAR      X        Y       FLUX      SHARP     ROUND\n");
            tx_output("%7i %8.1f %8.1f %9.1f %9.2f %9.2f\n", ngood + 1, xcen + 1, ycen + 1, d, sharp,
                      round);
        }
        ++ngood;
    }
    tx_output(" No. of sources rejected by SHARPNESS criteria: %i\n", rejectedSharp);
    tx_output(" No. of sources rejected by ROUNDNESS criteria: %i\n", rejectedRound);
    tx_output(" No. of sources rejected by CENTROID  criteria: %i\n", rejectedCentroid);
    if (ngood == 0) {
        tx_output("find: No sources passed the SHARPNESS, ROUNDNESS and CENTROID criteria\n");
        return false;
    }
    return result.resize(5, ngood, -1);
}

double photometricZeroPoint(const char *band) {
    static const struct {
        const char *name;
        double zp;
    } table[] = {{"u", 3.274}, {"b", 3.647}, {"v", 3.581}, {"r", 3.479}, {"i", 3.386},
                 {"j", 3.248}, {"h", 3.08},  {"l", 2.49},  {"m", 2.26},  {"n", 1.63}};
    for (const auto &t : table)
        if (band && std::strcmp(band, t.name) == 0) return t.zp;
    return 2.8;
}

bool calibratedPhotometry(Fits &result, const Fits &image, const Fits &positions,
                          const Fits &magnitudes, int searchbox, int radius, double zeroPoint,
                          const char **message) {
    *message = nullptr;
    if (!image.multiple_phot(positions, radius, result, 1, searchbox)) return false;
    if (!result.resize(3, -1, -1)) return false;
    const txint64 rows = result.axisLength(2);
    // Magnitude i belongs to position i: a list of one value per row, or a
    // plain vector.
    const txint64 count = magnitudes.naxis[0] == 1 ? magnitudes.elementCount : magnitudes.axisLength(2);
    double total = 0.0, expected = 0.0;
    for (txint64 i = 0; i < count && i < rows; ++i) {
        const double m = magnitudes.valueAt(i), f = result.r8data[3 * i];
        if (m < 20.0 && f > 0.0) {
            total += f;
            expected += std::pow(10.0, zeroPoint - 0.4 * m);
        }
    }
    if (!(total > 0.0)) {
        *message = "photometry: No reference star brighter than magnitude 20 with a positive flux";
        return false;
    }
    const double scale = expected / total;
    for (txint64 i = 0; i < rows; ++i) {
        double *row = result.r8data + 3 * i;
        row[1] = scale * row[0];
        row[2] = (zeroPoint - std::log10(row[1])) / 0.4;
    }
    return true;
}
