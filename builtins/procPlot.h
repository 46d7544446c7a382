#pragma once
// The ready-made plotting procedures (plot, contour, display, radialplot,
// spec3d, ssaplot).
#include "procedureDispatcher.h"

bool procedurePlot(procedureArguments &args);
bool procedureContour(procedureArguments &args);
bool procedureDisplay(procedureArguments &args);
bool procedureRadialplot(procedureArguments &args);
bool procedureSpec3d(procedureArguments &args);
bool procedureSsaplot(procedureArguments &args);
