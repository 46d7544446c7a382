#pragma once
// The model cube of a velocity map: at every spaxel the Gaussian of that
// spaxel's fitted parameters, evaluated along the cube's spectral axis.
class Fits;

// result := a copy of cube whose spectrum at every (x, y) is
// B exp(-4 ln 2 (lambda - x0)^2 / fwhm^2) over the world coordinates lambda
// of the cube's third axis, with [A, B, x0, fwhm, ...] the vector along
// axis 3 of parameters at (x, y), read as R8 with A taken as 0. Progress:
// -NAXIS1 first, then x after every column x. parameters may be the cube
// itself. False after "evalvelmap: ..." when the first two axes of the
// parameters differ from the cube's, when the parameters have fewer than 4
// planes, or when memory fails.
bool evalvelmap(Fits &result, const Fits &parameters, const Fits &cube);
