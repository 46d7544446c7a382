#pragma once
// Every display widget a single buffer can show, and the marker sets.
#include "ZenBaseWidget.h"
#include "ZenMarkers.h"
#include "ZenWidget1D.h"
#include "ZenWidget2D.h"
#include "ZenWidget3D.h"
#include "ZenWidgetContour.h"
#include "ZenWidgetTable.h"
#include "ZenWidgetWiregrid.h"
