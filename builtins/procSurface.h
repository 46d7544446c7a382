#pragma once
// The three-dimensional drawing procedures (brisko, surface, the kit's
// frames, colour ramps and objects) and shade, on the compiled-code
// library's entry points of the same names.
#include "procedureDispatcher.h"

bool procedureShade(procedureArguments &args);
bool procedureSurface(procedureArguments &args);
// Every procedure of the drawing kit (brisko, sbfint ... sb2srf, colint,
// coltab, colsrf), chosen by the procedure's name.
bool procedureDrawingKit(procedureArguments &args);
