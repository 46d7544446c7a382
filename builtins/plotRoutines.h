#pragma once
// Ready-made plots on the PGPLOT device named by the interpreter's
// `plotdevice` (opened through the device router). The arguments are
// arrays, numbers and flags only, so that compiled code calls them too.
// Each returns false when the plot could not be made (its message, or the
// router's, printed).
class Fits;
struct conValue;

// The integer held by the interpreter's `method` (0 when it holds none):
// the axis mode of plot and the transfer function of display.
int plotMethod();
// plot with its arguments (1 to 4) and option mask (1 xlog, 2 ylog, 4
// noclose): the second an array gives x and y (and with four arguments the
// y range), a number the y range of the first with three arguments.
bool plotArguments(const conValue *values, int count, int options);

// y against x (or against its pixel numbers, world coordinates when y has
// them, when x is null). ymin, ymax: the y range, 0 and 0 for the data's.
// mode: 0 linear, 10 logarithmic x, 20 logarithmic y, 30 both (only when
// the routine opens the device itself). options: the caller's option mask;
// the device is closed at the end only when it is 0.
bool plotVectors(const Fits *x, const Fits *y, double ymin, double ymax, int mode, int options);
// Contours at levels given in per cent of the image's range.
bool contourPlot(const Fits &image, const Fits &levels);
// The image in grey between low and high (both 0: the finite minimum and
// maximum) with the image transfer function `transfer`.
bool displayImage(const Fits &image, double low, double high, int transfer);
// The values of the pixels within +-radius of the 1-based pixel (x, y)
// against their distance from it; mode goes to the profile builder.
bool radialPlot(const Fits &image, int x, int y, int radius, int mode);
// The mean spectrum of a cube inside a mask (the mean of each plane times
// the mask).
bool spectrumPlot(const Fits &cube, const Fits &mask);
// Four panels of a shift-and-add statistics table (seven columns per
// frame): minimum, maximum, flux and FWHM against the frame number. The
// device stays open.
bool shiftAndAddPlot(const Fits &table, const char *title);
// The image as a shaded relief (the kit's shaded image plot).
bool shadePlot(const Fits &image);
// The image as an isometric surface seen from angle degrees, every step-th
// pixel along both axes (step below 2: all of them).
bool surfacePlot(const Fits &image, double angle, int step);
