#pragma once
// The reduction chain of the raw frames of the two integral-field
// spectrometers: the wavelength map and the resampling of merged 256 x 512
// frames, the plane averages and normalisation of the 16 x 16 x 600 cubes
// (the merge and the cube building are members of Fits), and the slitlet
// realignment of the 1024 x 1024 frames; with the small numerical routines
// on one-based float buffers that the chain shares.
#include <cstddef>

class Fits;

namespace raw3d {

// A float buffer addressed with indices low..high: high - low + 2 floats
// from the heap, the first of them spare. Null after nr_error's report when
// the allocation fails.
float *vector(long low, long high);
// Releases a buffer of vector (null is ignored).
void vector_free(float *v, long low, long high);
// "Numerical Recipes run-time error...", the message and a newline on the
// standard error stream.
void nr_error(const char *message);
// Sorts a[1..n] ascending in place.
void heap_sort(unsigned long n, float *a);

// In place over nn complex values held as (re, im) in data[1..2 nn], nn a
// power of two: sign +1 gives sum_k data_k e^(+2 pi i jk / nn), sign -1 the
// same with the opposite exponent; not normalised.
void fft_complex(float *data, unsigned long nn, int sign);
// n real values in data[1..n] (n a power of two of at least 4): the forward
// transform (sign +1, the exponent of fft_complex's sign +1) leaves the
// real zero-frequency term in data[1], the real Nyquist term in data[2] and
// frequencies 1 .. n/2 - 1 as (re, im) pairs after them; sign -1 undoes the
// packing and returns n/2 times the values that were transformed.
void fft_real(float *data, unsigned long n, int sign);
// The full spectra (2 n floats each, fft_complex's layout) of the real
// sequences d1[1..n] and d2[1..n], through one complex transform.
void fft_two_real(const float *d1, const float *d2, float *f1, float *f2, unsigned long n);
// ans[j + 1] = sum_k d1[(j + k) mod n] d2[k] for j = 0 .. n - 1 (ans holds
// 2 n floats); false when the scratch buffer cannot be had.
bool fft_correlate(const float *d1, const float *d2, unsigned long n, float *ans);
// Neville's interpolation through (xa[i], ya[i]), i = 1..n, at x, started
// from the abscissa nearest to x: the value and the last correction. Equal
// abscissae are reported through nr_error; the work goes on and the value
// is then not finite.
void polint(const float *xa, const float *ya, int n, float x, float *y, float *dy);

} // namespace raw3d

// The wavelength map of an arc frame (256 x 512, converted to R4 in place):
// every pixel its wavelength in micrometres from the dispersion model of the
// run and band, shifted per column by the cross-correlation with a model
// spectrum of the band's line list. 1 done, 0 failed (size, memory), -1 not
// applicable (unknown run or band, no coefficients for the pair). Reasons
// of 0 and -1 go to the console; the other lines to standard output.
int megacal3d(Fits &frame, const char *run, const char *band);
// Resamples every column of a merged 256 x 512 frame onto the linear grid
// of 600 samples that the wavelength map selects; the frame becomes the
// 256 x 600 R4 result. 1 done, 0 failed, -1 the map fits no setting (frame
// R4, values unchanged).
int calibrate3d(Fits &frame, const Fits &map);

// Every pixel of each plane becomes the plane's average (R4). 1 done, 0
// failed.
int expand3d(Fits &array);
// A 16 x 16 x 600 cube scaled to 0..1, then planes 100..599 divided by the
// second numbers of records 1..500 of the factor file. The file is read
// first: a missing or short file fails and leaves the cube untouched.
bool norm3d(Fits &cube, const char *factorFile);

// Slitlet realignment of a 1024-column raw frame: mode 2 the HK setting,
// any other the K setting. vantri_shift: the frame grown by the setting's
// margin with each slitlet moved by margin - offset rows (R4 for integer
// frames, else the frame's float type). vantri_cube: the shifted slitlets
// reordered by the slot table as a 32 x 32 x (rows + margin) R4 cube.
// vantri_uncube: the inverse, a 1024 x (planes - margin) R4 frame. False
// (result untouched) for a frame without 1024 columns, a cube that is not
// 32 x 32 (or has no more planes than the margin) or no memory.
bool vantri_shift(const Fits &frame, Fits &result, int mode);
bool vantri_cube(const Fits &frame, Fits &cube, int mode);
bool vantri_uncube(const Fits &cube, Fits &frame, int mode);
// Dead-pixel repair of a raw frame in cube space, where the neighbours of
// a pixel lie on the sky: frame and list rearranged by vantri_cube (K
// layout), the cube repaired by Fits::dpixapply (method, boxsize) when
// `repair` holds, and written back over frame by vantri_uncube. Frame is
// left as it was unless the result is VantriRepaired.
enum { VantriRepaired = 1, VantriNotRearranged = 0, VantriRepairFailed = -1 };
int vantri_dpixapply(Fits &frame, const Fits &dpl, int method, int boxsize, bool repair);
