// Image-processing procedures that change the array variable named first,
// in place (the frame holds the write side of the data lock around them).
// A false result of the array operation fails the statement.
#include "Fits.h"
#include "imageBuiltins.h"
#include "procedureDispatcher.h"

bool procedureFft(procedureArguments &args) {
    Fits *array = args.A(1);
    return !array || array->fft();
}

bool procedureReass(procedureArguments &args) {
    Fits *array = args.A(1);
    return !array || array->reass();
}

bool procedureCorrel(procedureArguments &args) {
    Fits *array = args.A(1);
    const Fits *other = args.A(2);
    if (!array) return true;
    if (!other) return false;
    return array->correlFft(*other);
}

bool procedureCenter(procedureArguments &args) {
    Fits *array = args.A(1);
    return !array || centerOnMaximum(*array);
}
