#pragma once
// Entry points that give IDL's meaning to the operators and functions of
// routines translated from IDL (compile /idl). Operands are numbers or
// arrays; an array operand works element by element and gives a new
// temporary array (the operands are never changed). Integers are 32-bit;
// IDL's floats are computed as doubles. Indices count from the index base
// the routine runs in (0 in IDL code), as IDL counts them.
#include <initializer_list>

#include "davaveType.h"

// The indices of the elements of mask that are not 0, as an I4 array; a
// number counts as an array of one element. Nothing found gives the
// number -1 and a count of 0.
davaveType davaveFunction_idlwhere(davaveType mask);
davaveType davaveFunction_idlwhere(davaveType mask, davaveType &count);

// a + b, a - b, a * b, -a: two integers give an integer (wrapping in 32
// bits), anything else a real; two strings join into a new string.
davaveType davaveFunction_idladd(davaveType a, davaveType b);
davaveType davaveFunction_idlsubtract(davaveType a, davaveType b);
davaveType davaveFunction_idlmultiply(davaveType a, davaveType b);
davaveType davaveFunction_idlnegate(davaveType a);
// The mathematical functions of IDL by name (sin cos tan asin acos atan
// sinh cosh tanh exp sqrt abs alog alog10) in double precision; abs of an
// integer stays an integer. atan2 is atan(y, x).
davaveType davaveFunction_idlmath(const char *name, davaveType a);
davaveType davaveFunction_idlatan2(davaveType y, davaveType x);
// a / b: two integers divide as integers (truncated toward zero; a
// divisor 0 throws), anything else as reals.
davaveType davaveFunction_idldivide(davaveType a, davaveType b);
// a ^ b: an integer raised to an integer stays an integer.
davaveType davaveFunction_idlpower(davaveType a, davaveType b);
// a mod b: the remainder with the sign of a; two integers give an integer.
davaveType davaveFunction_idlmod(davaveType a, davaveType b);
// The operators > and < of IDL: the larger and the smaller operand.
davaveType davaveFunction_idlmax(davaveType a, davaveType b);
davaveType davaveFunction_idlmin(davaveType a, davaveType b);
// The comparisons eq ne lt le gt ge (op "==", "!=", "<", "<=", ">", ">="):
// 1 or 0, element by element for arrays; two strings compare as texts.
davaveType davaveFunction_idlcompare(davaveType a, const char *op, davaveType b);
// and, or: bitwise for integers; for reals a and b is b where a is not 0,
// a or b is a where a is not 0, else b.
davaveType davaveFunction_idland(davaveType a, davaveType b);
davaveType davaveFunction_idlor(davaveType a, davaveType b);
// ~a: 1 where a is 0 (an empty string), else 0.
davaveType davaveFunction_idlnot(davaveType a);
// The truth of a condition as 1 or 0: an odd integer, a real other than 0,
// a string that is not empty; a one-element array as its element. Any
// other value throws.
davaveType davaveFunction_idltruth(davaveType a);

// v[i] of IDL: a number i is the element at i (truncated), an array i the
// elements it lists, in its order, each clipped to v (below the first
// element the first, past the end the last) as IDL clips index arrays. A
// number v takes the index 0. A number index outside v throws.
davaveType davaveFunction_idlelement(davaveType v, davaveType index);
davaveType davaveFunction_idlelement(davaveType v, davaveType i, davaveType j);
// v[i, j] and v[i, j, k] given by numbers: subscripts beyond v's axes must
// be 0, as IDL allows; an index outside v throws.
davaveType davaveFunction_idlelement(davaveType v, davaveType i, davaveType j, davaveType k);
// v[x1:x2, y1:y2, z1:z2] of IDL, each pair counted from the index base, a
// whole axis -1, -1: subscripts beyond v's axes must each name the only
// element of such an axis (0, 0:0 or *) and are dropped, as IDL allows
// (v[0, *] of a vector is its first element).
davaveType davaveFunction_idlrange(davaveType v, davaveType x1, davaveType x2);
davaveType davaveFunction_idlrange(davaveType v, davaveType x1, davaveType x2, davaveType y1,
                                   davaveType y2);
davaveType davaveFunction_idlrange(davaveType v, davaveType x1, davaveType x2, davaveType y1,
                                   davaveType y2, davaveType z1, davaveType z2);
// The same part of v set to value.
void davaveProcedure_idlsetrange(davaveType &v, davaveType x1, davaveType x2, davaveType value);
void davaveProcedure_idlsetrange(davaveType &v, davaveType x1, davaveType x2, davaveType y1,
                                 davaveType y2, davaveType value);
void davaveProcedure_idlsetrange(davaveType &v, davaveType x1, davaveType x2, davaveType y1,
                                 davaveType y2, davaveType z1, davaveType z2, davaveType value);
// The value of a variable as a new value: IDL's assignment b = a copies
// (an array or a string gets a payload of its own).
davaveType davaveFunction_idlcopy(davaveType a);
// v[i] = value, v[i, j] = value: a number index stores value there (an
// array value is stored element by element from that position on, as IDL
// does); an index array stores a number at every listed position, or an
// array element by element, its positions clipped to v as when reading.
// The value is converted to v's element type.
void davaveProcedure_idlsetelement(davaveType &v, davaveType index, davaveType value);
void davaveProcedure_idlsetelement(davaveType &v, davaveType i, davaveType j, davaveType value);
void davaveProcedure_idlsetelement(davaveType &v, davaveType i, davaveType j, davaveType k,
                                   davaveType value);

// A bracketed list of IDL: [a, b] joins numbers, vectors and arrays along
// the first axis, [[a], [b]] (concatrows) along the second; the other axes
// must agree (a vector of n counts as n x 1). The result is I4 when all
// are integers, else R8; strings and string arrays join into a string
// array. One operand gives a new array of its elements in its shape.
davaveType davaveFunction_idlconcat(davaveType a);
davaveType davaveFunction_idlconcat(davaveType a, davaveType b);
davaveType davaveFunction_idlconcatrows(davaveType a, davaveType b);
// A list of three or more items: what joining them two at a time gives,
// made in one allocation when every item is a number.
davaveType davaveFunction_idlconcatlist(std::initializer_list<davaveType> items);

// a # b of IDL: element [i, j] of the product is the sum over k of
// a[i, k] * b[k, j], so a's second axis meets b's first. A vector (or a
// number) stands for a column or a row, whichever fits: beside an array
// a's vector of n is 1 x n when b's first axis is n long, else n x 1, and
// b's vector of m is m x 1 when a's second axis is m long, else 1 x m; two
// vectors give their outer product. A result of one column is a vector.
// I4 when both are integers, else R8.
davaveType davaveFunction_idlmatrixproduct(davaveType a, davaveType b);

// total, min and max of IDL: the sum (a real) and the extremes of the
// elements of a number or an array; min and max of integers stay
// integers.
davaveType davaveFunction_idltotal(davaveType a);
davaveType davaveFunction_idlextreme(int largest, davaveType a);

// IDL's size(a): the axis count, the axis lengths, the type code (1 byte,
// 2 int, 3 long, 4 float, 5 double, 6 complex, 7 string; integers of this
// program are long, its reals double) and the element count, as an I4
// vector; an undefined value gives 0 0 0.
davaveType davaveFunction_idlsize(davaveType a);

// IDL's message: the routine stops with "% " and the text (its caller
// reports it).
void davaveProcedure_idlmessage(davaveType text);

// Type conversions: double and float give reals (arrays R8 and R4), fix
// and long truncate toward zero (arrays I4); a string is read as a number.
davaveType davaveFunction_idldouble(davaveType a);
davaveType davaveFunction_idlfloat(davaveType a);
davaveType davaveFunction_idlfix(davaveType a);
// A bound of a subscript range, truncated as fix truncates. A negative
// bound (counted from the end) is moved by one half away from zero, so
// that an explicit -1 never reads as -1, -1, the mark of a whole axis
// (*); the range entry points truncate it back.
davaveType davaveFunction_idlbound(davaveType a);
// Rounding to integers: floor, ceil, and round (halves away from zero).
davaveType davaveFunction_idlfloor(davaveType a);
davaveType davaveFunction_idlceil(davaveType a);
davaveType davaveFunction_idlround(davaveType a);
// 1 when a is defined and not 0 (an array of more than one element, or a
// string that is not empty; an array of one element counts as its
// element), else 0.
davaveType davaveFunction_idlkeywordset(davaveType a);
// The element count of a; 0 for an undefined value.
davaveType davaveFunction_idlnelements(davaveType a);
// Arrays of zeros (dblarr, fltarr, lonarr, intarr, bytarr) and of their
// indices 0, 1, ... (dindgen, findgen, lindgen, indgen), of the element
// type code given (8, 16, 32, -32, -64).
davaveType davaveFunction_idlarray(int type, davaveType n1);
davaveType davaveFunction_idlarray(int type, davaveType n1, davaveType n2);
davaveType davaveFunction_idlarray(int type, davaveType n1, davaveType n2, davaveType n3);
davaveType davaveFunction_idlindgen(int type, davaveType n);
