#pragma once
// The canonical text of a complex number: the real part, then the sign and
// the imaginary part followed by "i" ("3-i", "2.5i", "1+1.732051i"). Parts
// below 1e-10 in magnitude are left out (a real number reads as its real
// part alone, 0 + 0i as "0"); trailing zeros and a trailing point go.
#include "txString.h"

class txComplex;

// Six decimals before the zeros are stripped ("%f").
txString formatComplex(const txComplex &z);
// Two decimals ("%.2f"), for the viewer's readouts.
txString formatComplexShort(const txComplex &z);
