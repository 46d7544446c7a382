/*
 * Asks for a file name, writes the picture under it and reports a failed write on the console.
 */
#include "compositeSave.h"

#include <QFileInfo>

#include "ZenSettings.h"
#include "imageSaveName.h"
#include "txOutput.h"

bool saveCompositePicture(QWidget *parent, const QImage &picture) {
    const QString name = askImageSaveName(parent);
    if (name.isEmpty()) return false;
    QString error;
    const bool written = writePictureFile(picture, name, &error);
    if (!written)
        tx_output("Could not write the image file %s: %s\n", name.toUtf8().constData(),
                  error.toUtf8().constData());
    // Done after a failed write too, but not after an empty name.
    settings.savepath =
        QFileInfo(name).absolutePath().replace(QLatin1Char('\\'), QLatin1Char('/'));
    return written;
}
