#pragma once
// Readers of the elements of a cube by its element type: the value of
// element i as Fits::valueAt gives it (integers scaled, complex elements by
// their modulus), with the type dispatched once outside the loops.
#include <cstdint>

#include "Fits.h"

namespace cubeReaders {

struct readR4 {
    const float *p;
    float operator()(txint64 i) const { return p[i]; }
};
struct readR8 {
    const double *p;
    double operator()(txint64 i) const { return p[i]; }
};
template <typename T> struct readScaled {
    const T *p;
    double s, z;
    double operator()(txint64 i) const { return p[i] * s + z; }
};
struct readC16 {
    const txComplex *p;
    double operator()(txint64 i) const { return p[i].abs(); }
};

// Calls f(reader) with the reader of the cube's element type; false for an
// unknown type.
template <typename F> bool withReader(const Fits &c, F &&f) {
    switch (c.bitpix) {
    case Fits::I1: f(readScaled<uint8_t>{c.i1data, c.bscale, c.bzero}); return true;
    case Fits::I2: f(readScaled<int16_t>{c.i2data, c.bscale, c.bzero}); return true;
    case Fits::I4: f(readScaled<int32_t>{c.i4data, c.bscale, c.bzero}); return true;
    case Fits::R4: f(readR4{c.r4data}); return true;
    case Fits::R8: f(readR8{c.r8data}); return true;
    case Fits::C16: f(readC16{c.cdata}); return true;
    }
    return false;
}

} // namespace cubeReaders
