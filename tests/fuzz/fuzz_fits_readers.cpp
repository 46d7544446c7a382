// Fuzz target of the FITS readers: the input is written to a file, which is
// then read the ways the language reads files: whole (primary and
// extensions), header only, plane by plane, as a list of extension names,
// table columns of every extension, and as text lines.
#include <unistd.h>
#include "test_dir.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Fits.h"
#include "txStringList.h"

namespace {

std::string scratchPath() {
    return zz::testPath("fuzz_fits.fits");
}

void readTables(const char *path, int extension) {
    Fits table;
    if (!table.ReadFits(path, extension, 0, 0, 0, 0, 0, 0)) return;
    for (int column = 1; column <= 8; ++column) {
        Fits values;
        table.readBinTableColumn(column, values);
        txStringList cells;
        table.readBinTableStringColumn(column, cells);
        table.columnValueType(column);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = scratchPath();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const char *name = path.c_str();

    Fits whole;
    whole.ReadFits(name);
    Fits box;
    box.ReadFits(name, 1, 2, 1, 2, 1, 1);

    Fits planes;
    if (planes.openFile(name)) {
        if (planes.readHeader() >= 0 && planes.parseHeader())
            for (int k = 1; k <= 2; ++k) planes.readPlane(k);
        planes.closeFile();
    }

    const int extensions = Fits::countExtensions(name);
    Fits::listExtensionNames(name);
    Fits::findExtension(name, "SCI");
    for (int i = 1; i <= extensions && i <= 4; ++i) {
        Fits header;
        if (header.openFile(name)) {
            if (header.readExtensionHeader(i, true) > 0) header.parseHeader();
            header.closeFile();
        }
        readTables(name, i);
        Fits::countColumns(name, i);
        Fits::listColumnNames(name, i);
    }

    txStringList lines;
    lines.readFile(name);
    return 0;
}
