#pragma once
// Sort orders and reorderings of strings and string arrays by index arrays.
// Indices are 1-based whatever the index base of the language.
class Fits;
class txString;
class txStringList;

// result: a one-axis I4 array of the positions of the characters of s in
// ascending order of their codes taken as signed 8-bit values (codes from
// 128 up sort first); mirrored (descending) when reverse is set. False
// when the array cannot be made.
bool sortIndicesOfString(Fits &result, const txString &s, bool reverse);
// The same for the strings of a list, compared as C strings compare.
bool sortIndicesOfStringArray(Fits &result, const txStringList &list, bool reverse);
// The comparators of both sorts, of 0-based positions into the string
// (signed character codes subtracted) or the list (strcmp) that the sort
// being run has published; qsort comparators for compiled code as well.
int compareStringCharacters(const int *a, const int *b);
int compareStringArrayElements(const int *a, const int *b);

// s becomes the characters at the positions given by the elements of idx
// (values as Fits::valueAt reads them, rounded to the nearest integer with
// halves away from zero). False, s unchanged, after "reindexString: too
// many indices.\n" when idx has more elements than s has characters, or
// "reindexString: index out of range.\n" for a position outside s.
bool reindexString(txString &s, const Fits &idx);
// The same for the strings of a list ("reindexStringArray: ..."); on
// success the list's file and column names become empty.
bool reindexStringArray(txStringList &list, const Fits &idx);
