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
    if (value.type == typeDbl) {
        if (value.dvalue < 0.0) value.dvalue += period;
    } else if (value.type == typeFits && value.fvalue) {
        // modulo has made the shared array R4; the sum is stored as a float.
        float *v = value.fvalue->r4data;
        for (txint64 i = 0; i < value.fvalue->elementCount; ++i)
            if (v[i] < 0.0f) v[i] = static_cast<float>(static_cast<double>(v[i]) + period);
    }
}
