#include "setFitsVariable.h"


#include <memory>
#include <new>

#include "Fits.h"
#include "davave_thread.h"
#include "variables.h"

int setFitsVariable(const QString &name, const Fits &data) {
    // The copy is made before the lock is taken: it reads only the caller's
    // array, and a failure must leave the variable untouched.
    std::unique_ptr<Fits> copy(new (std::nothrow) Fits);
    if (!copy || !copy->copy(data)) return -1;
    DataWriteLocker lock(&dataLock());
    const int32_t index = createVariable(txString(name.toStdString()));
    if (index < 0) return -1;
    conValue &row = variableRow(index);
    row.type = typeFits;
    row.fvalue = copy.release();
    return index;
}
