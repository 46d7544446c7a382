#pragma once
// Entry points of the power, modulo and matrix-product operators and of
// element selection. pow, modulo and matrixmul change an array operand in
// place (converted to R4 first for pow and modulo) and return it shared -
// an array that anything else holds is copied for them first (entry::own);
// where gives a new temporary array.
#include "davaveType.h"

// A real for two numbers; an array raised element by element.
davaveType davaveFunction_pow(davaveType arg, davaveType arg1);
// The remainder with the truncated quotient (the sign of the dividend);
// a divisor 0 gives 0.
davaveType davaveFunction_modulo(davaveType arg, davaveType arg1);
// modulo working in the array of arg whoever holds it: for a procedure
// that wraps its own variable where it stands (cirrange).
davaveType moduloInPlace(davaveType arg, davaveType arg1);
// arg's array times a number, or its matrix product with an array (or
// with the array of a FITS file). A first operand that is not an array, or
// a file that cannot be read, gives a value of unknown type.
davaveType davaveFunction_matrixmul(davaveType arg, davaveType arg1);
// The 1-based storage-order indices of the elements e of arg for which
// "e cmp what" holds, as a new I4 array; [0] when none does. With
// elements, the count of the returned array is stored there as well.
davaveType davaveFunction_where(davaveType arg, const char *cmp, davaveType what);
davaveType davaveFunction_where(davaveType arg, const char *cmp, davaveType what,
                                davaveType &elements);
