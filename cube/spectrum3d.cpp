// Cube spectra: a pixel's spectrum, or an aperture with an optional sky
// annulus combined per plane.
#include "spectrum3d.h"

#include <gsl/gsl_sort_float.h>
#include <gsl/gsl_statistics_float.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Fits.h"

double spectralIncrement(const Fits &cube) {
    double scale = 1.0;
    if (!cube.findCard("CD3_3") && cube.getFloatKey("PC3_3", scale) && std::isfinite(scale))
        return cube.getCDELT(3) * scale;
    return cube.getCDELT(3);
}

namespace {

// The spectrum's header: the cube's, with axis 3's world coordinates moved
// to axis 1 and every other spatial key removed.
void spectrumHeader(Fits &result, const Fits &cube) {
    result.copyHeader(cube);
    result.setFloatKey("CRVAL1", cube.getCRVAL(3));
    result.setFloatKey("CRPIX1", cube.getCRPIX(3));
    result.setFloatKey("CDELT1", spectralIncrement(cube));
    txString text;
    if (cube.getStringKey("CTYPE3", text))
        result.setStringKey("CTYPE1", text.c_str());
    else
        result.deleteKey("CTYPE1");
    if (cube.getStringKey("CUNIT3", text))
        result.setStringKey("CUNIT1", text.c_str());
    else
        result.deleteKey("CUNIT1");
    // The spatial keys go in one pass over the cards: every CDi_j and PCi_j
    // (i, j = 1 .. 3), the axis-2 and axis-3 keys and CROTA1/2. (The PC
    // matrix's axis-3 scale is in CDELT1; its terms left behind would scale
    // or mix the spectral axis.)
    static const char *const spatial[] = {"CD1_1",  "CD1_2",  "CD1_3",  "CD2_1",  "CD2_2",  "CD2_3",  "CD3_1",
                                          "CD3_2",  "CD3_3",  "PC1_1",  "PC1_2",  "PC1_3",  "PC2_1",  "PC2_2",
                                          "PC2_3",  "PC3_1",  "PC3_2",  "PC3_3",  "CUNIT2", "CTYPE2", "CRPIX2",
                                          "CRVAL2", "CDELT2",
                                          "CUNIT3", "CTYPE3", "CRPIX3", "CRVAL3", "CDELT3", "CROTA1", "CROTA2",
                                          "NAXIS2", "NAXIS3", "BSCALE", "BZERO"};
    // Each card's 8-character keyword field is compared whole (a match is
    // confirmed by the header's own key test).
    constexpr size_t keyCount = sizeof spatial / sizeof spatial[0];
    uint64_t padded[keyCount];
    for (size_t k = 0; k < keyCount; ++k) {
        char field[8];
        std::memset(field, ' ', 8);
        std::memcpy(field, spatial[k], std::strlen(spatial[k]));
        std::memcpy(&padded[k], field, 8);
    }
    const char *header = result.getHeader();
    const txint64 cards = header ? result.headerLength / 80 : 0;
    for (txint64 c = 0; c < cards; ++c) {
        char *card = const_cast<char *>(header) + 80 * c;
        if (card[0] != 'C' && card[0] != 'P' && card[0] != 'N' && card[0] != 'B') continue;
        uint64_t field;
        std::memcpy(&field, card, 8);
        for (size_t k = 0; k < keyCount; ++k)
            if (field == padded[k] && Fits::cardHasKey(card, spatial[k])) {
                std::memset(card, ' ', 80);
                break;
            }
    }
    result.projectionCode[0] = '\0';
    // The structural cards in place: the cube's own stand first already;
    // any other layout is put in order by the full rewrite.
    result.setIntKey("BITPIX", Fits::R4);
    result.setIntKey("NAXIS", 1);
    result.setIntKey("NAXIS1", static_cast<int>(result.naxis[1]));
    header = result.getHeader();
    if (!header || !Fits::cardHasKey(header, "SIMPLE") || !Fits::cardHasKey(header + 80, "BITPIX") ||
        !Fits::cardHasKey(header + 160, "NAXIS") || !Fits::cardHasKey(header + 240, "NAXIS1"))
        result.updateHeader();
}

// The spectrum of the last cube header seen, per thread, with its header
// made: the panel asks for a spectrum of the same cube at every pointer
// move and a script in a loop over positions, and making the header anew
// costs more than reading a pixel's values. The header depends only on the
// cube's header and the spectrum's length.
struct SpectrumMemo {
    std::string cube;
    Fits spectrum;
    bool valid = false;

    bool matches(const Fits &cube, txint64 length) const {
        const char *header = cube.getHeader();
        const size_t bytes = header && cube.headerLength > 0 ? static_cast<size_t>(cube.headerLength) : 0;
        return valid && bytes > 0 && spectrum.naxis[1] == length && this->cube.size() == bytes &&
               std::memcmp(this->cube.data(), header, bytes) == 0;
    }
    void keep(const Fits &cube, const Fits &made) {
        const char *header = cube.getHeader();
        valid = header && cube.headerLength > 0 && made.headerLength > 0 && spectrum.copy(made);
        if (valid) this->cube.assign(header, static_cast<size_t>(cube.headerLength));
    }
};

SpectrumMemo &spectrumMemo() {
    thread_local SpectrumMemo memo;
    return memo;
}

// result := a spectrum of n3 zeros with the cube's spectrum header (with
// zeros false its values are left for the caller to write, every one). An
// R4 vector of that length (the panel's) is kept; otherwise the array is
// made anew, taking the layout of the remembered spectrum when the cube's
// header is the one seen last.
bool zeroSpectrum(Fits &result, const Fits &cube, txint64 n3, bool zeros = true) {
    SpectrumMemo &memo = spectrumMemo();
    const bool known = memo.matches(cube, n3);
    if (result.naxis[0] == 1 && result.naxis[1] == n3 && result.bitpix == Fits::R4 && result.r4data && n3 > 0) {
        if (zeros) std::fill(result.r4data, result.r4data + n3, 0.0f);
        result.bscale = 1.0;
        result.bzero = 0.0;
        if (known) {
            result.copyHeader(memo.spectrum);
            result.projectionCode[0] = '\0';
            return true;
        }
    } else if (known && n3 > 0) {
        if (!result.copyLayout(memo.spectrum)) return false;
        if (zeros) std::fill(result.r4data, result.r4data + n3, 0.0f);
        return true;
    } else if (!result.create(n3, 1, Fits::R4)) {
        return false;
    }
    spectrumHeader(result, cube);
    memo.keep(cube, result);
    return true;
}

// A piece of a plane's row: `length` elements from flat offset `start`.
struct Run {
    txint64 start, length;
};

double medianOf(float *values, size_t n) {
    gsl_sort_float(values, 1, n);
    return gsl_stats_float_median_from_sorted_data(values, 1, n);
}

} // namespace

bool spectrum3d(Fits &result, const Fits &cube, int x, int y, int r1, int r2, int combine) {
    const txint64 n1 = cube.axisLength(1), n2 = cube.axisLength(2), n3 = cube.axisLength(3);
    const bool direct = cube.bitpix == Fits::R4;
    const bool pixel = r1 == 0 && r2 <= 0, inside = x >= 1 && x <= n1 && y >= 1 && y <= n2;
    // A pixel of an R4 cube writes every element itself.
    if (!zeroSpectrum(result, cube, n3, !(pixel && inside && direct))) return false;
    const txint64 plane = n1 * n2;
    float *out = result.r4data;
    if (pixel) {
        if (!inside) return true;
        const txint64 at = (x - 1) + n1 * (y - 1);
        if (direct) {
            // Finite values only: NaN and the infinities fail v - v == 0.
            // Four planes a step, so that their reads are under way at once.
            const float *from = cube.r4data + at;
            auto finite = [](float v) { return v - v == 0.0f ? v : 0.0f; };
            txint64 k = 0;
            for (; k + 4 <= n3; k += 4) {
                const float *p = from + plane * k;
                const float v0 = p[0], v1 = p[plane], v2 = p[2 * plane], v3 = p[3 * plane];
                out[k] = finite(v0);
                out[k + 1] = finite(v1);
                out[k + 2] = finite(v2);
                out[k + 3] = finite(v3);
            }
            for (; k < n3; ++k) out[k] = finite(from[plane * k]);
            return true;
        }
        for (txint64 k = 0; k < n3; ++k) {
            const double v = cube.valueAt(at + plane * k);
            if (std::isfinite(v)) out[k] = static_cast<float>(v);
        }
        return true;
    }
    const long m = std::max(r1, r2);
    const long inner = static_cast<long>(r1) * r1, outer = static_cast<long>(r2) * r2;
    const bool annulus = r2 > r1;
    // The window clipped to the image; the distance test stays exact.
    const long i0 = std::max<long>(1, x - m), i1 = std::min<long>(n1, static_cast<long>(x) + m);
    const long j0 = std::max<long>(1, y - m), j1 = std::min<long>(n2, static_cast<long>(y) + m);
    // The aperture and the annulus as runs of pixels along rows (offsets
    // within a plane), found once: every plane then reads whole row
    // pieces in storage order.
    std::vector<Run> apertureRuns, skyRuns;
    size_t apertureCount = 0, skyCount = 0;
    try {
        for (long j = j0; j <= j1; ++j) {
            const long dy2 = (j - y) * (j - y);
            int kind = 0; // of the run under way: 0 none, 1 aperture, 2 annulus
            Run run{0, 0};
            auto close = [&] {
                if (kind == 1) apertureRuns.push_back(run);
                if (kind == 2) skyRuns.push_back(run);
            };
            for (long i = i0; i <= i1; ++i) {
                const long d2 = (i - x) * (i - x) + dy2;
                const int k = d2 <= inner ? 1 : annulus && d2 <= outer ? 2 : 0;
                if (k != kind) {
                    close();
                    kind = k;
                    run = Run{(i - 1) + n1 * (j - 1), 0};
                }
                ++run.length;
                apertureCount += k == 1;
                skyCount += k == 2;
            }
            close();
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    const bool median = combine != SpectrumSum && combine != SpectrumAverage;
    if (median) {
        // The median sorts the finite values of each plane.
        std::vector<float> aperture, sky;
        try {
            aperture.resize(apertureCount);
            sky.resize(skyCount);
        } catch (const std::bad_alloc &) {
            return false;
        }
        cube.withValueReader([&](auto read) {
            auto gather = [&](const std::vector<Run> &runs, txint64 base, float *to) {
                size_t count = 0;
                for (const Run &r : runs)
                    for (txint64 e = base + r.start, end = e + r.length; e < end; ++e) {
                        const double v = read(e);
                        if (std::isfinite(v)) to[count++] = static_cast<float>(v);
                    }
                return count;
            };
            for (txint64 k = 0; k < n3; ++k) {
                const size_t na = gather(apertureRuns, plane * k, aperture.data());
                const size_t ns = gather(skyRuns, plane * k, sky.data());
                float value = 0.0f;
                if (na > 0) value = static_cast<float>(medianOf(aperture.data(), na));
                if (ns > 0) value = static_cast<float>(static_cast<double>(value) - medianOf(sky.data(), ns));
                out[k] = value;
            }
        });
        return true;
    }
    // Sums and means: the finite values added in double, rounded once.
    cube.withValueReader([&](auto read) {
        auto add = [&](const std::vector<Run> &runs, txint64 base, size_t &count) {
            double sum = 0.0;
            size_t c = 0;
            for (const Run &r : runs)
                for (txint64 e = base + r.start, end = e + r.length; e < end; ++e) {
                    const double v = read(e);
                    // NaN and the infinities fail v - v == 0; a value
                    // counts as the float it is (integer cubes scaled).
                    const bool finite = v - v == 0.0;
                    sum += finite ? static_cast<double>(static_cast<float>(v)) : 0.0;
                    c += finite;
                }
            count = c;
            return sum;
        };
        for (txint64 k = 0; k < n3; ++k) {
            size_t na = 0, ns = 0;
            const double apertureSum = add(apertureRuns, plane * k, na);
            const double skySum = add(skyRuns, plane * k, ns);
            const double skyMean = ns > 0 ? skySum / static_cast<double>(ns) : 0.0;
            double value;
            if (combine == SpectrumSum)
                value = apertureSum - static_cast<double>(na) * skyMean;
            else
                value = (na > 0 ? apertureSum / static_cast<double>(na) : 0.0) - skyMean;
            out[k] = static_cast<float>(value);
        }
    });
    return true;
}
