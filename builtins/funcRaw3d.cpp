// Function forms of the integral-field raw-frame reduction. The 256-element
// instrument's steps work on the first argument when it is an unshared
// temporary and on a new copy of it otherwise; the slitlet realignment
// writes into a new array. A failed step (status 0, and -1 for a step that
// did not apply) fails the call.
#include "raw3dBuiltins.h"

#include "Fits.h"
#include "functionDispatcher.h"
#include "raw3d.h"
#include "temporaries.h"
#include "txString.h"

namespace {

// Runs op on the working copy of the first argument, which becomes the
// result when op reports success.
template <typename Op> bool inPlace(builtinFunctionCall &call, Op &&op) {
    Fits *array = workingArray(call, 0);
    if (!array || !op(*array)) return false;
    setArrayResult(call, array);
    return true;
}

const char *textArgument(const builtinFunctionCall &call, int position) {
    const txString *s = call.value(position).svalue;
    return s ? s->c_str() : "";
}

double realArgument(const builtinFunctionCall &call, int position) {
    const conValue &v = call.value(position);
    return v.type == typeCon ? v.lvalue : v.dvalue;
}

template <typename Op> bool intoNewArray(builtinFunctionCall &call, Op &&op) {
    const Fits *source = call.value(0).fvalue;
    if (!source) return invalidFunctionArgument(call);
    Fits *array = newTempFits();
    if (!op(*source, *array)) {
        freeTempFits(array);
        return false;
    }
    setArrayResult(call, array);
    return true;
}

} // namespace

int vantriMode(int optionMask) { return optionMask == 1 ? 1 : optionMask == 2 ? 2 : 0; }

bool function3dmerge(builtinFunctionCall &call) {
    const Fits *second = call.value(1).fvalue;
    if (!second) return invalidFunctionArgument(call);
    const int tweak = call.argumentCount > 2 ? call.value(2).lvalue : 0;
    return inPlace(call, [&](Fits &a) { return a.merge3d(*second, tweak); });
}

bool function3dmegacal(builtinFunctionCall &call) {
    const char *run = textArgument(call, 1), *band = textArgument(call, 2);
    return inPlace(call, [&](Fits &a) { return megacal3d(a, run, band) > 0; });
}

bool function3dcal(builtinFunctionCall &call) {
    const Fits *map = call.value(1).fvalue;
    if (!map) return invalidFunctionArgument(call);
    return inPlace(call, [&](Fits &a) { return calibrate3d(a, *map) > 0; });
}

bool function3dcubin(builtinFunctionCall &call) {
    const int run = call.value(1).lvalue;
    const char band = textArgument(call, 2)[0];
    const float scale = static_cast<float>(realArgument(call, 3));
    return inPlace(call, [&](Fits &a) { return a.makeCube3d(run, band, scale) > 0; });
}

bool function3dexpand(builtinFunctionCall &call) {
    return inPlace(call, [&](Fits &a) { return expand3d(a) > 0; });
}

bool function3dnorm(builtinFunctionCall &call) {
    const char *file = textArgument(call, 1);
    return inPlace(call, [&](Fits &a) { return norm3d(a, file); });
}

bool functionVantricube(builtinFunctionCall &call) {
    const int mode = vantriMode(call.optionMask);
    return intoNewArray(call, [&](const Fits &f, Fits &r) { return vantri_cube(f, r, mode); });
}

bool functionVantriuncube(builtinFunctionCall &call) {
    const int mode = vantriMode(call.optionMask);
    return intoNewArray(call, [&](const Fits &f, Fits &r) { return vantri_uncube(f, r, mode); });
}

bool functionVantrishift(builtinFunctionCall &call) {
    const int mode = vantriMode(call.optionMask);
    return intoNewArray(call, [&](const Fits &f, Fits &r) { return vantri_shift(f, r, mode); });
}
