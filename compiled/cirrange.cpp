// The angle wrap of the cirrange procedure: the remainder of the modulo
// operator, moved into [0, period).
#include "argumentCheckers.h"
#include "entriesOperators.h"
#include "entryPoints.h"

#include "Fits.h"

namespace {

constexpr double fullTurnDegrees = 360.0;
constexpr double fullTurnRadians = 6.283185307179586;

} // namespace

void davaveProcedure_cirrange(davaveType &value, txString option) {
    checkProcedureArguments(txString("cirrange"), value);
    const double period = option == "rad" ? fullTurnRadians : fullTurnDegrees;
    value = moduloInPlace(value, davaveType(period));
    // A remainder so small below 0 that adding the period rounds to the
    // period itself is the angle 0: the result stays below the period.
    if (value.type == typeDbl) {
        if (value.dvalue < 0.0) value.dvalue += period;
        if (value.dvalue >= period) value.dvalue = 0.0;
    } else if (value.type == typeFits && value.fvalue) {
        // modulo has made the shared array R4; the sum is stored as a float.
        float *v = value.fvalue->r4data;
        const float top = static_cast<float>(period);
        for (txint64 i = 0; i < value.fvalue->elementCount; ++i)
            if (v[i] < 0.0f) {
                v[i] = static_cast<float>(static_cast<double>(v[i]) + period);
                if (v[i] >= top) v[i] = 0.0f;
            }
    }
}
