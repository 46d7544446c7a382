#pragma once
// A scoped hold of the read side of the data lock, tried without waiting:
// display work that must never stall (cell reads, cursor readouts) skips
// itself while the interpreter holds the write side.
#include "davave_thread.h"

class DataTryReadLocker {
public:
    DataTryReadLocker() : ok(dataLock().tryLockForRead()) {}
    ~DataTryReadLocker() {
        if (ok) dataLock().unlock();
    }
    DataTryReadLocker(const DataTryReadLocker &) = delete;
    DataTryReadLocker &operator=(const DataTryReadLocker &) = delete;
    bool held() const { return ok; }

private:
    bool ok;
};
