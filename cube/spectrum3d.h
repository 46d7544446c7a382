#pragma once
// The spectrum of one spatial position of a cube.
class Fits;

// How the pixels of an aperture are combined per plane (SpectrumCombine):
// 0 sum (the sum of the finite aperture pixels less their number times the
// annulus mean: the sky-subtracted mean times that number), 1 average, 2
// median; any other code acts as 2. Sums and means are formed in double
// and rounded once.
enum { SpectrumSum = 0, SpectrumAverage = 1, SpectrumMedian = 2 };

// result becomes an R4 vector of NAXIS3 elements with the cube's axis-3
// world coordinates as axis 1 (the axis-2 and axis-3 keys, every CDi_j and
// PCi_j and CROTA1/2 removed; a PC3_3 scale is taken into CDELT1). r1 == 0 and r2 <= 0: pixel (x, y) (1-based), non-finite
// values and positions outside the image giving 0. Otherwise the finite
// pixels with d^2 <= r1^2 form the aperture and, when r2 > r1, those with
// r1^2 < d^2 <= r2^2 the sky annulus, whose mean (median) is subtracted.
// Each plane is read along the rows of the aperture and the annulus. False
// when the result cannot be made.
bool spectrum3d(Fits &result, const Fits &cube, int x, int y, int r1, int r2, int combine);

// The world increment along the cube's third axis: CD3_3, else CDELT3 (1
// without) times PC3_3 when the header has a PC matrix.
double spectralIncrement(const Fits &cube);
