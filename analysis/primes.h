#pragma once
// The first n prime numbers as an array.
class Fits;

// result becomes a one-axis 32-bit integer vector of the first n primes in
// ascending order. False, result untouched, when n is below 1; false after
// the allocation message when the vector cannot be had, and false when
// the n-th prime would not fit 32 bits.
bool primes(int n, Fits &result);
