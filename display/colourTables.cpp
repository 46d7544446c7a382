/*
 * Fills a global map from names to colour tables, each with 256 red, green and blue entries, from
 * computed ramps and stored byte data. Lookups fall back to grey, so they give a usable table even
 * before createColourTables has run.
 */
#include "colourTables.h"

QMap<QString, ColourTable> colourTables;

namespace {

ColourTable greyRamp() {
    ColourTable t;
    for (int i = 0; i < 256; ++i) t.red[i] = t.green[i] = t.blue[i] = static_cast<unsigned char>(i);
    return t;
}

// One plane is the ramp i, the others are 0.
ColourTable singleRamp(int plane) {
    // The braces zero all planes, since the loop writes only one of them.
    ColourTable t{};
    unsigned char *planes[3] = {t.red, t.green, t.blue};
    for (int i = 0; i < 256; ++i) planes[plane][i] = static_cast<unsigned char>(i);
    return t;
}

} // namespace

void createColourTables() {
    colourTables.insert(QStringLiteral("gray"), greyRamp());

    ColourTable bb;
    for (int i = 0; i < 256; ++i) {
        bb.red[i] = static_cast<unsigned char>(i);
        // Green starts at 128 and blue at 192: entry 200 is red 200, green 144, blue 24. The
        // largest results, 254 and 189, still fit a byte.
        bb.green[i] = static_cast<unsigned char>(i <= 127 ? 0 : 2 * (i - 128));
        bb.blue[i] = static_cast<unsigned char>(i <= 191 ? 0 : 3 * (i - 192));
    }
    colourTables.insert(QStringLiteral("bb"), bb);
    colourTables.insert(QStringLiteral("red"), singleRamp(0));
    colourTables.insert(QStringLiteral("green"), singleRamp(1));
    colourTables.insert(QStringLiteral("blue"), singleRamp(2));

    for (int n = 0; n < storedColourTableCount; ++n) {
        // Each stored table takes 768 bytes, 256 triples of red, green and blue, split here into
        // planes.
        const unsigned char *rgb = storedColourTableData + n * 768;
        ColourTable t;
        for (int i = 0; i < 256; ++i) {
            t.red[i] = rgb[3 * i];
            t.green[i] = rgb[3 * i + 1];
            t.blue[i] = rgb[3 * i + 2];
        }
        // An insert under an existing name replaces that table.
        colourTables.insert(QString::fromLatin1(storedColourTableNames[n]), t);
    }
}

const ColourTable &colourTable(const QString &name) {
    static const ColourTable grey = greyRamp();
    // Unlike operator[], constFind adds no entry for an unknown name.
    const auto it = colourTables.constFind(name);
    return it == colourTables.constEnd() ? grey : it.value();
}

QVector<QRgb> colourTableColours(const ColourTable &table) {
    QVector<QRgb> colours(256);
    for (int i = 0; i < 256; ++i) colours[i] = qRgb(table.red[i], table.green[i], table.blue[i]);
    return colours;
}
