// Direct and transform convolution: box sums, bit-exact agreement with the
// plain single-precision loop, numpy references and the refusals.
#include <gtest/gtest.h>

#include <cmath>

#include "Fits.h"
#include "console_runner.h"
#include "console_sink.h"
#include "numpy_peer.h"

namespace {

// The plain loop: pixel by pixel, kernel column j outer, row l inner.
std::vector<float> plainConvol(const Fits &image, const Fits &kernel) {
    // The half-width h rounds down, so an even kernel is off centre. For k = 4, h = 2 and pixel x
    // reads columns x - 2 to x + 1; with n1 = 40 the outputs are x = 2 to 37, and the last of them
    // reads column 38 at most.
    const txint64 n1 = image.naxis[1], n2 = image.naxis[2], k = kernel.naxis[1], h = k / 2;
    // The frame of h pixels that the loops leave out stays 0. Callers compare the whole array, so
    // this zero frame is part of the expected result.
    std::vector<float> out(static_cast<size_t>(n1 * n2), 0.0f);
    for (txint64 x = h; x < n1 - h; ++x)
        for (txint64 y = h; y < n2 - h; ++y) {
            float sum = 0.0f;
            for (txint64 j = 0; j < k; ++j)
                for (txint64 l = 0; l < k; ++l) {
                    // The kernel is not flipped: element (j, l) weights the pixel at offset (j -
                    // h, l - h). Both values become float before the product, because the
                    // bit-for-bit comparisons depend on single-precision arithmetic.
                    const float a = static_cast<float>(image.valueAt((x - h + j) + n1 * (y - h + l)));
                    const float b = static_cast<float>(kernel.valueAt(j + k * l));
                    const float p = a * b;
                    // Float addition depends on order, so swapping the j and l loops could change
                    // the last bits and fail the memcmp checks below.
                    sum = sum + p;
                }
            out[static_cast<size_t>(x + n1 * y)] = sum;
        }
    return out;
}

} // namespace

TEST(FitsConvol, BoxSumsAndShifts) {
    Fits image, ones;
    ASSERT_TRUE(image.create(9, 9, Fits::I2));
    // The values run from 0 to 10, so a sum of nine is at most 90. Float holds such integers
    // exactly, which is why the sums are compared with EXPECT_EQ.
    for (int i = 0; i < 81; ++i) image.i2data[i] = static_cast<int16_t>((i * 37) % 11);
    ASSERT_TRUE(ones.create(3, 3, Fits::I1));
    for (int i = 0; i < 9; ++i) ones.i1data[i] = 1;
    Fits boxed;
    ASSERT_TRUE(boxed.copy(image));
    ASSERT_TRUE(boxed.convol(ones));
    // An I2 image comes back as R4, and the r4data reads below rely on that.
    ASSERT_EQ(boxed.bitpix, Fits::R4);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            double want = 0;
            // With a 3 x 3 kernel the inner pixels are 1 to 7 on each axis. In the frame around
            // them want stays 0, so the loop checks the zero frame too.
            if (x >= 1 && x <= 7 && y >= 1 && y <= 7)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) want += image.i2data[(x + dx) + 9 * (y + dy)];
            EXPECT_EQ(boxed.r4data[x + 9 * y], want) << x << " " << y;
        }
    Fits shifter, moved;
    ASSERT_TRUE(shifter.create(3, 3, Fits::R4));
    // The single 1 sits at j = 2, l = 1, an offset of (+1, 0), so each inner pixel takes the value
    // of its neighbour at x + 1. A flipped kernel would take x - 1 instead. The other elements
    // must be 0 after create.
    shifter.r4data[2 + 3 * 1] = 1.0f;
    ASSERT_TRUE(moved.copy(image));
    ASSERT_TRUE(moved.convol(shifter));
    for (int y = 1; y <= 7; ++y)
        for (int x = 1; x <= 7; ++x) EXPECT_EQ(moved.r4data[x + 9 * y], image.i2data[x + 1 + 9 * y]);
}

TEST(FitsConvol, EqualsThePlainLoopAndNumpy) {
    Fits image;
    ASSERT_TRUE(image.create(40, 30, Fits::R4));
    fillRandom(image, 700);
    // One even and one odd size, both with h = 2: the window is lopsided for 4 and symmetric for
    // 5.
    for (int k : {4, 5}) {
        Fits kernel, result;
        ASSERT_TRUE(kernel.create(k, k, Fits::R4));
        fillRandom(kernel, 701 + k);
        const std::vector<float> plain = plainConvol(image, kernel);
        ASSERT_TRUE(result.copy(image));
        ASSERT_TRUE(result.convol(kernel));
        // Comparing bytes also covers the zero frame and the sign of zeros, which a comparison
        // within a tolerance would let pass.
        ASSERT_EQ(std::memcmp(result.r4data, plain.data(), plain.size() * sizeof(float)), 0) << k;
        // numpy: out[y, x] = sum a[y - h + l, x - h + j] * K[l, j] on the inner pixels.
        const std::vector<double> want = numpyValues(
            "a = np.fromfile(IN[0], 'f4').astype('f8').reshape(30, 40)\n"
            "K = np.fromfile(IN[1], 'f4').astype('f8').reshape(" + std::to_string(k) + ", " +
                std::to_string(k) + ")\n"
                "k = K.shape[0]; h = k // 2; out = np.zeros_like(a)\n"
                "for l in range(k):\n"
                "    for j in range(k):\n"
                "        out[h:30 - h, h:40 - h] += K[l, j] * a[l:30 - h - h + l, j:40 - h - h + j]\n"
                "out.tofile(OUT)",
            {rawElements(image), rawElements(kernel)});
        ASSERT_EQ(want.size(), 1200u);
        const int h = k / 2;
        for (int y = h; y < 30 - h; ++y)
            for (int x = h; x < 40 - h; ++x) {
                const double w = want[static_cast<size_t>(x + 40 * y)];
                // Numpy sums in double precision, so the bits cannot be expected to agree. The
                // tolerance is relative for values above 1 in size and absolute below that, where
                // a relative bound would shrink towards zero.
                EXPECT_NEAR(result.r4data[x + 40 * y], w, 1e-6 * std::max(1.0, std::fabs(w)));
            }
    }
}

// Rows are summed in strips of neighbouring outputs, the last strip of a
// row overlapping the one before it; narrow rows take the plain way. Every
// width around those edges, odd and even kernels up to 15 x 15, gives the
// plain loop's bits.
TEST(FitsConvol, EveryRowWidthEqualsThePlainLoop) {
    // A row has n1 - 2 * (k / 2) outputs: 31 for {33, 8, 2}, 32 for {34, 7, 3}, 33 for {35, 6, 3}
    // and 64 for {66, 9, 3}. The case {129, 3, 2} leaves a single output row.
    const struct {
        int n1, n2, k;
    } cases[] = {{20, 9, 3},  {33, 8, 2},  {34, 7, 3},  {35, 6, 3},  {47, 20, 15}, {46, 17, 15},
                 {67, 5, 4},  {65, 6, 2},  {66, 9, 3},  {97, 11, 4}, {100, 40, 15}, {129, 3, 2},
                 {34, 31, 2}, {96, 4, 2}};
    unsigned seed = 900;
    for (const auto &c : cases) {
        Fits image, kernel, result;
        ASSERT_TRUE(image.create(c.n1, c.n2, Fits::R4));
        ASSERT_TRUE(kernel.create(c.k, c.k, Fits::R4));
        fillRandom(image, seed++);
        fillRandom(kernel, seed++);
        const std::vector<float> plain = plainConvol(image, kernel);
        ASSERT_TRUE(result.copy(image));
        ASSERT_TRUE(result.convol(kernel)) << c.n1 << "x" << c.n2 << " k " << c.k;
        EXPECT_EQ(std::memcmp(result.r4data, plain.data(), plain.size() * sizeof(float)), 0)
            << c.n1 << "x" << c.n2 << " k " << c.k;
    }
}

TEST(FitsConvol, RefusesShapes) {
    CapturedConsole console;
    Fits narrow, kernel5, kernel54, cube, small;
    ASSERT_TRUE(narrow.create(4, 100, Fits::I2));
    // A nonzero marker, read again after the refusals to show that the pixels were left alone.
    narrow.i2data[3] = 9;
    ASSERT_TRUE(kernel5.create(5, 5, Fits::R4));
    // This kernel is both non-square and wider than the image, yet the message about squareness
    // must appear. The other two kernels are square, so they give no reason for it.
    ASSERT_TRUE(kernel54.create(5, 4, Fits::R4));
    ASSERT_TRUE(cube.create(8, 8, 2, Fits::R4));
    ASSERT_TRUE(small.create(3, 3, Fits::R4));
    EXPECT_FALSE(narrow.convol(kernel5));
    EXPECT_FALSE(narrow.convol(kernel54));
    EXPECT_FALSE(cube.convol(small));
    // A convolution that succeeds turns the image into R4, so an unchanged type shows that the
    // refusal came before any conversion.
    EXPECT_EQ(narrow.bitpix, Fits::I2);
    EXPECT_EQ(narrow.i2data[3], 9);
    const QStringList t = console.texts();
    EXPECT_TRUE(t.contains("convol: kernel must be of smaller size than image"));
    EXPECT_TRUE(t.contains("convol: Kernel must be square"));
    EXPECT_TRUE(t.contains("convol: Both image and kernel must be 2-dimensional"));
}

TEST(FitsConvolve, TransformMethodMatchesNumpy) {
    Fits image, delta;
    ASSERT_TRUE(image.create(64, 64, Fits::R4));
    fillRandom(image, 710);
    image.setFloatKey("CRPIX1", 12.0);
    ASSERT_TRUE(delta.create(64, 64, Fits::R4));
    // The transform method takes pixel n / 2, counted from 0, as the kernel's origin. A single 1
    // at (32, 32) therefore returns the image unshifted, apart from rounding.
    delta.r4data[32 + 64 * 32] = 1.0f;
    Fits same;
    ASSERT_TRUE(same.copy(image));
    ASSERT_TRUE(same.convolve(delta));
    for (int i = 0; i < 4096; ++i) EXPECT_NEAR(same.r4data[i], image.r4data[i], 1e-5) << i;
    // Starting from 0 makes a lost header key fail the comparison with 12.
    double crpix = 0;
    same.getFloatKey("CRPIX1", crpix);
    EXPECT_EQ(crpix, 12.0);

    // The second shape has an odd axis and is not square: kernels of the image's own size need not
    // be square here. For 63 the Gaussian's centre is at 31, which ifftshift moves back to 0.
    for (const int *shape : {(const int[]){64, 64}, (const int[]){63, 50}}) {
        const int n1 = shape[0], n2 = shape[1];
        Fits a, k;
        ASSERT_TRUE(a.create(n1, n2, Fits::R4));
        fillRandom(a, 720 + n1);
        ASSERT_TRUE(k.create(n1, n2, Fits::R4));
        for (int y = 0; y < n2; ++y)
            for (int x = 0; x < n1; ++x)
                k.r4data[x + n1 * y] =
                    static_cast<float>(std::exp(-((x - n1 / 2) * (x - n1 / 2) + (y - n2 / 2) * (y - n2 / 2)) / 8.0));
        const std::vector<double> want = numpyValues(
            "a = np.fromfile(IN[0], 'f4').astype('f8').reshape(" + std::to_string(n2) + ", " +
                std::to_string(n1) + ")\n"
                "k = np.fromfile(IN[1], 'f4').astype('f8').reshape(a.shape)\n"
                "np.fft.ifftshift(np.fft.ifftn(np.fft.fftn(a) * np.fft.fftn(k)).real).tofile(OUT)",
            {rawElements(a), rawElements(k)});
        ASSERT_EQ(want.size(), static_cast<size_t>(n1 * n2));
        ASSERT_TRUE(a.convolve(k));
        double scale = 0;
        // The rounding error of a transform spreads over the whole array, so the bound follows the
        // largest value and not each pixel's own.
        for (double v : want) scale = std::max(scale, std::fabs(v));
        for (int i = 0; i < n1 * n2; ++i) EXPECT_NEAR(a.r4data[i], want[static_cast<size_t>(i)], 1e-5 * scale);
    }

    CapturedConsole console;
    Fits k6432, k12864, c;
    ASSERT_TRUE(k6432.create(64, 32, Fits::R4));
    ASSERT_TRUE(k12864.create(128, 64, Fits::R4));
    ASSERT_TRUE(c.create(64, 64, Fits::C16));
    // Both kernels are non-square and differ in size from the 64 x 64 image, one being shorter and
    // the other wider. Between them the two calls must produce the first two messages checked
    // below.
    EXPECT_FALSE(image.convolve(k6432));
    EXPECT_FALSE(image.convolve(k12864));
    EXPECT_FALSE(c.convolve(delta));
    const QStringList t = console.texts();
    EXPECT_TRUE(t.contains("convol: Kernel must be square"));
    EXPECT_TRUE(t.contains("convolve: The two images must be of exactly the same size."));
    EXPECT_TRUE(t.contains("convolve: complex arrays are not supported"));
}

TEST(ConvolveBuiltins, ConsoleLines) {
    // Indices count from 1 here. Pixel (34, 34) has the lone 1 at (33, 33) inside its 3 x 3 box
    // and gives 1, while (1, 1) lies in the zero frame. The last call passes a 5 x 4 kernel to
    // provoke the error lines.
    const ConsoleRun run = runConsole("a = fits(64, 64)\na[33, 33] = 1\n"
                                      "k = fits(3, 3) + 1\n"
                                      "print \"--start--\"\n"
                                      "c = convolve(a, k)\n"
                                      "print c[34, 34]\n"
                                      "print c[1, 1]\n"
                                      "c = convolve(a, fits(5, 4))\n");
    bool seen = false;
    const std::vector<std::string> lines = linesAfterStart(run, &seen);
    ASSERT_TRUE(seen) << run.output;
    const std::vector<std::string> want = {"     1", "     0", "convolve: Kernel must be square",
                                           "convolve: ", "Error processing function."};
    EXPECT_EQ(lines, want) << run.output;
}
