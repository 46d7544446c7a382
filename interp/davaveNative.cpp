// The array views of the plain-number loops of compiled user code.
#include "davaveNative.h"

#include "Fits.h"
#include "subscripts.h"
#include "txOutput.h"

namespace davaveNative {

bool viewOf(const davaveType &array, view &v) {
    // The view borrows the array's buffer, so it must not outlive that array.
    if (array.type != typeFits || !array.fvalue) return false;
    const Fits &a = *array.fvalue;
    switch (a.bitpix) {
    case Fits::I1:
        v.data = a.i1data;
        v.kind = 1;
        break;
    case Fits::I2:
        v.data = a.i2data;
        v.kind = 2;
        break;
    case Fits::I4:
        v.data = a.i4data;
        v.kind = 4;
        break;
    case Fits::R4:
        v.data = a.r4data;
        v.kind = -4;
        break;
    case Fits::R8:
        v.data = a.r8data;
        v.kind = -8;
        break;
    default:
        return false;
    }
    // With a null buffer the count is 0, so element() rejects every subscript before it touches
    // the data.
    v.count = v.data ? a.elementCount : 0;
    v.bscale = a.bscale;
    v.bzero = a.bzero;
    v.shift = indexBase;
    return true;
}

bool countingStart(davaveType &v, const davaveType &limit) {
    // A start of 2.7 leaves 2 in v, even if the limit is then refused. The limit is only tested:
    // 9.5 passes and stays a real.
    if (v.type == typeDbl && fitsInInt32(v.dvalue)) v = davaveType(static_cast<int>(v.dvalue));
    const bool limitOk = limit.type == typeCon || (limit.type == typeDbl && fitsInInt32(limit.dvalue));
    if (v.type == typeCon && limitOk) return true;
    tx_output("IDL type loops must have integer arguments\n");
    return false;
}

} // namespace davaveNative
