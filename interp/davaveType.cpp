// Deep copies of values and the owning value list.
#include "davaveType.h"

#include "Fits.h"
#include "txComplex.h"
#include "txString.h"
#include "txStringList.h"

bool davaveType::deep_copy(const davaveType &other) {
    // other may be this value itself: read it before resetting.
    const davaveType source = other;
    *this = davaveType();
    type = source.type;
    switch (source.type) {
    case typeCon:
        lvalue = source.lvalue;
        return true;
    case typeDbl:
        dvalue = source.dvalue;
        return true;
    case typeStr:
        if (!source.svalue) break;
        svalue = new txString(*source.svalue);
        return true;
    case typeCom:
        if (!source.cvalue) break;
        cvalue = new txComplex(*source.cvalue);
        return true;
    case typeFits: {
        if (!source.fvalue) break;
        Fits *copy = new Fits();
        if (!copy->copy(*source.fvalue)) {
            delete copy;
            break;
        }
        fvalue = copy;
        return true;
    }
    case typeFitsFile:
        if (!source.ffvalue) break;
        ffvalue = new txString(*source.ffvalue);
        return true;
    case typeStrarr:
        if (!source.arrvalue) break;
        arrvalue = new txStringList(*source.arrvalue);
        return true;
    case typeTxArr:
        if (!source.txarrvalue) break;
        txarrvalue = new davaveTypeList(*source.txarrvalue);
        return true;
    default:
        break;
    }
    type = typeUnknown;
    return false;
}

davaveTypeList::davaveTypeList(const davaveTypeList &other) : std::vector<davaveType *>() {
    reserve(other.size());
    for (const davaveType *element : other) {
        if (!element) continue;
        davaveType *copy = new davaveType();
        if (copy->deep_copy(*element)) {
            push_back(copy);
        } else {
            delete copy;
        }
    }
}

davaveTypeList::~davaveTypeList() {
    for (davaveType *element : *this) delete element;
}
