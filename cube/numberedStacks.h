#pragma once
// Stacks of numbered FITS files: names that differ only in a frame number
// of fixed width between a prefix and a suffix (frame001.fits, ...), and
// the per-pixel average, median and minimum over such a stack.
#include <string>

class Fits;

// prefix, the number right-aligned in width columns with the blanks among
// the first width characters turned into '0', then suffix: (frame, 1, 3,
// .fits) gives frame001.fits, (f, 100, 2, "") f100, (x, -5, 4, "") x00-5.
// A width outside 1 .. 9 is taken as the nearest of 1 and 9.
std::string numberedFileName(const std::string &prefix, int number, int width,
                             const std::string &suffix);

// Splits prefix###suffix at its first run of '#': the characters before it,
// the run's length and the rest. A pattern without '#' is all prefix, width
// 0 and an empty suffix.
void splitNumberPattern(const std::string &pattern, std::string &prefix, int &width,
                        std::string &suffix);

// The mean of the files pattern names for first .. last ("Reading file
// %s..." for each). False at the first file that cannot be read, and for
// last below first.
bool averageNumberedFiles(Fits &result, const std::string &pattern, int first, int last);
// The per-pixel median (upper middle value for an even count) as R4, the
// stack read again in full for every block of rows that fits the memory
// budget. False when a file cannot be read.
bool medianNumberedFiles(Fits &result, const std::string &prefix, int first, int last,
                         int width, const std::string &suffix);
// The per-pixel minimum as R4 (a NaN neither replaces nor is replaced).
// False when a file cannot be read.
bool minimumNumberedFiles(Fits &result, const std::string &prefix, int first, int last,
                          int width, const std::string &suffix);
// Opens a FITS file and reads its primary header; true, the file left open,
// when it holds more than one plane, else "File %s is not a fits cube." and
// the file closed.
bool openCubeFile(Fits &file, const std::string &name);

// Conversions that the program does not offer; each prints that and fails.
bool single2cube();
bool raw2fits();
bool davave2fits();
