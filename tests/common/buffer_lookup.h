#pragma once
// The buffer that the main window shows for a variable, found by its name.
#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "gui_harness.h"
#include "variables.h"

namespace gui {

inline int variableIndex(const char *name) {
    DataReadLocker lock(&dataLock());
    return findVariableGlobal(name);
}

inline ZenSingleBuffer *singleBuffer(windowHarness &h, const char *name) {
    return qobject_cast<ZenSingleBuffer *>(h.window->mainView->getBuffer(variableIndex(name)));
}

} // namespace gui
