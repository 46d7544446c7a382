// The angle wrap of the cirrange procedure.
#include "argumentCheckers.h"
#include "entryPoints.h"

#include <cmath>

#include "Fits.h"

namespace {

constexpr double fullTurnDegrees = 360.0;
constexpr double fullTurnRadians = 6.283185307179586;

// The remainder with the sign of the dividend, as the modulo operator gives
// it (truncated quotient), moved into [0, period). fmod is exact whatever
// the size of the quotient.
inline double wrapped(double x, double period) {
    const double r = std::fmod(x, period);
    return r < 0.0 ? r + period : r;
}

} // namespace

void davaveProcedure_cirrange(davaveType &value, txString option) {
    checkProcedureArguments(txString("cirrange"), value);
    const double period = option == "rad" ? fullTurnRadians : fullTurnDegrees;
    switch (value.type) {
    case typeCon:
    case typeDbl: {
        const double x = value.toDouble();
        value.type = typeDbl;
        value.dvalue = wrapped(x, period);
        return;
    }
    case typeFits: {
        if (!value.fvalue) return;
        Fits &array = *value.fvalue;
        if (!array.setType(Fits::R4)) return;
        float *v = array.r4data;
        for (txint64 i = 0; i < array.elementCount; ++i) {
            // The remainder is stored as a float before the period is added.
            const float r = static_cast<float>(std::fmod(static_cast<double>(v[i]), period));
            v[i] = r < 0.0f ? static_cast<float>(static_cast<double>(r) + period) : r;
        }
        return;
    }
    default:
        throw davaveTypeException("Wrong arguments to modulo operator\n");
    }
}
