// Entry points with result arguments: console lines read into values, the
// centroid and the non-zero bounding box of an array. The language's read,
// centroid and limits procedures call them too.
#include "entriesMeasure.h"

#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "Fits.h"
#include "argumentCheckers.h"
#include "resultArguments.h"
#include "interpreterMain.h"
#include "temporaries.h"
#include "txNumeric.h"
#include "txOutput.h"

namespace {

// Fills the caller's variables from console lines or from measurements of an array. Each entry
// point first runs checkProcedureArguments under its procedure's name, then hands the addresses of
// its results to a shared helper, so the overloads differ only in the list they build. The read
// forms end in readValueLines, which picks the conversion by the type a variable already has. The
// centroid and limits forms pass their results through typedResult for the check and store them
// with storeRealResult or storeIntegerResult. An image value without an array gives zeros there.
void centroidInto(const davaveType &image, davaveType *x, davaveType *y, davaveType *z) {
    double cx = 0, cy = 0, cz = 0;
    // The third coordinate (and a search over all planes) only when asked.
    if (image.fvalue) image.fvalue->centroid(&cx, &cy, z ? &cz : nullptr);
    storeRealResult(*x, cx);
    if (y) storeRealResult(*y, cy);
    if (z) storeRealResult(*z, cz);
}

// Stores the bounds by position, so the list must follow the order x1, x2, y1, y2, z1, z2 and hold
// no more than six pointers, the size of b. None of them may be null, as each is dereferenced.
void limitsInto(const davaveType &image, std::initializer_list<davaveType *> results) {
    int b[6] = {0, 0, 0, 0, 0, 0};
    // All six bounds are computed however few are wanted; the surplus ones are dropped.
    if (image.fvalue) image.fvalue->limits(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
    int k = 0;
    // With three results, b[0], b[1] and b[2] are stored and b[3] to b[5] stay unused.
    for (davaveType *r : results) storeIntegerResult(*r, b[k++]);
}

} // namespace

// The type of each value is an input here: it must be set before the call and is left unchanged.
// The array must hold count valid pointers, and the lines are assigned in its order.
void readValueLines(const txString &prompt, davaveType *const *values, int count) {
    // The prompt goes in as an argument of "%s", so a percent sign inside it is printed and not
    // taken as a format.
    tx_output("%s", prompt.c_str());
    for (int k = 0; k < count; ++k) {
        // The whole line, however long: a cut one could name another file.
        const txString line = readUserInputLine();
        davaveType &v = *values[k];
        // Only the field that belongs to the type is written; the other fields keep what they
        // held.
        switch (v.type) {
        case typeDbl:
            v.dvalue = strtod_l(line.c_str(), nullptr, cNumericLocale());
            // The explicit locale keeps the decimal sign independent of the process's own setting.
            // Text after the number is ignored, so "2.5 km" gives 2.5.
            break;
        case typeCon:
            // Conversion stops at the first character that is not part of an integer: "12.9" gives
            // 12.
            v.lvalue = static_cast<int32_t>(std::atol(line.c_str()));
            break;
        case typeStr:
            // The line is a local of this pass of the loop, so the value gets a temporary copy
            // that outlasts it.
            v.svalue = newTempStringCopy(line);
            break;
        default:
            break;
        }
    }
}

namespace {

// Bridges the braced lists of the overloads to the pointer and count of readValueLines. The vector
// copies the pointers, not the values, so the lines still land in the caller's variables. A prompt
// without a string is printed as an empty one.
void readChecked(davaveType &prompt, std::initializer_list<davaveType *> results) {
    const std::vector<davaveType *> values(results);
    readValueLines(prompt.svalue ? *prompt.svalue : txString(), values.data(), static_cast<int>(values.size()));
}

} // namespace

// The result goes to the check as it is, without typedResult, because its present type decides how
// the line is read.
void davaveProcedure_read(davaveType prompt, davaveType &r1) {
    checkProcedureArguments("read", prompt, r1);
    readChecked(prompt, {&r1});
}

// The order in the braces is the order of the input: the first line goes to r1, the second to r2.
// The wider overloads keep the same rule.
void davaveProcedure_read(davaveType prompt, davaveType &r1, davaveType &r2) {
    checkProcedureArguments("read", prompt, r1, r2);
    readChecked(prompt, {&r1, &r2});
}

void davaveProcedure_read(davaveType prompt, davaveType &r1, davaveType &r2, davaveType &r3) {
    checkProcedureArguments("read", prompt, r1, r2, r3);
    readChecked(prompt, {&r1, &r2, &r3});
}

void davaveProcedure_read(davaveType prompt, davaveType &r1, davaveType &r2, davaveType &r3, davaveType &r4) {
    checkProcedureArguments("read", prompt, r1, r2, r3, r4);
    readChecked(prompt, {&r1, &r2, &r3, &r4});
}

void davaveProcedure_read(davaveType prompt, davaveType &r1, davaveType &r2, davaveType &r3, davaveType &r4, davaveType &r5) {
    checkProcedureArguments("read", prompt, r1, r2, r3, r4, r5);
    readChecked(prompt, {&r1, &r2, &r3, &r4, &r5});
}

void davaveProcedure_read(davaveType prompt, davaveType &r1, davaveType &r2, davaveType &r3, davaveType &r4, davaveType &r5, davaveType &r6) {
    checkProcedureArguments("read", prompt, r1, r2, r3, r4, r5, r6);
    readChecked(prompt, {&r1, &r2, &r3, &r4, &r5, &r6});
}

void davaveProcedure_read(davaveType prompt, davaveType &r1, davaveType &r2, davaveType &r3, davaveType &r4, davaveType &r5, davaveType &r6, davaveType &r7) {
    checkProcedureArguments("read", prompt, r1, r2, r3, r4, r5, r6, r7);
    readChecked(prompt, {&r1, &r2, &r3, &r4, &r5, &r6, &r7});
}

void davaveProcedure_read(davaveType prompt, davaveType &r1, davaveType &r2, davaveType &r3, davaveType &r4, davaveType &r5, davaveType &r6, davaveType &r7, davaveType &r8) {
    checkProcedureArguments("read", prompt, r1, r2, r3, r4, r5, r6, r7, r8);
    readChecked(prompt, {&r1, &r2, &r3, &r4, &r5, &r6, &r7, &r8});
}

// Each result is named twice, in the check and in the list; one missing from the list would be
// checked but never read.
void davaveProcedure_read(davaveType prompt, davaveType &r1, davaveType &r2, davaveType &r3, davaveType &r4, davaveType &r5, davaveType &r6, davaveType &r7, davaveType &r8, davaveType &r9) {
    checkProcedureArguments("read", prompt, r1, r2, r3, r4, r5, r6, r7, r8, r9);
    readChecked(prompt, {&r1, &r2, &r3, &r4, &r5, &r6, &r7, &r8, &r9});
}

// The null y and z make the helper store x alone and leave out the third coordinate.
void davaveProcedure_centroid(davaveType image, davaveType &x) {
    checkProcedureArguments("centroid", image, typedResult(x));
    centroidInto(image, &x, nullptr, nullptr);
}

void davaveProcedure_centroid(davaveType image, davaveType &x, davaveType &y) {
    checkProcedureArguments("centroid", image, typedResult(x), typedResult(y));
    centroidInto(image, &x, &y, nullptr);
}

// Passing z is what makes the helper ask the array for the third coordinate.
void davaveProcedure_centroid(davaveType image, davaveType &x, davaveType &y, davaveType &z) {
    checkProcedureArguments("centroid", image, typedResult(x), typedResult(y), typedResult(z));
    centroidInto(image, &x, &y, &z);
}

// The shortest form gives the x range; each longer one adds the next bound in the fixed order.
void davaveProcedure_limits(davaveType image, davaveType &x1, davaveType &x2) {
    checkProcedureArguments("limits", image, typedResult(x1), typedResult(x2));
    limitsInto(image, {&x1, &x2});
}

// The third result is the lower y bound, b[2], without its upper partner.
void davaveProcedure_limits(davaveType image, davaveType &x1, davaveType &x2, davaveType &y1) {
    checkProcedureArguments("limits", image, typedResult(x1), typedResult(x2), typedResult(y1));
    limitsInto(image, {&x1, &x2, &y1});
}

void davaveProcedure_limits(davaveType image, davaveType &x1, davaveType &x2, davaveType &y1, davaveType &y2) {
    checkProcedureArguments("limits", image, typedResult(x1), typedResult(x2), typedResult(y1), typedResult(y2));
    limitsInto(image, {&x1, &x2, &y1, &y2});
}

void davaveProcedure_limits(davaveType image, davaveType &x1, davaveType &x2, davaveType &y1, davaveType &y2, davaveType &z1) {
    checkProcedureArguments("limits", image, typedResult(x1), typedResult(x2), typedResult(y1), typedResult(y2), typedResult(z1));
    limitsInto(image, {&x1, &x2, &y1, &y2, &z1});
}

// The full form uses up all six bounds, the most limitsInto can supply.
void davaveProcedure_limits(davaveType image, davaveType &x1, davaveType &x2, davaveType &y1, davaveType &y2, davaveType &z1, davaveType &z2) {
    checkProcedureArguments("limits", image, typedResult(x1), typedResult(x2), typedResult(y1), typedResult(y2), typedResult(z1), typedResult(z2));
    limitsInto(image, {&x1, &x2, &y1, &y2, &z1, &z2});
}
