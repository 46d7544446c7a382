/*
 * Applies a display orientation to a whole array, or works out the one turn or mirror that leads
 * from one orientation to the next. orientationStep changes only the orientation record; its
 * caller has to apply turn and mirrorAxis to the picture.
 */
#include "ZenDisplayOrientation.h"

#include "Fits.h"

namespace {
bool quarterTurn(int degrees) {
    return degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270;
}
} // namespace

bool orientDisplayArray(Fits &bytes, const DisplayOrientation &o) {
    if (!quarterTurn(o.rotation)) return false;
    if (o.rotation != 0 && !rot90(bytes, o.rotation)) return false;
    if (o.flipX) bytes.flip(1);
    if (o.flipY) bytes.flip(2);
    return true;
}

bool orientationStep(DisplayOrientation &o, int code, int &turn, int &mirrorAxis, bool &swapped) {
    turn = 0;
    mirrorAxis = 0;
    swapped = false;
    if (code == o.rotation) return false;
    // Codes 0..3 count quarter turns, so 3 becomes 270; larger codes pass through as they are.
    const int target = code >= 0 && code <= 3 ? code * 90 : code;
    if (quarterTurn(target)) {
        // The difference is brought into 0..270: going from 270 to 0 gives -270, hence a turn of
        // 90.
        int delta = target - o.rotation;
        if (delta < 0) delta += 360;
        if (delta >= 360) delta -= 360;
        turn = delta;
        o.rotation = target;
        // Turning a mirrored picture by a quarter turn equals turning it
        // first and mirroring along the other axis.
        if (delta == 90 || delta == 270) {
            const bool fx = o.flipX;
            o.flipX = o.flipY;
            o.flipY = fx;
            swapped = true;
        }
        return true;
    }
    if (target == 301) {
        mirrorAxis = 1;
        o.flipX = !o.flipX;
        return true;
    }
    if (target == 302) {
        mirrorAxis = 2;
        o.flipY = !o.flipY;
        return true;
    }
    return false;
}
