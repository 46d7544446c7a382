#pragma once
// The volume view's camera as one buffer last left it: position, focal
// point and view-up, three doubles each.
struct ZenCameraState {
    double position[3] = {0, 0, 0};
    double focalPoint[3] = {0, 0, 0};
    double viewUp[3] = {0, 1, 0};
};
