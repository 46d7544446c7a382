// The matrix product of two arrays.
#include <gtest/gtest.h>

#include "Fits.h"
#include "console_sink.h"

namespace {

// n1 x n2 array of `type` with element (x, y) (1-based) = f(x, y).
template <typename F> void fillMatrix(Fits &m, txint64 n1, txint64 n2, int type, F f) {
    ASSERT_TRUE(m.create(n1, n2, Fits::R8));
    for (txint64 y = 1; y <= n2; ++y)
        for (txint64 x = 1; x <= n1; ++x) m.r8data[(x - 1) + n1 * (y - 1)] = f(x, y);
    ASSERT_TRUE(m.setType(type));
}

double at(const Fits &m, txint64 x, txint64 y) { return m.valueAt(m.pixelIndex1(x, y, 1)); }

TEST(MatrixProduct, ThreeByTwoTimesTwoByFour) {
    Fits a, b;
    fillMatrix(a, 3, 2, Fits::I2, [](txint64 x, txint64 y) { return x + 10.0 * y; });
    fillMatrix(b, 2, 4, Fits::R4, [](txint64 x, txint64 y) { return x - 0.5 * y; });
    ASSERT_TRUE(a.setFloatKey("CRPIX1", 7.0));
    ASSERT_TRUE(a.matrix_mul(b));
    EXPECT_EQ(a.bitpix, Fits::R8);
    EXPECT_EQ(a.naxis[0], 2);
    EXPECT_EQ(a.naxis[1], 3);
    EXPECT_EQ(a.naxis[2], 4);
    for (txint64 y = 1; y <= 4; ++y)
        for (txint64 x = 1; x <= 3; ++x) {
            const double expected = (x + 10.0) * (1 - 0.5 * y) + (x + 20.0) * (2 - 0.5 * y);
            EXPECT_DOUBLE_EQ(at(a, x, y), expected) << x << "," << y;
        }
    // The result carries a fresh header.
    EXPECT_EQ(a.findCard("CRPIX1"), nullptr);
}

TEST(MatrixProduct, ShapesThatDoNotMatch) {
    const struct { txint64 a1, a2, b1, b2; } cases[] = {{3, 2, 3, 2}, {3, 1, 2, 2}, {2, 2, 3, 1}};
    for (const auto &c : cases) {
        Fits a, b;
        fillMatrix(a, c.a1, c.a2, Fits::R4, [](txint64 x, txint64 y) { return x * y; });
        fillMatrix(b, c.b1, c.b2, Fits::R4, [](txint64 x, txint64 y) { return x + y; });
        CapturedConsole console;
        EXPECT_FALSE(a.matrix_mul(b));
        EXPECT_EQ(console.texts().join("").toStdString(),
                  "matrix product (#): The 2 matrices do not match");
        EXPECT_EQ(a.bitpix, Fits::R4);
        EXPECT_EQ(a.naxis[1], c.a1);
        EXPECT_FLOAT_EQ(static_cast<float>(at(a, c.a1, c.a2)), static_cast<float>(c.a1 * c.a2));
    }
    Fits empty, b;
    fillMatrix(b, 1, 1, Fits::R4, [](txint64, txint64) { return 1.0; });
    CapturedConsole console;
    EXPECT_FALSE(empty.matrix_mul(b));
}

TEST(MatrixProduct, ValuesAsElementsReadThem) {
    // Complex elements by their modulus, scaled integers physically.
    Fits a, b;
    ASSERT_TRUE(a.create(2, 1, Fits::C16));
    a.cdata[0] = txComplex(3, 4);
    a.cdata[1] = txComplex(0, -2);
    ASSERT_TRUE(b.create(1, 2, Fits::I1));
    b.i1data[0] = 1;
    b.i1data[1] = 2;
    b.bscale = 2;
    b.bzero = 1; // values 3 and 5
    // (2 x 1) # (1 x 2): NAXIS1(b) = 1 = NAXIS2(a) gives 2 x 2.
    ASSERT_TRUE(a.matrix_mul(b));
    EXPECT_EQ(a.bitpix, Fits::R8);
    EXPECT_DOUBLE_EQ(at(a, 1, 1), 15.0);
    EXPECT_DOUBLE_EQ(at(a, 2, 1), 6.0);
    EXPECT_DOUBLE_EQ(at(a, 1, 2), 25.0);
    EXPECT_DOUBLE_EQ(at(a, 2, 2), 10.0);

    // A row times a column, and an array multiplied by itself.
    Fits row;
    fillMatrix(row, 1, 3, Fits::R8, [](txint64, txint64 y) { return static_cast<double>(y); });
    Fits tr;
    fillMatrix(tr, 3, 1, Fits::R8, [](txint64 x, txint64) { return static_cast<double>(x); });
    // (1 x 3) # (3 x 1): the inner product, one element on one axis.
    ASSERT_TRUE(row.matrix_mul(tr));
    EXPECT_EQ(row.naxis[0], 1);
    EXPECT_EQ(row.elementCount, 1);
    EXPECT_DOUBLE_EQ(row.r8data[0], 14.0);
    // (3 x 1) # (1 x 3) of the same values: the outer product.
    Fits outer;
    fillMatrix(outer, 1, 3, Fits::R8, [](txint64, txint64 y) { return static_cast<double>(y); });
    ASSERT_TRUE(tr.matrix_mul(outer));
    EXPECT_EQ(tr.naxis[0], 2);
    EXPECT_DOUBLE_EQ(at(tr, 3, 2), 6.0);
    Fits sq;
    fillMatrix(sq, 2, 2, Fits::R8, [](txint64 x, txint64 y) { return x + 2.0 * (y - 1); });
    ASSERT_TRUE(sq.matrix_mul(sq));
    // [[1,2],[3,4]] in (x, y): R(x, y) = sum_j A(x, j) A(j, y).
    EXPECT_DOUBLE_EQ(at(sq, 1, 1), 1 * 1 + 3 * 2);
    EXPECT_DOUBLE_EQ(at(sq, 2, 1), 2 * 1 + 4 * 2);
    EXPECT_DOUBLE_EQ(at(sq, 1, 2), 1 * 3 + 3 * 4);
    EXPECT_DOUBLE_EQ(at(sq, 2, 2), 2 * 3 + 4 * 4);
}

TEST(MatrixProduct, OnlyTheFirstPlaneOfACube) {
    Fits cube, right;
    ASSERT_TRUE(cube.create(2, 2, 2, Fits::R4));
    for (txint64 i = 0; i < 8; ++i) cube.r4data[i] = static_cast<float>(i + 1);
    ASSERT_TRUE(right.create(2, 1, Fits::R4));
    right.r4data[0] = 1;
    right.r4data[1] = 10;
    // R(x, 1) = cube(x, 1, 1) * 1 + cube(x, 2, 1) * 10; the second plane is unused.
    ASSERT_TRUE(cube.matrix_mul(right));
    EXPECT_EQ(cube.elementCount, 2);
    EXPECT_DOUBLE_EQ(cube.r8data[0], 1 + 3 * 10);
    EXPECT_DOUBLE_EQ(cube.r8data[1], 2 + 4 * 10);
}

} // namespace
