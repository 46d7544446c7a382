// The text-table import: the same file reading and table reader as the
// import built-in (textTable.h), with the entry point's conventions
// (missing fields 0, failures thrown).
#include "entriesTextTable.h"

#include <new>
#include <string>

#include "Fits.h"
#include "argumentCheckers.h"
#include "temporaries.h"
#include "safeFile.h"
#include "textTable.h"
#include "txStringList.h"

namespace {

// Being noreturn, it lets the failure cases of the switch in the import end without a break, since
// control cannot run on into the next case.
[[noreturn]] void fail(const std::string &text) { throw davaveTypeException(text.c_str()); }

} // namespace

davaveType davaveFunction_import(davaveType filename, davaveType x, txString option) {
    checkFunctionArguments(txString("import"), filename, x);
    const txString name = filename.toString();
    std::string data;
    const char *reason = "";
    // Only the ok case leaves the switch. The reason text filled in by the reader is used for the
    // not-a-text-file message.
    switch (readTextFile(name.c_str(), data, &reason)) {
    case textFileStatus::ok:
        break;
    case textFileStatus::cannotOpen:
        fail("import: Could not open file " + std::string(name.c_str()) + " for reading" +
             notRegularFileNote(name.c_str()) + "\n");
    case textFileStatus::cannotRead:
        fail("import: Could not read file " + std::string(name.c_str()) + "\n");
    case textFileStatus::notText:
        fail("import: " + std::string(name.c_str()) + " is not a text file: " + reason + "\n");
    case textFileStatus::noMemory:
        fail("import: Couldn't allocate enough memory.\n");
    }

    davaveType result;
    importSettings s;
    // The emptiness test stands first, so an empty file yields lines even with the option
    // "number". The first data line is examined only when neither "text" nor "number" settles the
    // choice.
    const bool numbers =
        !data.empty() && option != "text" &&
        (option == "number" ||
         firstDataLineStartsNumber(data.data(), static_cast<txint64>(data.size()), s));
    if (!numbers) {
        // The list is allocated outside the try so that the handler can free it before fail
        // throws. The file's contents are moved into the split, so data must not be read after
        // this branch.
        txStringList *lines = newTempStringList();
        try {
            *lines = txStringList::splitLines(txString(std::move(data)));
        } catch (const std::bad_alloc &) {
            freeTempStringList(lines);
            fail("import: Couldn't allocate enough memory.\n");
        }
        lines->setFileName(name.c_str());
        result.type = typeStrarr;
        result.arrvalue = lines;
        return result;
    }

    s.columns = x.toInt();
    s.missing = 0.0;
    Fits *array = newTempFits();
    if (!readNumberTable(data.data(), static_cast<txint64>(data.size()), s, *array)) {
        // The array has not been handed to the result yet, so it is released here before the
        // exception leaves.
        freeTempFits(array);
        fail("import: function aborted.");
    }
    array->fileName = name;
    result.type = typeFits;
    result.fvalue = array;
    return result;
}

davaveType davaveFunction_import(davaveType filename, txString option) {
    // -1 is not above 0, so the columns are counted from the file's first line.
    return davaveFunction_import(filename, davaveType(-1), option);
}
