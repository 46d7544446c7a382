#include "setFitsVariable.h"


#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <memory>
#include <new>
#include <vector>

#include "Fits.h"
#include "davave_thread.h"
#include "temporaries.h"
#include "variables.h"

namespace {
// Arrays stored from the GUI thread that the interpreter has not yet taken
// into its pool of temporaries. Only the interpreter thread registers
// temporaries, so the GUI hands them over here and the next sweep takes
// them; from then on the sweep frees each one once no variable or buffer
// holds it.
QMutex storedMutex;
std::vector<Fits *> storedArrays;
// Set while storedArrays may hold one: the sweeps of a loop then cost one load.
std::atomic<bool> anyStored{false};
} // namespace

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
    row.fvalue = copy.get();
    {
        QMutexLocker handOver(&storedMutex);
        storedArrays.push_back(copy.release());
        anyStored.store(true, std::memory_order_release);
    }
    wantSweep();
    return index;
}

void adoptStoredArrays() {
    if (!anyStored.load(std::memory_order_acquire)) return;
    std::vector<Fits *> arrays;
    {
        QMutexLocker handOver(&storedMutex);
        anyStored.store(false, std::memory_order_relaxed);
        arrays.swap(storedArrays);
    }
    // An array the variable no longer holds was either freed by whatever
    // took it out of the row or is now unreachable: only a held one is
    // taken, so that nothing is freed twice.
    for (Fits *f : arrays)
        if (isReferenced(f)) registerTempFits(f);
}
