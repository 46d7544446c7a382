#pragma once
// The orientation of a display image: the data's byte array turned
// counter-clockwise by a quarter-turn rotation (0, 90, 180, 270), then
// mirrored along axis 1 (x flip) and along axis 2 (y flip). The buffer
// builds its display image by this rule, and the image view turns and
// mirrors a shown image by the steps of the same rule, so that any sequence
// of steps ends at the picture that the final orientation gives directly.
class Fits;

struct DisplayOrientation {
    int rotation = 0;
    bool flipX = false, flipY = false;
};

// Turns and mirrors a 2-D array in place from the data's orientation to
// the displayed one; false for a rotation that is not a quarter turn.
bool orientDisplayArray(Fits &bytes, const DisplayOrientation &o);

// One step of an orientation change. code: 0..3 quarter turns, 90, 180 or
// 270 degrees, 301 mirror x, 302 mirror y. On success o becomes the new
// orientation, turn is the counter-clockwise turn (0..270) and mirrorAxis
// the axis (1, 2; 0 for none) to apply to the array as now displayed, and
// swapped tells that the flip flags were exchanged (a turn by 90 or 270
// carries the mirrors over to the other axis). False, with nothing
// changed, for the code of the current rotation and for an unknown code.
bool orientationStep(DisplayOrientation &o, int code, int &turn, int &mirrorAxis, bool &swapped);
