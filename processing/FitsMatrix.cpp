// Matrix product of two arrays.
#include "Fits.h"
#include "txOutput.h"

namespace {

// Length of a 1-based axis, 1 beyond the axis count.
inline txint64 lengthOf(const Fits &a, int axis) {
    return axis <= a.naxis[0] && axis <= 3 ? a.naxis[axis] : 1;
}

} // namespace

bool Fits::matrix_mul(const Fits &other) {
    const txint64 n1 = lengthOf(*this, 1); // rows of the result
    const txint64 inner = lengthOf(*this, 2);
    const txint64 n2 = lengthOf(other, 2); // columns of the result
    // An array without elements has no first plane to multiply.
    if (lengthOf(other, 1) != inner || elementCount < n1 * inner ||
        other.elementCount < inner * n2) {
        tx_named("matrix product (#)", "The 2 matrices do not match\n");
        return false;
    }
    Fits product;
    if (!product.create(n1, n2, R8)) return false;
    double *r = product.r8data;
    // R(x, y) accumulates A(x, j) * B(j, y) for j in order; the loops run
    // y, j, x so that the innermost one walks A's rows and R contiguously.
    withValueReader([&](auto a) {
        other.withValueReader([&](auto b) {
            for (txint64 y = 0; y < n2; ++y) {
                double *ry = r + y * n1;
                for (txint64 j = 0; j < inner; ++j) {
                    const double byj = b(j + inner * y);
                    const txint64 aj = j * n1;
                    for (txint64 x = 0; x < n1; ++x) ry[x] += a(aj + x) * byj;
                }
            }
        });
    });
    return copy(product);
}
