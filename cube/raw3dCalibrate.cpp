// Wavelength calibration of merged 256 x 512 frames: the wavelength map of
// an arc frame from the dispersion model of a run and band, and the
// resampling of a frame onto the linear wavelength grid its map selects.
#include "raw3d.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Fits.h"
#include "txNumeric.h"
#include "txOutput.h"

namespace {

// Pixel (col, r) of a merged frame sits at index col + columns * r, both zero-based. The
// transforms need samples to be a power of two; at 8 samples per row a column fills 4096 of the
// 8192, and the rest is zero padding that keeps the circular correlation from wrapping one end of
// the spectrum onto the other.
constexpr int columns = 256;
constexpr int rows = 512;
constexpr unsigned long samples = 8192;

// megacal3d passes the lengths of this array and the next as the literals 13 and 5, so adding a
// code means changing those calls too.
const char *const runCodes[] = {"lp96", "ls96", "ca97", "a971", "a972", "a981", "a982",
                                "a983", "a984", "a985", "a991", "a992", "c993"};
// The order matters: megacal3d takes the neon list for indices 0 and 1 and the argon list for the
// rest.
const char *const bandCodes[] = {"kn", "kl", "ks", "hn", "hh"};

// Dispersion coefficients b0 b1 b2, g0 g1 g2, h0 h1 h2 of the calibrated
// (run, band) pairs; every other pair has none.
struct dispersionRow {
    const char *run;
    const char *band;
    // With w and y the column and row positions measured from the frame's centre, the wavelength
    // is b + g y + h y^2, where b = b0 + b1 w + b2 w^2 and g and h are built alike. For lp96 kn
    // the centre lies near 22178 angstroms and one row adds about 9.7.
    double c[9];
};
const dispersionRow dispersionRows[] = {
    {"lp96", "kn",
     {22178.399562835693, -1.327201, 2.472929e-05, 9.698469, -2.260616e-05, -1.014594e-07,
      0.0007420701, -8.493901e-08, -7.714226e-10}},
    {"ls96", "ks",
     {20864.639282226562, -0.7370081, 0.001426821, 4.830716, -1.955858e-05, -1.695582e-07,
      0.0006282131, -2.236271e-08, 3.444918e-10}},
    {"c993", "hh",
     {16552.13952064514, -0.6290776, 0.001202311, 3.788736, -2.865775e-05, -1.365472e-07,
      0.0005255751, 5.655139e-08, 6.384093e-10}},
};

// A line's wavelength in angstroms and the height of its peak in the model spectrum. Each line is
// added to the model on its own, so the lists need no particular order.
struct arcLine {
    float lambda;
    float weight;
};
const arcLine neonLines[] = {
    {19577.137f, 1.2f}, {20350.238f, 0.8f}, {21041.295f, 3.f},  {21708.145f, 3.2f},
    {22247.346f, 1.2f}, {22428.13f, 1.2f},  {22466.805f, 0.3f}, {22530.404f, 12.f},
    {22661.812f, 1.5f}, {22687.768f, 0.2f}, {23100.514f, 3.f},  {23260.303f, 6.f},
    {23373.f, 7.f},     {23565.361f, 5.f},  {23636.516f, 24.f}, {23701.637f, 1.5f},
    {23707.611f, 8.5f}, {23709.16f, 8.5f},  {23951.418f, 16.f}, {23978.115f, 7.f},
    {24098.557f, 1.f},  {24161.43f, 2.f},   {24249.639f, 3.f},  {24365.049f, 11.5f},
    {24371.602f, 5.5f}, {24383.36f, 0.8f},  {24447.854f, 3.f},  {24459.367f, 4.f},
    {24459.678f, 4.f},  {24776.473f, 1.5f}, {24903.732f, 1.f},  {24928.87f, 3.f},
    {25161.682f, 1.1f}};
const arcLine argonLines[] = {
    {17914.678f, 15.f},  {17888.678f, 0.35f}, {17823.99f, 1.5f},  {17445.074f, 3.f},
    {17401.908f, 0.22f}, {16940.584f, 50.f},  {16860.088f, 0.14f}, {16740.078f, 3.f},
    {16549.352f, 2.5f},  {16519.867f, 5.f},   {16436.574f, 4.f},  {16264.07f, 0.16f},
    {16180.023f, 0.9f},  {16122.656f, 0.12f}, {15989.491f, 4.f},  {15899.687f, 2.4f},
    {15883.164f, 0.4f},  {15816.777f, 0.18f}, {15446.772f, 0.1f}, {15402.64f, 1.2f},
    {15353.128f, 0.6f},  {15348.884f, 1.2f},  {15329.344f, 1.5f}, {15301.925f, 5.f},
    {15172.691f, 3.f},   {15052.567f, 0.12f}, {15046.503f, 7.f},  {15030.843f, 0.3f},
    {14876.973f, 0.11f}, {14785.722f, 0.4f}};

// The index of the code that the first `width` characters of text match,
// -1 for none (a shorter text matches nothing).
int codeIndex(const char *text, const char *const *codes, int count, size_t width) {
    if (!text || std::strlen(text) < width) return -1;
    for (int i = 0; i < count; ++i)
        if (std::strncmp(text, codes[i], width) == 0) return i;
    return -1;
}

// Owns the one-based buffer v[1..n] and releases it on every return path. v is null when the
// allocation failed, so it must be tested before use. Copies are deleted because two owners would
// release the same buffer.
struct floatBuffer {
    float *v;
    long high;
    explicit floatBuffer(long n) : v(raw3d::vector(1, n)), high(n) {}
    ~floatBuffer() { raw3d::vector_free(v, 1, high); }
    floatBuffer(const floatBuffer &) = delete;
    floatBuffer &operator=(const floatBuffer &) = delete;
};

// A root of exactly 256 or -256, or a NaN, passes neither of these two tests, so its line is left
// out of the model.
inline bool inside(float r) { return r > -256.0f && r < 256.0f; }
inline bool outside(float r) { return r > 256.0f || r < -256.0f; }

} // namespace

// Each column is handled alone: a model spectrum is built from the line list, correlated with the
// measured column, and the column is then overwritten with wavelengths. A pair without
// coefficients is noticed only after the conversion to R4, and a failed correlation returns 0 with
// the earlier columns already replaced.
int megacal3d(Fits &frame, const char *run, const char *band) {
    const int runIndex = codeIndex(run, runCodes, 13, 4);
    const int bandIndex = codeIndex(band, bandCodes, 5, 2);
    if (runIndex < 0 || bandIndex < 0) {
        tx_output("3dmegacal: unknown run or band.\n");
        return -1;
    }
    const bool neon = bandIndex <= 1;
    const arcLine *lines = neon ? neonLines : argonLines;
    const int lineCount = neon ? 33 : 30;
    // The names are only printed; the lines come from the tables above, and all three argon bands
    // use the same one.
    std::printf("linelist found in file: %s\n",
                neon ? "neonnew.list" : bandIndex == 2 ? "argonk.list" : "argon.list");
    std::fflush(stdout);
    if (frame.naxis[0] != 2 || frame.naxis[1] != columns || frame.naxis[2] != rows) {
        tx_output("megacal3d: must be array of size 256x512\n");
        return 0;
    }
    if (!frame.setType(Fits::R4, 1.0, 0.0)) return 0;
    const double *c = nullptr;
    for (const dispersionRow &row : dispersionRows)
        if (std::strcmp(row.run, runCodes[runIndex]) == 0 &&
            std::strcmp(row.band, bandCodes[bandIndex]) == 0)
            c = row.c;
    if (!c) {
        tx_output("The given set of options is not implemented\n");
        return -1;
    }
    floatBuffer model(samples), spectrum(samples), lags(2 * samples);
    if (!model.v || !spectrum.v || !lags.v) return 0;
    float *const x = frame.r4data;
    for (int col = 0; col < columns; ++col) {
        // Columns 0 to 255 give w from -127.5 to 127.5.
        const float w = static_cast<float>(col) - 127.5f;
        const double wd = w;
        const float b = static_cast<float>(c[0] + c[1] * wd + c[2] * wd * wd);
        const float g = static_cast<float>(c[3] + c[4] * wd + c[5] * wd * wd);
        const float h = static_cast<float>(c[6] + c[7] * wd + c[8] * wd * wd);

        float *m = model.v;
        for (unsigned long i = 1; i <= samples; ++i) m[i] = 0.0f;
        for (int l = 0; l < lineCount; ++l) {
            // Solves h y^2 + g y + b = lambda for the row position y of the line. With a negative
            // discriminant no row has this wavelength.
            const float disc = g * g - 4.0f * h * (b - lines[l].lambda);
            if (disc < 0.0f) continue;
            const double root = std::sqrt(static_cast<double>(disc));
            const float r1 = static_cast<float>((-g - root) / (2.0 * h));
            const float r2 = static_cast<float>((root - g) / (2.0 * h));
            float y;
            if (inside(r1) && outside(r2))
                y = r1;
            else if (inside(r2) && outside(r1))
                y = r2;
            else
                continue;
            // Row position to sample number, 8 samples per row: the first row, y = -255.5, gives
            // 1540, within the samples 1536 to 1543 that the same row fills in the measured
            // spectrum.
            const float p = 8.0f * y + 2048.0f + 1536.0f;
            const long k = nint(p);
            // The line is a Gaussian with a sigma of 7 samples, cut off 48 samples (6 rows) from
            // its centre, where it has practically vanished.
            const long lo = k > 49 ? k - 48 : 1;
            const long hi = k <= 8143 ? k + 48 : static_cast<long>(samples);
            for (long i = lo; i <= hi; ++i) {
                const float dist = static_cast<float>(i) - p;
                m[i] += lines[l].weight * static_cast<float>(std::exp(-0.5f * dist * dist / 49.0f));
            }
        }
        float *s = spectrum.v;
        for (unsigned long i = 1; i <= samples; ++i) s[i] = 0.0f;
        for (int r = 0; r < rows; ++r) {
            // Negative and NaN pixels count as zero, so that they cannot spoil the correlation of
            // the whole column.
            const float v = x[col + columns * r];
            const float value = v > 0.0f ? v / 1000.0f : 0.0f;
            for (int k = 0; k < 8; ++k) s[1536 + 8 * r + k] = value;
        }
        // lags[j + 1] is largest when the measured spectrum equals the model moved up by j
        // samples.
        if (!raw3d::fft_correlate(s, m, samples, lags.v)) return 0;
        long best = -1;
        float top = -20000.0f;
        // The strict comparison keeps the first of equal maxima, so a column without positive
        // pixels, zero at every lag, gets best = 1 and shift 0.
        for (unsigned long i = 1; i <= samples; ++i)
            if (lags.v[i] > top) {
                top = lags.v[i];
                best = static_cast<long>(i);
            }
        // Back to rows, with the upper half of the lags standing for negative ones: best = 17 is a
        // spectrum 16 samples above the model and gives -2, best = 8185 is one 8 samples below and
        // gives 1.
        const float shift = static_cast<float>(best <= 4095 ? (1 - best) * 0.125 : (8193 - best) * 0.125);
        for (int r = 0; r < rows; ++r) {
            // The division turns angstroms into micrometres.
            const float j = static_cast<float>(r) - 255.5f;
            x[col + columns * r] = (b + g * (j + shift) + h * (j * j - shift * shift)) / 10000.0f;
        }
    }
    return 1;
}

namespace {

// Sample l of the output grid lies at first + step * l micrometres; K-normal runs from 1.901 to
// 2.5 over its 600 samples.
struct calibrationSetting {
    const char *message;
    double first;
    double step;
};

// The setting that column 126 of the map selects; null for a bad map.
const calibrationSetting *settingOf(const Fits &map) {
    static const calibrationSetting kShort{">>>>> K-short (high res) calibration <<<<<", 1.9305, 0.0005};
    static const calibrationSetting kNormal{">>>>> K-normal (low res) calibration <<<<<", 1.901, 0.001};
    static const calibrationSetting kLong{">>>>> K-long (high res) calibration <<<<<", 2.1505, 0.0005};
    static const calibrationSetting hNormal{">>>>> H-normal (low res) calibration <<<<<", 1.4506, 0.0006};
    static const calibrationSetting hHigh{">>>>> H (high res) calibration <<<<<", 1.55037, 0.00037};
    // f is the wavelength near the middle of the frame and d the span of 300 rows, which tells the
    // resolutions apart where the ranges of f overlap. The unshifted lp96 kn model has f near 2.22
    // and d near 0.295, hence K-normal. A NaN in either fails every test and ends in null.
    const float f = static_cast<float>(map.valueAt(126 + columns * 258));
    const float d =
        static_cast<float>(map.valueAt(126 + columns * 500) - map.valueAt(126 + columns * 200));
    if (f > 1.95f && f < 2.15f && d < 0.22f) return &kShort;
    if (f > 2.1f && f < 2.3f && d > 0.22f) return &kNormal;
    if (f > 2.2f && f < 2.4f && d < 0.22f) return &kLong;
    if (f <= 1.5f) return nullptr;
    if (f < 1.7f && d > 0.135f) return &hNormal;
    if (f < 1.77f && d < 0.125f) return &hHigh;
    return nullptr;
}

bool isMergedFrame(const Fits &f) {
    return f.naxis[0] == 2 && f.naxis[1] == columns && f.naxis[2] == rows;
}

} // namespace

int calibrate3d(Fits &frame, const Fits &map) {
    if (!isMergedFrame(frame) || !isMergedFrame(map)) {
        tx_output("calibrate3d: must be array of size 256x512\n");
        return 0;
    }
    constexpr int out = 600;
    Fits result;
    // The result is built separately, so until the final copy the frame undergoes nothing but its
    // conversion to R4.
    if (!result.create(columns, out, Fits::R4)) return 0;
    if (!frame.setType(Fits::R4, 1.0, 0.0)) return 0;
    const calibrationSetting *setting = settingOf(map);
    if (!setting) {
        tx_output(">>>>> Bad calibration file <<<<<\n");
        return -1;
    }
    std::printf("%s\n", setting->message);
    std::fflush(stdout);
    floatBuffer values(rows), waves(rows);
    if (!values.v || !waves.v) return 0;
    float *v = values.v, *x = waves.v;
    for (int col = 0; col < columns; ++col) {
        for (int r = 0; r < rows; ++r) {
            v[r + 1] = frame.r4data[col + columns * r];
            x[r + 1] = static_cast<float>(map.valueAt(col + columns * r));
        }
        int j = 1;
        for (int l = 0; l < out; ++l) {
            const float lambda = static_cast<float>(setting->first + setting->step * l);
            float value = 0.0f;
            // Grid samples outside the column's wavelengths stay 0 instead of being extrapolated.
            // The test and the search below rely on wavelengths that rise with the row.
            if (!(lambda < x[1] || lambda > x[rows])) {
                // The grid does not descend, so every index that failed for
                // an earlier sample fails again: the search goes on from j.
                while (j < rows - 1 && !(lambda <= x[j + 1])) ++j;
                // Three neighbouring rows starting at q0, two of them at or next to the sample's
                // lower side; j stops at rows - 1, so q0 + 2 is at most rows.
                const int q0 = j == 1 ? 1 : j - 1;
                const float x0 = x[q0], span = x[q0 + 2] - x0;
                // The abscissae are rescaled to 0..1, and element 0 is filler because polint
                // counts from 1. For waves 2.000, 2.001, 2.002 and lambda 2.0015, t is 0, 0.5, 1
                // and the value is taken at 0.75.
                const float t[4] = {0.0f, 0.0f, (x[q0 + 1] - x0) / span, 1.0f};
                const float y[4] = {0.0f, v[q0], v[q0 + 1], v[q0 + 2]};
                float dy;
                raw3d::polint(t, y, 3, (lambda - x0) / span, &value, &dy);
            }
            result.r4data[col + columns * l] = value;
        }
    }
    if (!frame.copy(result)) return 0;
    return 1;
}
