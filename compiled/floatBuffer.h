#pragma once
// The float buffer that the PGPLOT and drawing-kit entry points hand over
// for an array argument.
#include <cstdlib>

#include "Fits.h"
#include "davaveType.h"

// An array as 32-bit floats: its own data for R4, else a converted copy
// that lives as long as the buffer.
class floatBuffer {
public:
    explicit floatBuffer(const davaveType &v) {
        const Fits *a = v.type == typeFits ? v.fvalue : nullptr;
        if (!a || a->elementCount <= 0) {
            ok_ = true;
            return;
        }
        data_ = a->floatArray();
        owned_ = data_ && data_ != a->r4data;
        ok_ = data_ != nullptr;
    }
    ~floatBuffer() {
        if (owned_) std::free(data_);
    }
    floatBuffer(const floatBuffer &) = delete;
    floatBuffer &operator=(const floatBuffer &) = delete;
    bool ok() const { return ok_; }
    float *data() const { return data_ ? data_ : &empty_; }

private:
    float *data_ = nullptr;
    bool owned_ = false;
    bool ok_ = false;
    static inline float empty_ = 0.0f;
};
