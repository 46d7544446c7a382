// Bodies of the built-in functions that read files into values: FITS
// images, extensions and whole files, pictures, binary-table columns,
// header text and keys, the lists of extensions and columns, and numeric or
// text tables from plain text files (import).
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <unistd.h>
#include <QString>

#include "Fits.h"
#include "davaveType.h"
#include "davave_thread.h"
#include "fitsFileBuiltins.h"
#include "functionDispatcher.h"
#include "guiServices.h"
#include "readfitsbintable.h"
#include "safeFile.h"
#include "temporaries.h"
#include "textTable.h"
#include "txNumeric.h"
#include "txOutput.h"
#include "txString.h"
#include "txStringList.h"

// The extension and column listings of the compiled-code library; weak, so
// that the two built-ins report themselves missing until it provides them.
davaveType davaveFunction_listfitsextensions(davaveType fname) __attribute__((weak));
davaveType davaveFunction_listtablecolumns(davaveType fname, davaveType ext) __attribute__((weak));

namespace {

bool missingEntryPoint(const builtinFunctionCall &call) {
    tx_output("Function %s not implemented.\n", call.name);
    return false;
}

// A value of the table readers becomes the result; typeUnknown fails.
bool valueResult(builtinFunctionCall &call, const davaveType &value) {
    if (value.type == typeUnknown) return false;
    setValueResult(call, value);
    return true;
}

const char *stringArgument(const builtinFunctionCall &call, int position) {
    const conValue &v = call.value(position);
    const txString *s = v.type == typeFitsFile ? v.ffvalue : v.svalue;
    return s ? s->c_str() : "";
}

int integerArgument(const builtinFunctionCall &call, int position, int fallback = 0) {
    return position < call.argumentCount ? call.value(position).lvalue : fallback;
}

// The six range bounds x1, x2, y1, y2, z1, z2 from argument `first` on; a
// bound not given is 0 (the whole axis).
void rangeArguments(const builtinFunctionCall &call, int first, int bounds[6]) {
    for (int i = 0; i < 6; ++i) bounds[i] = integerArgument(call, first + i);
}

// An array argument whose header cards are brought up to date from the
// array. The array may be a variable's, which the viewer reads: the cards
// change under the write side of the data lock.
void synchronizeHeader(Fits &array) {
    DataWriteLocker lock(&dataLock());
    array.updateHeader();
}

// The header of a file: the primary one, or that of extension `extension`
// when it is above 0. False after the reader's message.
bool readFileHeader(Fits &scratch, const char *name, int extension) {
    if (!scratch.openFile(name)) return false;
    const txint64 length =
        extension > 0 ? scratch.readExtensionHeader(extension) : scratch.readHeader();
    scratch.closeFile();
    return length >= 0;
}

txString headerTextOf(const Fits &array) {
    const char *text = array.getHeader();
    return text && array.headerLength > 0 ? txString(std::string(text, size_t(array.headerLength)))
                                          : txString();
}

// The result of reading a unit without data (NAXIS 0, or an axis of length
// 0): one element holding 0, of the kind of a primary or data-less unit.
bool holdsNoData(const Fits &array) {
    return array.extensionKind == Fits::ExtPrimary && array.elementCount == 1 &&
           array.naxis[1] <= 1 && array.naxis[2] <= 1 && array.naxis[3] <= 1;
}

// An image was asked for, and the unit read has none: the result is the
// one-element data-less array, and the console says why. The line is no
// failure, so it does not begin with "readfits:" (the window takes such a
// line for a failed read and opens its warning).
void reportNoData(const builtinFunctionCall &call, const char *file, int hdu) {
    // A table extension without data is one of no rows.
    Fits scratch;
    const bool table =
        hdu > 0 && scratch.openFile(file) && scratch.readExtensionHeader(hdu, true) > 0 &&
        (scratch.extensionKind == Fits::ExtTable || scratch.extensionKind == Fits::ExtBinTable);
    scratch.closeFile();
    if (table)
        tx_output("HDU %d of %s holds no data (a table with no rows): %s gives one element "
                  "holding 0\n",
                  hdu, file, call.name);
    else
        tx_output("HDU %d of %s holds no data (NAXIS = 0 or an axis of length 0): %s gives one "
                  "element holding 0\n",
                  hdu, file, call.name);
}

// An image unit of more than three axes whose fourth and later axes count
// more than one cube: the readers give its first cube (NAXIS1 x NAXIS2 x
// NAXIS3), and the console says so once, naming the count. The line is no
// failure, so it does not begin with "readfits:".
void reportFirstCube(const builtinFunctionCall &call, const char *file, int hdu) {
    Fits scratch;
    if (!scratch.openFile(file)) return;
    // A picture read in place of a FITS file has said so already: its
    // first card holds no SIMPLE, and the header is not read again.
    char first[81] = {};
    const bool fits = scratch.readBytes(first, 80) == 80 && std::strstr(first, "SIMPLE");
    scratch.closeFile();
    if (!fits || !scratch.openFile(file)) return;
    const txint64 read = hdu > 0 ? scratch.readExtensionHeader(hdu, true) : scratch.readHeader();
    scratch.closeFile();
    int axes = 0;
    if (read <= 0 || !scratch.getIntKey("NAXIS", axes) || axes < 4) return;
    if (scratch.extensionKind == Fits::ExtTable || scratch.extensionKind == Fits::ExtBinTable) return;
    txint64 cubes = 1;
    std::string lengths;
    for (int i = 4; i <= std::min(axes, 999); ++i) {
        int n = 0;
        const std::string key = "NAXIS" + std::to_string(i);
        if (!scratch.getIntKey(key.c_str(), n) || n < 1) return;
        cubes = std::min<txint64>(cubes * n, txint64(1) << 40);
        if (n > 1) lengths += (lengths.empty() ? "" : ", ") + key + " = " + std::to_string(n);
    }
    if (cubes < 2) return;
    int n1 = 0, n2 = 0, n3 = 0;
    scratch.getIntKey("NAXIS1", n1);
    scratch.getIntKey("NAXIS2", n2);
    scratch.getIntKey("NAXIS3", n3);
    tx_output("HDU %d of %s holds %lld cubes of %d x %d x %d (%s): %s gives the first of them\n", hdu,
              file, static_cast<long long>(cubes), n1, n2, n3, lengths.c_str(), call.name);
}

// The line for a column of a table that exists but whose kind (K, X, P,
// C, M ...) bintablecol does not read: its number, TTYPE and TFORM.
void reportUnreadColumn(const Fits &table, int column) {
    int fields = 0, width = 0, repeat = 0;
    char letter = '\0';
    if (!table.getIntKey("TFIELDS", fields) || column > fields ||
        !table.parseTFORM(column, width, repeat, letter) || table.columnValueType(column) != 0)
        return;
    txString form, title;
    table.getStringKey(("TFORM" + std::to_string(column)).c_str(), form);
    table.getStringKey(("TTYPE" + std::to_string(column)).c_str(), title);
    tx_output("bintablecol: column %d (%s) of type %s is not read\n", column,
              title.stripWhiteSpace().c_str(), form.stripWhiteSpace().c_str());
}

} // namespace

// ---- Pictures -------------------------------------------------------------------

bool readPictureAsArray(const char *fileName, Fits &array) {
    // Only a regular file can be a picture: the name is opened the way the
    // FITS reader opens it, so that a named pipe or a device (which that
    // reader has already refused) is never opened again in a way that waits.
    // No name: nothing to load (and nothing for Qt to say).
    const int fd = fileName && *fileName ? openFileForReading(fileName) : -1;
    if (fd < 0) return false;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    // The format is guessed from the name's suffix first, as a load by name
    // does, then from the contents.
    const QByteArray suffix = QFileInfo(QString::fromUtf8(fileName)).suffix().toLower().toLatin1();
    QImage picture;
    if (!picture.load(&file, suffix.isEmpty() ? nullptr : suffix.constData())) return false;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const txint64 width = rgb.width();
    const txint64 height = rgb.height();
    if (width < 1 || height < 1 || !array.create(width, height, Fits::I1)) return false;
    // Array row 1 is drawn at the bottom, so the top picture row goes last.
    for (txint64 y = 0; y < height; ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(rgb.constScanLine(static_cast<int>(y)));
        uint8_t *out = array.i1data + (height - 1 - y) * width;
        for (txint64 x = 0; x < width; ++x) {
            const unsigned r = static_cast<unsigned>(qRed(in[x]));
            const unsigned g = static_cast<unsigned>(qGreen(in[x]));
            const unsigned b = static_cast<unsigned>(qBlue(in[x]));
            out[x] = static_cast<uint8_t>((11 * r + 16 * g + 5 * b) >> 5);
        }
    }
    array.fileName = fileName;
    return true;
}

// ---- FITS images, extensions and whole files ------------------------------------

bool functionReadfits(builtinFunctionCall &call) {
    keepDisplaySettings.store(0);
    const char *name = stringArgument(call, 0);
    int b[6];
    rangeArguments(call, 1, b);
    Fits *array = newTempFits();
    if (!array->ReadFits(name, b[0], b[1], b[2], b[3], b[4], b[5]) &&
        !readPictureAsArray(name, *array)) {
        freeTempFits(array);
        return false;
    }
    if (holdsNoData(*array)) reportNoData(call, name, 0);
    reportFirstCube(call, name, 0);
    setArrayResult(call, array);
    return true;
}

bool functionReadfitsextension(builtinFunctionCall &call) {
    keepDisplaySettings.store(0);
    const char *name = stringArgument(call, 0);
    const conValue &which = call.value(1);
    const char *extname = which.type == typeStr && which.svalue ? which.svalue->c_str() : "";
    // A file that cannot be opened has its line from the reader, once.
    if (which.type == typeStr && Fits::countExtensions(name) < 0) return false;
    const int extension = which.type == typeStr ? Fits::findExtension(name, extname) : which.lvalue;
    if (extension < 1) {
        // Why there is nothing to read, naming the file.
        if (which.type != typeStr)
            tx_output("No extension %d in %s: extensions are counted from 1, readfits reads the "
                      "primary HDU\n",
                      extension, name);
        else
            tx_output("No extension named '%s' in %s\n", extname, name);
        return false;
    }
    int b[6];
    rangeArguments(call, 2, b);
    const davaveType value = readFitsExtensionValue(name, extension, b);
    if (value.type == typeFits && value.fvalue && holdsNoData(*value.fvalue))
        reportNoData(call, name, extension);
    if (value.type == typeFits) reportFirstCube(call, name, extension);
    return valueResult(call, value);
}

bool functionReadfitsall(builtinFunctionCall &call) {
    keepDisplaySettings.store(0);
    const char *name = stringArgument(call, 0);
    const int extensions = Fits::countExtensions(name);
    if (extensions < 0) {
        tx_output("%s\n", "Unable to open file!");
        return false;
    }
    if (extensions == 0) {
        Fits *array = newTempFits();
        if (!array->ReadFits(name)) {
            freeTempFits(array);
            return false;
        }
        reportFirstCube(call, name, 0);
        setArrayResult(call, array);
        return true;
    }
    davaveTypeList *list = newTempList();
    if (!list->ReadFITS(txString(name))) {
        freeTempList(list);
        return false;
    }
    for (int hdu = 0; hdu <= extensions; ++hdu) reportFirstCube(call, name, hdu);
    call.result->type = typeTxArr;
    call.result->txarrvalue = list;
    return true;
}

// ---- Binary tables and listings -------------------------------------------------

bool functionReadfitsbintable(builtinFunctionCall &call) {
    keepDisplaySettings.store(0);
    const davaveType column = call.argumentCount > 2 ? davaveType(call.value(2)) : davaveType(0);
    const davaveType value =
        readFitsTableValue(davaveType(call.value(0)), davaveType(call.value(1)), column);
    if (value.type == typeFits && value.fvalue && holdsNoData(*value.fvalue))
        reportNoData(call, stringArgument(call, 0), value.fvalue->hduNumber);
    return valueResult(call, value);
}

bool functionBintablecol(builtinFunctionCall &call) {
    const Fits *table = call.value(0).fvalue;
    if (!table) return false;
    const conValue &which = call.value(1);
    const char *name = which.type == typeStr && which.svalue ? which.svalue->c_str() : "";
    const int column = which.type == typeStr ? table->findColumn(name) : which.lvalue;
    // Why no column is read: the array is no table, or holds no such column.
    int fields = 0;
    if (!table->getIntKey("TFIELDS", fields)) {
        tx_output("bintablecol: the array is not a binary table (it has no TFIELDS card)\n");
        return false;
    }
    if (which.type == typeStr && column < 1) {
        tx_output("bintablecol: the table has no column named '%s'\n", name);
        return false;
    }
    if (column < 1 || column > fields) {
        tx_output("bintablecol: no column %d: the table's columns are numbered 1 to %d\n", column,
                  fields);
        return false;
    }
    Fits *array = newTempFits();
    if (!table->readBinTableColumn(column, *array)) {
        freeTempFits(array);
        reportUnreadColumn(*table, column);
        return false;
    }
    setArrayResult(call, array);
    return true;
}

bool functionListfitsextensions(builtinFunctionCall &call) {
    if (!davaveFunction_listfitsextensions) return missingEntryPoint(call);
    return valueResult(call, davaveFunction_listfitsextensions(davaveType(call.value(0))));
}

bool functionListtablecolumns(builtinFunctionCall &call) {
    if (!davaveFunction_listtablecolumns) return missingEntryPoint(call);
    return valueResult(call, davaveFunction_listtablecolumns(davaveType(call.value(0)),
                                                             davaveType(call.value(1))));
}

// ---- Header text and keys -----------------------------------------------------------

bool functionHeader(builtinFunctionCall &call) {
    const conValue &source = call.value(0);
    if (source.type == typeFits) {
        if (!source.fvalue) return false;
        synchronizeHeader(*source.fvalue);
        setStringResult(call, newTempStringCopy(headerTextOf(*source.fvalue)));
        return true;
    }
    // A file that cannot be opened (or whose header cannot be read) fails
    // the call after the reader's message, rather than passing off a blank
    // header as the file's.
    Fits scratch;
    if (!readFileHeader(scratch, stringArgument(call, 0), integerArgument(call, 1))) return false;
    setStringResult(call, newTempStringCopy(headerTextOf(scratch)));
    return true;
}

bool functionGetfitskey(builtinFunctionCall &call) {
    const conValue &source = call.value(0);
    const txString *keyText = call.value(1).svalue;
    const char *key = keyText ? keyText->c_str() : "";

    Fits scratch;
    const Fits *header = &scratch;
    if (source.type == typeFits) {
        if (!source.fvalue) return false;
        synchronizeHeader(*source.fvalue);
        header = source.fvalue;
    } else if (!readFileHeader(scratch, stringArgument(call, 0), 0)) {
        // As for header: an unreadable file fails, it does not lack the key.
        return false;
    }

    txString text;
    const bool found = header->getStringKey(key, text);
    setStringResult(call, newTempStringCopy(found ? text : txString()));
    if (call.optionMask != 1) {
        // A number: an integer when it has no other value as a real, else
        // the real (also one written without a leading digit, as .1 or -.5,
        // which FITS allows and which has no integer reading).
        int integer = 0;
        double real = 0.0;
        if (header->getFloatKey(key, real)) {
            if (header->getIntKey(key, integer) && static_cast<double>(integer) == real)
                setIntegerResult(call, integer);
            else
                setRealResult(call, real);
            return true;
        }
    }
    if (!found) tx_output("%s: No such Fits key: %s\n", call.name, key);
    return true;
}

// ---- Text tables --------------------------------------------------------------------

namespace {


// A one-character string argument at that position, else NUL.
char singleCharacter(const builtinFunctionCall &call, int position) {
    if (position >= call.argumentCount) return '\0';
    const txString *s = call.value(position).svalue;
    return s && s->size() == 1 ? (*s)[0] : '\0';
}

} // namespace

bool functionImport(builtinFunctionCall &call) {
    keepDisplaySettings.store(0);
    const char *name = stringArgument(call, 0);
    std::string data;
    const char *reason = "";
    switch (readTextFile(name, data, &reason)) {
    case textFileStatus::ok:
        break;
    case textFileStatus::cannotOpen:
        tx_output("Could not open file %s for reading%s\n", name, notRegularFileNote(name).c_str());
        return false;
    case textFileStatus::cannotRead:
        tx_output("Could not read file %s\n", name);
        return false;
    case textFileStatus::notText:
        tx_output("%s is not a text file: %s\n", name, reason);
        return false;
    case textFileStatus::noMemory:
        return false;
    }

    importSettings s;
    s.columns = integerArgument(call, 1);
    const char separator = singleCharacter(call, 2);
    if (separator) s.separator = separator;
    s.comment = singleCharacter(call, 3);
    s.skip = std::max(0, integerArgument(call, 4));
    // The first line that holds data (not skipped, blank or a comment)
    // decides between numbers and text.
    const txint64 length = static_cast<txint64>(data.size());
    bool numbers = !data.empty() &&
                   (call.optionMask == 1 ||
                    (call.optionMask != 2 && firstDataLineStartsNumber(data.data(), length, s)));
    // Nothing left after the skipped lines: no table, an empty text.
    if (call.optionMask != 2 && s.skip > 0 && countTextLines(data.data(), length) <= s.skip) {
        numbers = false;
        data.clear();
    }
    if (!numbers) {
        txStringList *lines = newTempStringList();
        try {
            *lines = txStringList::splitLines(txString(std::move(data)));
        } catch (const std::bad_alloc &) {
            freeTempStringList(lines);
            return false;
        }
        lines->setFileName(name);
        setStringListResult(call, lines);
        return true;
    }

    Fits *array = newTempFits();
    if (!readNumberTable(data.data(), static_cast<txint64>(data.size()), s, *array)) {
        freeTempFits(array);
        return false;
    }
    array->fileName = name;
    setArrayResult(call, array);
    return true;
}
