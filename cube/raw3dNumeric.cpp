// The numerical routines of the raw-frame reduction on one-based float
// buffers: allocation, error report, heap sort, the radix-2 transforms,
// circular correlation and Neville interpolation.
#include "raw3d.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace raw3d {

float *vector(long low, long high) {
    const long count = high - low + 2;
    float *base = count > 0 ? static_cast<float *>(std::malloc(sizeof(float) * count)) : nullptr;
    if (!base) {
        nr_error("allocation failure in vector()");
        return nullptr;
    }
    // Index low reaches the second float; the first is spare.
    return base + 1 - low;
}

void vector_free(float *v, long low, long /*high*/) {
    if (v) std::free(v + low - 1);
}

void nr_error(const char *message) {
    std::fprintf(stderr, "Numerical Recipes run-time error...\n");
    std::fprintf(stderr, "%s\n", message);
}

namespace {

// Moves a[i] down the heap a[1..n] until both children are not larger.
void siftDown(float *a, unsigned long i, unsigned long n) {
    const float v = a[i];
    for (unsigned long child = 2 * i; child <= n; child = 2 * i) {
        if (child < n && a[child + 1] > a[child]) ++child;
        if (!(a[child] > v)) break;
        a[i] = a[child];
        i = child;
    }
    a[i] = v;
}

} // namespace

void heap_sort(unsigned long n, float *a) {
    if (n < 2) return;
    for (unsigned long i = n / 2; i >= 1; --i) siftDown(a, i, n);
    for (unsigned long last = n; last > 1; --last) {
        std::swap(a[1], a[last]);
        siftDown(a, 1, last - 1);
    }
}

void fft_complex(float *data, unsigned long nn, int sign) {
    const unsigned long n = 2 * nn;
    // Bit-reversal reordering of the complex values (1-based pairs).
    for (unsigned long i = 1, j = 1; i < n; i += 2) {
        if (j > i) {
            std::swap(data[j], data[i]);
            std::swap(data[j + 1], data[i + 1]);
        }
        unsigned long m = nn;
        while (m >= 2 && j > m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    // Butterfly passes of growing length; the twiddle factor advances by the
    // recurrence w <- w + w (cos(theta) - 1 + i sin(theta)).
    for (unsigned long span = 2; span < n; span <<= 1) {
        const unsigned long step = span << 1;
        const double theta = sign * (2.0 * M_PI / static_cast<double>(span));
        const double half = std::sin(0.5 * theta);
        const double wpr = -2.0 * half * half, wpi = std::sin(theta);
        double wr = 1.0, wi = 0.0;
        for (unsigned long m = 1; m < span; m += 2) {
            for (unsigned long i = m; i <= n; i += step) {
                const unsigned long j = i + span;
                const float tr = static_cast<float>(wr * data[j] - wi * data[j + 1]);
                const float ti = static_cast<float>(wr * data[j + 1] + wi * data[j]);
                data[j] = data[i] - tr;
                data[j + 1] = data[i + 1] - ti;
                data[i] += tr;
                data[i + 1] += ti;
            }
            const double t = wr;
            wr += t * wpr - wi * wpi;
            wi += wi * wpr + t * wpi;
        }
    }
}

void fft_real(float *data, unsigned long n, int sign) {
    // The n reals as n/2 complex values z_m = x_2m + i x_2m+1; with Z their
    // transform, X_k = E_k + w^k O_k where E_k = (Z_k + conj Z_(M-k)) / 2,
    // O_k = (Z_k - conj Z_(M-k)) / 2i and w = e^(+2 pi i / n).
    const unsigned long half = n >> 1;
    const double theta = M_PI / static_cast<double>(half);
    const double s = std::sin(0.5 * theta);
    const double wpr = -2.0 * s * s, wpi = std::sin(theta);
    double wr = 1.0 + wpr, wi = wpi;
    const float c1 = 0.5f;
    float c2;
    if (sign == 1) {
        c2 = -0.5f;
        fft_complex(data, half, 1);
    } else {
        c2 = 0.5f;
        wi = -wi;
    }
    const double wis = sign == 1 ? wpi : -wpi;
    for (unsigned long k = 2; k <= (n >> 2); ++k) {
        const unsigned long i1 = 2 * k - 1, i2 = i1 + 1, i3 = n + 3 - i2, i4 = i3 + 1;
        const float h1r = c1 * (data[i1] + data[i3]);
        const float h1i = c1 * (data[i2] - data[i4]);
        const float h2r = -c2 * (data[i2] + data[i4]);
        const float h2i = c2 * (data[i1] - data[i3]);
        data[i1] = static_cast<float>(h1r + wr * h2r - wi * h2i);
        data[i2] = static_cast<float>(h1i + wr * h2i + wi * h2r);
        data[i3] = static_cast<float>(h1r - wr * h2r + wi * h2i);
        data[i4] = static_cast<float>(-h1i + wr * h2i + wi * h2r);
        const double t = wr;
        wr += t * wpr - wi * wis;
        wi += wi * wpr + t * wis;
    }
    const float h1r = data[1];
    if (sign == 1) {
        data[1] = h1r + data[2];
        data[2] = h1r - data[2];
    } else {
        data[1] = c1 * (h1r + data[2]);
        data[2] = c1 * (h1r - data[2]);
        fft_complex(data, half, -1);
    }
}

void fft_two_real(const float *d1, const float *d2, float *f1, float *f2, unsigned long n) {
    for (unsigned long j = 1; j <= n; ++j) {
        f1[2 * j - 1] = d1[j];
        f1[2 * j] = d2[j];
    }
    fft_complex(f1, n, 1);
    // H = F1 + i F2 with F1, F2 Hermitian: F1_k = (H_k + conj H_(n-k)) / 2,
    // F2_k = (H_k - conj H_(n-k)) / 2i.
    f2[1] = f1[2];
    f2[2] = 0.0f;
    f1[2] = 0.0f;
    for (unsigned long k = 1; k <= n / 2; ++k) {
        const unsigned long a = 2 * k + 1, b = 2 * (n - k) + 1;
        const float hr = f1[a], hi = f1[a + 1], gr = f1[b], gi = f1[b + 1];
        const float r1 = 0.5f * (hr + gr), i1 = 0.5f * (hi - gi);
        const float r2 = 0.5f * (hi + gi), i2 = -0.5f * (hr - gr);
        f1[a] = r1;
        f1[a + 1] = i1;
        f1[b] = r1;
        f1[b + 1] = -i1;
        f2[a] = r2;
        f2[a + 1] = i2;
        f2[b] = r2;
        f2[b + 1] = -i2;
    }
}

bool fft_correlate(const float *d1, const float *d2, unsigned long n, float *ans) {
    float *second = vector(1, static_cast<long>(2 * n));
    if (!second) return false;
    fft_two_real(d1, d2, ans, second, n);
    const float scale = static_cast<float>(n >> 1);
    // ans * conj(second) / (n/2), packed as fft_real's inverse expects it:
    // the real terms of frequencies 0 and n/2 in ans[1] and ans[2].
    for (unsigned long k = 1; k < n / 2; ++k) {
        const unsigned long a = 2 * k + 1;
        const float ar = ans[a], ai = ans[a + 1], br = second[a], bi = second[a + 1];
        ans[a] = (ar * br + ai * bi) / scale;
        ans[a + 1] = (ai * br - ar * bi) / scale;
    }
    const unsigned long nyquist = n + 1;
    ans[2] = ans[nyquist] * second[nyquist] / scale;
    ans[1] = ans[1] * second[1] / scale;
    fft_real(ans, n, -1);
    vector_free(second, 1, static_cast<long>(2 * n));
    return true;
}

void polint(const float *xa, const float *ya, int n, float x, float *y, float *dy) {
    float c[16], d[16];
    float *cp = c, *dp = d, *cv = nullptr, *dv = nullptr;
    if (n >= 16) {
        cv = vector(1, n);
        dv = vector(1, n);
        if (!cv || !dv) {
            vector_free(cv, 1, n);
            vector_free(dv, 1, n);
            *y = NAN;
            *dy = NAN;
            return;
        }
        cp = cv;
        dp = dv;
    }
    int nearest = 1;
    float best = std::fabs(x - xa[1]);
    for (int i = 1; i <= n; ++i) {
        const float dist = std::fabs(x - xa[i]);
        if (dist < best) {
            nearest = i;
            best = dist;
        }
        cp[i] = ya[i];
        dp[i] = ya[i];
    }
    // The path through the tableau starts at the nearest point and moves
    // up (a d correction) or down (a c correction) per column so that it
    // stays centred on it.
    float value = ya[nearest];
    float correction = 0.0f;
    int at = nearest - 1;
    for (int m = 1; m < n; ++m) {
        for (int i = 1; i <= n - m; ++i) {
            const float ho = xa[i] - x, hp = xa[i + m] - x;
            const float diff = cp[i + 1] - dp[i];
            const float den = ho - hp;
            if (den == 0.0f) nr_error("Error in routine polint");
            const float q = diff / den;
            dp[i] = hp * q;
            cp[i] = ho * q;
        }
        correction = 2 * at < n - m ? cp[at + 1] : dp[at--];
        value += correction;
    }
    *y = value;
    *dy = correction;
    vector_free(cv, 1, n);
    vector_free(dv, 1, n);
}

} // namespace raw3d
