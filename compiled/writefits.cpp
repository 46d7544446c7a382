// The writefits entry point: arrays and lists of arrays to FITS files.
#include "writefits.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "Fits.h"
#include "argumentCheckers.h"
#include "txOutput.h"

namespace {

bool appendExtension(Fits &array, const char *name) {
    errno = 0;
    if (array.writeImageExtension(name)) return true;
    // The extension writer reports nothing itself: the system's reason, or
    // its refusal of a file that is no FITS file.
    const int why = errno;
    unsigned char magic[6] = {};
    if (FILE *probe = why ? nullptr : std::fopen(name, "rb")) {
        if (std::fread(magic, 1, sizeof magic, probe) != sizeof magic) magic[0] = 0;
        std::fclose(probe);
    }
    if (magic[0] == 0x1F && magic[1] == 0x8B) {
        tx_output("Could not append an IMAGE extension to %s: the file is gzip-compressed "
                  "(extensions are appended to uncompressed files only)\n",
                  name);
        return false;
    }
    txint64 dataEnd = 0, paddedEnd = 0;
    if (!why && std::memcmp(magic, "SIMPLE", sizeof magic) == 0 &&
        Fits::lastHduEnd(name, dataEnd, paddedEnd)) {
        // A FITS file whose length does not match its headers.
        struct stat st;
        const txint64 length = stat(name, &st) == 0 ? txint64(st.st_size) : -1;
        if (length >= 0 && length < dataEnd) {
            tx_output("Could not append an IMAGE extension to %s: the file is cut short (the "
                      "data of its last HDU end at byte %lld, the file holds %lld bytes)\n",
                      name, static_cast<long long>(dataEnd), static_cast<long long>(length));
            return false;
        }
        if (length > paddedEnd) {
            tx_output("Could not append an IMAGE extension to %s: %lld bytes follow its last "
                      "HDU, which ends at byte %lld\n",
                      name, static_cast<long long>(length - paddedEnd),
                      static_cast<long long>(paddedEnd));
            return false;
        }
    }
    tx_output("Could not append an IMAGE extension to %s: %s\n", name,
              why ? std::strerror(why) : "not a FITS file");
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
        for (size_t i = 1; i < list->size(); ++i) {
            const davaveType *element = (*list)[i];
            if (isArray(element) && !appendExtension(*element->fvalue, name)) return false;
        }
        return true;
    }

    if (!data.fvalue) {
        tx_output("%s\n", "writefits: no array to write");
        return false;
    }
    if (option == "ext") return appendExtension(*data.fvalue, name);
    return data.fvalue->WriteFITS(name);
}

void davaveProcedure_writefits(davaveType fname, davaveType data, txString option) {
    writeFitsValue(fname, data, option);
}
