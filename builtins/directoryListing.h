#pragma once
// Directory listings in a fixed order (the dir function and procedure, and
// the compiled-code library's dir).
#include "txString.h"
#include "txStringList.h"

// The names in the current directory that match the wildcard pattern
// (listDirectory, without "." and ".."), by name; with recursive the
// relative paths of all files below it whose names match
// (findFilesRecursive), sorted component by component.
txStringList directoryListing(const txString &pattern, bool recursive);
