#pragma once
// The OpenGL surface format the volume view renders with. It becomes the
// application's default format before the application object exists, so
// that every OpenGL widget shares it.
#include <QSurfaceFormat>

QSurfaceFormat volumeViewSurfaceFormat();
