// Bodies of the three-dimensional drawing procedures: the arguments go to
// the entry point of the same name, which checks them, draws and hands
// results back; results reach the bound variables through the frame.
#include "procSurface.h"

#include <cstring>

#include "davaveType.h"
#include "entriesConventions.h"
#include "entriesPlotting.h"
#include "entriesSurface.h"

namespace {

// The call's argument values, and the results taken back into the frame.
// The frame hands integers over as reals holding the same value; they go on
// as the integers they were, so that the entry points' checks see them.
struct entryValues {
    // Argument k sits in v[k - 1]. Elements past the call's argument count stay
    // default-constructed, and that is what an entry point receives for an argument that was not
    // given.
    davaveType v[procedureMaxArguments];
    explicit entryValues(procedureArguments &args) {
        for (int k = 1; k <= args.count; ++k) {
            v[k - 1] = davaveType(args.value(k));
            // A by-value 3.0 goes on as the integer 3, while 2.5 stays a real. Variables passed by
            // reference are left out and keep the type they came with.
            if (!args.isByReference(k) && v[k - 1].type == typeDbl) makeIntegerIfExact(v[k - 1]);
        }
    }
    // Takes the language's argument numbers, which start at 1; there is no range check, so k must
    // lie between 1 and procedureMaxArguments.
    davaveType &operator[](int k) { return v[k - 1]; }
    // Only the type, integer and real fields are copied, which suits numeric results; a string or
    // array result would not reach the slot through here.
    void back(procedureArguments &args, int k) const {
        conValue &slot = args.V(k);
        const davaveType &d = v[k - 1];
        slot.type = d.type;
        slot.lvalue = d.lvalue;
        slot.dvalue = d.dvalue;
    }
};

} // namespace

bool procedureShade(procedureArguments &args) {
    entryValues a(args);
    davaveProcedure_shade(a[1]);
    return true;
}

bool procedureSurface(procedureArguments &args) {
    entryValues a(args);
    // With two arguments the shorter call is made, so the entry point is not handed a
    // default-constructed third value.
    if (args.count >= 3)
        davaveProcedure_surface(a[1], a[2], a[3]);
    else
        davaveProcedure_surface(a[1], a[2]);
    return true;
}

// Copies the arguments, then compares the name with each known one and calls the matching entry
// point. A new procedure needs a branch here, and a back call for each argument it returns a
// result in, or the caller's variable keeps its old value.
bool procedureDrawingKit(procedureArguments &args) {
    entryValues a(args);
    const char *name = args.name();
    auto is = [&](const char *n) { return std::strcmp(name, n) == 0; };
    if (is("brisko")) {
        davaveProcedure_brisko(a[1], a[2], a[3], a[4], a[5]);
    } else if (is("sbfint")) {
        davaveProcedure_sbfint(a[1], a[2], a[3], a[4], a[5]);
        a.back(args, 5);
    } else if (is("sbfbkg")) {
        davaveProcedure_sbfbkg(a[1], a[2], a[3]);
    } else if (is("sbfsav")) {
        davaveProcedure_sbfsav(a[1]);
    } else if (is("sbfcls")) {
        davaveProcedure_sbfcls(a[1]);
    } else if (is("colint")) {
        davaveProcedure_colint(a[1], a[2], a[3], a[4], a[5], a[6]);
    } else if (is("coltab")) {
        davaveProcedure_coltab(a[1], a[2], a[3], a[4], a[5]);
    } else if (is("colsrf")) {
        davaveProcedure_colsrf(a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
    } else if (is("sbball") || is("sbtbal")) {
        // Both take the same first ten arguments, with results in 8 to 10; sbtbal adds an
        // eleventh, so one loop hands back the results of either.
        if (is("sbball"))
            davaveProcedure_sbball(a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]);
        else
            davaveProcedure_sbtbal(a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11]);
        for (int k = 8; k <= 10; ++k) a.back(args, k);
    } else if (is("sbplan")) {
        davaveProcedure_sbplan(a[1], a[2], a[3], a[4], a[5], a[6]);
    } else if (is("sbplnt")) {
        davaveProcedure_sbplnt(a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    } else if (is("sbrod")) {
        davaveProcedure_sbrod(a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
    } else if (is("sbcone")) {
        davaveProcedure_sbcone(a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    } else if (is("sbelip")) {
        davaveProcedure_sbelip(a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12]);
        // The results sit two places later than for sbball, in 10 to 12.
        for (int k = 10; k <= 12; ++k) a.back(args, k);
    } else if (is("sbline")) {
        davaveProcedure_sbline(a[1], a[2], a[3], a[4], a[5]);
    } else if (is("sbtext")) {
        davaveProcedure_sbtext(a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    } else if (is("sbsurf")) {
        davaveProcedure_sbsurf(a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11]);
    } else if (is("sbtsur")) {
        davaveProcedure_sbtsur(a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12]);
    } else if (is("sbslic")) {
        // Thirteen arguments, as for sb2srf, is the longest list here: procedureMaxArguments must
        // be at least 13.
        davaveProcedure_sbslic(a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12],
                               a[13]);
    } else if (is("sbcpln")) {
        davaveProcedure_sbcpln(a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
    } else if (is("sb2srf")) {
        davaveProcedure_sb2srf(a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12],
                               a[13]);
    } else {
        // An unknown name fails the statement without drawing anything.
        return false;
    }
    return true;
}
