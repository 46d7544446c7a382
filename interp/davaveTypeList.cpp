// The owning value list: deep copy, table test and the reading of every
// HDU of a FITS file into one list.
#include "Fits.h"
#include "davaveType.h"
#include "readfitsbintable.h"
#include "temporaries.h"
#include "txStringList.h"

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

bool davaveTypeList::showAsTable() {
    for (davaveType *element : *this)
        if (!element || !element->showAsTable()) return false;
    return true;
}

namespace {

// A new element holding an array read from HDU `extension` of the file (0
// the primary array); null when the read fails.
davaveType *readArrayElement(const txString &fname, int extension) {
    Fits *array = new Fits();
    const bool read = extension == 0 ? array->ReadFits(fname.c_str())
                                     : array->ReadFits(fname.c_str(), extension, 0, 0, 0, 0, 0, 0);
    if (!read) {
        delete array;
        return nullptr;
    }
    davaveType *element = new davaveType();
    element->type = typeFits;
    element->fvalue = array;
    return element;
}

// Takes the payload of a value returned by the table reader out of its pool:
// the list owns it from now on.
void adoptPayload(const davaveType &value) {
    switch (value.type) {
    case typeFits:
        unregisterTempFits(value.fvalue);
        break;
    case typeStrarr:
        unregisterTempStringList(value.arrvalue);
        break;
    case typeTxArr:
        unregisterTempList(value.txarrvalue);
        break;
    default:
        break;
    }
}

} // namespace

bool davaveTypeList::ReadFITS(const txString &fname) {
    davaveType *primary = readArrayElement(fname, 0);
    if (!primary) return false;
    push_back(primary);

    Fits walker;
    const int count = Fits::countExtensions(fname.c_str());
    if (count <= 0 || !walker.openFile(fname.c_str())) return true;

    // The table reader takes the file name as a string value; a local string
    // keeps it out of the temporary pools.
    txString nameText(fname);
    davaveType nameValue;
    nameValue.type = typeStr;
    nameValue.svalue = &nameText;

    // An extension that cannot be read fails the whole read (after the
    // reader's message): a list with a unit missing would number the rest
    // wrongly.
    for (int i = 1; i <= count; ++i) {
        if (walker.readExtensionHeader(i, false) <= 0) return false;
        if (walker.extensionKind == Fits::ExtBinTable || walker.extensionKind == Fits::ExtTable) {
            // Binary and ASCII tables give their columns. A table that
            // yields no value (no column of a readable type) is left out,
            // like the elements a list copy drops.
            const davaveType table = readFitsTableValue(nameValue, davaveType(i), davaveType(0));
            if (table.type == typeUnknown) continue;
            adoptPayload(table);
            push_back(new davaveType(table));
        } else {
            // IMAGE extensions and the other kinds are read as arrays.
            davaveType *element = readArrayElement(fname, i);
            if (!element) return false;
            push_back(element);
        }
    }
    return true;
}
