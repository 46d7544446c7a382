// The PGPLOT procedures of the language: argument conversion, the size
// checks with their messages, one PGPLOT call each and the stores into the
// bound variables.
#include "procPgplot.h"

#include <cpgplot.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Fits.h"
#include "davaveType.h"
#include "evaluator.h"
#include "integerArguments.h"
#include "pgplotBounds.h"
#include "pgplotGaps.h"
#include "pgplotRouter.h"
#include "temporaries.h"
#include "txOutput.h"
#include "txString.h"

namespace {

// An array argument as single-precision reals: the array's own storage for
// R4, otherwise a converted copy freed with the view. Empty (null data) for
// a missing array.
class floatView {
public:
    // A null array or one without elements returns at once and leaves the member defaults in
    // place: null data, nothing owned, count 0. Callers test present() before they use the data.
    explicit floatView(const Fits *array) {
        if (!array || array->elementCount <= 0) return;
        // floatArray() may hand back the array's own r4data or a separate converted buffer, and
        // comparing the pointers tells which. Only a separate buffer is marked as owned. Freeing
        // r4data here would pull the storage out from under the array.
        data_ = array->floatArray();
        owned_ = data_ && data_ != array->r4data;
        // The count follows the pointer, so a conversion that returns null reports 0 elements and
        // not the array's size.
        count_ = data_ ? array->elementCount : 0;
    }
    ~floatView() {
        // The converted buffer is released with free, so floatArray() has to allocate it with
        // malloc or a relative of it. Switching one side to new would break the pair.
        if (owned_) std::free(data_);
    }
    // Copying is ruled out because two views would hold the same converted buffer and free it
    // twice.
    floatView(const floatView &) = delete;
    floatView &operator=(const floatView &) = delete;
    const float *data() const { return data_; }
    bool present() const { return data_ != nullptr; }
    long count() const { return count_; }

private:
    float *data_ = nullptr;
    bool owned_ = false;
    long count_ = 0;
};

// A missing array counts as 0 elements, so a size check against a positive count refuses it
// without a null test of its own.
long elementsOf(const Fits *a) { return a ? static_cast<long>(a->elementCount) : 0; }
// naxis[0] holds the number of axes and naxis[1] the length of the first one. A missing array or
// one without axes gives 0.
long naxis1Of(const Fits *a) { return a && a->naxis[0] >= 1 ? static_cast<long>(a->naxis[1]) : 0; }
// A one-dimensional array counts as a single row: a vector of 100 elements gives 100 for the first
// axis and 1 here, so it passes as an image with IDIM 100 and JDIM 1.
long naxis2Of(const Fits *a) {
    if (!a || a->naxis[0] < 1) return 0;
    return a->naxis[0] >= 2 ? static_cast<long>(a->naxis[2]) : 1;
}

// Narrows to single precision as the last step before a PGPLOT call. The bounds checks take a.R(k)
// instead, so they see the value before it is narrowed.
float F(const procedureArguments &a, int k) { return static_cast<float>(a.R(k)); }
int I(const procedureArguments &a, int k) { return a.N(k); }
// A missing string becomes "", so the C routines get a valid pointer. The pointer otherwise refers
// to the argument's own text and is good only while that argument stays unchanged.
const char *S(const procedureArguments &a, int k) { return a.S(k) ? a.S(k)->c_str() : ""; }

// The current number held by a by-reference position: an integer gives its
// value, a real its real value.
float numberOf(const conValue &v) {
    // The integer type is matched exactly, while the real type is tested as a bit, so a combined
    // type that contains typeDbl also gives its dvalue. Anything else, such as a string, counts as
    // 0.
    if (v.type == typeCon) return static_cast<float>(v.lvalue);
    if (v.type & typeDbl) return static_cast<float>(v.dvalue);
    return 0.0f;
}

// The length is given explicitly, so the buffer needs no terminating zero; the cursor routines
// rely on this when they pass the address of a single char. Clamping to 0..255 keeps the read
// inside the 256-byte buffers of the other callers, even when a routine reports a negative or
// larger length.
void storeText(procedureArguments &a, int k, const char *buffer, int length) {
    length = std::max(0, std::min(length, 255));
    a.storeString(k, txString(std::string(buffer, static_cast<size_t>(length))));
}

// Checks of the image routines: IDIM, JDIM within the array, the sub-range
// within IDIM, JDIM, a transformation of six elements.
bool dimensionsFit(const procedureArguments &a, int array, int idim, const char *message) {
    // IDIM and JDIM sit next to each other, at idim and idim + 1. For a 100 by 50 array, IDIM 100
    // with JDIM 40 passes and IDIM 101 is refused. Only the upper limit is tested here; zero and
    // negative dimensions are caught by rangeFits, so the two checks belong together.
    if (a.N(idim) > naxis1Of(a.A(array)) || a.N(idim + 1) > naxis2Of(a.A(array))) {
        tx_output("%s: %s\n", a.name(), message);
        return false;
    }
    return true;
}

bool rangeFits(const procedureArguments &a, int idim) {
    // Reads six consecutive arguments starting at idim: IDIM, JDIM, I1, I2, J1, J2. The indices
    // count from 1 and both ends are included, so with IDIM 10 a range 3..10 passes and 3..11 does
    // not. A range of one element, I1 equal to I2, is accepted. Passing also proves that IDIM and
    // JDIM are at least 1.
    const int i1 = a.N(idim + 2), i2 = a.N(idim + 3), j1 = a.N(idim + 4), j2 = a.N(idim + 5);
    if (i1 < 1 || i1 > i2 || i2 > a.N(idim) || j1 < 1 || j1 > j2 || j2 > a.N(idim + 1)) {
        tx_output("%s: Index range outside the array\n", a.name());
        return false;
    }
    return true;
}

bool transformationFits(const procedureArguments &a, int k) {
    // Exactly six, not at least six. A missing array has 0 elements and is refused here too.
    if (elementsOf(a.A(k)) != 6) {
        tx_output("%s: Transformation matrix must have exactly 6 elements\n", a.name());
        return false;
    }
    return true;
}

// Stops at the first array that is too short, so one message is printed however many fail. A count
// n of zero or less passes even with missing arrays, which is why the callers test n > 0 and
// present() again before they draw.
bool enoughElements(const procedureArguments &a, std::initializer_list<int> arrays, long n,
                    const char *message) {
    for (int k : arrays)
        if (elementsOf(a.A(k)) < n) {
            tx_output("%s: %s\n", a.name(), message);
            return false;
        }
    return true;
}

// A new temporary R4 array of n elements holding the values.
Fits *newRealVector(const float *values, int n) {
    Fits *f = newTempFits();
    // When the array can't be created there is no storage to copy into, so the temporary is
    // returned without the values.
    if (!f->create(n, 1, Fits::R4)) return f;
    std::memcpy(f->r4data, values, sizeof(float) * static_cast<size_t>(n));
    return f;
}

// An R4 copy of a by-reference array, for the cursor routines that fill it.
Fits *realCopy(const Fits *source) {
    // The conversion to R4 is done on the temporary, so the source keeps its own type and values
    // while the cursor routine writes its points.
    Fits *f = newTempFits();
    if (source && source->elementCount > 0) {
        f->copy(*source);
        f->setType(Fits::R4);
    }
    return f;
}

// Selects the router call in runCursorRoutine. The point and outline kinds also pass argument 5
// on, which the line kind doesn't have.
enum cursorKind { lineCursor, pointCursor, outlineCursor };

// PGLCUR, PGNCUR, PGOLIN on R4 copies of V3 and V4; the frame stores the
// copies and the count back under the write side of the data lock, and no
// lock is held while the cursor is read.
bool runCursorRoutine(procedureArguments &a, cursorKind kind) {
    Fits *x = realCopy(a.A(3));
    Fits *y = realCopy(a.A(4));
    // The cursor routine may write up to maxpt points into both arrays, so the limit is cut to the
    // shorter one. With MAXPT 100 and arrays of 50 and 40 elements, maxpt becomes 40. A negative
    // MAXPT becomes 0.
    const long room = std::min(elementsOf(x), elementsOf(y));
    const int maxpt = static_cast<int>(std::max(0L, std::min<long>(a.N(1), room)));
    // The count is input as well as output: the points already in the arrays are handed to the
    // routine. A variable that doesn't hold an integer starts at 0, and the value is held within
    // 0..maxpt, so a stored 60 with maxpt 40 starts at 40.
    int npt = std::max(0, std::min(a.V(2).type == typeCon ? a.V(2).lvalue : 0, maxpt));
    // Without room for a single point the cursor isn't called, but the copies and a count of 0 are
    // still stored below.
    if (maxpt > 0) {
        switch (kind) {
        case lineCursor: pgRouterLineCursor(maxpt, &npt, x->r4data, y->r4data); break;
        case pointCursor:
            pgRouterPointCursor(maxpt, &npt, x->r4data, y->r4data, a.N(5));
            break;
        case outlineCursor:
            pgRouterOutlineCursor(maxpt, &npt, x->r4data, y->r4data, a.N(5));
            break;
        }
    }
    a.V(3) = makeFitsValue(x);
    a.V(4) = makeFitsValue(y);
    a.storeInteger(2, npt);
    return true;
}

// A refusal of the shared bounds as the routine's console line; true when
// there is none.
bool accepted(const procedureArguments &a, const std::string &refusal) {
    // The bounds functions return their reason as text, and an empty string means there is no
    // objection. Callers return false on a refusal, before the PGPLOT call is made.
    if (refusal.empty()) return true;
    tx_output("%s: %s\n", a.name(), refusal.c_str());
    return false;
}

// Every number handed over by value within the bound giza needs.
bool finiteNumbers(const procedureArguments &a) {
    // Arguments are numbered from 1 to a.count inclusive. By-reference positions are skipped,
    // since they name variables that mostly receive results. The check is told whether the
    // argument is a real, because dvalue holds its number only in that case.
    for (int k = 1; k <= a.count; ++k) {
        if (a.isByReference(k)) continue;
        const conValue &v = a.value(k);
        if (!accepted(a, pgNumberRefusal(k, v.type == typeDbl, v.dvalue))) return false;
    }
    return true;
}

} // namespace

// Every body hands the picture of an on-screen device to its window after
// the call (unless buffering is in force). PGBODY is for the routines that
// need no device (opening, closing and selecting devices, the device list,
// the cursor routines, which answer "no cursor" by themselves, and pure
// computations); every other routine is a PGDRAW: with no device open it
// prints one line and calls nothing.
#define PGBODY(routine)                                                                            \
    static bool routine##Body(procedureArguments &a);                                              \
    bool procedure##routine(procedureArguments &args) {                                            \
        pgRouterRoutine(args.name());                                                              \
        const bool ok = routine##Body(args);                                                       \
        pgRouterAfterCall();                                                                       \
        return ok;                                                                                 \
    }                                                                                              \
    static bool routine##Body(procedureArguments &a)
// Expands to a declaration of the body, the public procedure that wraps it, and the header of the
// body, so the braces after PGDRAW(name) become the body itself. The device test and the number
// check come first; if either fails, neither the body nor pgRouterAfterCall runs. Once the body
// has run, pgRouterAfterCall follows even when it returned false. PGBODY makes neither test, so a
// routine moved there loses both.
#define PGDRAW(routine)                                                                            \
    static bool routine##Body(procedureArguments &a);                                              \
    bool procedure##routine(procedureArguments &args) {                                            \
        if (!pgRouterRequireDevice(args.name()) || !finiteNumbers(args)) return false;             \
        const bool ok = routine##Body(args);                                                       \
        pgRouterAfterCall();                                                                       \
        return ok;                                                                                 \
    }                                                                                              \
    static bool routine##Body(procedureArguments &a)

// ---- Plain procedures ------------------------------------------------------------------

PGDRAW(Pgarro) {
    cpgarro(F(a, 1), F(a, 2), F(a, 3), F(a, 4));
    return true;
}
PGBODY(Pgask) {
    pgRouterAsk(I(a, 1));
    return true;
}
PGDRAW(Pgaxis) {
    // The tick step (8) and the number of subdivisions (9) are judged together with the axis end
    // values (6 and 7), because the number of ticks follows from the range divided by the step.
    // The leading 8 and 9 are the argument positions.
    if (!accepted(a, pgAxisTicksRefusal(8, 9, a.R(8), a.R(9), a.R(6), a.R(7)))) return false;
    zzpgaxis(S(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), I(a, 9),
             F(a, 10), F(a, 11), F(a, 12), F(a, 13), F(a, 14));
    return true;
}
PGDRAW(Pgbbuf) {
    (void)a;
    pgRouterBeginBuffer();
    return true;
}
// PGBEG reports success as exactly 1, and any other status makes the procedure fail.
PGBODY(Pgbeg) { return pgRouterBegin(I(a, 1), S(a, 2), I(a, 3), I(a, 4)) == 1; }
PGDRAW(Pgbox) {
    // Arguments 2 and 5 are the tick intervals in x and y. They are checked before the box is
    // drawn, as in Pgtbox, which has the same argument layout.
    if (!accepted(a, pgBoxTicksRefusal(a.R(2), a.R(5)))) return false;
    cpgbox(S(a, 1), F(a, 2), I(a, 3), S(a, 4), F(a, 5), I(a, 6));
    return true;
}
PGDRAW(Pgcirc) {
    if (!accepted(a, pgCircleRefusal(a.R(3)))) return false;
    cpgcirc(F(a, 1), F(a, 2), F(a, 3));
    return true;
}
PGBODY(Pgclos) {
    (void)a;
    pgRouterClose();
    return true;
}
PGDRAW(Pgdraw) {
    zzpgdraw(F(a, 1), F(a, 2));
    return true;
}
PGDRAW(Pgebuf) {
    (void)a;
    pgRouterEndBuffer();
    return true;
}
PGBODY(Pgend) {
    (void)a;
    pgRouterEnd();
    return true;
}
PGDRAW(Pgenv) {
    pgRouterEnv(F(a, 1), F(a, 2), F(a, 3), F(a, 4), I(a, 5), I(a, 6));
    return true;
}
PGDRAW(Pgeras) {
    (void)a;
    cpgeras();
    return true;
}
PGDRAW(Pgerr1) {
    cpgerr1(I(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5));
    return true;
}
PGDRAW(Pgetxt) {
    (void)a;
    zzpgetxt();
    return true;
}
PGDRAW(Pgiden) {
    (void)a;
    cpgiden();
    return true;
}
PGDRAW(Pglab) {
    cpglab(S(a, 1), S(a, 2), S(a, 3));
    return true;
}
PGBODY(Pgldev) {
    (void)a;
    pgRouterListDevices();
    return true;
}
PGDRAW(Pgmove) {
    zzpgmove(F(a, 1), F(a, 2));
    return true;
}
PGDRAW(Pgmtxt) {
    cpgmtxt(S(a, 1), F(a, 2), F(a, 3), F(a, 4), S(a, 5));
    return true;
}
// PGOPEN returns a positive device identifier on success and zero or a negative number on failure,
// so the test differs from the one for Pgbeg.
PGBODY(Pgopen) { return pgRouterOpen(S(a, 1)) > 0; }
PGDRAW(Pgpage) {
    (void)a;
    pgRouterPage();
    return true;
}
PGDRAW(Pgpanl) {
    cpgpanl(I(a, 1), I(a, 2));
    return true;
}
PGDRAW(Pgpap) {
    cpgpap(F(a, 1), F(a, 2));
    return true;
}
PGDRAW(Pgpt1) {
    cpgpt1(F(a, 1), F(a, 2), I(a, 3));
    return true;
}
PGDRAW(Pgptxt) {
    cpgptxt(F(a, 1), F(a, 2), F(a, 3), F(a, 4), S(a, 5));
    return true;
}
PGDRAW(Pgrect) {
    cpgrect(F(a, 1), F(a, 2), F(a, 3), F(a, 4));
    return true;
}
PGDRAW(Pgsah) {
    cpgsah(I(a, 1), F(a, 2), F(a, 3));
    return true;
}
PGDRAW(Pgsave) {
    (void)a;
    cpgsave();
    return true;
}
PGDRAW(Pgunsa) {
    (void)a;
    cpgunsa();
    return true;
}
PGDRAW(Pgscf) {
    cpgscf(I(a, 1));
    return true;
}
PGDRAW(Pgsch) {
    // The height is tested in double precision, before F() narrows it.
    if (!accepted(a, pgCharacterHeightRefusal(a.R(1)))) return false;
    cpgsch(F(a, 1));
    return true;
}
PGDRAW(Pgsci) {
    cpgsci(I(a, 1));
    return true;
}
PGDRAW(Pgscir) {
    cpgscir(I(a, 1), I(a, 2));
    return true;
}
PGDRAW(Pgsclp) {
    cpgsclp(I(a, 1));
    return true;
}
PGDRAW(Pgscr) {
    zzpgscr(I(a, 1), F(a, 2), F(a, 3), F(a, 4));
    return true;
}
PGDRAW(Pgscrl) {
    zzpgscrl(F(a, 1), F(a, 2));
    return true;
}
PGDRAW(Pgscrn) {
    int error = 0;
    zzpgscrn(I(a, 1), S(a, 2), &error);
    return true;
}
PGDRAW(Pgsfs) {
    cpgsfs(I(a, 1));
    return true;
}
PGDRAW(Pgshls) {
    zzpgshls(I(a, 1), F(a, 2), F(a, 3), F(a, 4));
    return true;
}
PGDRAW(Pgshs) {
    cpgshs(F(a, 1), F(a, 2), F(a, 3));
    return true;
}
PGDRAW(Pgsitf) {
    zzpgsitf(I(a, 1));
    return true;
}
PGBODY(Pgslct) {
    pgRouterSelect(I(a, 1));
    return true;
}
PGDRAW(Pgsls) {
    cpgsls(I(a, 1));
    return true;
}
PGDRAW(Pgslw) {
    cpgslw(I(a, 1));
    return true;
}
PGDRAW(Pgstbg) {
    cpgstbg(I(a, 1));
    return true;
}
PGDRAW(Pgsubp) {
    cpgsubp(I(a, 1), I(a, 2));
    return true;
}
PGDRAW(Pgsvp) {
    cpgsvp(F(a, 1), F(a, 2), F(a, 3), F(a, 4));
    return true;
}
PGDRAW(Pgswin) {
    cpgswin(F(a, 1), F(a, 2), F(a, 3), F(a, 4));
    return true;
}
PGDRAW(Pgtbox) {
    if (!accepted(a, pgBoxTicksRefusal(a.R(2), a.R(5)))) return false;
    cpgtbox(S(a, 1), F(a, 2), I(a, 3), S(a, 4), F(a, 5), I(a, 6));
    return true;
}
PGDRAW(Pgtext) {
    cpgtext(F(a, 1), F(a, 2), S(a, 3));
    return true;
}
PGDRAW(Pgtick) {
    zzpgtick(F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), F(a, 9),
             S(a, 10));
    return true;
}
PGDRAW(Pgupdt) {
    (void)a;
    pgRouterUpdate();
    return true;
}
PGDRAW(Pgvsiz) {
    cpgvsiz(F(a, 1), F(a, 2), F(a, 3), F(a, 4));
    return true;
}
PGDRAW(Pgvstd) {
    (void)a;
    cpgvstd();
    return true;
}
PGDRAW(Pgwedg) {
    cpgwedg(S(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), S(a, 6));
    return true;
}
PGDRAW(Pgwnad) {
    cpgwnad(F(a, 1), F(a, 2), F(a, 3), F(a, 4));
    return true;
}

// ---- Procedures with arrays ----------------------------------------------------------------

PGDRAW(Pgbin) {
    const int n = I(a, 1);
    // Both arrays need at least n elements. A longer array is fine and only its first n elements
    // are used; n of zero or less passes and draws nothing.
    if (n > elementsOf(a.A(2)) || n > elementsOf(a.A(3))) {
        tx_output("%s: Inconsistent number of points\n", a.name());
        return false;
    }
    floatView x(a.A(2)), d(a.A(3));
    // Argument 4 is a number in the language but a flag in C, so any nonzero value counts as true.
    if (n > 0 && x.present() && d.present()) cpgbin(n, x.data(), d.data(), I(a, 4) != 0);
    return true;
}

namespace {

// PGCONB, PGCONS, PGCONT: A1, IDIM .. J2, levels A8, N9, tr A10.
bool contourChecks(const procedureArguments &a) {
    if (!dimensionsFit(a, 1, 2, "Args 2 and 3 don't match given array")) return false;
    if (!rangeFits(a, 2)) return false;
    // The sign of the level count is a PGPLOT option and not part of the size: -5 still needs five
    // levels in argument 8. Widening to long before labs keeps the most negative int from
    // overflowing where long is wider than int.
    if (elementsOf(a.A(8)) < std::labs(static_cast<long>(a.N(9)))) {
        tx_output("%s: Args 8 and 9 don't match\n", a.name());
        return false;
    }
    return transformationFits(a, 10);
}

} // namespace

PGDRAW(Pgconb) {
    if (!contourChecks(a)) return false;
    floatView m(a.A(1)), c(a.A(8)), tr(a.A(10));
    // The level array may be missing only when the level count is 0. If a view is empty the
    // routine draws nothing and still reports success, since the arguments themselves passed the
    // checks.
    if (!m.present() || !tr.present() || (a.N(9) != 0 && !c.present())) return true;
    // The same call as for Pgcons and Pgcont with one more argument, the value that marks blank
    // pixels.
    zzpgconb(m.data(), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7), c.data(), I(a, 9),
             tr.data(), F(a, 11));
    return true;
}
PGDRAW(Pgcons) {
    if (!contourChecks(a)) return false;
    floatView m(a.A(1)), c(a.A(8)), tr(a.A(10));
    if (!m.present() || !tr.present() || (a.N(9) != 0 && !c.present())) return true;
    cpgcons(m.data(), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7), c.data(), I(a, 9),
            tr.data());
    return true;
}
PGDRAW(Pgcont) {
    if (!contourChecks(a)) return false;
    floatView m(a.A(1)), c(a.A(8)), tr(a.A(10));
    if (!m.present() || !tr.present() || (a.N(9) != 0 && !c.present())) return true;
    cpgcont(m.data(), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7), c.data(), I(a, 9),
            tr.data());
    return true;
}
PGDRAW(Pgconf) {
    if (!dimensionsFit(a, 1, 2, "Args 2 and 3 don't match given array")) return false;
    // The two levels here are the scalars 8 and 9, not an array with a count, so contourChecks
    // doesn't apply and the checks are made one by one.
    if (!rangeFits(a, 2) || !transformationFits(a, 10)) return false;
    floatView m(a.A(1)), tr(a.A(10));
    if (!m.present() || !tr.present()) return true;
    zzpgconf(m.data(), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7), F(a, 8), F(a, 9),
             tr.data());
    return true;
}
PGDRAW(Pgconl) {
    if (!dimensionsFit(a, 1, 2, "Args 2 and 3 don't match given array")) return false;
    // With a single level in argument 8 the transformation moves up to position 9, one earlier
    // than in the other contour routines.
    if (!rangeFits(a, 2) || !transformationFits(a, 9)) return false;
    floatView m(a.A(1)), tr(a.A(9));
    if (!m.present() || !tr.present()) return true;
    zzpgconl(m.data(), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7), F(a, 8), tr.data(),
             S(a, 10), I(a, 11), I(a, 12));
    return true;
}
PGDRAW(Pgctab) {
    const int n = I(a, 5);
    // The levels and the three colour components are parallel arrays, so each of the four must
    // supply n entries.
    if (!enoughElements(a, {1, 2, 3, 4}, n, "Inconsistent number of color entries")) return false;
    floatView l(a.A(1)), r(a.A(2)), g(a.A(3)), b(a.A(4));
    if (n > 0 && l.present() && r.present() && g.present() && b.present())
        zzpgctab(l.data(), r.data(), g.data(), b.data(), n, F(a, 6), F(a, 7));
    return true;
}
PGDRAW(Pgerrb) {
    // Argument 1 is the direction of the error bars, so the count is argument 2 here, while Pgerrx
    // and Pgerry have it first.
    const int n = I(a, 2);
    if (!enoughElements(a, {3, 4, 5}, n, "Inconsistent number of array elements")) return false;
    floatView x(a.A(3)), y(a.A(4)), e(a.A(5));
    if (n > 0 && x.present() && y.present() && e.present())
        cpgerrb(I(a, 1), n, x.data(), y.data(), e.data(), F(a, 6));
    return true;
}
PGDRAW(Pgerrx) {
    const int n = I(a, 1);
    if (!enoughElements(a, {2, 3, 4}, n, "Inconsistent number of array elements")) return false;
    floatView x1(a.A(2)), x2(a.A(3)), y(a.A(4));
    if (n > 0 && x1.present() && x2.present() && y.present())
        cpgerrx(n, x1.data(), x2.data(), y.data(), F(a, 5));
    return true;
}
PGDRAW(Pgerry) {
    const int n = I(a, 1);
    if (!enoughElements(a, {2, 3, 4}, n, "Inconsistent number of array elements")) return false;
    floatView x(a.A(2)), y1(a.A(3)), y2(a.A(4));
    if (n > 0 && x.present() && y1.present() && y2.present())
        cpgerry(n, x.data(), y1.data(), y2.data(), F(a, 5));
    return true;
}

namespace {

// PGGRAY and PGIMAG share their checks; the image transfer function is
// applied before giza renders.
bool imageRoutine(procedureArguments &a, bool gray) {
    // Both routines have the same argument layout, with the two limits of the value scale in 8 and
    // 9, so one set of checks serves both and the flag only picks the final call.
    if (!dimensionsFit(a, 1, 2, "Dimensions don't match given array")) return false;
    if (!rangeFits(a, 2) || !transformationFits(a, 10)) return false;
    floatView m(a.A(1)), tr(a.A(10));
    if (!m.present() || !tr.present()) return true;
    if (gray)
        zzpggray(m.data(), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7), F(a, 8),
                 F(a, 9), tr.data());
    else
        zzpgimag(m.data(), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7), F(a, 8),
                 F(a, 9), tr.data());
    return true;
}

} // namespace

PGDRAW(Pggray) { return imageRoutine(a, true); }
PGDRAW(Pgimag) { return imageRoutine(a, false); }

PGDRAW(Pghi2d) {
    if (!dimensionsFit(a, 1, 2, "Dimensions don't match given array")) return false;
    if (!rangeFits(a, 2)) return false;
    // rangeFits accepts a single column, but this histogram needs at least two, so equal indices
    // are refused here.
    if (a.N(5) <= a.N(4)) {
        tx_output("%s: IX2 must be greater than IX1\n", a.name());
        return false;
    }
    // The range holds span + 1 columns, so the abscissae and the work array each need more than
    // span elements. For I1 3 and I2 7 the span is 4: five elements pass and four are refused.
    const long span = static_cast<long>(a.N(5)) - a.N(4);
    if (elementsOf(a.A(8)) <= span) {
        tx_output("%s: Number of elements of abscissae too small\n", a.name());
        return false;
    }
    if (elementsOf(a.A(12)) <= span) {
        tx_output("%s: Work array too small\n", a.name());
        return false;
    }
    floatView m(a.A(1)), x(a.A(8)), work(a.A(12));
    if (!m.present() || !x.present() || !work.present()) return true;
    // PGHI2D writes its work array: a private copy, never the variable's.
    std::vector<float> ylims(work.data(), work.data() + work.count());
    zzpghi2d(m.data(), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7), x.data(), I(a, 9),
             F(a, 10), I(a, 11) != 0, ylims.data());
    return true;
}
PGDRAW(Pghist) {
    const int n = I(a, 1);
    if (!enoughElements(a, {2}, n, "Inconsistent number of array elements")) return false;
    // Judges the number of points together with the number of bins, before the data are converted
    // or drawn.
    if (!accepted(a, pgHistogramRefusal(n, I(a, 5)))) return false;
    floatView d(a.A(2));
    if (n > 0 && d.present()) cpghist(n, d.data(), F(a, 3), F(a, 4), I(a, 5), I(a, 6));
    return true;
}

namespace {

// Serves the routines whose C call takes just a count and two arrays. Pgpt needs a symbol as well
// and so repeats the same steps in its own body.
bool pointsRoutine(procedureArguments &a, void (*draw)(int, const float *, const float *)) {
    const int n = I(a, 1);
    if (!enoughElements(a, {2, 3}, n, "Inconsistent number of points")) return false;
    floatView x(a.A(2)), y(a.A(3));
    if (n > 0 && x.present() && y.present()) draw(n, x.data(), y.data());
    return true;
}

} // namespace

PGDRAW(Pgline) { return pointsRoutine(a, zzpgline); }
PGDRAW(Pgpoly) { return pointsRoutine(a, cpgpoly); }
PGDRAW(Pgpt) {
    const int n = I(a, 1);
    if (!enoughElements(a, {2, 3}, n, "Inconsistent number of points")) return false;
    floatView x(a.A(2)), y(a.A(3));
    if (n > 0 && x.present() && y.present()) cpgpt(n, x.data(), y.data(), I(a, 4));
    return true;
}
PGDRAW(Pgpnts) {
    const int n = I(a, 1), ns = I(a, 5);
    if (!enoughElements(a, {2, 3}, n, "Inconsistent number of points")) return false;
    // Points and symbols have separate counts, so the symbol array is measured against ns and not
    // against n.
    if (!enoughElements(a, {4}, ns, "Inconsistent number of symbols")) return false;
    floatView x(a.A(2)), y(a.A(3)), s(a.A(4));
    // Returning before the symbols are converted means that a call without points succeeds
    // whatever the symbol array holds.
    if (n <= 0 || !x.present() || !y.present()) return true;
    std::vector<int> symbols;
    // The symbols arrive as reals and must become integers for PGPNTS. The routine name and the
    // argument number 4 are passed along to identify the argument, and a failed conversion ends
    // the procedure before anything is drawn.
    if (!integerElementsOf(a.name(), 4, s.data(), s.count(), ns, symbols)) return false;
    zzpgpnts(n, x.data(), y.data(), symbols.data(), ns);
    return true;
}
PGDRAW(Pgpixl) {
    const int idim = I(a, 2), jdim = I(a, 3);
    // Must come before the subtractions below: with ordered indices, ni and nj are at least 1. The
    // element count of the array goes to pgPixelCells together with IDIM and JDIM.
    if (!rangeFits(a, 2)) return false;
    floatView v(a.A(1));
    std::vector<int> cells;
    if (!accepted(a, pgPixelCells(1, v.data(), v.count(), idim, jdim, I(a, 4), I(a, 5), I(a, 6),
                                  I(a, 7), cells)))
        return false;
    // The cells are handed on as an array of their own, ni by nj, with the full range 1..ni,
    // 1..nj. For I1 5, I2 8, J1 2 and J2 3 that is a 4 by 2 array. The original indices no longer
    // apply to it.
    const int ni = I(a, 5) - I(a, 4) + 1, nj = I(a, 7) - I(a, 6) + 1;
    // An empty target area is a success without drawing. The test follows the checks, so wrong
    // indices or cells are still reported.
    if (pgPixelAreaEmpty(F(a, 8), F(a, 9), F(a, 10), F(a, 11))) return true;
    zzpgpixl(cells.data(), ni, nj, 1, ni, 1, nj, F(a, 8), F(a, 9), F(a, 10), F(a, 11));
    return true;
}
PGDRAW(Pgvect) {
    const Fits *u = a.A(1), *v = a.A(2);
    // Both components must have the same shape. IDIM has to equal the first axis exactly, because
    // it is the row length used to find each element, while JDIM may be smaller: 20 by 10 arrays
    // pass with IDIM 20 and JDIM 8. Two missing arrays agree with each other at 0, but rangeFits
    // then refuses the zero IDIM.
    if (naxis1Of(u) != naxis1Of(v) || naxis2Of(u) != naxis2Of(v) || a.N(3) != naxis1Of(u) ||
        a.N(4) > naxis2Of(u)) {
        tx_output("%s: Inconsistent array sizes\n", a.name());
        return false;
    }
    if (!rangeFits(a, 3) || !transformationFits(a, 11)) return false;
    floatView fu(u), fv(v), tr(a.A(11));
    if (!fu.present() || !fv.present() || !tr.present()) return true;
    cpgvect(fu.data(), fv.data(), I(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7), I(a, 8), F(a, 9),
            I(a, 10), tr.data(), F(a, 12));
    return true;
}

// ---- Procedures with outputs ------------------------------------------------------------------

PGBODY(Pgband) {
    // The variables are read first because the position is input as well as output; a variable
    // without a number gives 0.
    float x = numberOf(a.V(5)), y = numberOf(a.V(6));
    char ch = 0;
    pgRouterBand(I(a, 1), I(a, 2), F(a, 3), F(a, 4), &x, &y, &ch);
    a.storeReal(5, x);
    a.storeReal(6, y);
    // ch stays 0 when no key was delivered, and the variable then receives an empty string instead
    // of a one-character one.
    storeText(a, 7, &ch, ch ? 1 : 0);
    return true;
}
PGBODY(Pgcurs) {
    float x = numberOf(a.V(1)), y = numberOf(a.V(2));
    char ch = 0;
    pgRouterCursor(&x, &y, &ch);
    a.storeReal(1, x);
    a.storeReal(2, y);
    storeText(a, 3, &ch, ch ? 1 : 0);
    return true;
}
PGBODY(Pglcur) { return runCursorRoutine(a, lineCursor); }
PGBODY(Pgncur) { return runCursorRoutine(a, pointCursor); }
PGBODY(Pgolin) { return runCursorRoutine(a, outlineCursor); }
PGDRAW(Pglen) {
    float xl = 0, yl = 0;
    zzpglen(I(a, 1), S(a, 2), &xl, &yl);
    a.storeReal(3, xl);
    a.storeReal(4, yl);
    return true;
}
PGBODY(Pgnumb) {
    char buffer[256] = {0};
    // The length goes in as the size of the buffer and comes back as the length of the text. It is
    // then clamped and cut at the first zero byte, and the same result is used for the string and
    // for the stored count, so the two agree.
    int length = sizeof(buffer);
    cpgnumb(I(a, 1), I(a, 2), I(a, 3), buffer, &length);
    length = std::max(0, std::min(length, 255));
    storeText(a, 4, buffer, static_cast<int>(strnlen(buffer, static_cast<size_t>(length))));
    a.storeInteger(5, static_cast<long>(strnlen(buffer, static_cast<size_t>(length))));
    return true;
}
PGBODY(Pgrnge) {
    float lo = 0, hi = 0;
    cpgrnge(F(a, 1), F(a, 2), &lo, &hi);
    a.storeReal(3, lo);
    a.storeReal(4, hi);
    return true;
}
PGDRAW(Pgqah) {
    int fs = 0;
    float angle = 0, barb = 0;
    cpgqah(&fs, &angle, &barb);
    a.storeInteger(1, fs);
    a.storeReal(2, angle);
    a.storeReal(3, barb);
    return true;
}

// For the queries with one integer result and no input. Each expansion is a PGDRAW, so it needs an
// open device, and the result starts at 0 before the call.
#define PG_ONE_INTEGER(name, call)                                                                 \
    PGDRAW(name) {                                                                                 \
        int v = 0;                                                                                 \
        call(&v);                                                                                  \
        a.storeInteger(1, v);                                                                      \
        return true;                                                                               \
    }
PG_ONE_INTEGER(Pgqcf, cpgqcf)
PG_ONE_INTEGER(Pgqci, cpgqci)
PG_ONE_INTEGER(Pgqclp, cpgqclp)
PG_ONE_INTEGER(Pgqfs, cpgqfs)
PG_ONE_INTEGER(Pgqitf, zzpgqitf)
PG_ONE_INTEGER(Pgqls, cpgqls)
PG_ONE_INTEGER(Pgqlw, cpgqlw)
PG_ONE_INTEGER(Pgqtbg, cpgqtbg)
#undef PG_ONE_INTEGER

PGBODY(Pgqndt) {
    int n = 0;
    pgRouterDeviceTypeCount(&n);
    a.storeInteger(1, n);
    return true;
}
PGBODY(Pgqid) {
    a.storeInteger(1, pgRouterCurrentId());
    return true;
}
PGDRAW(Pgqch) {
    float size = 0;
    cpgqch(&size);
    a.storeReal(1, size);
    return true;
}
PGDRAW(Pgqcir) {
    int lo = 0, hi = 0;
    cpgqcir(&lo, &hi);
    a.storeInteger(1, lo);
    a.storeInteger(2, hi);
    return true;
}
PGDRAW(Pgqcol) {
    int lo = 0, hi = 0;
    pgRouterQueryColourRange(&lo, &hi);
    a.storeInteger(1, lo);
    a.storeInteger(2, hi);
    return true;
}
PGDRAW(Pgqcr) {
    float r = 0, g = 0, b = 0;
    // Argument 1 is the colour index asked for, so the three components go to positions 2 to 4.
    zzpgqcr(I(a, 1), &r, &g, &b);
    a.storeReal(2, r);
    a.storeReal(3, g);
    a.storeReal(4, b);
    return true;
}
PGDRAW(Pgqcs) {
    float x = 0, y = 0;
    zzpgqcs(I(a, 1), &x, &y);
    a.storeReal(2, x);
    a.storeReal(3, y);
    return true;
}
PGBODY(Pgqdt) {
    char type[256] = {0}, description[256] = {0};
    // Each length is set to its buffer's size before the call and holds the length of the returned
    // text afterwards, which is what storeText needs.
    int typeLength = 256, descriptionLength = 256, interactive = 0;
    pgRouterDeviceType(I(a, 1), type, &typeLength, description, &descriptionLength, &interactive);
    storeText(a, 2, type, typeLength);
    a.storeInteger(3, typeLength);
    storeText(a, 4, description, descriptionLength);
    a.storeInteger(5, descriptionLength);
    a.storeInteger(6, interactive);
    return true;
}
PGDRAW(Pgqhs) {
    float angle = 0, separation = 0, phase = 0;
    cpgqhs(&angle, &separation, &phase);
    a.storeReal(1, angle);
    a.storeReal(2, separation);
    a.storeReal(3, phase);
    return true;
}
PGBODY(Pgqinf) {
    char value[256] = {0};
    int length = 256;
    pgRouterQueryInfo(S(a, 1), value, &length);
    storeText(a, 2, value, length);
    a.storeInteger(3, length);
    return true;
}
PGDRAW(Pgqpos) {
    float x = 0, y = 0;
    zzpgqpos(&x, &y);
    a.storeReal(1, x);
    a.storeReal(2, y);
    return true;
}
PGDRAW(Pgqtxt) {
    float xb[4] = {0, 0, 0, 0}, yb[4] = {0, 0, 0, 0};
    cpgqtxt(F(a, 1), F(a, 2), F(a, 3), F(a, 4), S(a, 5), xb, yb);
    // The corner coordinates are stored as new four-element arrays that replace the values of the
    // variables, so the arrays held before are not written to.
    a.V(6) = makeFitsValue(newRealVector(xb, 4));
    a.V(7) = makeFitsValue(newRealVector(yb, 4));
    return true;
}

// Argument 1 selects the units, so the limits start at position 2, in the order x1, x2, y1, y2
// that the calls use. Pgqwin has no units argument, stores from position 1 and is written out
// separately.
#define PG_FOUR_LIMITS(name, call)                                                                 \
    PGDRAW(name) {                                                                                 \
        float x1 = 0, x2 = 0, y1 = 0, y2 = 0;                                                      \
        call(I(a, 1), &x1, &x2, &y1, &y2);                                                         \
        a.storeReal(2, x1);                                                                        \
        a.storeReal(3, x2);                                                                        \
        a.storeReal(4, y1);                                                                        \
        a.storeReal(5, y2);                                                                        \
        return true;                                                                               \
    }
PG_FOUR_LIMITS(Pgqvp, zzpgqvp)
PG_FOUR_LIMITS(Pgqvsz, zzpgqvsz)
#undef PG_FOUR_LIMITS

PGDRAW(Pgqwin) {
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    cpgqwin(&x1, &x2, &y1, &y2);
    a.storeReal(1, x1);
    a.storeReal(2, x2);
    a.storeReal(3, y1);
    a.storeReal(4, y2);
    return true;
}
