// Entry points of array creation, FITS reading, model images and element
// type changes.
#include "entriesCreate.h"

#include <cmath>

#include "Fits.h"
#include "argumentCheckers.h"
#include "integerArguments.h"
#include "entryResults.h"

using namespace entry;

namespace {

// Makes new arrays for compiled code by two routes. Plain arrays and model images are built here:
// arguments and sizes are checked, a temporary array is taken from newArray, and a method of Fits
// gives it its axes and contents. File reading, lists and element type changes go to the
// interpreter's own built-ins through asInterpreted. Shorter argument lists mostly fill in
// defaults and call a longer form, so a change to the longest form reaches them all.
davaveType newArray() {
    davaveType result;
    result.type = typeFits;
    result.fvalue = newTempFits();
    return result;
}

// The shared body of the plain array functions. The name serves both the argument check and the
// failure reports, so it must be the built-in's own name.
davaveType sized(const char *name, int type, davaveType &x, davaveType &y, davaveType &z) {
    checkFunctionArguments(txString(name), x, y, z);
    // The sizes go to the checks as 64-bit numbers, wide enough for a product such as 50000 x
    // 50000 = 2,500,000,000, which does not fit in 32 bits.
    const txint64 n1 = x.toInt(), n2 = y.toInt(), n3 = z.toInt();
    // The type code counts bits, and its sign does not matter for the size: 32 and -32 both give 4
    // bytes per element.
    const int width = (type < 0 ? -type : type) / 8;
    // Every size given must be 1 or more, as for the built-in: a size of 0
    // or below fails the call rather than making an empty or other array.
    entry::succeeded(everyAxisAtLeastOne(name, n1, n2, n3), name);
    // Stands before create, so that the size is judged before memory for the elements is asked
    // for.
    entry::succeeded(createdSizeAllowed(name, n1, n2, n3, width), name);
    davaveType result = newArray();
    entry::succeeded(result.fvalue->create(x.toInt(), y.toInt(), z.toInt(), type), name);
    return result;
}

// A new array for a model image of naxis1 x naxis2 single-precision reals,
// within the bound of one result.
davaveType modelArray(const char *name, const davaveType &naxis1, const davaveType &naxis2) {
    // Only the size is settled here. The array comes back without axes, and the caller's model
    // method sets them from the same two numbers.
    requireModelImageSize(name, naxis1.toInt(), naxis2.toInt());
    return newArray();
}

// A model-image argument: a complex value counts as 0.
float real32(const davaveType &v) { return static_cast<float>(v.toDouble()); }

} // namespace

// One use defines the forms with three, two and one sizes. The name is both pasted into the
// function name and turned into the text for messages: bytearray(5) becomes bytearray(5, 1), then
// bytearray(5, 1, 1), then sized("bytearray", Fits::I1, ...).
#define SIZED_FAMILY(NAME, TYPE)                                                                 \
    davaveType davaveFunction_##NAME(davaveType x, davaveType y, davaveType z) {                 \
        return sized(#NAME, TYPE, x, y, z);                                                      \
    }                                                                                            \
    davaveType davaveFunction_##NAME(davaveType x, davaveType y) {                               \
        return davaveFunction_##NAME(x, y, davaveType(1));                                       \
    }                                                                                            \
    davaveType davaveFunction_##NAME(davaveType x) { return davaveFunction_##NAME(x, davaveType(1)); }

// A file name anywhere gives what the interpreter gives: alone, the file,
// read when used; with sizes, the file read where a size is wanted.
davaveType davaveFunction_fits(davaveType x, davaveType y, davaveType z) {
    if (x.type == typeStr || y.type == typeStr || z.type == typeStr)
        return asInterpreted("fits", {x, y, z});
    // With numbers alone this makes the same kind of array as floatarray. The test for texts is
    // what keeps fits out of the macro family.
    return sized("fits", Fits::R4, x, y, z);
}
davaveType davaveFunction_fits(davaveType x, davaveType y) {
    // The texts are looked for before the missing size is filled in, so that the built-in receives
    // exactly the arguments the caller wrote.
    if (x.type == typeStr || y.type == typeStr) return asInterpreted("fits", {x, y});
    return davaveFunction_fits(x, y, davaveType(1));
}
davaveType davaveFunction_fits(davaveType x) {
    // A lone file name has to stay a single argument: with a 1 added it would reach the built-in
    // as a file name with sizes.
    if (x.type == typeStr) return asInterpreted("fits", {x});
    return davaveFunction_fits(x, davaveType(1));
}
// Each line ties a function name to its element type; the sizes and defaults are handled alike for
// all of them.
SIZED_FAMILY(bytearray, Fits::I1)
SIZED_FAMILY(shortarray, Fits::I2)
SIZED_FAMILY(longarray, Fits::I4)
SIZED_FAMILY(floatarray, Fits::R4)
SIZED_FAMILY(doublearray, Fits::R8)
SIZED_FAMILY(complexarray, Fits::C16)

#undef SIZED_FAMILY

// The reader's messages, pictures read as arrays and the line on a unit
// without data are the built-in's own.
davaveType davaveFunction_readfits(davaveType arg) { return asInterpreted("readfits", {arg}); }
// The limits come in pairs, so there are forms with 3, 5 and 7 arguments. They are passed on in
// the order given, without a check or a swap here.
davaveType davaveFunction_readfits(davaveType arg, davaveType x1, davaveType x2) {
    return asInterpreted("readfits", {arg, x1, x2});
}
davaveType davaveFunction_readfits(davaveType arg, davaveType x1, davaveType x2, davaveType y1,
                                   davaveType y2) {
    return asInterpreted("readfits", {arg, x1, x2, y1, y2});
}
davaveType davaveFunction_readfits(davaveType arg, davaveType x1, davaveType x2, davaveType y1,
                                   davaveType y2, davaveType z1, davaveType z2) {
    return asInterpreted("readfits", {arg, x1, x2, y1, y2, z1, z2});
}

// One overload for each count from 1 to 10, since the built-in must see the true number of
// elements. A longer list needs a further overload.
davaveType davaveFunction_list(davaveType a1) { return asInterpreted("list", {a1}); }
davaveType davaveFunction_list(davaveType a1, davaveType a2) { return asInterpreted("list", {a1, a2}); }
davaveType davaveFunction_list(davaveType a1, davaveType a2, davaveType a3) {
    return asInterpreted("list", {a1, a2, a3});
}
davaveType davaveFunction_list(davaveType a1, davaveType a2, davaveType a3, davaveType a4) {
    return asInterpreted("list", {a1, a2, a3, a4});
}
davaveType davaveFunction_list(davaveType a1, davaveType a2, davaveType a3, davaveType a4,
                               davaveType a5) {
    return asInterpreted("list", {a1, a2, a3, a4, a5});
}
davaveType davaveFunction_list(davaveType a1, davaveType a2, davaveType a3, davaveType a4,
                               davaveType a5, davaveType a6) {
    return asInterpreted("list", {a1, a2, a3, a4, a5, a6});
}
davaveType davaveFunction_list(davaveType a1, davaveType a2, davaveType a3, davaveType a4,
                               davaveType a5, davaveType a6, davaveType a7) {
    return asInterpreted("list", {a1, a2, a3, a4, a5, a6, a7});
}
davaveType davaveFunction_list(davaveType a1, davaveType a2, davaveType a3, davaveType a4,
                               davaveType a5, davaveType a6, davaveType a7, davaveType a8) {
    return asInterpreted("list", {a1, a2, a3, a4, a5, a6, a7, a8});
}
davaveType davaveFunction_list(davaveType a1, davaveType a2, davaveType a3, davaveType a4,
                               davaveType a5, davaveType a6, davaveType a7, davaveType a8,
                               davaveType a9) {
    return asInterpreted("list", {a1, a2, a3, a4, a5, a6, a7, a8, a9});
}
davaveType davaveFunction_list(davaveType a1, davaveType a2, davaveType a3, davaveType a4,
                               davaveType a5, davaveType a6, davaveType a7, davaveType a8,
                               davaveType a9, davaveType a10) {
    return asInterpreted("list", {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10});
}

// Computes exp(-4 ln 2 x^2), a bell curve of height 1 and full width 1 at half height: x = 0 gives
// 1, x = 0.5 gives 0.5 and x = 1 gives 0.0625. Numbers and arrays take separate branches.
davaveType davaveFunction_gauss(davaveType x) {
    entry::own(x);
    constexpr double fourLn2 = 2.772588722239781;
    // This is also the answer for a value that is neither a number nor an array, and for an array
    // whose conversion fails: no later step changes its elements.
    davaveType result = sharing(x);
    if (isNumber(x)) {
        const double v = numberOf(x);
        result.type = typeDbl;
        result.dvalue = std::exp(-fourLn2 * v * v);
    } else if (isArray(x) && result.fvalue->setType(Fits::R8, 1.0, 0.0)) {
        // The pointer may be taken only after setType has made the elements 8-byte reals. Integer
        // elements could not hold the results, which lie between 0 and 1.
        double *e = result.fvalue->r8data;
        // Each element is read before it is overwritten, so no second array is needed. The 64-bit
        // index also covers arrays of more than 2,147,483,647 elements.
        for (txint64 i = 0; i < result.fvalue->elementCount; ++i)
            e[i] = std::exp(-fourLn2 * e[i] * e[i]);
    }
    return result;
}

// The overloads of gauss differ only in their number of arguments (1, 5, 6 or 7), because all have
// the same type. A new form needs a count not yet taken.
davaveType davaveFunction_gauss(davaveType x, davaveType y, davaveType fwhm1, davaveType fwhm2,
                                davaveType angle, davaveType naxis1, davaveType naxis2) {
    checkFunctionArguments(txString("gauss"), x, y, fwhm1, fwhm2, angle, naxis1, naxis2);
    davaveType result = modelArray("gauss", naxis1, naxis2);
    // The method takes the axes first, while the entry point takes them last. The other model
    // images below reorder their arguments in the same way.
    succeeded(result.fvalue->gauss(naxis1.toInt(), naxis2.toInt(), real32(x), real32(y),
                                   real32(fwhm1), real32(fwhm2), real32(angle)),
              "gauss");
    return result;
}

davaveType davaveFunction_gauss(davaveType x, davaveType y, davaveType fwhm1, davaveType fwhm2,
                                davaveType naxis1, davaveType naxis2) {
    return davaveFunction_gauss(x, y, fwhm1, fwhm2, davaveType(0.0), naxis1, naxis2);
}

davaveType davaveFunction_gauss(davaveType x, davaveType y, davaveType fwhm1, davaveType naxis1,
                                davaveType naxis2) {
    // The second width is passed as -1.0, not as a copy of fwhm1, and Fits::gauss settles what it
    // means. gauss(10, 12, 3, 64, 64) arrives there with widths 3 and -1 and angle 0.
    return davaveFunction_gauss(x, y, fwhm1, davaveType(-1.0), naxis1, naxis2);
}

davaveType davaveFunction_circle(davaveType x, davaveType y, davaveType radius, davaveType naxis1,
                                 davaveType naxis2) {
    checkFunctionArguments(txString("circle"), x, y, radius, naxis1, naxis2);
    // The size is checked before the array is taken, and the array is filled last; the model
    // functions that follow keep this order.
    davaveType result = modelArray("circle", naxis1, naxis2);
    succeeded(
        result.fvalue->circle(naxis1.toInt(), naxis2.toInt(), real32(x), real32(y), real32(radius)),
        "circle");
    return result;
}

davaveType davaveFunction_ellipse(davaveType x, davaveType y, davaveType radius1,
                                  davaveType radius2, davaveType angle, davaveType naxis1,
                                  davaveType naxis2) {
    // The check covers all seven arguments, including an angle that a shorter form filled in.
    checkFunctionArguments(txString("ellipse"), x, y, radius1, radius2, angle, naxis1, naxis2);
    davaveType result = modelArray("ellipse", naxis1, naxis2);
    succeeded(result.fvalue->ellipse(naxis1.toInt(), naxis2.toInt(), real32(x), real32(y),
                                     real32(radius1), real32(radius2), real32(angle)),
              "ellipse");
    return result;
}

davaveType davaveFunction_ellipse(davaveType x, davaveType y, davaveType radius1,
                                  davaveType radius2, davaveType naxis1, davaveType naxis2) {
    return davaveFunction_ellipse(x, y, radius1, radius2, davaveType(0.0), naxis1, naxis2);
}

davaveType davaveFunction_ellipse(davaveType x, davaveType y, davaveType radius1,
                                  davaveType naxis1, davaveType naxis2) {
    // The one radius is used for both axes, so the figure is round. It still goes through ellipse,
    // with angle 0, and failures are reported under that name.
    return davaveFunction_ellipse(x, y, radius1, radius1, naxis1, naxis2);
}

davaveType davaveFunction_rect(davaveType x, davaveType y, davaveType width, davaveType height,
                               davaveType naxis1, davaveType naxis2) {
    checkFunctionArguments(txString("rect"), x, y, width, height, naxis1, naxis2);
    davaveType result = modelArray("rect", naxis1, naxis2);
    // Position and size are whole numbers here, unlike the single-precision reals of the round
    // models, so the rectangle has no fractional edges.
    succeeded(result.fvalue->rect(naxis1.toInt(), naxis2.toInt(), x.toInt(), y.toInt(),
                                  width.toInt(), height.toInt()),
              "rect");
    return result;
}

davaveType davaveFunction_delta(davaveType x, davaveType y, davaveType naxis1, davaveType naxis2) {
    checkFunctionArguments(txString("delta"), x, y, naxis1, naxis2);
    davaveType result = modelArray("delta", naxis1, naxis2);
    // Adding 0.5 before cutting off the fraction rounds a positive position to the nearest pixel:
    // 3.4 becomes 3.9 and then 3, while 3.5 becomes 4.
    succeeded(result.fvalue->delta(naxis1.toInt(), naxis2.toInt(), truncated(x.toDouble() + 0.5),
                                   truncated(y.toDouble() + 0.5)),
              "delta");
    return result;
}

davaveType davaveFunction_delta(davaveType x, davaveType y, davaveType factor, davaveType naxis1,
                                davaveType naxis2) {
    // All five arguments are checked against the built-in first; the form called next checks only
    // the four it receives.
    checkFunctionArguments(txString("delta"), x, y, factor, naxis1, naxis2);
    // The image is a new temporary that only this call holds, so it can be scaled in place. With a
    // factor of 5 every pixel is multiplied by 5.
    davaveType result = davaveFunction_delta(x, y, naxis1, naxis2);
    *result.fvalue *= factor.toDouble();
    return result;
}

davaveType davaveFunction_cosbell(davaveType x, davaveType y, davaveType radius1,
                                  davaveType radius2, davaveType naxis1, davaveType naxis2) {
    checkFunctionArguments(txString("cosbell"), x, y, radius1, radius2, naxis1, naxis2);
    davaveType result = modelArray("cosbell", naxis1, naxis2);
    // The two radii are handed over in the order given; nothing here compares or exchanges them.
    succeeded(result.fvalue->cosbell(naxis1.toInt(), naxis2.toInt(), real32(x), real32(y),
                                     real32(radius1), real32(radius2)),
              "cosbell");
    return result;
}

davaveType davaveFunction_chinhat(davaveType x, davaveType y, davaveType radius, davaveType naxis1,
                                  davaveType naxis2) {
    checkFunctionArguments(txString("chinhat"), x, y, radius, naxis1, naxis2);
    davaveType result = modelArray("chinhat", naxis1, naxis2);
    succeeded(result.fvalue->chinhat(naxis1.toInt(), naxis2.toInt(), real32(x), real32(y),
                                     real32(radius)),
              "chinhat");
    return result;
}

// There is no position argument, unlike the other models. The three optical values are passed on
// without any conversion of units, so they must already be in those Fits::airy expects.
davaveType davaveFunction_airy(davaveType diameter, davaveType pixelscale, davaveType wavelength,
                               davaveType naxis1, davaveType naxis2) {
    checkFunctionArguments(txString("airy"), diameter, pixelscale, wavelength, naxis1, naxis2);
    davaveType result = modelArray("airy", naxis1, naxis2);
    succeeded(result.fvalue->airy(naxis1.toInt(), naxis2.toInt(), real32(diameter),
                                  real32(pixelscale), real32(wavelength)),
              "airy");
    return result;
}

davaveType davaveFunction_setbitpix(davaveType X, davaveType bitpix, davaveType bscale,
                                    davaveType bzero) {
    // An element type the arrays do not have is refused as the built-in
    // refuses it; the conversion works on X's own array when nothing else
    // holds it.
    return asInterpreted("setbitpix", {X, bitpix, bscale, bzero});
}

davaveType davaveFunction_setbitpix(davaveType X, davaveType bitpix, davaveType bscale) {
    // An offset of 0.0 adds nothing, just as the scale of 1.0 in the shortest form changes
    // nothing.
    return davaveFunction_setbitpix(X, bitpix, bscale, davaveType(0.0));
}

davaveType davaveFunction_setbitpix(davaveType X, davaveType bitpix) {
    // setbitpix(X, 16) becomes (X, 16, 1.0) and then (X, 16, 1.0, 0.0), so the built-in is given
    // four arguments whichever form was called.
    return davaveFunction_setbitpix(X, bitpix, davaveType(1.0));
}
