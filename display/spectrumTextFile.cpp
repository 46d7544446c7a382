/*
 * Formats a spectrum as two fixed-width columns and writes them through a replacingFile, whose
 * commit is reached only after the loop. Failures to open, write or commit all come back as
 * message text, success as an empty string.
 */
#include "spectrumTextFile.h"

#include <cstdio>
#include <string>

#include "Fits.h"
#include "safeFile.h"
#include "txNumeric.h"

QString writeSpectrumText(const QString &name, double first, double step, const Fits &values) {
    const QByteArray path = name.toLocal8Bit();
    replacingFile file(path.constData());
    if (!file.isOpen())
        return QStringLiteral("Could not open file ") + name + QStringLiteral(" for writing: ") +
               QString::fromStdString(file.reason()) +
               QString::fromLatin1(previousFileNote(file.targetExisted()));
    {
        CNumericLocaleScope cLocale;
        for (txint64 i = 0; i < values.elementCount; ++i)
            if (std::fprintf(file.stream(), "%20.10f %20.10f\n", first + i * step,
                             values.valueAt(i)) < 0) {
                // The break only ends the loop; the failure is reported by the commit test below,
                // which still runs.
                file.fail();
                break;
            }
    }
    if (!file.commit())
        return QStringLiteral("Could not write data to ") + name + QStringLiteral(": ") +
               QString::fromStdString(file.reason()) +
               QString::fromLatin1(previousFileNote(file.targetExisted()));
    return QString();
}
