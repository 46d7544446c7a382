// The writefits entry point: arrays and lists of arrays to FITS files.
#include "writefits.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "Fits.h"
#include "argumentCheckers.h"
#include "txOutput.h"

namespace {

bool appendExtension(Fits &array, const char *name) {
    errno = 0;
    if (array.writeImageExtension(name)) return true;
    // The extension writer reports nothing itself: the system's reason, or
    // its refusal of the file.
    const int why = errno;
    std::string reason = why ? std::strerror(why) : Fits::appendRefusal(name);
    if (reason.empty()) reason = "not a FITS file";
    tx_output("Could not append an IMAGE extension to %s: %s\n", name, reason.c_str());
    return false;
}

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
        if (!list->front()->fvalue->WriteFITS(name)) return false;
        bool complex = list->front()->fvalue->bitpix == Fits::C16;
        for (size_t i = 1; i < list->size(); ++i) {
            const davaveType *element = (*list)[i];
            if (!isArray(element)) continue;
            if (!appendExtension(*element->fvalue, name)) return false;
            complex = complex || element->fvalue->bitpix == Fits::C16;
        }
        if (complex) Fits::noteOwnComplexForm(name);
        return true;
    }

    if (!data.fvalue) {
        tx_output("%s\n", "writefits: no array to write");
        return false;
    }
    const bool written =
        option == "ext" ? appendExtension(*data.fvalue, name) : data.fvalue->WriteFITS(name);
    if (written && data.fvalue->bitpix == Fits::C16) Fits::noteOwnComplexForm(name);
    return written;
}

void davaveProcedure_writefits(davaveType fname, davaveType data, txString option) {
    writeFitsValue(fname, data, option);
}
