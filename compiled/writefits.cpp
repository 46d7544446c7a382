// The writefits entry point: arrays and lists of arrays to FITS files.
#include "writefits.h"

#include <string>
#include <vector>

#include "Fits.h"
#include "argumentCheckers.h"
#include "txOutput.h"

namespace {

// Appends one array and prints the reason when that fails. writeImageExtension may leave the
// reason empty, and the message then falls back to a fixed one.
bool appendExtension(Fits &array, const char *name) {
    std::string reason;
    if (array.writeImageExtension(name, &reason)) return true;
    if (reason.empty()) reason = "not a FITS file";
    tx_output("writefits: Could not append an IMAGE extension to %s: %s\n", name, reason.c_str());
    return false;
}

// List elements may be null pointers or hold other types, so each is tested here before its fvalue
// is used.
bool isArray(const davaveType *element) {
    return element && element->type == typeFits && element->fvalue;
}

} // namespace

bool writeFitsValue(davaveType fname, davaveType data, const txString &option) {
    checkProcedureArguments("writefits", fname, data);
    const char *name = fname.svalue ? fname.svalue->c_str() : "";

    if (data.type == typeTxArr) {
        const davaveTypeList *list = data.txarrvalue;
        if (!list || list->empty() || !isArray(list->front())) {
            tx_output("%s\n", "writefits: the list's first element must be an array");
            return false;
        }
        // The whole list goes to one new file, which replaces the old one
        // only when every array is written.
        std::vector<Fits *> arrays;
        // Looks at the arrays that are really written, so a skipped element cannot set it.
        bool complex = false;
        for (const davaveType *element : *list)
            if (isArray(element)) {
                // The pointers are borrowed: the list keeps its arrays, and the vector lives no
                // longer than this call.
                arrays.push_back(element->fvalue);
                complex = complex || element->fvalue->bitpix == Fits::C16;
            }
        // The note on the complex form comes after a successful write, and once per file however
        // many C16 arrays the list holds.
        if (!Fits::writeFitsFile(name, arrays.data(), arrays.size(), "writefits")) return false;
        if (complex) Fits::noteOwnComplexForm(name);
        return true;
    }

    if (!data.fvalue) {
        tx_output("%s\n", "writefits: no array to write");
        return false;
    }
    // The comparison is exact: another option text, or none, replaces the file instead of
    // appending.
    const bool written = option == "ext" ? appendExtension(*data.fvalue, name)
                                         : data.fvalue->WriteFITS(name, "writefits");
    if (written && data.fvalue->bitpix == Fits::C16) Fits::noteOwnComplexForm(name);
    return written;
}

void davaveProcedure_writefits(davaveType fname, davaveType data, txString option) {
    writeFitsValue(fname, data, option);
}
