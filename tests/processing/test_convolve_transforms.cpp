// The transform convolution through real transforms with cached plans:
// the same result as the complex path (forward transforms of both arrays,
// their product, the backward transform, the reassembly and the division,
// made here out of the public operations) and as numpy, within 1e-6 of the
// largest value, on 1-, 2- and 3-D data of odd and even lengths; plans are
// made once per size and kind, and two threads that transform and convolve
// at once get the single-threaded results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Fits.h"
#include "fftAdapter.h"
#include "numpy_peer.h"

namespace {

// The complex path: full complex transforms of both arrays.
bool complexPathConvolve(Fits &a, const Fits &kernel) {
    Fits k;
    // The transform works in place, so the const kernel is transformed through a copy.
    if (!k.copy(kernel) || !k.fft() || !a.fft()) return false;
    for (txint64 i = 0; i < a.elementCount; ++i) {
        // Both parts are read before either is written, since the imaginary result still needs the
        // old real part. Element i is stored as the pair 2i (real), 2i + 1 (imaginary).
        const double ar = a.r8data[2 * i], ai = a.r8data[2 * i + 1];
        const double br = k.r8data[2 * i], bi = k.r8data[2 * i + 1];
        a.r8data[2 * i] = ar * br - ai * bi;
        a.r8data[2 * i + 1] = ar * bi + ai * br;
    }
    // Called on complex data, fft() runs backward and leaves real values. The reassembly then
    // moves the origin from the corner to the middle.
    if (!a.fft() || !a.reass()) return false;
    // The transforms are not normalised, so a round trip multiplies by the element count. The
    // count passes through float, which is exact for the sizes used here, the largest being 65 x
    // 64 = 4160.
    return a /= static_cast<double>(static_cast<float>(a.elementCount));
}

// The axis n1 varies fastest in memory, and axes beyond the rank are given as 1.
struct Shape {
    int rank, n1, n2, n3;
};

// Numpy's default order has the last axis fastest, so the axes are reversed: {3, 12, 10, 9}
// becomes "(9, 10, 12)". The comma in the 1-D form makes it a tuple.
std::string numpyShape(const Shape &s) {
    if (s.rank == 1) return "(" + std::to_string(s.n1) + ",)";
    if (s.rank == 2) return "(" + std::to_string(s.n2) + ", " + std::to_string(s.n1) + ")";
    return "(" + std::to_string(s.n3) + ", " + std::to_string(s.n2) + ", " + std::to_string(s.n1) + ")";
}

// ASSERT macros need a function that returns void. A failure here ends this helper but not the
// calling test, which carries on with the array as it is.
void makeArray(Fits &f, const Shape &s, int type, unsigned seed) {
    if (s.rank == 1) {
        ASSERT_TRUE(f.create(s.n1, 1, type));
    } else if (s.rank == 2) {
        ASSERT_TRUE(f.create(s.n1, s.n2, type));
    } else {
        ASSERT_TRUE(f.create(s.n1, s.n2, s.n3, type));
    }
    fillRandom(f, seed);
}

double largest(const std::vector<double> &v) {
    double m = 0;
    // A NaN is passed over, because std::max keeps m when the comparison is false.
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

TEST(FitsConvolveTransforms, RealPathEqualsTheComplexPathAndNumpy) {
    // The shapes mix odd and even lengths and include axes of length 1, first and second, in
    // images.
    const Shape shapes[] = {{2, 64, 48, 1}, {2, 63, 47, 1}, {2, 65, 64, 1}, {2, 1, 9, 1}, {2, 128, 1, 1},
                            {1, 101, 1, 1}, {1, 100, 1, 1}, {3, 12, 10, 9}, {3, 11, 9, 7}};
    const int types[] = {Fits::R4, Fits::R8, Fits::I2};
    unsigned seed = 40;
    for (const Shape &s : shapes)
        for (int type : types) {
            const std::string what = "rank " + std::to_string(s.rank) + " " + std::to_string(s.n1) + "x" +
                                     std::to_string(s.n2) + "x" + std::to_string(s.n3) + " type " +
                                     std::to_string(type);
            Fits image, kernel;
            makeArray(image, s, type, seed++);
            makeArray(kernel, s, Fits::R4, seed++);
            if (type == Fits::I2) {
                // The scaling is set after the random fill, so it changes the meaning of the
                // stored integers and not the integers themselves. Numpy reads the raw values and
                // applies the same factor and offset.
                image.bscale = 1e-4;
                image.bzero = 2.0;
            }
            // The roll by n // 2 + n % 2 brings a kernel centred on n // 2 back into place: for 63
            // it is 32, the same as going back by 31, and for 64 it is 32.
            const std::vector<double> want = numpyValues(
                "a = np.fromfile(IN[0], '" + std::string(type == Fits::R4 ? "f4" : type == Fits::R8 ? "f8" : "i2") +
                    "').astype('f8').reshape(" + numpyShape(s) + ")" +
                    (type == Fits::I2 ? " * 1e-4 + 2.0" : "") +
                    "\nk = np.fromfile(IN[1], 'f4').astype('f8').reshape(a.shape)\n"
                    "c = np.fft.ifftn(np.fft.fftn(a) * np.fft.fftn(k)).real\n"
                    "shift = tuple(n // 2 + n % 2 if n > 1 else 0 for n in c.shape)\n"
                    "np.roll(c, shift, axis=tuple(range(c.ndim))).tofile(OUT)",
                {rawElements(image), rawElements(kernel)});
            ASSERT_EQ(want.size(), static_cast<size_t>(image.elementCount)) << what << ": numpy did not run";
            // This copy has to be taken before image.convolve overwrites the input.
            Fits previous;
            ASSERT_TRUE(previous.copy(image));
            ASSERT_TRUE(complexPathConvolve(previous, kernel)) << what;
            ASSERT_TRUE(image.convolve(kernel)) << what;
            // The result is R4 for R8 and I2 input as well, so r4data can be read for each type.
            ASSERT_EQ(image.bitpix, Fits::R4) << what;
            ASSERT_EQ(previous.bitpix, Fits::R4) << what;
            ASSERT_EQ(image.naxis[0], previous.naxis[0]) << what;
            const double bound = 1e-6 * largest(want);
            for (txint64 i = 0; i < image.elementCount; ++i) {
                EXPECT_NEAR(image.r4data[i], previous.r4data[i], bound) << what << " element " << i;
                EXPECT_NEAR(image.r4data[i], want[static_cast<size_t>(i)], bound) << what << " element " << i;
            }
        }
}

TEST(FitsConvolveTransforms, TransformsMatchNumpyWithCachedPlans) {
    for (const Shape &s : {Shape{2, 63, 50, 1}, Shape{2, 64, 64, 1}, Shape{3, 9, 8, 7}}) {
        Fits a;
        makeArray(a, s, Fits::R8, 77);
        const std::vector<double> want = numpyValues(
            "a = np.fromfile(IN[0], 'f8').reshape(" + numpyShape(s) + ")\n"
            "f = np.fft.fftn(a)\n"
            "np.concatenate([np.stack([f.real, f.imag], axis=-1).ravel(), (np.fft.ifftn(f) * a.size).real.ravel()]).tofile(OUT)",
            {rawElements(a)});
        const size_t n = static_cast<size_t>(a.elementCount);
        // Numpy returns 2n interleaved real and imaginary parts followed by n values of the
        // backward transform. For 63 x 50 that is 6300 + 3150 = 9450.
        ASSERT_EQ(want.size(), 3 * n);
        const std::vector<double> spectrum(want.begin(), want.begin() + 2 * static_cast<long>(n));
        // The spectrum and the round trip differ greatly in scale, so each gets its own bound.
        const double bound = 1e-6 * largest(spectrum);
        const std::vector<double> back(want.begin() + 2 * static_cast<long>(n), want.end());
        const double backBound = 1e-6 * largest(back);
        // Twice: the second call runs on the plans the first one kept.
        for (int pass = 0; pass < 2; ++pass) {
            Fits f;
            ASSERT_TRUE(f.copy(a));
            const long long made = fftw2::cachedPlansMade();
            ASSERT_TRUE(f.fft());
            for (size_t i = 0; i < 2 * n; ++i) EXPECT_NEAR(f.r8data[i], want[i], bound) << i;
            // The second fft() goes backward and leaves n real R4 values, still multiplied by n.
            // The numpy side multiplies by a.size to match.
            ASSERT_TRUE(f.fft());
            for (size_t i = 0; i < n; ++i) EXPECT_NEAR(f.r4data[i], back[i], backBound) << i;
            // The first pass may have to make plans, so the counter is held to its old value in
            // the second pass alone.
            if (pass == 1) {
                EXPECT_EQ(fftw2::cachedPlansMade(), made) << "the second pass made a plan";
            }
        }
    }
    EXPECT_LE(fftw2::cachedPlanCount(), fftw2::cachedPlanLimit);
}

TEST(FitsConvolveTransforms, PlansAreMadeOncePerSizeAndTheCacheIsBounded) {
    Fits image, kernel;
    makeArray(image, {2, 40, 30, 1}, Fits::R4, 1);
    makeArray(kernel, {2, 40, 30, 1}, Fits::R4, 2);
    Fits first;
    ASSERT_TRUE(first.copy(image));
    ASSERT_TRUE(first.convolve(kernel));
    // Read after the first convolution, which has made whatever plans this size needs. The five
    // repeats must leave the counter where it is.
    const long long made = fftw2::cachedPlansMade();
    for (int k = 0; k < 5; ++k) {
        Fits again;
        ASSERT_TRUE(again.copy(image));
        ASSERT_TRUE(again.convolve(kernel));
        EXPECT_EQ(std::memcmp(again.r4data, first.r4data, 40 * 30 * sizeof(float)), 0);
    }
    EXPECT_EQ(fftw2::cachedPlansMade(), made);
    // Many sizes: the cache never holds more than its limit.
    for (int n = 10; n < 30; ++n) {
        Fits a, b;
        makeArray(a, {2, n, n + 1, 1}, Fits::R4, 3);
        makeArray(b, {2, n, n + 1, 1}, Fits::R4, 4);
        ASSERT_TRUE(a.convolve(b));
        ASSERT_TRUE(a.fft());
        EXPECT_LE(fftw2::cachedPlanCount(), fftw2::cachedPlanLimit);
    }
    fftw2::dropCachedPlans();
    EXPECT_EQ(fftw2::cachedPlanCount(), 0);
}

// Smoothing and the transform deconvolutions take their plans from the
// same cache: a second call of one size and kind makes none and gives the
// first call's bits, images and cubes alike.
TEST(FitsConvolveTransforms, SmoothingAndDeconvolutionPlanOncePerSizeAndKind) {
    Fits beamImage, beamCube;
    makeArray(beamImage, {2, 37, 30, 1}, Fits::R4, 21);
    makeArray(beamCube, {3, 12, 10, 6}, Fits::R4, 22);
    const struct {
        const char *name;
        Shape shape;
        // Lambdas without captures convert to this plain function pointer. They share one
        // signature, so the smoothing cases take a beam and ignore it.
        bool (*run)(Fits &, const Fits &);
    } cases[] = {
        {"smooth", {2, 37, 30, 1}, [](Fits &a, const Fits &) { return a.smooth(3.0); }},
        {"smooth R8 cube", {3, 12, 10, 6}, [](Fits &a, const Fits &) { return a.smooth(2.0, true); }},
        {"smooth1d x", {2, 37, 30, 1}, [](Fits &a, const Fits &) { return a.smooth1d(2.5f, 1); }},
        {"smooth1d z", {3, 12, 10, 6}, [](Fits &a, const Fits &) { return a.smooth1d(2.5f, 3); }},
        {"quick_wien", {2, 37, 30, 1}, [](Fits &a, const Fits &b) { return a.quick_wien(b, 0.1f); }},
        {"quick_wien cube", {3, 12, 10, 6}, [](Fits &a, const Fits &b) { return a.quick_wien(b, 0.1f); }},
        {"lucy", {2, 37, 30, 1}, [](Fits &a, const Fits &b) { return a.lucy(b, 3, 3e-6); }},
        {"lucy cube", {3, 12, 10, 6}, [](Fits &a, const Fits &b) { return a.lucy(b, 3, 3e-6); }},
        {"maxentropy", {2, 37, 30, 1}, [](Fits &a, const Fits &b) { return a.maxentropy(b, 3); }},
    };
    for (const auto &c : cases) {
        // The beam must have the shape of the input, so it is chosen by rank.
        const Fits &beam = c.shape.rank == 3 ? beamCube : beamImage;
        Fits input, first, second;
        makeArray(input, c.shape, Fits::R4, 30);
        ASSERT_TRUE(first.copy(input));
        ASSERT_TRUE(c.run(first, beam)) << c.name;
        // The count is taken between the two runs, so plans made by the first run or by earlier
        // cases do not matter.
        const long long made = fftw2::plansMade();
        ASSERT_TRUE(second.copy(input));
        ASSERT_TRUE(c.run(second, beam)) << c.name;
        EXPECT_EQ(fftw2::plansMade(), made) << c.name << ": the second call made a plan";
        // Type and length are settled first, because the byte count of the memcmp comes from the
        // first result and would overrun a shorter second one.
        ASSERT_EQ(second.bitpix, first.bitpix) << c.name;
        ASSERT_EQ(second.elementCount, first.elementCount) << c.name;
        // The r4data pointer serves here as the plain address of the data, also for R8 results.
        // The element size of 8 or 4 bytes follows bitpix.
        EXPECT_EQ(std::memcmp(second.r4data, first.r4data,
                              static_cast<size_t>(first.elementCount) * (first.bitpix == Fits::R8 ? 8 : 4)),
                  0)
            << c.name;
    }
    EXPECT_LE(fftw2::cachedPlanCount(), fftw2::cachedPlanLimit);
}

TEST(FitsConvolveTransforms, TwoThreadsOfOneSizeGetTheSingleThreadedResults) {
    Fits image[2], kernel;
    makeArray(kernel, {2, 50, 40, 1}, Fits::R4, 9);
    Fits reference[2];
    // The references are computed before any thread starts, one after the other, with a different
    // seed for each image.
    for (int t = 0; t < 2; ++t) {
        makeArray(image[t], {2, 50, 40, 1}, Fits::R4, 10 + t);
        ASSERT_TRUE(reference[t].copy(image[t]));
        ASSERT_TRUE(reference[t].convolve(kernel));
    }
    // Each thread writes its own element, and the test reads them after the joins, so no lock is
    // needed.
    bool same[2] = {true, true};
    // The lambda captures by reference, so the images, kernel and references must outlive both
    // threads. The kernel is shared, and each round convolves a fresh copy of the image.
    auto worker = [&](int t) {
        for (int k = 0; k < 200 && same[t]; ++k) {
            Fits f;
            if (!f.copy(image[t]) || !f.convolve(kernel) ||
                std::memcmp(f.r4data, reference[t].r4data, 50 * 40 * sizeof(float)) != 0)
                same[t] = false;
        }
    };
    std::thread first(worker, 0), second(worker, 1);
    first.join();
    second.join();
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
    // Making plans in FFTW is not thread-safe, while executing them is. At most one planner call
    // may therefore run at a time, even with both threads asking for the same size.
    EXPECT_EQ(fftw2::largestConcurrentPlannerCalls(), 1);
    EXPECT_LE(fftw2::cachedPlanCount(), fftw2::cachedPlanLimit);
}

} // namespace
