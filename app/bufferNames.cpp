/*
 * Finds free "buffer" names by counting up from 1 past those that a variable or an earlier
 * reservation holds. The reservations live in one process-wide set, which is emptied once the
 * command queue has been read to its end.
 */
#include "bufferNames.h"

#include <QMutexLocker>
#include <QSet>

#include "dataLock.h"
#include "davave_thread.h"
#include "interpreterMain.h"
#include "variables.h"

namespace {

QSet<QString> &reserved() {
    static QSet<QString> names;
    return names;
}

// The interpreter waits on a queue whose every line it has read.
bool queueReadToItsEnd() {
    QMutexLocker lock(&commandQueueMutex());
    const int idle = queueReaderIdleIndex.load();
    return idle >= 0 && idle == commandQueue().size();
}

} // namespace

QString reserveBufferName() {
    if (queueReadToItsEnd()) reserved().clear();
    DataReadLocker lock(&dataLock());
    // With buffer1 a variable and buffer2 reserved, the loop returns buffer3.
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("buffer") + QString::number(n);
        if (reserved().contains(name)) continue;
        if (findVariableGlobal(txString(name.toStdString())) >= 0) continue;
        reserved().insert(name);
        return name;
    }
}

void releaseBufferName(const QString &name) { reserved().remove(name); }

void clearReservedBufferNames() { reserved().clear(); }
