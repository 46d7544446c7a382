#pragma once
// World coordinates along an axis, the groundwork of the spectrum
// correlations and the velocity-map models.
class Fits;

// dest := R8 vector of NAXISaxis elements of src (axis 1, 2 or 3), element
// i - 1 holding (i - CRPIXaxis) * CDELTaxis + CRVALaxis (CDn_n preferred to
// CDELTn). False, dest untouched, for another axis or when dest cannot be
// made.
bool wcs_axis_vector(Fits &dest, const Fits &src, int axis);
