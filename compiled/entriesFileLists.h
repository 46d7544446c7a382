#pragma once
// File, list and table entry points of the compiled-code library: mosaics
// of listed files at shifts, directory listings, string splitting, binary-
// table columns and an array of a given size.
#include "davaveType.h"
#include "readfitsbintable.h"
#include "txString.h"

// The mosaic of the FITS files a string array names, file i placed at
// (xshift[i], yshift[i]) and, in the longer form, multiplied by
// scaleFactor[i] (mosaicFiles), as a new temporary array; empty when a
// shift or scale array cannot be converted or the mosaic fails (its
// message printed). A single string is the name of a list file, as for
// the one-argument mosaic.
davaveType davaveFunction_mosaic(davaveType X, davaveType xshift, davaveType yshift);
davaveType davaveFunction_mosaic(davaveType X, davaveType xshift, davaveType yshift,
                                 davaveType scaleFactor);
// s split at the first character of delimiter (a blank when it is empty or
// not given) into a new temporary string array; empty fields count.
davaveType davaveFunction_strsplit(davaveType s, davaveType delimiter);
davaveType davaveFunction_strsplit(davaveType s);
// The names in the current directory matching the pattern ("*" when empty
// or not given), by name; with the option "recursive" the relative paths
// of all matching files below it. A new temporary string array.
davaveType davaveFunction_dir(davaveType directory, txString option = "");
davaveType davaveFunction_dir(txString option = "");
// Prints the matching names of the current directory, one per line.
void davaveProcedure_dir(davaveType arg0);
void davaveProcedure_dir();
// Columns of a FITS table extension: the argument check, then the
// interpreter's readFitsTableValue (readfitsbintable.h).
davaveType davaveFunction_readfitsbintable(davaveType fname, davaveType ext, davaveType col);
// A new temporary array of n1 x n2 x n3 elements of the type code, zero
// filled (Fits::create); empty when it cannot be made.
davaveType newFitsOfSize(int n1, int n2, int n3, int type);
