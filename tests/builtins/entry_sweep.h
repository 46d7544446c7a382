#pragma once
// The table of calls of the compiled-code entry points for the hostile
// sweep, generated from the library's headers (gen_entry_sweep.py).
#include "davaveType.h"
#include "txString.h"

struct entrySweepCall {
    const char *name; // the built-in's name
    bool function;    // davaveFunction_ (else davaveProcedure_)
    int values;       // davaveType arguments, a[0] ... a[values - 1]
    int options;      // txString options, o[0] ... o[options - 1]
    void (*call)(davaveType *a, const txString *o);
};

extern const entrySweepCall entrySweepCalls[];
extern const int entrySweepCallCount;
