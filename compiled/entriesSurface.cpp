// Entry points of the three-dimensional drawing procedures: the argument
// check, the size checks of the arrays against what the kit reads, the
// density grids made 32-bit floats in their own right, the float buffers,
// one wrapper call and the results. The language's procedures of the same
// names call them too.
#include "entriesSurface.h"

#include <string>

#include "Fits.h"
#include "argumentCheckers.h"
#include "resultArguments.h"
#include "floatBuffer.h"
#include "pgxtal.h"
#include "plotRoutines.h"
#include "temporaries.h"

namespace {

// Turns script values into the floats, integers and pointers that the pgxtal calls take. Where an
// entry needs arrays of a given size, that is tested before the device is asked for and before
// grids or buffers are converted, so a short array throws before any of that work; a failed
// conversion later just returns. The surface entries go straight to surfacePlot instead. The
// paired procedures share one helper each, in which a null itrans pointer selects the call without
// that argument.
long elementsOf(const davaveType &v) {
    // Anything but an array with data counts as 0 elements, so holds refuses it as soon as one
    // value is needed.
    return v.type == typeFits && v.fvalue ? static_cast<long>(v.fvalue->elementCount) : 0;
}

// The kit reads `count` values of argument `position` (1-based).
void holds(const char *name, int position, const davaveType &v, long count) {
    // A count of 0 or less is met even by a value without elements. Callers rely on this when a
    // size argument is not usable and no sensible count can be formed.
    if (elementsOf(v) >= count) return;
    // With two elements in end1 of sbrod, this reads "sbrod: Argument 2 holds too few elements".
    // The position is therefore that of the script's argument list, not of a helper's parameters.
    const std::string message = std::string(name) + ": Argument " + std::to_string(position) +
                                " holds too few elements";
    throw davaveTypeException(message.c_str());
}

// The grid as 32-bit floats in its own right: a held array (a variable's)
// is copied first so that the variable keeps its element type; null when
// the copy or the conversion fails.
float *densityData(const davaveType &v) {
    Fits *f = v.type == typeFits ? v.fvalue : nullptr;
    if (!f) return nullptr;
    // An array that nothing holds, such as the result of an expression, is converted in place
    // without the cost of a copy.
    if (isReferenced(f)) {
        Fits *copy = newTempFits();
        if (!copy || !copy->copy(*f)) return nullptr;
        // f moves to the copy only after the copy has succeeded, so setType below cannot reach the
        // variable's own array.
        f = copy;
    }
    // The conversion has to come before r4data is read, as that member points to elements of type
    // R4. The pointer returned belongs to the Fits object, so callers must not free it and may use
    // it only while that object lives.
    if (!f->setType(Fits::R4, 1.0, 0.0)) return nullptr;
    return f->r4data;
}

// Counts the points of a grid that has one more point than its size along each axis: sizes 10, 20
// and 5 need 11 * 21 * 6 = 1386 elements. Without n3 its size is taken as 0, which makes the last
// factor 1, so 10 and 20 alone need 231.
long gridPoints(const davaveType &n1, const davaveType &n2, const davaveType *n3) {
    const long a = n1.toInt(), b = n2.toInt(), c = n3 ? n3->toInt() : 0;
    // Without this test two negative sizes could multiply to a positive count: -3 and -3 would ask
    // for (-2) * (-2) = 4 elements.
    if (a < 0 || b < 0 || c < 0) return 0;
    return (a + 1) * (b + 1) * (c + 1);
}

// Narrows a script number to the single precision of the kit, so large integers may be rounded:
// 16777217 becomes 16777216.
float F(davaveType v) { return static_cast<float>(v.toDouble()); }

} // namespace

void davaveProcedure_brisko(davaveType x, davaveType xsize, davaveType ysize, davaveType scale,
                            davaveType angle) {
    checkProcedureArguments("brisko", x, xsize, ysize, scale, angle);
    const long nx = xsize.toInt(), ny = ysize.toInt();
    // The product is used only when both sizes are positive, since -4 and -5 would otherwise ask
    // for 20 elements. In the other cases the count is 0, which holds accepts.
    holds("brisko", 1, x, nx > 0 && ny > 0 ? nx * ny : 0);
    requirePgplotDevice("brisko");
    // The image goes through densityData like the grids further down, so a variable passed here
    // keeps its element type.
    float *data = densityData(x);
    // A failed copy or conversion draws nothing and throws nothing here.
    if (!data) return;
    pgxtal_brisko(data, xsize.toInt(), ysize.toInt(), F(scale), F(angle));
}

void davaveProcedure_surface(davaveType x, davaveType angle) {
    checkProcedureArguments("surface", x, angle);
    // Leaving out skip is the same as passing 1. The angle stays a double here, while the kit's
    // entries narrow theirs with F.
    surfacePlot(*x.fvalue, angle.toDouble(), 1);
}

void davaveProcedure_surface(davaveType x, davaveType angle, davaveType skip) {
    checkProcedureArguments("surface", x, angle, skip);
    surfacePlot(*x.fvalue, angle.toDouble(), skip.toInt());
}

void davaveProcedure_sbfint(davaveType rgb, davaveType ic, davaveType ibmode, davaveType ibuf,
                            davaveType &maxbuf) {
    // maxbuf is a result: it is taken by reference so that the caller's variable can be set, and
    // it enters the check wrapped in typedResult.
    checkProcedureArguments("sbfint", rgb, ic, ibmode, ibuf, typedResult(maxbuf));
    holds("sbfint", 1, rgb, 3);
    requirePgplotDevice("sbfint");
    floatBuffer c(rgb);
    // Returning here leaves maxbuf as it was, because the result is stored only after the kit has
    // been called.
    if (!c.ok()) return;
    // The kit writes to a plain int, and storeIntegerResult then moves it into the script's value.
    // Starting at 0 gives a defined result even if nothing is written.
    int count = 0;
    pgxtal_sbfint(c.data(), ic.toInt(), ibmode.toInt(), ibuf.toInt(), &count);
    storeIntegerResult(maxbuf, count);
}

void davaveProcedure_sbfbkg(davaveType ic1, davaveType ic2, davaveType ishade) {
    checkProcedureArguments("sbfbkg", ic1, ic2, ishade);
    requirePgplotDevice("sbfbkg");
    // All arguments are integers, so this entry needs neither a size check nor a float buffer.
    pgxtal_sbfbkg(ic1.toInt(), ic2.toInt(), ishade.toInt());
}

void davaveProcedure_sbfsav(davaveType ibuf) {
    checkProcedureArguments("sbfsav", ibuf);
    requirePgplotDevice("sbfsav");
    pgxtal_sbfsav(ibuf.toInt());
}

void davaveProcedure_sbfcls(davaveType ibuf) {
    checkProcedureArguments("sbfcls", ibuf);
    requirePgplotDevice("sbfcls");
    pgxtal_sbfcls(ibuf.toInt());
}

void davaveProcedure_colint(davaveType rgb, davaveType ic1, davaveType ic2, davaveType difuse,
                            davaveType shine, davaveType polish) {
    checkProcedureArguments("colint", rgb, ic1, ic2, difuse, shine, polish);
    holds("colint", 1, rgb, 3);
    requirePgplotDevice("colint");
    floatBuffer c(rgb);
    if (!c.ok()) return;
    pgxtal_colint(c.data(), ic1.toInt(), ic2.toInt(), F(difuse), F(shine), F(polish));
}

void davaveProcedure_coltab(davaveType rgb, davaveType ncol, davaveType alfa, davaveType ic1, davaveType ic2) {
    checkProcedureArguments("coltab", rgb, ncol, alfa, ic1, ic2);
    // Each colour takes three values, so ncol = 4 needs 12 elements. The 3L makes the
    // multiplication run in long.
    holds("coltab", 1, rgb, 3L * ncol.toInt());
    requirePgplotDevice("coltab");
    floatBuffer c(rgb);
    if (!c.ok()) return;
    pgxtal_coltab(c.data(), ncol.toInt(), F(alfa), ic1.toInt(), ic2.toInt());
}

void davaveProcedure_colsrf(davaveType rgb, davaveType ncol, davaveType alfa, davaveType ic1, davaveType ic2,
                            davaveType ncband, davaveType difuse, davaveType shine, davaveType polish) {
    checkProcedureArguments("colsrf", rgb, ncol, alfa, ic1, ic2, ncband, difuse, shine, polish);
    // The size follows from ncol alone, as in coltab; ncband does not change how much of rgb is
    // needed.
    holds("colsrf", 1, rgb, 3L * ncol.toInt());
    requirePgplotDevice("colsrf");
    floatBuffer c(rgb);
    if (!c.ok()) return;
    pgxtal_colsrf(c.data(), ncol.toInt(), F(alfa), ic1.toInt(), ic2.toInt(), ncband.toInt(), F(difuse),
                  F(shine), F(polish));
}

namespace {

// Common body of sbball and sbtbal, which have already checked the arguments. x0, y0 and r0 refer
// to the caller's own variables, while the other values are the entry's copies.
void ball(const char *name, davaveType &eye, davaveType &centre, davaveType &radius, davaveType &ic1,
          davaveType &ic2, davaveType &light, davaveType &lshine, davaveType &x0, davaveType &y0,
          davaveType &r0, davaveType *itrans) {
    holds(name, 1, eye, 3);
    holds(name, 2, centre, 3);
    // Light is the sixth argument in the script's call, though it comes seventh in this helper,
    // after the name.
    holds(name, 6, light, 3);
    requirePgplotDevice(name);
    floatBuffer e(eye), c(centre), l(light);
    // One buffer that failed is enough to give up, and the three results then keep their old
    // values.
    if (!e.ok() || !c.ok() || !l.ok()) return;
    // These receive the kit's results through pointers. The zeros ensure that no indeterminate
    // value is stored below.
    float x = 0, y = 0, r = 0;
    if (itrans)
        pgxtal_sbtbal(e.data(), c.data(), F(radius), ic1.toInt(), ic2.toInt(), l.data(), lshine.toInt(), &x,
                      &y, &r, itrans->toInt());
    else
        pgxtal_sbball(e.data(), c.data(), F(radius), ic1.toInt(), ic2.toInt(), l.data(), lshine.toInt(), &x,
                      &y, &r);
    storeRealResult(x0, x);
    storeRealResult(y0, y);
    storeRealResult(r0, r);
}

// Common body of sbplan and sbplnt. The length needed for vert depends on nv, so nv is turned into
// an integer before vert can be checked.
void plane(const char *name, davaveType &eye, davaveType &nv, davaveType &vert, davaveType &ic1,
           davaveType &ic2, davaveType &light, davaveType *itrans) {
    holds(name, 1, eye, 3);
    // NV goes to the kit as a real, but it counts vertices.
    const long vertices = integerOfRealArgument(name, 2, nv.toDouble());
    // Three coordinates per vertex: nv = 4 needs 12 elements.
    holds(name, 3, vert, 3L * vertices);
    holds(name, 6, light, 3);
    requirePgplotDevice(name);
    floatBuffer e(eye), v(vert), l(light);
    if (!e.ok() || !v.ok() || !l.ok()) return;
    // Both calls take the same arguments in the same order, and the second kit routine only adds
    // itrans at the end. A change to one call belongs in the other as well.
    if (itrans)
        pgxtal_sbplnt(e.data(), F(nv), v.data(), ic1.toInt(), ic2.toInt(), l.data(), itrans->toInt());
    else
        pgxtal_sbplan(e.data(), F(nv), v.data(), ic1.toInt(), ic2.toInt(), l.data());
}

// Common body of sbsurf and sbtsur.
void isoSurface(const char *name, davaveType &eye, davaveType &latice, davaveType &dens, davaveType &n1,
                davaveType &n2, davaveType &n3, davaveType &dsurf, davaveType &ic1, davaveType &ic2,
                davaveType &light, davaveType &lshine, davaveType *itrans) {
    holds(name, 1, eye, 3);
    // A grid with three sizes needs 12 lattice values, while sb2srf, with two sizes, needs 9.
    holds(name, 2, latice, 12);
    // Sizes 10, 10 and 10 need 11 * 11 * 11 = 1331 elements, not 1000.
    holds(name, 3, dens, gridPoints(n1, n2, &n3));
    holds(name, 10, light, 3);
    requirePgplotDevice(name);
    // The grid is converted only after the size checks and the device request, because this may
    // copy the whole array. d points into the storage of a Fits object and is not released here.
    float *d = densityData(dens);
    if (!d) return;
    floatBuffer e(eye), g(latice), l(light);
    if (!e.ok() || !g.ok() || !l.ok()) return;
    if (itrans)
        pgxtal_sbtsur(e.data(), g.data(), d, n1.toInt(), n2.toInt(), n3.toInt(), F(dsurf), ic1.toInt(),
                      ic2.toInt(), l.data(), lshine.toInt(), itrans->toInt());
    else
        pgxtal_sbsurf(e.data(), g.data(), d, n1.toInt(), n2.toInt(), n3.toInt(), F(dsurf), ic1.toInt(),
                      ic2.toInt(), l.data(), lshine.toInt());
}

} // namespace

void davaveProcedure_sbball(davaveType eye, davaveType centre, davaveType radius, davaveType ic1,
                            davaveType ic2, davaveType light, davaveType lshine, davaveType &x0,
                            davaveType &y0, davaveType &r0) {
    checkProcedureArguments("sbball", eye, centre, radius, ic1, ic2, light, lshine, typedResult(x0), typedResult(y0),
                            typedResult(r0));
    ball("sbball", eye, centre, radius, ic1, ic2, light, lshine, x0, y0, r0, nullptr);
}

void davaveProcedure_sbtbal(davaveType eye, davaveType centre, davaveType radius, davaveType ic1,
                            davaveType ic2, davaveType light, davaveType lshine, davaveType &x0,
                            davaveType &y0, davaveType &r0, davaveType itrans) {
    checkProcedureArguments("sbtbal", eye, centre, radius, ic1, ic2, light, lshine, typedResult(x0), typedResult(y0),
                            typedResult(r0), itrans);
    // In the script's order itrans follows the three results, although it is an input. Passing its
    // address is what selects pgxtal_sbtbal.
    ball("sbtbal", eye, centre, radius, ic1, ic2, light, lshine, x0, y0, r0, &itrans);
}

void davaveProcedure_sbplan(davaveType eye, davaveType nv, davaveType vert, davaveType ic1, davaveType ic2,
                            davaveType light) {
    checkProcedureArguments("sbplan", eye, nv, vert, ic1, ic2, light);
    plane("sbplan", eye, nv, vert, ic1, ic2, light, nullptr);
}

void davaveProcedure_sbplnt(davaveType eye, davaveType nv, davaveType vert, davaveType ic1, davaveType ic2,
                            davaveType light, davaveType itrans) {
    checkProcedureArguments("sbplnt", eye, nv, vert, ic1, ic2, light, itrans);
    plane("sbplnt", eye, nv, vert, ic1, ic2, light, &itrans);
}

void davaveProcedure_sbrod(davaveType eye, davaveType end1, davaveType end2, davaveType radius,
                           davaveType ic1, davaveType ic2, davaveType light, davaveType nsides,
                           davaveType lend) {
    checkProcedureArguments("sbrod", eye, end1, end2, radius, ic1, ic2, light, nsides, lend);
    holds("sbrod", 1, eye, 3);
    holds("sbrod", 2, end1, 3);
    holds("sbrod", 3, end2, 3);
    // The scalars radius, ic1 and ic2 lie between end2 and light, so light is argument 7.
    holds("sbrod", 7, light, 3);
    requirePgplotDevice("sbrod");
    // The buffers a and b hold end1 and end2, and all four must be ready before the kit is called.
    floatBuffer e(eye), a(end1), b(end2), l(light);
    if (!e.ok() || !a.ok() || !b.ok() || !l.ok()) return;
    pgxtal_sbrod(e.data(), a.data(), b.data(), F(radius), ic1.toInt(), ic2.toInt(), l.data(), nsides.toInt(),
                 lend.toInt());
}

void davaveProcedure_sbcone(davaveType eye, davaveType base, davaveType apex, davaveType radius,
                            davaveType ic1, davaveType ic2, davaveType light, davaveType nsides) {
    checkProcedureArguments("sbcone", eye, base, apex, radius, ic1, ic2, light, nsides);
    holds("sbcone", 1, eye, 3);
    holds("sbcone", 2, base, 3);
    holds("sbcone", 3, apex, 3);
    holds("sbcone", 7, light, 3);
    requirePgplotDevice("sbcone");
    // Here b is the base and a the apex, and the kit takes the base first. Swapping the two would
    // compile without complaint, as both are float pointers.
    floatBuffer e(eye), b(base), a(apex), l(light);
    if (!e.ok() || !b.ok() || !a.ok() || !l.ok()) return;
    pgxtal_sbcone(e.data(), b.data(), a.data(), F(radius), ic1.toInt(), ic2.toInt(), l.data(), nsides.toInt());
}

void davaveProcedure_sbelip(davaveType eye, davaveType centre, davaveType paxes, davaveType ic1,
                            davaveType ic2, davaveType light, davaveType lshine, davaveType icline,
                            davaveType anglin, davaveType &x0, davaveType &y0, davaveType &r0) {
    checkProcedureArguments("sbelip", eye, centre, paxes, ic1, ic2, light, lshine, icline, anglin, typedResult(x0),
                            typedResult(y0), typedResult(r0));
    // This entry does not use ball, because it takes the array paxes where ball takes a single
    // radius, and it adds icline and anglin before the results.
    holds("sbelip", 1, eye, 3);
    holds("sbelip", 2, centre, 3);
    // Nine values are needed here, against three for each of the other arrays.
    holds("sbelip", 3, paxes, 9);
    holds("sbelip", 6, light, 3);
    requirePgplotDevice("sbelip");
    floatBuffer e(eye), c(centre), p(paxes), l(light);
    if (!e.ok() || !c.ok() || !p.ok() || !l.ok()) return;
    // As in ball, the results go through local floats and reach the caller's variables only after
    // the call.
    float x = 0, y = 0, r = 0;
    pgxtal_sbelip(e.data(), c.data(), p.data(), ic1.toInt(), ic2.toInt(), l.data(), lshine.toInt(),
                  icline.toInt(), F(anglin), &x, &y, &r);
    storeRealResult(x0, x);
    storeRealResult(y0, y);
    storeRealResult(r0, r);
}

void davaveProcedure_sbline(davaveType eye, davaveType end1, davaveType end2, davaveType icol,
                            davaveType ldash) {
    checkProcedureArguments("sbline", eye, end1, end2, icol, ldash);
    holds("sbline", 1, eye, 3);
    holds("sbline", 2, end1, 3);
    holds("sbline", 3, end2, 3);
    // There is no light argument here, so the eye and the two ends are the only arrays to check
    // and convert.
    requirePgplotDevice("sbline");
    floatBuffer e(eye), a(end1), b(end2);
    if (!e.ok() || !a.ok() || !b.ok()) return;
    pgxtal_sbline(e.data(), a.data(), b.data(), icol.toInt(), ldash.toInt());
}

void davaveProcedure_sbtext(davaveType eye, davaveType text, davaveType icol, davaveType pivot,
                            davaveType fjust, davaveType orient, davaveType size) {
    checkProcedureArguments("sbtext", eye, text, icol, pivot, fjust, orient, size);
    holds("sbtext", 1, eye, 3);
    holds("sbtext", 4, pivot, 3);
    // Orient needs six values, twice as many as the pivot.
    holds("sbtext", 6, orient, 6);
    requirePgplotDevice("sbtext");
    floatBuffer e(eye), p(pivot), o(orient);
    if (!e.ok() || !p.ok() || !o.ok()) return;
    // A text value without a string gets a literal instead, so the kit is not handed a null
    // character pointer.
    pgxtal_sbtext(e.data(), text.svalue ? text.svalue->c_str() : "", icol.toInt(), p.data(), F(fjust), o.data(),
                  F(size));
}

void davaveProcedure_sbsurf(davaveType eye, davaveType latice, davaveType dens, davaveType n1, davaveType n2,
                            davaveType n3, davaveType dsurf, davaveType ic1, davaveType ic2, davaveType light,
                            davaveType lshine) {
    checkProcedureArguments("sbsurf", eye, latice, dens, n1, n2, n3, dsurf, ic1, ic2, light, lshine);
    // The null pointer in the last place selects pgxtal_sbsurf; sbtsur passes the address of its
    // itrans there.
    isoSurface("sbsurf", eye, latice, dens, n1, n2, n3, dsurf, ic1, ic2, light, lshine, nullptr);
}

void davaveProcedure_sbtsur(davaveType eye, davaveType latice, davaveType dens, davaveType n1, davaveType n2,
                            davaveType n3, davaveType dsurf, davaveType ic1, davaveType ic2, davaveType light,
                            davaveType lshine, davaveType itrans) {
    checkProcedureArguments("sbtsur", eye, latice, dens, n1, n2, n3, dsurf, ic1, ic2, light, lshine, itrans);
    isoSurface("sbtsur", eye, latice, dens, n1, n2, n3, dsurf, ic1, ic2, light, lshine, &itrans);
}

void davaveProcedure_sbslic(davaveType eye, davaveType latice, davaveType dens, davaveType n1, davaveType n2,
                            davaveType n3, davaveType dlow, davaveType dhigh, davaveType ic1, davaveType ic2,
                            davaveType slnorm, davaveType apoint, davaveType icedge) {
    checkProcedureArguments("sbslic", eye, latice, dens, n1, n2, n3, dlow, dhigh, ic1, ic2, slnorm, apoint,
                            icedge);
    holds("sbslic", 1, eye, 3);
    holds("sbslic", 2, latice, 12);
    // The same count as in isoSurface, so a grid that is large enough for sbsurf is large enough
    // here with the same sizes.
    holds("sbslic", 3, dens, gridPoints(n1, n2, &n3));
    holds("sbslic", 11, slnorm, 3);
    holds("sbslic", 12, apoint, 3);
    requirePgplotDevice("sbslic");
    float *d = densityData(dens);
    if (!d) return;
    // The buffers n and a hold slnorm and apoint, and the kit takes them in that order after the
    // colour indices.
    floatBuffer e(eye), g(latice), n(slnorm), a(apoint);
    if (!e.ok() || !g.ok() || !n.ok() || !a.ok()) return;
    pgxtal_sbslic(e.data(), g.data(), d, n1.toInt(), n2.toInt(), n3.toInt(), F(dlow), F(dhigh), ic1.toInt(),
                  ic2.toInt(), n.data(), a.data(), icedge.toInt());
}

void davaveProcedure_sbcpln(davaveType eye, davaveType latice, davaveType ic1, davaveType ic2,
                            davaveType light, davaveType slnorm, davaveType apoint, davaveType icedge,
                            davaveType itrans) {
    checkProcedureArguments("sbcpln", eye, latice, ic1, ic2, light, slnorm, apoint, icedge, itrans);
    // This entry takes a lattice but no density grid, so it needs neither gridPoints nor
    // densityData.
    holds("sbcpln", 1, eye, 3);
    holds("sbcpln", 2, latice, 12);
    holds("sbcpln", 5, light, 3);
    holds("sbcpln", 6, slnorm, 3);
    holds("sbcpln", 7, apoint, 3);
    requirePgplotDevice("sbcpln");
    floatBuffer e(eye), g(latice), l(light), n(slnorm), a(apoint);
    if (!e.ok() || !g.ok() || !l.ok() || !n.ok() || !a.ok()) return;
    pgxtal_sbcpln(e.data(), g.data(), ic1.toInt(), ic2.toInt(), l.data(), n.data(), a.data(), icedge.toInt(),
                  itrans.toInt());
}

void davaveProcedure_sb2srf(davaveType eye, davaveType latice, davaveType dens, davaveType n1, davaveType n2,
                            davaveType dlow, davaveType dhigh, davaveType dvert, davaveType ic1,
                            davaveType ic2, davaveType ncband, davaveType light, davaveType lshine) {
    checkProcedureArguments("sb2srf", eye, latice, dens, n1, n2, dlow, dhigh, dvert, ic1, ic2, ncband, light,
                            lshine);
    holds("sb2srf", 1, eye, 3);
    holds("sb2srf", 2, latice, 9);
    // With no third size its factor is 1: n1 = 20 and n2 = 30 need 21 * 31 = 651 elements.
    holds("sb2srf", 3, dens, gridPoints(n1, n2, nullptr));
    holds("sb2srf", 12, light, 3);
    requirePgplotDevice("sb2srf");
    // As with the other grids, a variable's array is copied before conversion, and a failure ends
    // the call without drawing.
    float *d = densityData(dens);
    if (!d) return;
    floatBuffer e(eye), g(latice), l(light);
    if (!e.ok() || !g.ok() || !l.ok()) return;
    pgxtal_sb2srf(e.data(), g.data(), d, n1.toInt(), n2.toInt(), F(dlow), F(dhigh), F(dvert), ic1.toInt(),
                  ic2.toInt(), ncband.toInt(), l.data(), lshine.toInt());
}
