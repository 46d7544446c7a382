// Procedure entry points that change their first argument's payload in
// place.
#include "entriesInPlace.h"

#include "Fits.h"
#include "argumentCheckers.h"
#include "entryResults.h"
#include "functionDispatcher.h"
#include "imageBuiltins.h"
#include "raw3d.h"
#include "txRegExp.h"
#include "txStringList.h"

using namespace entry;

namespace {

// The target's array; the checker has let only arrays (or variables
// holding one) through, and a value without an array changes nothing.
Fits *target(const davaveType &v) { return v.type == typeFits ? v.fvalue : nullptr; }

float real32(const davaveType &v) { return static_cast<float>(v.toDouble()); }

// Chooses between a whole-pixel move and interpolation. Shifts of 2 and -1 are whole, 2.5 and -1
// are not. When fractionalMethodFromZ is set, z must be whole too: 2, -1 and 1.5 count as
// fractional. Without it z is left out of the test.
void shiftBy(Fits &array, double x, double y, double z, bool fractionalMethodFromZ,
             const txString &option) {
    const bool whole = isWholeNumber(x) && isWholeNumber(y) &&
                       (!fractionalMethodFromZ || isWholeNumber(z));
    if (whole) {
        // Here z is a real third distance, and "wrap" is the one option word that matters; "poly3"
        // and "fft" have no effect on whole shifts.
        wholePixelShift(array, x, y, z, option == "wrap");
        return;
    }
    // When z supplies the method the option word is ignored: shifts 0.5 and 0 with z = 3 and
    // option "fft" use method 3, the code that "poly3" stands for. Otherwise an unknown or empty
    // word gives 0.
    const int method = fractionalMethodFromZ ? truncated(z)
                       : option == "poly3"   ? 3
                       : option == "fft"     ? 1
                                             : 0;
    // Only x and y are distances in this branch; z has been used up as a method code or was the
    // unused 0.
    array.shift(static_cast<float>(x), static_cast<float>(y), method);
}

// The gate in front of setType: a code outside this list, 64 for example, is refused by setbitpix
// before the array is touched.
bool validBitpix(int code) {
    return code == Fits::I1 || code == Fits::I2 || code == Fits::I4 || code == Fits::R4 ||
           code == Fits::R8 || code == Fits::C16;
}

// A key that is not a string ends the call without a message. The comment may be null, which is
// how the form without a comment calls it.
void setKey(Fits &array, const davaveType &key, const davaveType &value, const char *comment) {
    if (!isString(key)) return;
    // This runs before the card is tested, so it has already taken place when the card is refused
    // below.
    array.updateHeader();
    const char *name = key.svalue->c_str();
    const bool text = isString(value);
    // The test covers exactly the three value types that the chain below can write. Numbers are
    // tested with a null text, since only a string value has characters that could be refused.
    if (text || value.type == typeDbl || value.type == typeCon) {
        const std::string why =
            Fits::cardRefusal(name, text ? value.svalue->c_str() : nullptr, comment);
        if (!why.empty()) throw davaveTypeException(("setfitskey: " + why + "\n").c_str());
    }
    // The stored type picks the kind of card, not the numeric value: a real 3.0 goes to
    // setFloatKey and an integer 3 to setIntKey. A value of another type falls through the chain
    // and writes nothing.
    if (value.type == typeDbl)
        array.setFloatKey(name, value.dvalue, comment);
    else if (value.type == typeCon)
        array.setIntKey(name, value.lvalue, comment);
    else if (isString(value))
        array.setStringKey(name, value.svalue->c_str(), comment);
}

// The order of the six is a contract with the caller and with setLinearWcs: both reference pixels,
// both reference values, then both steps. All are converted before the array is changed.
void setWcs(Fits &array, const davaveType *values[6]) {
    double numbers[6];
    for (int i = 0; i < 6; ++i) numbers[i] = values[i]->toDouble();
    setLinearWcs(array, numbers);
}

} // namespace

void davaveProcedure_shift(davaveType v, davaveType x, davaveType y, txString option) {
    checkProcedureArguments(txString("shift"), v, x, y);
    // The 0.0 is a filler: with the flag false, z neither enters the whole-number test nor picks a
    // method.
    if (Fits *a = target(v)) shiftBy(*a, x.toDouble(), y.toDouble(), 0.0, false, option);
}

void davaveProcedure_shift(davaveType v, davaveType x, davaveType y, davaveType z, txString option) {
    checkProcedureArguments(txString("shift"), v, x, y, z);
    if (Fits *a = target(v)) shiftBy(*a, x.toDouble(), y.toDouble(), z.toDouble(), true, option);
}

void davaveProcedure_center(davaveType v) {
    checkProcedureArguments(txString("center"), v);
    if (Fits *a = target(v)) centerOnMaximum(*a);
}

void davaveProcedure_upper(davaveType v) {
    checkProcedureArguments(txString("upper"), v);
    // The new text is assigned into the string that v points to. Since v is a by-value parameter,
    // setting its pointer to another string would change this local value and leave the caller's
    // text as it was.
    if (isString(v)) *v.svalue = v.svalue->upper();
}

void davaveProcedure_lower(davaveType v) {
    checkProcedureArguments(txString("lower"), v);
    if (isString(v)) *v.svalue = v.svalue->lower();
}

void davaveProcedure_replace(davaveType v, davaveType pattern, davaveType replacement) {
    checkProcedureArguments(txString("replace"), v, pattern, replacement);
    // Both texts are copied before anything is replaced, so the call still works from the original
    // pattern when pattern or replacement shares its string with v.
    const txString before = pattern.toString(), after = replacement.toString();
    if (isString(v)) {
        v.svalue->replace(txRegExp(before), after);
    } else if (v.type == typeStrarr && v.arrvalue) {
        // The loop variable is a reference, so the elements of the array itself change; a plain
        // txString would alter copies.
        for (txString &s : *v.arrvalue) s.replace(txRegExp(before), after);
    } else {
        // A string array value whose pointer is null also ends here, not just a value of another
        // type.
        throw davaveTypeException("replace: Error executing procedure");
    }
}

void davaveProcedure_rotate(davaveType v, davaveType angle) {
    davaveProcedure_rotate(v, angle, davaveType(-1), davaveType(-1));
}
void davaveProcedure_rotate(davaveType v, davaveType angle, davaveType xcen) {
    // The two centre coordinates default separately: this form keeps the given xcen and passes -1
    // for the vertical one alone.
    davaveProcedure_rotate(v, angle, xcen, davaveType(-1));
}
void davaveProcedure_rotate(davaveType v, davaveType angle, davaveType xcen, davaveType ycen) {
    checkProcedureArguments(txString("rotate"), v, angle, xcen, ycen);
    if (Fits *a = target(v)) a->rotate(real32(angle), real32(xcen), real32(ycen), true);
}

void davaveProcedure_fft(davaveType v) {
    checkProcedureArguments(txString("fft"), v);
    if (Fits *a = target(v)) a->fft();
}

void davaveProcedure_reass(davaveType v) {
    checkProcedureArguments(txString("reass"), v);
    if (Fits *a = target(v)) a->reass();
}

// The option must match exactly; an empty or unknown word takes norm. The codes 0 and 1 select sum
// and mean in normalizeBySum. The result reports success, which the norm procedure drops.
bool normalizeByOption(Fits &a, const txString &option) {
    if (option == "total") return a.normalizeBySum(0);
    if (option == "average") return a.normalizeBySum(1);
    return a.norm();
}

void davaveProcedure_norm(davaveType v, txString option) {
    checkProcedureArguments(txString("norm"), v);
    if (Fits *a = target(v)) normalizeByOption(*a, option);
}

void davaveProcedure_clip(davaveType v, davaveType low, davaveType high) {
    checkProcedureArguments(txString("clip"), v, low, high);
    if (Fits *a = target(v)) a->clip(low.toDouble(), high.toDouble());
}

void davaveProcedure_clip(davaveType v, davaveType low, davaveType high, davaveType value) {
    checkProcedureArguments(txString("clip"), v, low, high, value);
    if (Fits *a = target(v)) a->clip(low.toDouble(), high.toDouble(), value.toDouble());
}

// One word sets at most one bit, so axes cannot be combined, and an unknown word gives 0. The bits
// are not axis numbers: "x" is 4 here but 1 in the boxcar filter.
void davaveProcedure_smooth(davaveType v, davaveType fwhm, txString option) {
    checkProcedureArguments(txString("smooth"), v, fwhm);
    // The option bits of the built-in: /z 2, /x 4, /y 8.
    const int mask = option == "z" ? 2 : option == "x" ? 4 : option == "y" ? 8 : 0;
    if (Fits *a = target(v)) smoothByOptions(*a, fwhm.toDouble(), mask);
}

bool boxcarByOptions(Fits &array, int radius, const txString &option1, const txString &option2) {
    auto methodOf = [](const txString &o) {
        return o == "minimum" ? 1 : o == "maximum" ? 2 : o == "median" ? 3 : 0;
    };
    // The filter takes the axis number itself; 0 is the plane of axes 1 and 2.
    auto axesOf = [](const txString &o) { return o == "x" ? 1 : o == "y" ? 2 : o == "z" ? 3 : 0; };
    // Zero means both "word not recognised" and the default, so a zero from one option falls back
    // to the other. With "x" and "median", the method is 0 and then 3, the axis 0 and then 1,
    // giving boxcar(radius, 3, 1).
    const int method = methodOf(option1) ? methodOf(option1) : methodOf(option2);
    // The preference is reversed here, which matters when both words are of one kind: "minimum"
    // with "maximum" gives method 1 from the first option, while "x" with "y" gives axis 2 from
    // the second.
    const int axes = axesOf(option2) ? axesOf(option2) : axesOf(option1);
    return array.boxcar(radius, method, axes);
}

void davaveProcedure_boxcar(davaveType v, davaveType radius, txString option1, txString option2) {
    checkProcedureArguments(txString("boxcar"), v, radius);
    if (Fits *a = target(v)) boxcarByOptions(*a, radius.toInt(), option1, option2);
}

void davaveProcedure_3dmerge(davaveType v, davaveType frame) {
    davaveProcedure_3dmerge(v, frame, davaveType(0));
}
void davaveProcedure_3dmerge(davaveType v, davaveType frame, davaveType n) {
    checkProcedureArguments(txString("3dmerge"), v, frame, n);
    Fits *a = target(v);
    // A frame that is not an array leaves the target unchanged without a message from this method.
    if (a && isArray(frame)) a->merge3d(*frame.fvalue, n.toInt());
}

void davaveProcedure_3dmegacal(davaveType v, davaveType text1, davaveType text2) {
    checkProcedureArguments(txString("3dmegacal"), v, text1, text2);
    // The strings made by toString live until this whole statement ends, so the character pointers
    // are valid during the call but must not be kept beyond it.
    if (Fits *a = target(v)) megacal3d(*a, text1.toString().c_str(), text2.toString().c_str());
}

void davaveProcedure_3dcal(davaveType v, davaveType calibration) {
    checkProcedureArguments(txString("3dcal"), v, calibration);
    Fits *a = target(v);
    if (a && isArray(calibration)) calibrate3d(*a, *calibration.fvalue);
}

void davaveProcedure_3dcubin(davaveType v, davaveType run, davaveType band, davaveType wavelength) {
    checkProcedureArguments(txString("3dcubin"), v, run, band, wavelength);
    const txString b = band.toString();
    // Only the first character of the band counts, so "blue" passes 'b'. An empty text passes a
    // null character, and the test avoids taking an element from it.
    if (Fits *a = target(v)) a->makeCube3d(run.toInt(), b.empty() ? '\0' : b[0], real32(wavelength));
}

void davaveProcedure_3dexpand(davaveType v) {
    checkProcedureArguments(txString("3dexpand"), v);
    if (Fits *a = target(v)) expand3d(*a);
}

void davaveProcedure_3dnorm(davaveType v, davaveType fileName) {
    checkProcedureArguments(txString("3dnorm"), v, fileName);
    if (Fits *a = target(v)) norm3d(*a, fileName.toString().c_str());
}

void davaveProcedure_correl(davaveType v, davaveType reference) {
    checkProcedureArguments(txString("correl"), v, reference);
    Fits *a = target(v);
    if (a && isArray(reference)) a->correlFft(*reference.fvalue);
}

void davaveProcedure_flip(davaveType v, davaveType axis) {
    checkProcedureArguments(txString("flip"), v, axis);
    if (Fits *a = target(v)) a->flip(axis.toInt());
}

void davaveProcedure_enlarge(davaveType v, davaveType factor) {
    davaveProcedure_enlarge(v, factor, davaveType(0));
}
void davaveProcedure_enlarge(davaveType v, davaveType factor, davaveType method) {
    checkProcedureArguments(txString("enlarge"), v, factor, method);
    if (Fits *a = target(v)) {
        // The test has to stand before enlarge and use the same converted factor, so that a
        // refused size leaves the array as it was.
        refusedUnless(enlargedSizeAllowed("enlarge", *a, factor.toInt()));
        a->enlarge(factor.toInt(), method.toInt());
    }
}

void davaveProcedure_resize(davaveType v, davaveType xsize, davaveType ysize) {
    davaveProcedure_resize(v, xsize, ysize, davaveType(-1));
}
void davaveProcedure_resize(davaveType v, davaveType xsize, davaveType ysize, davaveType zsize) {
    checkProcedureArguments(txString("resize"), v, xsize, ysize, zsize);
    if (Fits *a = target(v)) {
        // All three sizes are tested together, including the -1 that the two-size form passes for
        // the third axis. The test and the resize must see the same three integers.
        refusedUnless(
            resizedSizeAllowed("resize", *a, xsize.toInt(), ysize.toInt(), zsize.toInt()));
        a->resize(xsize.toInt(), ysize.toInt(), zsize.toInt());
    }
}

void davaveProcedure_wien(davaveType v, davaveType psf) { davaveProcedure_wien(v, psf, davaveType(1.0)); }
void davaveProcedure_wien(davaveType v, davaveType psf, davaveType height) {
    checkProcedureArguments(txString("wien"), v, psf, height);
    Fits *a = target(v);
    // The height, 1.0 unless given, is narrowed to float, whereas the threshold of lucy stays a
    // double.
    if (a && isArray(psf)) a->wien(*psf.fvalue, real32(height));
}

void davaveProcedure_lucy(davaveType v, davaveType psf, davaveType n) {
    // The threshold defaults to 3e-6; n has no default and must come from the caller.
    davaveProcedure_lucy(v, psf, n, davaveType(3e-6));
}
void davaveProcedure_lucy(davaveType v, davaveType psf, davaveType n, davaveType threshold) {
    checkProcedureArguments(txString("lucy"), v, psf, n, threshold);
    Fits *a = target(v);
    if (a && isArray(psf)) a->lucyComplexFft(*psf.fvalue, n.toInt(), threshold.toDouble());
}

void davaveProcedure_rebin(davaveType v, davaveType xsize, davaveType ysize) {
    checkProcedureArguments(txString("rebin"), v, xsize, ysize);
    if (Fits *a = target(v)) {
        // Rebinning has no third size to offer, so -1 stands in both calls; a change to one needs
        // the same change in the other.
        refusedUnless(rebinSizeAllowed("rebin", *a, xsize.toInt(), ysize.toInt(), -1));
        a->rebin(xsize.toInt(), ysize.toInt(), -1);
    }
}

void davaveProcedure_setfitskey(davaveType v, davaveType key, davaveType value) {
    checkProcedureArguments(txString("setfitskey"), v, key, value);
    if (Fits *a = target(v)) setKey(*a, key, value, nullptr);
}
void davaveProcedure_setfitskey(davaveType v, davaveType key, davaveType value, davaveType comment) {
    checkProcedureArguments(txString("setfitskey"), v, key, value, comment);
    // The local copy keeps the characters alive while setKey uses them. An empty comment arrives
    // there as an empty text, not as the null pointer of the shorter form.
    const txString text = comment.toString();
    if (Fits *a = target(v)) setKey(*a, key, value, text.c_str());
}

void davaveProcedure_setbitpix(davaveType v, davaveType bitpix) {
    davaveProcedure_setbitpix(v, bitpix, davaveType(1.0));
}
void davaveProcedure_setbitpix(davaveType v, davaveType bitpix, davaveType bscale) {
    // The short forms chain: a call with 16 alone gains scale 1.0, then zero point 0.0 here, and
    // is checked once, in the full form.
    davaveProcedure_setbitpix(v, bitpix, bscale, davaveType(0.0));
}
void davaveProcedure_setbitpix(davaveType v, davaveType bitpix, davaveType bscale, davaveType bzero) {
    checkProcedureArguments(txString("setbitpix"), v, bitpix, bscale, bzero);
    // The code is tested before the target is looked up, so an invalid one throws even when v
    // holds no array.
    if (!validBitpix(bitpix.toInt())) throw davaveTypeException("setbitpix: Invalid bitpix.");
    if (Fits *a = target(v)) a->setType(bitpix.toInt(), bscale.toDouble(), bzero.toDouble());
}

void davaveProcedure_setwcs(davaveType v, davaveType crpix1, davaveType crpix2, davaveType crval1,
                            davaveType crval2, davaveType cdelt) {
    // The single step serves both axes with the same sign: 0.5 sets both to 0.5. A mirrored first
    // axis needs the form with two steps.
    davaveProcedure_setwcs(v, crpix1, crpix2, crval1, crval2, cdelt, cdelt);
}
void davaveProcedure_setwcs(davaveType v, davaveType crpix1, davaveType crpix2, davaveType crval1,
                            davaveType crval2, davaveType cdelt1, davaveType cdelt2) {
    checkProcedureArguments(txString("setwcs"), v, crpix1, crpix2, crval1, crval2, cdelt1, cdelt2);
    // The pointers refer to this call's own parameters, so they are good until it returns. Their
    // order must stay the one setWcs passes on.
    const davaveType *values[6] = {&crpix1, &crpix2, &crval1, &crval2, &cdelt1, &cdelt2};
    if (Fits *a = target(v)) setWcs(*a, values);
}

void davaveProcedure_shrink(davaveType v, davaveType factor) {
    checkProcedureArguments(txString("shrink"), v, factor);
    if (Fits *a = target(v)) a->shrink(factor.toInt());
}
void davaveProcedure_shrink(davaveType v, davaveType factor, davaveType axis) {
    checkProcedureArguments(txString("shrink"), v, factor, axis);
    if (Fits *a = target(v)) a->shrinkAxis(factor.toInt(), axis.toInt());
}

void davaveProcedure_swapbytes(davaveType v) {
    checkProcedureArguments(txString("swapbytes"), v);
    Fits *a = target(v);
    // An array without a buffer or without elements is skipped. The element type and count
    // describe how to walk the buffer, and neither is assigned here: the bytes change while the
    // description stays.
    if (a && a->dataBuffer && a->elementCount > 0)
        Fits::swapByteOrder(a->dataBuffer, a->bitpix, a->elementCount);
}

void davaveProcedure_cblank(davaveType v) { davaveProcedure_cblank(v, davaveType(0.0)); }
void davaveProcedure_cblank(davaveType v, davaveType value) {
    checkProcedureArguments(txString("cblank"), v, value);
    if (Fits *a = target(v)) a->cblank(value.toDouble());
}

void davaveProcedure_swapaxes(davaveType v, davaveType x, davaveType y, davaveType z) {
    checkProcedureArguments(txString("swapaxes"), v, x, y, z);
    if (Fits *a = target(v)) a->swapaxes(x.toInt(), y.toInt(), z.toInt());
}
