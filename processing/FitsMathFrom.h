#pragma once
// The array maths functions of the built-ins for a source array that must
// stay as it is (a variable's): result := f(source) in one pass.
class Fits;

enum class ArrayMath { Sin, Cos, Tan, Sinh, Cosh, Tanh, Asin, Acos, Atan, Asinh, Acosh, Atanh, Exp, Ln, Log, Sqrt };

// An R4 source whose values lie in the function's real domain is read by
// the vector kernel straight into result, which takes the source's layout
// and header (its data block is not filled first); the values are those
// of the in-place member (Fits::sin and the others; lnBase is log's
// std::log(base)). 1 done; 0 not done here (another element type, values
// outside the real domain, no vector unit): the caller copies the source
// and calls the member; -1 when result could not be made.
int arrayMathFrom(Fits &result, const Fits &source, ArrayMath f, bool radians, double lnBase);
