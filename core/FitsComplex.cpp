// Complex parts of Fits arrays (building C16 arrays from two real arrays and
// taking them apart again) and the inversion of a square matrix.
#include "Fits.h"

#include <cmath>
#include <mutex>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_permutation.h>

#include "txOutput.h"

void Fits::quietGslErrors() {
    static std::once_flag once;
    std::call_once(once, [] { gsl_set_error_handler_off(); });
}

namespace {

// GSL aborts the process on an error unless its handler is off; the data
// core also runs without the interpreter (which switches it off too), so
// the library does it when it is loaded.
[[maybe_unused]] const bool gslQuietAtLoad = (Fits::quietGslErrors(), true);

// This array holds a copy of `source` (element values and header); when
// `other` is this array itself, `keep` receives a copy of it first, since the
// copy overwrites it. Returns the array to read `other` from, or null.
const Fits *copyKeeping(Fits &self, const Fits &source, const Fits &other, Fits &keep) {
    const Fits *from = &other;
    if (&other == &self) {
        if (!keep.copy(other)) return nullptr;
        from = &keep;
    }
    if (!self.copy(source)) return nullptr;
    return from;
}

// Drops a C16 array to R8 after its doubles were written to the front.
bool becomeReal(Fits &a) {
    a.bitpix = Fits::R8;
    a.bscale = 1.0;
    a.bzero = 0.0;
    return a.allocateMemory(0);
}

} // namespace

bool Fits::makeComplex(const Fits &re, const Fits &im) {
    if (re.elementCount != im.elementCount) return false;
    Fits keep;
    const Fits *imag = copyKeeping(*this, re, im, keep);
    if (!imag || !setType(C16)) return false;
    txint64 i = 0;
    imag->forEachValue([&](double v) { r8data[2 * i++ + 1] = v; });
    return true;
}

bool Fits::makePolar(const Fits &magnitude, const Fits &phase) {
    if (magnitude.elementCount != phase.elementCount) return false;
    Fits keep;
    const Fits *ph = copyKeeping(*this, magnitude, phase, keep);
    if (!ph) return false;
    // A C16 magnitude contributes its modulus, a real one its value (which
    // the conversion leaves as the real part).
    const bool complexMagnitude = bitpix == C16;
    if (!setType(C16)) return false;
    txint64 i = 0;
    ph->forEachValue([&](double p) {
        const double a = complexMagnitude ? cdata[i].abs() : r8data[2 * i];
        r8data[2 * i] = a * std::cos(p);
        r8data[2 * i + 1] = a * std::sin(p);
        ++i;
    });
    return true;
}

bool Fits::realPart() { return bitpix == C16 ? setType(R8) : true; }

bool Fits::imagPart() {
    if (bitpix != C16) return true;
    // Element i's value lands at double i, never beyond the pair just read.
    for (txint64 i = 0; i < elementCount; ++i) r8data[i] = r8data[2 * i + 1];
    return becomeReal(*this);
}

bool Fits::absComplex() {
    if (bitpix != C16) return true;
    for (txint64 i = 0; i < elementCount; ++i) {
        const double m = cdata[i].abs();
        r8data[i] = m;
    }
    return becomeReal(*this);
}

bool Fits::arg() {
    if (bitpix != C16) return true;
    const double halfPi = M_PI / 2.0;
    for (txint64 i = 0; i < elementCount; ++i) {
        const double re = r8data[2 * i], im = r8data[2 * i + 1];
        double phase;
        if (std::fabs(re) < 1e-30)
            phase = im >= 0 ? halfPi : -halfPi;
        else if (re > 0)
            phase = std::atan(im / re);
        else
            phase = im >= 0 ? std::atan(im / re) + M_PI : std::atan(im / re) - M_PI;
        r8data[i] = phase;
    }
    return becomeReal(*this);
}

bool Fits::conj() {
    if (bitpix != C16) return true;
    for (txint64 i = 0; i < elementCount; ++i) r8data[2 * i + 1] = -r8data[2 * i + 1];
    return true;
}

bool Fits::invert() {
    if (naxis[0] > 2 || naxis[1] != axisLength(2)) {
        tx_named("invert", "Not a square matrix\n");
        return false;
    }
    if (!setType(R8)) return false;
    const size_t n = static_cast<size_t>(naxis[1]);
    if (n == 0) return true;
    quietGslErrors();

    gsl_matrix *m = gsl_matrix_alloc(n, n);
    gsl_matrix *inverse = gsl_matrix_alloc(n, n);
    gsl_permutation *perm = gsl_permutation_alloc(n);
    bool ok = false;
    if (!m || !inverse || !perm) {
        tx_output("%s\n", "Could not allocate enough memory");
    } else {
        for (size_t y = 0; y < n; ++y)
            for (size_t x = 0; x < n; ++x) gsl_matrix_set(m, x, y, r8data[x + n * y]);
        int signum = 0;
        int status = gsl_linalg_LU_decomp(m, perm, &signum);
        // A zero on the diagonal of U means the matrix is singular; GSL's
        // inversion would then leave the result unfilled.
        for (size_t k = 0; status == GSL_SUCCESS && k < n; ++k)
            if (gsl_matrix_get(m, k, k) == 0.0) status = GSL_ESING;
        if (status == GSL_SUCCESS) status = gsl_linalg_LU_invert(m, perm, inverse);
        if (status != GSL_SUCCESS) {
            tx_named("invert", "Singular matrix\n");
        } else {
            for (size_t y = 0; y < n; ++y)
                for (size_t x = 0; x < n; ++x) r8data[x + n * y] = gsl_matrix_get(inverse, x, y);
            ok = true;
        }
    }
    if (perm) gsl_permutation_free(perm);
    if (inverse) gsl_matrix_free(inverse);
    if (m) gsl_matrix_free(m);
    return ok;
}
