// A translation unit shaped like generated user code: it includes only the
// value-class header and declares the output routine itself. The test
// DavaveTypeContract.GeneratedStyleCodeCompiles compiles it with -Wall
// -Wextra -Werror; it is not part of any build target.
#include "davaveType.h"

int tx_output(const char *, ...);

davaveType davaveFunction_generated_sample(davaveType arg0, davaveType arg1) {
    davaveType result;
    try {
        davaveType i = 3;
        davaveType l = 4L;
        davaveType d = 2.5;
        davaveType s = "text";
        davaveType copyOfI(i);
        davaveType assigned;
        assigned = copyOfI;
        assigned = 7;
        assigned = 8L;
        assigned = 0.5;
        assigned = "more text";
        assigned = arg0;
        result = arg1;
        result.copy(d);
        result.clone(l);
        if (!s.isReal() && i.isInt() && d.toDouble() > 1.0 && l.toInt() == 4) result = i;
        // The operators, inline for plain numbers, as a translated loop uses them.
        davaveType sum = 0.0;
        for (davaveType k = 1; k <= arg0; k++) sum = sum + k;
        sum += i;
        sum -= d;
        sum *= l;
        sum /= d;
        sum = -sum * i / l - d;
        if (sum < i || sum > d || sum >= l || sum == i || sum != d) ++sum; else --sum;
        result = sum;
        conValue record = result.toConValue();
        result.fromConValue(record);
        if (result.toFloat() < 0.0f) throw davaveTypeException("x\n");
        throw davaveTypeException("x\n");
    } catch (davaveTypeException e) {
        tx_output("%s", e.reason());
    }
    return result;
}
