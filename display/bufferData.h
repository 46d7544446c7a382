#pragma once
// The array a display widget's buffer shows.
#include "Fits.h"
#include "ZenSingleBuffer.h"
#include "davaveType.h"

// The buffer's array when its value is one with elements; null otherwise
// (no buffer, another kind of value, an empty array). Read it under the
// data lock.
inline Fits *bufferArrayWithData(ZenSingleBuffer *b) {
    if (!b || !b->value || b->value->type != typeFits) return nullptr;
    Fits *f = b->value->fvalue;
    return f && f->elementCount > 0 ? f : nullptr;
}
