#pragma once
// The buffer that the main window shows for a variable, found by its name.
#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "ZenView2D.h"
#include "ZenWidget2D.h"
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

inline ZenMultiBuffer *multiBuffer(windowHarness &h, const char *name) {
    return qobject_cast<ZenMultiBuffer *>(h.window->mainView->getBuffer(variableIndex(name)));
}

// The image view of a buffer (none for no buffer).
inline ZenView2D *view2D(ZenSingleBuffer *b) { return b ? b->getWidget2D()->getView2D() : nullptr; }

} // namespace gui
