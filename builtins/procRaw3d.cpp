// Procedure forms of the 256-element integral-field reduction steps: each
// changes the array of the variable named first, under the write side of
// the data lock that the frame holds around in-place array bodies. A step
// that fails or does not apply fails the statement.
#include "raw3dBuiltins.h"

#include "Fits.h"
#include "procedureDispatcher.h"
#include "raw3d.h"
#include "txString.h"

namespace {

const char *textOf(const procedureArguments &args, int k) {
    const txString *s = args.S(k);
    return s ? s->c_str() : "";
}

} // namespace

bool procedure3dmerge(procedureArguments &args) {
    Fits *array = args.A(1);
    const Fits *second = args.A(2);
    if (!array || !second) return false;
    return array->merge3d(*second, args.count > 2 ? args.N(3) : 0);
}

bool procedure3dmegacal(procedureArguments &args) {
    Fits *array = args.A(1);
    return array && megacal3d(*array, textOf(args, 2), textOf(args, 3)) > 0;
}

bool procedure3dcal(procedureArguments &args) {
    Fits *array = args.A(1);
    const Fits *map = args.A(2);
    return array && map && calibrate3d(*array, *map) > 0;
}

bool procedure3dcubin(procedureArguments &args) {
    Fits *array = args.A(1);
    return array &&
           array->makeCube3d(args.N(2), textOf(args, 3)[0], static_cast<float>(args.R(4))) > 0;
}

bool procedure3dexpand(procedureArguments &args) {
    Fits *array = args.A(1);
    return array && expand3d(*array) > 0;
}

bool procedure3dnorm(procedureArguments &args) {
    Fits *array = args.A(1);
    return array && norm3d(*array, textOf(args, 2));
}
