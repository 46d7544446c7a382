#pragma once
// Aligning images by their world coordinates, for the colour-composite and
// combine dialogs: pixel and world positions converted as the position
// readout converts them (Fits::pixelToWorld: the projection, the CD or PC
// matrix and the units of CUNIT1 and CUNIT2), so that helioprojective
// arcseconds, degrees on the sky, linear and spectral axes all align in
// their own terms. Angles are compared in degrees; a longitude on a
// celestial map is compared modulo a full turn.
#include <vector>

#include "Fits.h"

class alignmentFrame {
public:
    // The array must outlive the frame.
    explicit alignmentFrame(const Fits &array);

    // The array has world coordinates and a pixel scale to align by.
    bool usable() const;
    // The world step of one pixel along axis 1 (degrees for an angle).
    double pixelScale() const;
    // Continuous 1-based pixel positions (pixel k spans k - 0.5 .. k + 0.5)
    // to world positions and back; false outside the projection or when
    // the inverse does not converge.
    bool toWorld(double x, double y, double &u, double &v) const;
    bool toPixel(double u, double v, double &x, double &y) const;
    double width() const { return n1_; }
    double height() const { return n2_; }

private:
    const Fits &array_;
    double unit1_ = 1, unit2_ = 1;
    // A full turn of longitude in world units on a celestial map, else 0.
    double turn_ = 0;
    double n1_ = 0, n2_ = 0;
    // The world difference a - b, a longitude taken the short way round.
    double difference1(double a, double b) const;
};

// The part of the reference image (frames[0]) that every frame's image
// covers as well, in the reference's continuous pixel positions: x from
// box[0] to box[1], y from box[2] to box[3]. False when they share no part
// of the world (or a frame cannot be converted).
bool sharedRegion(const std::vector<const alignmentFrame *> &frames, double box[4]);
