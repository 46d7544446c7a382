// Deconvolutions against numpy re-implementations of the same mathematics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Fits.h"
#include "console_sink.h"
#include "numpy_peer.h"
#include "davave_thread.h"

namespace {

// A smooth positive map: two blurred blobs on a pedestal plus noise.
void testMap(Fits &m, int n1, int n2, int n3, unsigned seed) {
    if (n3 > 1)
        m.create(n1, n2, n3, Fits::R4);
    else
        m.create(n1, n2, Fits::R4);
    // The noise has to be in place first, since the loop reads each element back and scales it by
    // 0.05 before adding the blobs.
    fillRandom(m, seed);
    for (int z = 0; z < n3; ++z)
        for (int y = 0; y < n2; ++y)
            for (int x = 0; x < n1; ++x) {
                // x runs fastest and z slowest. The cast comes before the first multiplication, so
                // the whole index is computed in 64 bits.
                const txint64 i = (static_cast<txint64>(z) * n2 + y) * n1 + x;
                const double a = (x - 0.3 * n1) * (x - 0.3 * n1) + (y - 0.6 * n2) * (y - 0.6 * n2);
                const double b = (x - 0.7 * n1) * (x - 0.7 * n1) + (y - 0.3 * n2) * (y - 0.3 * n2);
                // The 0.2 pedestal keeps the map away from zero, and the 0.1 * z term makes the
                // planes of a cube differ.
                m.r4data[i] = static_cast<float>(0.05 * m.r4data[i] + 0.2 + 5 * std::exp(-a / 8) +
                                                 3 * std::exp(-b / 5) + 0.1 * z);
            }
}

// An asymmetric elliptical Gaussian beam peaking on (n/2 + 1) of every axis.
void testBeam(Fits &b, int n1, int n2, int n3) {
    if (n3 > 1)
        b.create(n1, n2, n3, Fits::R4);
    else
        b.create(n1, n2, Fits::R4);
    for (int z = 0; z < n3; ++z)
        for (int y = 0; y < n2; ++y)
            for (int x = 0; x < n1; ++x) {
                const double dx = x - n1 / 2, dy = y - n2 / 2, dz = n3 > 1 ? z - n3 / 2 : 0;
                // The width differs on the two sides of the peak, 1.6 to the right and 1.1 to the
                // left, so the beam is not its own mirror image and a swap of convolution and
                // correlation would change the result.
                const double sx = dx > 0 ? 1.6 : 1.1;
                b.r4data[(static_cast<txint64>(z) * n2 + y) * n1 + x] = static_cast<float>(
                    std::exp(-0.5 * (dx * dx / (sx * sx) + dy * dy / 2.2 + 0.3 * dx * dy / 2 + dz * dz / 1.5)));
            }
}

double maxAbs(const std::vector<double> &v) {
    double m = 0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

void expectClose(const Fits &f, const std::vector<double> &ref, double relative, const char *what) {
    // Has to come before the loop, which indexes ref up to elementCount. A failed ASSERT leaves
    // only this helper; the calling test goes on.
    ASSERT_EQ(static_cast<txint64>(ref.size()), f.elementCount) << what;
    // The tolerance is one absolute number for the whole array, scaled by the largest reference
    // value. With a maximum of 5 and relative 1e-5 it is 5e-5, so elements near zero are not held
    // to their own tiny size.
    const double tol = relative * maxAbs(ref);
    for (txint64 i = 0; i < f.elementCount; ++i) ASSERT_NEAR(f.valueAt(i), ref[i], tol) << what << " at " << i;
}

// Common head of the Python programs. Shapes are given in numpy order, slowest axis first, and the
// float32 input is widened so that the reference is computed in double precision.
const char *const readInputs = R"(
def load(k, shape):
    return np.fromfile(IN[k], np.float32).reshape(shape).astype(np.float64)
)";

TEST(DeconvolveNumpy, WienerFiltersMatchTheFormulaOnOddAndEvenSizes) {
    CapturedConsole console;
    for (auto size : {std::pair<int, int>{24, 17}, std::pair<int, int>{32, 32}}) {
        const int n1 = size.first, n2 = size.second;
        Fits m, b;
        testMap(m, n1, n2, 1, 3);
        testBeam(b, n1, n2, 1);
        const std::string inputs = rawElements(m), beam = rawElements(b);
        // The constant is squared after rounding to float32, as the C++ argument is a float.
        // Dividing by a beam that peaks at n // 2 moves the result back by n // 2, and the roll
        // undoes that. The first reference scales the beam to 0..1 and restores the sum of the
        // map; the second uses the beam as it is and multiplies by n1 * n2 instead.
        const std::string program = std::string(readInputs) + "n1, n2 = " + std::to_string(n1) + ", " +
                                    std::to_string(n2) + R"(
m = load(0, (n2, n1)); b = load(1, (n2, n1))
h2 = float(np.float32(0.01)) ** 2
def filt(beam):
    I = np.fft.fft2(m); P = np.fft.fft2(beam)
    r = np.fft.ifft2(I * np.conj(P) / (np.abs(P) ** 2 + h2)).real
    return np.roll(r, (n2 // 2, n1 // 2), (0, 1))
bn = (b - b.min()) / (b.max() - b.min())
w = filt(bn); w *= m.sum() / w.sum()
q = filt(b) * n1 * n2
np.concatenate([w.ravel(), q.ravel()]).astype(np.float64).tofile(OUT)
)";
        const std::vector<double> ref = numpyValues(program, {inputs, beam});
        // Guards the split below: with a short or empty reference the iterators would run past the
        // end.
        ASSERT_EQ(ref.size(), static_cast<size_t>(2 * n1 * n2));
        const std::vector<double> w(ref.begin(), ref.begin() + n1 * n2), q(ref.begin() + n1 * n2, ref.end());
        Fits a, c;
        ASSERT_TRUE(a.copy(m) && c.copy(m));
        ASSERT_TRUE(a.wien(b, 0.01f));
        expectClose(a, w, 1e-5, "wien");
        // The reference was computed from the beam as it stood before wien, so this comparison
        // also depends on wien leaving b unchanged.
        ASSERT_TRUE(c.quick_wien(b, 0.01f));
        expectClose(c, q, 1e-5, "quick_wien");
    }
}

// Richardson-Lucy after ten iterations, re-implemented with real transforms.
std::string lucyProgram(const std::vector<int> &shape, int iterations) {
    std::string s = "(";
    // The comma after every number makes a valid tuple for any rank: {31, 40} gives (31,40,) and a
    // single 64 gives (64,), where (64) would be a plain integer.
    for (int n : shape) s += std::to_string(n) + ",";
    s += ")";
    // Convolving with a beam that peaks at n // 2 shifts the result by that much; rolling by n //
    // 2 + n % 2 completes a full turn, e.g. 15 + 16 = 31. Pixels at or below 3e-6 of the maximum,
    // or with a model under 1e-6, get ratio 1 and so ask for no correction; the 1.0 in safe avoids
    // dividing by zero. Estimate and model are both scaled back to the total T, which is appended
    // as the last value.
    return std::string(readInputs) + "shape = " + s + "\niterations = " + std::to_string(iterations) + R"(
d = np.maximum(load(0, shape).astype(np.float32), 0).astype(np.float64); b = load(1, shape)
T = d.sum(); L = d.max() * 3e-6; M = d > L
B = np.fft.rfftn(b)
shifts = tuple(n // 2 + n % 2 if n > 1 else 0 for n in shape)
def conv(x):
    return np.roll(np.fft.irfftn(np.fft.rfftn(x) * B, s=shape), shifts, tuple(range(len(shape))))
e = d.copy(); c = conv(e); c *= T / c.sum()
totals = []
for k in range(iterations):
    safe = np.where(c < 1e-6, 1.0, c)
    ratio = np.where(~M | (c < 1e-6), 1.0, d / safe)
    e = e * conv(ratio); e *= T / e.sum()
    c = conv(e); c *= T / c.sum()
np.concatenate([e.astype(np.float32).astype(np.float64).ravel(), [T]]).tofile(OUT)
)";
}

TEST(DeconvolveNumpy, LucyMatchesTheIterationOnImagesAndCubes) {
    CapturedConsole console;
    struct Case {
        int n1, n2, n3;
    };
    for (const Case &k : {Case{40, 31, 1}, Case{16, 16, 8}}) {
        Fits m, b;
        testMap(m, k.n1, k.n2, k.n3, 7);
        testBeam(b, k.n1, k.n2, k.n3);
        std::vector<int> shape = {k.n2, k.n1};
        // A cube puts its third axis in front, since numpy lists the slowest axis first; an image
        // stays two-dimensional, so the transform has the right rank.
        if (k.n3 > 1) shape.insert(shape.begin(), k.n3);
        // Computed before lucy is called, because lucy overwrites m with its result.
        const std::vector<double> ref = numpyValues(lucyProgram(shape, 10), {rawElements(m), rawElements(b)});
        ASSERT_EQ(static_cast<txint64>(ref.size()), m.elementCount + 1);
        const double total = ref.back();
        const std::vector<double> e(ref.begin(), ref.end() - 1);
        ASSERT_TRUE(m.lucy(b, 10, 3e-6));
        EXPECT_EQ(m.bitpix, Fits::R4);
        expectClose(m, e, 1e-4, k.n3 > 1 ? "lucy cube" : "lucy image");
        EXPECT_NEAR(m.getSum(), total, 1e-5 * total);
    }
}

TEST(DeconvolveNumpy, LucyKeepsTheClippedTotalAfterEveryIteration) {
    CapturedConsole console;
    Fits m, b;
    testMap(m, 24, 24, 1, 11);
    m.r4data[5] = -3.0f; // clipped to 0 before the total is taken
    testBeam(b, 24, 24, 1);
    double clippedTotal = 0;
    // Summed from the clipped values, so the -3 adds nothing; the plain sum of m would be 3 lower.
    for (txint64 i = 0; i < m.elementCount; ++i) clippedTotal += std::max(0.0f, m.r4data[i]);
    for (int n : {0, 1, 2, 5}) {
        Fits a;
        ASSERT_TRUE(a.copy(m));
        ASSERT_TRUE(a.lucy(b, n, 3e-6));
        EXPECT_NEAR(a.getSum(), clippedTotal, 1e-5 * clippedTotal) << n;
        if (n == 0) {
            // Without an iteration no transform or scaling touches the data, so the output has to
            // be exactly the clipped input, not just close to it.
            for (txint64 i = 0; i < a.elementCount; ++i) ASSERT_EQ(a.r4data[i], std::max(0.0f, m.r4data[i]));
        }
    }
}

TEST(DeconvolveNumpy, MaxentropyMatchesTheIterationWithTheReflectedPsf) {
    CapturedConsole console;
    const int n1 = 24, n2 = 20;
    Fits d, p;
    testMap(d, n1, n2, 1, 5);
    testBeam(p, n1, n2, 1);
    // Reversing the beam moves its peak from 12 to 24 - 1 - 12 = 11, so dx is 1 and the copy into
    // ls brings it back to the centre; the edge uncovered by the move stays zero instead of
    // wrapping. Each pass turns u into a map f of sum 1, blurs it to g, finds the scale s that
    // matches the data's sum, and adds the log of data over model to u. The first pass starts from
    // u = 0, a flat f. The result is f * s of the last pass.
    const std::string program = std::string(readInputs) + "n1, n2 = " + std::to_string(n1) + ", " +
                                std::to_string(n2) + R"(
a = np.maximum(load(0, (n2, n1)).astype(np.float32), np.float32(1e-6)).astype(np.float64)
o = load(1, (n2, n1)); o /= o.sum()
l = o[::-1, ::-1]
iy, ix = np.unravel_index(np.argmax(l), l.shape)
dy, dx = n2 // 2 - iy, n1 // 2 - ix
ls = np.zeros_like(l)
ys, xs = slice(max(dy, 0), n2 + min(dy, 0)), slice(max(dx, 0), n1 + min(dx, 0))
ls[ys, xs] = l[max(-dy, 0):n2 - max(dy, 0), max(-dx, 0):n1 - max(dx, 0)]
sh = (n2 // 2 + n2 % 2, n1 // 2 + n1 % 2)
def conv(x, k):
    r = np.fft.ifft2(np.fft.fft2(x) * np.fft.fft2(k)).real
    return np.roll(r, sh, (0, 1))
u = np.zeros_like(a)
for k in range(5):
    f = np.exp(conv(ls, u)); f /= f.sum()
    g = conv(o, f)
    s = a.sum() / g.sum()
    u += np.log(np.maximum(a / s, 1e-15)) - np.log(np.maximum(g, 1e-15))
np.concatenate([(f * s).ravel(), [a.sum()]]).tofile(OUT)
)";
    const std::vector<double> ref = numpyValues(program, {rawElements(d), rawElements(p)});
    ASSERT_EQ(static_cast<txint64>(ref.size()), d.elementCount + 1);
    ASSERT_TRUE(d.maxentropy(p, 5));
    EXPECT_EQ(d.bitpix, Fits::R8);
    // The output is double precision, which allows a tighter limit than the 1e-4 used for the
    // single precision result of lucy.
    expectClose(d, std::vector<double>(ref.begin(), ref.end() - 1), 1e-6, "maxentropy");
    EXPECT_NEAR(d.getSum(), ref.back(), 1e-6 * ref.back());
}

TEST(DeconvolveNumpy, MaxentropyOnANonSquareImageConverges) {
    CapturedConsole console;
    Fits d, p;
    testMap(d, 64, 48, 1, 9);
    testBeam(p, 64, 48, 1);
    ASSERT_TRUE(d.maxentropy(p, 20));
    std::vector<double> errors;
    for (const QString &t : console.texts()) {
        ASSERT_FALSE(t.contains("Kernel")) << t.toStdString();
        const int at = t.indexOf("error = ");
        if (t.startsWith("Maximum Entropy: niter =") && at > 0) errors.push_back(t.mid(at + 8).toDouble());
    }
    // One error per iteration; this also makes front() and back() valid below.
    ASSERT_EQ(errors.size(), 20u);
    EXPECT_LT(errors.back(), 0.5 * errors.front());
    // The error may not grow from one iteration to the next; the factor 1.0001 leaves room for
    // rounding once it has levelled off.
    for (size_t i = 1; i < errors.size(); ++i) EXPECT_LE(errors[i], errors[i - 1] * 1.0001) << i;
}

} // namespace

namespace {

TEST(DeconvolveNumpy, LucyReportsProgressNoiseLinesAndHandsOneAxisToTheComplexVariant) {
    CapturedConsole console;
    Fits m, b;
    testMap(m, 24, 24, 1, 2);
    testBeam(b, 24, 24, 1);
    QList<QPair<int, QString>> seen;
    // The lambda holds seen by reference, so the connection has to be cut before the list goes out
    // of scope.
    auto link = QObject::connect(&davave_thread::instance(), &davave_thread::davaveProgress,
                                 [&](int v, const QString &t) { seen.append({v, t}); });
    ASSERT_TRUE(m.lucy(b, 3, 0.0));
    QObject::disconnect(link);
    // One opening report plus one for each of the three iterations. The opening one carries the
    // iteration count as a negative number, -3, and the later ones the iteration reached.
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0].first, -3);
    EXPECT_EQ(seen[0].second, "Lucy Deconvolution");
    EXPECT_EQ(seen[3].first, 3);
    EXPECT_TRUE(seen[3].second.startsWith("lucy ===> niter = 3,  sum = "));
    // Threshold 0: th, then the three noise lines before the reports.
    const QStringList t = console.texts();
    // Stops here if lines are missing, as the checks below index up to t[4].
    ASSERT_GE(t.size(), 5);
    EXPECT_TRUE(t[0].startsWith("th = "));
    // The noise lines shrink from three numbers to two to one, counted here by their separating
    // blanks.
    EXPECT_EQ(t[1].split(' ').size(), 3);
    EXPECT_EQ(t[2].split(' ').size(), 2);
    EXPECT_EQ(t[3].split(' ').size(), 1);
    EXPECT_TRUE(t[4].startsWith("lucy ===> niter = 1,"));

    Fits line, beam, other;
    line.create(64, 1, Fits::R4);
    beam.create(64, 1, Fits::R4);
    for (int i = 0; i < 64; ++i) {
        line.r4data[i] = static_cast<float>(1 + std::exp(-(i - 20) * (i - 20) / 6.0));
        beam.r4data[i] = static_cast<float>(std::exp(-(i - 32) * (i - 32) / 4.0));
    }
    // Confirms that a 64 x 1 array counts as one-dimensional, the condition under which the two
    // calls below are expected to do the same work.
    ASSERT_EQ(line.naxis[0], 1);
    ASSERT_TRUE(other.copy(line));
    ASSERT_TRUE(line.lucy(beam, 4, 3e-6));
    ASSERT_TRUE(other.lucyComplexFft(beam, 4, 3e-6));
    // Exact equality, not a tolerance: a one-axis lucy must give the very numbers of
    // lucyComplexFft.
    for (int i = 0; i < 64; ++i) ASSERT_EQ(line.r4data[i], other.r4data[i]) << i;
}

} // namespace
