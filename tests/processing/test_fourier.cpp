// Fourier transforms and correlations against numpy.fft, the transform
// library's planner lock under two threads, and the built-ins as a user
// types them, with the arrays they refuse to pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <thread>

#include "Fits.h"
#include "console_runner.h"
#include "console_sink.h"
#include "fftAdapter.h"
#include "numpy_peer.h"

namespace {

double largestModulus(const std::vector<double> &interleaved) {
    double m = 0;
    // Steps over (real, imaginary) pairs. The test on i + 1 keeps an empty vector from being read,
    // in which case the result is 0.
    for (size_t i = 0; i + 1 < interleaved.size(); i += 2)
        m = std::max(m, std::hypot(interleaved[i], interleaved[i + 1]));
    return m;
}

} // namespace

TEST(FitsFft, ForwardAndBackwardMatchNumpy) {
    Fits f;
    ASSERT_TRUE(f.create(8, 6, 4, Fits::R8));
    fillRandom(f, 1);
    const std::string input = rawElements(f);
    // The reference holds the spectrum as 2 * 192 doubles and then the 192 values of the way back.
    // numpy's inverse divides by the element count, so a.size undoes that, and the cast through
    // float32 gives the values the precision of an R4 result.
    const std::vector<double> want = numpyValues(
        "a = np.fromfile(IN[0], 'f8').reshape(4, 6, 8)\n"
        "X = np.fft.fftn(a)\n"
        "b = np.float32(a.size * np.fft.ifftn(X).real).astype('f8')\n"
        "np.concatenate([np.ascontiguousarray(X).view('f8').ravel(), b.ravel()]).tofile(OUT)",
        {input});
    ASSERT_EQ(want.size(), 2 * 192u + 192u) << "python3 with numpy did not run";
    // The element type decides the direction: real data go forward and become C16, while the C16
    // array of the second call goes backward and becomes R4.
    ASSERT_TRUE(f.fft());
    ASSERT_EQ(f.bitpix, Fits::C16);
    const std::vector<double> spectrum(want.begin(), want.begin() + 384);
    const double tolerance = 1e-12 * largestModulus(spectrum);
    // r8data reads the complex result as alternating real and imaginary doubles, the same layout
    // as numpy's view('f8').
    for (txint64 i = 0; i < 384; ++i) ASSERT_NEAR(f.r8data[i], want[i], tolerance) << i;
    ASSERT_TRUE(f.fft());
    ASSERT_EQ(f.bitpix, Fits::R4);
    for (txint64 i = 0; i < 192; ++i)
        EXPECT_NEAR(f.r4data[i], want[384 + i], 1e-5 * std::fabs(want[384 + i]) + 1e-4) << i;
}

TEST(FitsFft, ImagesAndCubesUseTheirRank) {
    // A 2-D image against fft2, a line against fft.
    for (int rows : {1, 5}) {
        Fits f;
        ASSERT_TRUE(f.create(6, rows, Fits::R4));
        fillRandom(f, 2 + rows);
        // With one row the reference takes the row itself and a one-dimensional transform;
        // otherwise it uses fft2. Either way there are 6 * rows complex values, hence the 12 *
        // rows doubles checked below.
        const std::vector<double> want = numpyValues(
            "a = np.fromfile(IN[0], 'f4').astype('f8').reshape(" + std::to_string(rows) +
                ", 6)\n"
                "np.ascontiguousarray(np.fft.fft(a[0]) if a.shape[0] == 1 else np.fft.fft2(a)).view('f8').tofile(OUT)",
            {rawElements(f)});
        ASSERT_EQ(want.size(), static_cast<size_t>(12 * rows));
        ASSERT_TRUE(f.fft());
        for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(f.r8data[i], want[i], 1e-9) << i;
    }
}

// Real data of odd and even lengths on every axis, lines, images and cubes,
// small and large enough for a pooled block: the whole complex transform,
// both halves, is numpy's fftn; transformed back it is the data times the
// element count.
TEST(FitsFft, RealDataOfOddAndEvenShapesMatchNumpy) {
    struct Shape {
        int n1, n2, n3, type;
    };
    const Shape shapes[] = {{7, 1, 1, Fits::R4},   {2, 1, 1, Fits::R8},   {5, 3, 1, Fits::R8},
                            {6, 7, 1, Fits::R4},   {1, 4, 1, Fits::R8},   {9, 4, 3, Fits::R4},
                            {5, 5, 5, Fits::R8},   {4, 3, 2, Fits::R8},   {515, 301, 1, Fits::R4}};
    for (const Shape &s : shapes) {
        SCOPED_TRACE(std::to_string(s.n1) + "x" + std::to_string(s.n2) + "x" + std::to_string(s.n3));
        Fits f;
        ASSERT_TRUE(f.create(s.n1, s.n2, s.n3, s.type));
        fillRandom(f, s.n1 * 100 + s.n2 * 10 + s.n3);
        Fits original;
        ASSERT_TRUE(original.copy(f));
        // The rank follows the highest axis longer than 1, so 1 x 4 counts as an image whose first
        // axis has length one, not as a line.
        const int rank = s.n3 > 1 ? 3 : (s.n2 > 1 ? 2 : 1);
        const std::string shape = rank == 3   ? std::to_string(s.n3) + ", " + std::to_string(s.n2) +
                                                  ", " + std::to_string(s.n1)
                                  : rank == 2 ? std::to_string(s.n2) + ", " + std::to_string(s.n1)
                                              : std::to_string(s.n1);
        const std::vector<double> want = numpyValues(
            std::string("a = np.fromfile(IN[0], '") + (s.type == Fits::R4 ? "f4" : "f8") +
                "').astype('f8').reshape(" + shape + ")\n"
                "np.ascontiguousarray(np.fft.fftn(a)).view('f8').tofile(OUT)",
            {rawElements(f)});
        ASSERT_EQ(want.size(), static_cast<size_t>(2 * f.elementCount));
        ASSERT_TRUE(f.fft());
        ASSERT_EQ(f.bitpix, Fits::C16);
        ASSERT_EQ(f.bytesPerPixel, 16);
        // The spectrum takes 16 bytes per element where the input had 4 or 8, so the buffer has to
        // have grown before the loop reads from it.
        ASSERT_GE(f.allocatedBytes, 16 * f.elementCount);
        const double tolerance = 1e-12 * largestModulus(want);
        for (size_t i = 0; i < want.size(); ++i) ASSERT_NEAR(f.r8data[i], want[i], tolerance) << i;
        ASSERT_TRUE(f.fft());
        ASSERT_EQ(f.bitpix, Fits::R4);
        const double n = static_cast<double>(f.elementCount);
        // No division by n takes place on the way back, so each value returns n times as large and
        // the tolerance grows along with it.
        for (txint64 i = 0; i < f.elementCount; ++i)
            ASSERT_NEAR(f.r4data[i], original.valueAt(i) * n, 1e-5 * n) << i;
    }
}

TEST(FitsFft, OnesAndScaledIntegers) {
    Fits ones;
    ASSERT_TRUE(ones.create(8, 1, Fits::R4));
    for (int i = 0; i < 8; ++i) ones.r4data[i] = 1.0f;
    ASSERT_TRUE(ones.fft());
    // The first element of the spectrum is the sum of the data, here 8. The other frequencies
    // cancel exactly, and so does the imaginary part of the first one at index 1.
    EXPECT_EQ(ones.r8data[0], 8.0);
    for (int i = 1; i < 16; ++i) EXPECT_EQ(ones.r8data[i], 0.0) << i;
    ASSERT_TRUE(ones.fft());
    ASSERT_EQ(ones.bitpix, Fits::R4);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ones.r4data[i], 8.0f);

    Fits scaled;
    ASSERT_TRUE(scaled.create(5, 3, Fits::I2));
    scaled.bzero = 100.0;
    ASSERT_TRUE(scaled.fft());
    // The transform works on scaled values: with bzero = 100 the 15 elements add up to 1500, and a
    // constant image has nothing at the other frequencies.
    EXPECT_NEAR(scaled.r8data[0], 1500.0, 1e-9);
    for (int i = 2; i < 30; ++i) EXPECT_NEAR(scaled.r8data[i], 0.0, 1e-9) << i;
}

TEST(FitsFft, EmptyArraysAreLeftAlone) {
    CapturedConsole console;
    Fits empty;
    ASSERT_TRUE(empty.create(0, 1, Fits::R4));
    // With no elements the shifting operations have nothing to do and report success, whereas fft
    // reports failure. Neither may change the type or the count.
    EXPECT_TRUE(empty.wrap(3, 1, 1));
    EXPECT_TRUE(empty.reass());
    EXPECT_TRUE(empty.ishift(2, 0, 0));
    EXPECT_TRUE(empty.shiftPixels(2, 1, 2));
    EXPECT_FALSE(empty.fft());
    EXPECT_EQ(empty.elementCount, 0);
    EXPECT_EQ(empty.bitpix, Fits::R4);
}

TEST(FitsCorrelation, TransformCorrelationMatchesNumpy) {
    Fits a, b;
    ASSERT_TRUE(a.create(16, 12, Fits::R4));
    ASSERT_TRUE(b.create(16, 12, Fits::R4));
    fillRandom(a, 7);
    fillRandom(b, 8);
    // Multiplying by the conjugate spectrum of the second array gives the cyclic correlation. The
    // factor a.size cancels numpy's division, as the product is transformed back without
    // normalising.
    const std::vector<double> want = numpyValues(
        "a = np.fromfile(IN[0], 'f4').astype('f8').reshape(12, 16)\n"
        "b = np.fromfile(IN[1], 'f4').astype('f8').reshape(12, 16)\n"
        "(a.size * np.fft.ifftn(np.fft.fftn(a) * np.conj(np.fft.fftn(b))).real).tofile(OUT)",
        {rawElements(a), rawElements(b)});
    ASSERT_EQ(want.size(), 192u);
    ASSERT_TRUE(a.correlFft(b));
    ASSERT_EQ(a.bitpix, Fits::R4);
    double scale = 0;
    // The tolerance follows the largest correlation value, since single lags can be close to zero.
    for (double v : want) scale = std::max(scale, std::fabs(v));
    for (size_t i = 0; i < 192; ++i) EXPECT_NEAR(a.r4data[i], want[i], 1e-5 * scale) << i;

    // A line with itself: the zero lag is the largest, N times the sum of squares.
    Fits line, same;
    ASSERT_TRUE(line.create(20, 1, Fits::R8));
    fillRandom(line, 9);
    double squares = 0;
    for (int i = 0; i < 20; ++i) squares += line.r8data[i] * line.r8data[i];
    ASSERT_TRUE(same.copy(line));
    ASSERT_TRUE(line.correlFft(same));
    int x = 0, y = 0;
    line.getMaxPos(&x, &y);
    // getMaxPos counts from 1, so lag 0 is position 1.
    EXPECT_EQ(x, 1);
    EXPECT_NEAR(line.r4data[0], 20 * squares, 1e-4 * 20 * squares);
}

TEST(FitsCorrelation, DirectCorrelationIsNormalised) {
    Fits a, copy;
    ASSERT_TRUE(a.create(7, 5, Fits::I2));
    fillRandom(a, 3);
    ASSERT_TRUE(copy.copy(a));
    ASSERT_TRUE(a.correl(copy));
    ASSERT_EQ(a.bitpix, Fits::R8);
    ASSERT_EQ(a.naxis[0], 1);
    // The direct form flattens its input: a 7 x 5 image yields a line of 35 lags.
    ASSERT_EQ(a.naxis[1], 35);
    EXPECT_NEAR(a.r8data[0], 1.0, 1e-12);
    // With this normalisation an array against itself gives 1 at lag 0, and no other lag can
    // exceed that in size, apart from rounding.
    for (int i = 0; i < 35; ++i) EXPECT_LE(std::fabs(a.r8data[i]), 1.0 + 1e-12);

    // b is a delayed cyclically by 3: the peak lies at lag 3 (element 4).
    Fits line, delayed;
    ASSERT_TRUE(line.create(16, 1, Fits::R8));
    fillRandom(line, 4);
    ASSERT_TRUE(delayed.copy(line));
    ASSERT_TRUE(delayed.wrap(3, 0, 0));
    ASSERT_TRUE(line.correl(delayed));
    int x = 0, y = 0;
    line.getMaxPos(&x, &y);
    EXPECT_EQ(x, 4);

    CapturedConsole console;
    Fits ten, twelve;
    ASSERT_TRUE(ten.create(10, 1, Fits::R4));
    ASSERT_TRUE(twelve.create(12, 1, Fits::R4));
    ten.r4data[3] = 2.5f;
    EXPECT_FALSE(ten.correl(twelve));
    // Here the refusal prints nothing, unlike that of correlFft, which names the mismatch. The
    // array keeps its length, type and values.
    EXPECT_TRUE(console.texts().isEmpty());
    EXPECT_EQ(ten.naxis[1], 10);
    EXPECT_EQ(ten.bitpix, Fits::R4);
    EXPECT_EQ(ten.r4data[3], 2.5f);
}

// The transform correlation pairs frequencies of one grid: arrays of
// another shape, also of the same element count, are refused before either
// is touched.
TEST(FitsCorrelation, TransformCorrelationNeedsOneGrid) {
    CapturedConsole console;
    Fits a, b, before;
    // Both arrays have 192 elements, so a check of the count alone would let them through; only
    // the axis lengths tell them apart.
    ASSERT_TRUE(a.create(16, 12, Fits::R4));
    ASSERT_TRUE(b.create(12, 16, Fits::R4));
    fillRandom(a, 5);
    fillRandom(b, 6);
    ASSERT_TRUE(before.copy(a));
    EXPECT_FALSE(a.correlFft(b));
    EXPECT_TRUE(console.texts().contains("The two arrays do not match in size."));
    EXPECT_EQ(a.bitpix, Fits::R4);
    EXPECT_EQ(a.naxis[1], 16);
    // Compared byte by byte: a transform forward and back before the refusal would already have
    // scaled the data.
    EXPECT_EQ(0, std::memcmp(a.r4data, before.r4data, 192 * sizeof(float)));
    Fits line;
    ASSERT_TRUE(line.create(20, 1, Fits::R4));
    EXPECT_FALSE(line.correlFft(a));
}

TEST(FitsFft, TwoThreadsGiveTheSingleThreadedResults) {
    // The lambda returns nothing because ASSERT_TRUE leaves the enclosing function with a bare
    // return.
    auto makeInput = [](Fits &f, unsigned seed) {
        ASSERT_TRUE(f.create(64, 48, Fits::R8));
        fillRandom(f, seed);
    };
    // Goes to the spectrum and back, then widens the R4 result to R8, so the byte comparison below
    // covers 64 * 48 doubles.
    auto roundTrip = [](Fits &f) { return f.fft() && f.fft() && f.setType(Fits::R8); };
    Fits reference[2];
    for (int t = 0; t < 2; ++t) {
        makeInput(reference[t], 100 + t);
        // Both references are finished before any thread starts, so they come from transforms that
        // ran alone.
        ASSERT_TRUE(roundTrip(reference[t]));
    }
    // Each thread writes only its own element, and the test reads them after both joins, so no
    // lock is needed. A first mismatch also ends that thread's loop.
    bool same[2] = {true, true};
    auto worker = [&](int t) {
        for (int k = 0; k < 500 && same[t]; ++k) {
            Fits f;
            f.create(64, 48, Fits::R8);
            fillRandom(f, 100 + t);
            // The repeat uses the same seed as the reference and has to match it bit for bit; a
            // rounding difference would count as a failure.
            if (!roundTrip(f) ||
                std::memcmp(f.dataBuffer, reference[t].dataBuffer, 64 * 48 * sizeof(double)) != 0)
                same[t] = false;
        }
    };
    std::thread first(worker, 0), second(worker, 1);
    first.join();
    second.join();
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
    // The highest number of planner calls ever in progress together has to be 1: the two threads
    // did plan, but one after the other.
    EXPECT_EQ(fftw2::largestConcurrentPlannerCalls(), 1);
}

TEST(FourierBuiltins, ConsoleLines) {
    // Called as a function, fft leaves x alone and returns the result; called as a procedure, it
    // replaces x, which then reports -128. reass moves the first of 8 elements to position 5, and
    // center brings the peak from position 3 to the same place, n / 2 + 1. The last line pairs 3
    // elements with 2 and has to fail.
    const ConsoleRun run = runConsole("print \"--start--\"\n"
                                      "x = [1, 1, 1, 1, 1, 1, 1, 1]\n"
                                      "f = fft(x)\n"
                                      "print getbitpix(f)\n"
                                      "g = fft(f)\n"
                                      "print g[1]\n"
                                      "print getbitpix(g)\n"
                                      "fft x\n"
                                      "print getbitpix(x)\n"
                                      "r = reass([1, 2, 3, 4, 5, 6, 7, 8])\n"
                                      "print r[5]\n"
                                      "c = center([0, 0, 9, 0, 0, 0, 0, 0])\n"
                                      "print c[5]\n"
                                      "a = [1, 2, 3]\n"
                                      "k = correl(a, a, /real)\n"
                                      "print k[1]\n"
                                      "k = correl(a, [1, 2], /real)\n");
    bool seen = false;
    const std::vector<std::string> lines = linesAfterStart(run, &seen);
    // Without the start marker the script did not get going; the output is then shown instead of a
    // confusing comparison of lines.
    ASSERT_TRUE(seen) << run.output;
    // -128 is the complex type and -32 single precision. The 8 is the sum of eight ones, back from
    // the transform without division, and the last three lines belong to the failed correl.
    const std::vector<std::string> want = {"-128",
                                           "     8",
                                           "-32",
                                           "-128",
                                           "     1",
                                           "     9",
                                           "     1",
                                           "The two arrays do not have the same number of elements.",
                                           "correl: ",
                                           "Error processing function."};
    EXPECT_EQ(lines, want) << run.output;
}

// correl of arrays it cannot pair fails with the reason, through the function
// (with and without /real) and the procedure; /real pairs the flattened
// elements, so a 10 x 10 image goes with a 100-element spectrum.
TEST(FourierBuiltins, UnpairedArraysFailWithTheirReason) {
    // Only the correlation of d with a under /real can succeed, since both have 100 elements; its
    // result is a line of 100 lags. Without /real the shapes must agree too, so the same pair is
    // refused. total(a) at the end shows that the failed procedure call left a as it was, 100
    // ones.
    const ConsoleRun run = runConsole("a = fits(100) + 1\nb = fits(50) + 2\nprint \"--start--\"\n"
                                      "k = correl(a, b)\nk = correl(a, b, /real)\nk = correl(b, a)\n"
                                      "d = fits(10, 10) + 1\nk = correl(d, a, /real)\nprint naxis(k), naxis1(k)\n"
                                      "print k[1]\nk = correl(d, a)\ncorrel a, b\nprint total(a)\n");
    bool seen = false;
    const std::vector<std::string> lines = linesAfterStart(run, &seen);
    ASSERT_TRUE(seen) << run.output;
    // A failed function call prints three lines: the reason, the name and the error. The failed
    // procedure prints only the reason, so 100 follows directly. The 1 for k[1] is the normalised
    // correlation of two constant arrays.
    const std::vector<std::string> want = {"The two arrays do not match in size.",
                                           "correl: ",
                                           "Error processing function.",
                                           "The two arrays do not have the same number of elements.",
                                           "correl: ",
                                           "Error processing function.",
                                           "The two arrays do not match in size.",
                                           "correl: ",
                                           "Error processing function.",
                                           "1",
                                           "100",
                                           "     1",
                                           "The two arrays do not match in size.",
                                           "correl: ",
                                           "Error processing function.",
                                           "The two arrays do not match in size.",
                                           "   100"};
    EXPECT_EQ(lines, want) << run.output;
}
