// Requests to the viewer: view, newbuffer and userDialog.
#include <QString>
#include <QStringList>

#include "Fits.h"
#include "davaveType.h"
#include "davave_thread.h"
#include "evaluator.h"
#include "guiServices.h"
#include "procedureDispatcher.h"
#include "temporaries.h"
#include "txStringList.h"
#include "variables.h"

namespace {

// A variable newbuffer made for a read that failed goes again.
void discardVariable(int32_t index) {
    DataWriteLocker lock(&dataLock());
    removeVariable(index);
    variableRow(index) = conValue{};
}

QStringList toQStringList(const txStringList *list) {
    QStringList result;
    if (!list) return result;
    result.reserve(static_cast<int>(list->size()));
    for (const txString &s : *list)
        result.append(QString::fromUtf8(s.data(), static_cast<int>(s.size())));
    return result;
}

} // namespace

bool procedureView(procedureArguments &args) {
    const conValue &v = args.V(1);
    // The frame holds the write lock around this body: the announcement
    // follows its release.
    if (v.type == typeFits && v.fvalue) args.announce(args.variableOf(1));
    return true;
}

bool procedureNewbuffer(procedureArguments &args) {
    const txString fileName = args.S(1) ? *args.S(1) : txString();
    const int32_t extension = args.count >= 2 ? args.N(2) : 0;
    // A buffer variable is global, also when a user procedure calls this.
    const int32_t scope = scopeNumber;
    scopeNumber = 0;
    const int32_t index = createVariable(newBufferName());
    scopeNumber = scope;
    if (index < 0) return false;

    conValue value{};
    bool read = false;
    try {
        bool wholeFile = false;
        if (extension < 0) {
            const int count = Fits::countExtensions(fileName.c_str());
            if (count == -1) yyerror("Unable to open file!\n");
            wholeFile = count != 0;
        }
        if (wholeFile) {
            davaveTypeList *list = newTempList();
            value.type = typeTxArr;
            value.txarrvalue = list;
            read = list->ReadFITS(fileName);
        } else {
            Fits *array = newTempFits();
            value.type = typeFits;
            value.fvalue = array;
            read = extension > 0 ? array->ReadFits(fileName.c_str(), extension, 0, 0, 0, 0, 0, 0)
                                 : array->ReadFits(fileName.c_str());
        }
    } catch (...) {
        // The frame prints the reason; no half-made buffer stays behind.
        discardVariable(index);
        throw;
    }
    if (!read) {
        discardVariable(index);
        return false;
    }
    storeVariable(index, value);
    args.announce(index);
    return true;
}

bool procedureUserDialog(procedureArguments &args) {
    StringListTriple lists;
    lists.first = toQStringList(args.T(2));
    if (args.count >= 3) lists.second = toQStringList(args.T(3));
    if (args.count >= 4) lists.third = toQStringList(args.T(4));
    const txString name = args.S(1) ? *args.S(1) : txString();
    setUserMenuEntry(QString::fromUtf8(name.data(), static_cast<int>(name.size())), lists);
    return true;
}
