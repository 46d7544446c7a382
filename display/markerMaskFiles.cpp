/*
 * Turns the marked pixels of an image view into a FITS mask and back again. Saving checks the data
 * under a short read hold, asks for a name with the lock released, then takes the lock a second
 * time to build zero-filled masks, set the marks and write them. Loading asks for a file, then
 * compares mask and data and adds the marks under one read hold. Both slots start from the
 * top-level buffer, so a view inside a multi buffer handles the whole list of extensions. Messages
 * are collected in strings and shown after the lock is released.
 */
#include "markerMaskFiles.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <exception>
#include <memory>
#include <vector>

#include "Fits.h"
#include "ZenMarkers.h"
#include "ZenMultiBuffer.h"
#include "ZenSettings.h"
#include "ZenSingleBuffer.h"
#include "ZenView2D.h"
#include "ZenWidget2D.h"
#include "davave_thread.h"
#include "davaveType.h"
#include "startup.h"
#include "txStringList.h"
#include "writefits.h"

// The name is split at its first dot, so a double suffix survives: folder "/data" and source
// "/raw/m31.fits.gz" give "/data/m31_mask.fits.gz".
QString maskSaveProposal(const QString &saveFolder, const QString &source) {
    const QFileInfo info(source);
    return saveFolder + QLatin1Char('/') + info.baseName() + QStringLiteral("_mask.") +
           info.completeSuffix();
}

// Relies on the mask being created with zeros, since unmarked pixels are not written. The
// background loop must stay second: a pixel found in both sets ends as -1.
void fillMask(Fits &mask, const ZenMarkers &markers) {
    const txint64 nx = mask.naxis[1], ny = mask.axisLength(2);
    // Marker coordinates start at 1 while the array starts at 0 with x running fastest. In a mask
    // 100 wide, pixel (3, 2) lands at (2 - 1) * 100 + (3 - 1) = 102. The range test comes first
    // because a marker outside the image would otherwise write outside the array or into a
    // neighbouring row.
    auto set = [&](int x, int y, short v) {
        if (x < 1 || y < 1 || x > nx || y > ny) return;
        mask.i2data[(y - 1) * nx + (x - 1)] = v;
    };
    for (int i = 0; i < markers.sourceCount(); ++i) {
        int x, y;
        markers.getSourcePixel(i, &x, &y);
        set(x, y, 1);
    }
    for (int i = 0; i < markers.backgroundCount(); ++i) {
        int x, y;
        markers.getBackgroundPixel(i, &x, &y);
        set(x, y, -1);
    }
}

// Existing marks are not cleared here, so the mask adds to what the view already shows. Zero and
// NaN fail both comparisons and leave a pixel unmarked.
void markFromMask(const Fits &mask, ZenMarkers &markers) {
    const txint64 nx = mask.naxis[1], ny = mask.axisLength(2);
    for (txint64 x = 1; x <= nx; ++x)
        for (txint64 y = 1; y <= ny; ++y) {
            const double v = mask.valueAt((y - 1) * nx + (x - 1));
            if (v > 0) markers.addSourcePixel(int(x), int(y));
            else if (v < 0) markers.addBackgroundPixel(int(x), int(y));
        }
}

namespace {

// How long a save waits for the interpreter to release the data.
constexpr int maskLockWaitMs = 2000;

// The read side of the data lock, waited for a while under the wait cursor.
bool tryReadLock() {
    // The guard lives until the function returns, so the wait cursor is gone before a caller opens
    // a message box. After a true result the caller owns the hold and must unlock it itself.
    waitCursorGuard cursor;
    return dataLock().tryLockForRead(maskLockWaitMs);
}

void warn(QWidget *parent, const QString &text) {
    QMessageBox::warning(parent, QStringLiteral("Zizuziv"), text, QMessageBox::Ok);
}

// Guards the uses of fvalue below: a null value, another type or an empty array pointer gives
// false.
bool holdsArray(const davaveType *v) { return v && v->type == typeFits && v->fvalue; }

QString folderOf(const QString &file) {
    return QFileInfo(file).absolutePath().replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Frees the payloads that a list read on the GUI thread owns (plain heap
// objects), then the list empties itself.
void freePayloads(davaveTypeList &list) {
    // Nested lists are freed from the inside out. Use this just for lists that own their payloads:
    // the mask list built while saving borrows its arrays from unique_ptr, and freeing them here
    // would delete them twice.
    for (davaveType *v : list) {
        if (!v) continue;
        switch (v->type) {
        case typeFits: delete v->fvalue; break;
        case typeStrarr: delete v->arrvalue; break;
        case typeTxArr:
            if (v->txarrvalue) {
                freePayloads(*v->txarrvalue);
                delete v->txarrvalue;
            }
            break;
        default: break;
        }
    }
}

const char *const mismatch = "Data and mask don't match!\n\n";

// The checks and the marking of a load, under the caller's read hold.
// Returns the message of the first failed check (nothing marked then).
QString loadMask(ZenView2D *view, ZenBaseBuffer *cur, const QByteArray &file) {
    // The type of the top-level buffer selects the path: without a multi buffer, one image is
    // paired with a plain file; otherwise list elements and FITS units are paired by index.
    davaveType *v = cur->getValue();
    auto *multi = qobject_cast<ZenMultiBuffer *>(cur);
    if (!multi) {
        if (!holdsArray(v)) return QStringLiteral("Data must be an image or cube!");
        // The count is negative when the file cannot be opened and 0 for a plain file, so the two
        // cases get different messages.
        const int n = Fits::countExtensions(file.constData());
        if (n < 0) return QStringLiteral("Could not open the mask file!");
        if (n != 0)
            return QString::fromLatin1(mismatch) +
                   QStringLiteral("Data is a plain FITS file without extensions, mask is a FITS "
                                  "with extensions.");
        Fits mask;
        if (!mask.ReadFits(file.constData())) return QStringLiteral("Could not read the mask file!");
        if (mask.naxis[0] != 2) return QStringLiteral("Mask must be an image!");
        const Fits *d = v->fvalue;
        // Just the first two axes are compared, so a cube takes a flat mask: data of 64 x 64 x
        // 1000 matches a mask of 64 x 64.
        if (d->naxis[0] < 2 || d->naxis[1] != mask.naxis[1] || d->naxis[2] != mask.naxis[2])
            return QStringLiteral("Data and mask are of different dimensions!");
        markFromMask(mask, *view->getMarkers());
        view->update();
        return QString();
    }

    if (!v || v->type != typeTxArr || !v->txarrvalue)
        return QStringLiteral("Data must contain image data!");
    const davaveTypeList &data = *v->txarrvalue;
    const int k = static_cast<int>(data.size());
    std::vector<bool> holds(k);
    bool any = false;
    // The assignment inside the expression fills holds while any is accumulated. The |= does not
    // short-circuit; rewriting it with || would stop filling holds after the first array.
    for (int i = 0; i < k; ++i) any |= (holds[i] = holdsArray(data[i]));
    if (!any) return QStringLiteral("At least one extension of the data must be an image or cube!");
    const int n = Fits::countExtensions(file.constData());
    if (n < 0) return QStringLiteral("Could not open the mask file!");
    if (n == 0)
        return QString::fromLatin1(mismatch) +
               QStringLiteral("Data is a FITS with extensions, the mask is a plain FITS file "
                              "without extensions.");
    // Element 0 of the list stands for the primary unit, which is not counted as an extension: a
    // list of 4 elements needs a mask file with 3 extensions.
    if (n != k - 1)
        return QString::fromLatin1(mismatch) + QStringLiteral("Data has ") + QString::number(k - 1) +
               QStringLiteral(" extensions,\nmask has ") + QString::number(n) +
               QStringLiteral(" extensions.");

    davaveTypeList masks;
    // Frees what was read on the early returns as well as at the end. It is declared after masks,
    // so it is destroyed first, while the list still exists.
    struct Cleanup {
        davaveTypeList &l;
        ~Cleanup() { freePayloads(l); }
    } cleanup{masks};
    try {
        if (!masks.ReadFITS(txString(file.constData())))
            return QStringLiteral("Could not read the mask file!");
    } catch (const davaveTypeException &e) {
        return QString::fromLocal8Bit(e.reason());
    }
    // Units that could not be read leave the list short: nothing to pair.
    if (static_cast<int>(masks.size()) < k)
        return QString::fromLatin1(mismatch) + QStringLiteral("The mask file holds only ") +
               QString::number(masks.size()) + QStringLiteral(" readable units.");
    // Arrays must sit at the same positions in both lists, because the loops below use one index
    // for data, mask and child buffer.
    for (int i = 0; i < k; ++i)
        if (holds[i] != holdsArray(masks[i]))
            return QStringLiteral("Data and mask extensions don't match!\n(Extension: ") +
                   QString::number(i) + QLatin1Char(')');
    // The size checks run over the whole list before the marking loop starts. Merging the two
    // loops would leave earlier extensions marked when a later one fails.
    for (int i = 0; i < k; ++i) {
        if (!holds[i]) continue;
        if (!holdsArray(masks[i]))
            return QStringLiteral("Mask must be a vector/image/cube!\n(Extension: ") +
                   QString::number(i) + QLatin1Char(')');
        const Fits *m = masks[i]->fvalue, *d = data[i]->fvalue;
        if (m->naxis[0] != 2) return QStringLiteral("Mask must be an image!");
        if (d->naxis[0] < 2 || d->naxis[1] != m->naxis[1] || d->naxis[2] != m->naxis[2])
            return QStringLiteral("Data and mask are of different dimensions!\n(Extension: ") +
                   QString::number(i) + QLatin1Char(')');
    }
    for (int i = 0; i < k; ++i) {
        // Elements without an array, or with an empty first axis, are passed over, as are children
        // that do not exist.
        if (!holds[i] || data[i]->fvalue->naxis[1] <= 0) continue;
        ZenSingleBuffer *child = multi->getSingleBuffer(i);
        if (!child) continue;
        if (ZenMarkers *m = child->getView2DMarkers()) markFromMask(*masks[i]->fvalue, *m);
        if (QWidget *w = child->getWidget2D()->getView()) w->update();
    }
    multi->update();
    return QString();
}

} // namespace

void ZenView2D::saveMarkersSlot() {
    ZenSingleBuffer *b = getBuffer();
    if (!b) return;
    ZenBaseBuffer *cur = b->topLevelBuffer();
    auto *multi = qobject_cast<ZenMultiBuffer *>(cur);
    QString source, error;
    // The GUI never waits long for the interpreter: a busy data lock ends
    // the save with a warning, before and after the dialog alike.
    if (!tryReadLock()) {
        warn(this, QStringLiteral("Data busy, mask not written"));
        return;
    }
    {
        // Source and error are copied out during the hold, so the warning box and the file dialog
        // can run after the unlock.
        davaveType *v = cur->getValue();
        if (!multi) {
            if (!holdsArray(v) || v->fvalue->naxis[0] < 2)
                error = QStringLiteral("Data must be an image or cube!");
            else
                source = QFile::decodeName(v->fvalue->fileName.c_str());
        } else if (!v || v->type != typeTxArr) {
            error = QStringLiteral("Data seems to be wrong!?! (MB and no typeTxArr)");
        } else {
            source = QFile::decodeName(v->getFileName());
        }
    }
    dataLock().unlock();
    if (!error.isEmpty()) {
        warn(this, error);
        return;
    }
    const QString folder = settings.savepath.isEmpty() ? QDir::homePath() : settings.savepath;
    QString filter;
    const QString chosen =
        QFileDialog::getSaveFileName(this, QStringLiteral("Zizuziv - Save Mask as FITS"),
                                     maskSaveProposal(folder, source), QStringLiteral("*.fits"),
                                     &filter);
    if (chosen.isEmpty()) return;
    // The filter "*.fits" gives ".fits", so a typed "m31_mask" becomes "m31_mask.fits". An empty
    // filter falls back to the same suffix.
    const QString suffix = filter.isEmpty() ? QStringLiteral(".fits") : filter.mid(1);
    QString name = chosen;
    if (!name.endsWith(suffix, Qt::CaseSensitive)) name += suffix;
    // The dialog confirmed only the name typed; the file finally written is
    // asked for when it differs and exists.
    if (name != chosen && QFileInfo::exists(name) &&
        QMessageBox::question(this, QStringLiteral("Zizuziv"),
                              QFileInfo(name).fileName() +
                                  QStringLiteral(" already exists.\nDo you want to replace it?"),
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
        return;

    if (!tryReadLock()) {
        warn(this, QStringLiteral("Data busy, mask not written"));
        return;
    }
    const QByteArray file = QFile::encodeName(name);
    QString failure;
    try {
        // The value is fetched and tested again, because the interpreter could change the data
        // while the dialog was open and the lock was free.
        davaveType *v = cur->getValue();
        if (!multi) {
            if (holdsArray(v)) {
                Fits mask;
                // The mask takes the first two axes of the data, so a cube gives one plane.
                if (mask.create(v->fvalue->naxis[1], v->fvalue->axisLength(2), Fits::I2)) {
                    fillMask(mask, *markers);
                    mask.WriteFITS(file.constData());
                }
            }
        } else if (v && v->type == typeTxArr && v->txarrvalue) {
            // The arrays belong to this vector and the list merely points at them. Declared before
            // masks, it is destroyed after it, so the list never outlives its arrays.
            std::vector<std::unique_ptr<Fits>> owned;
            davaveTypeList masks;
            const davaveTypeList &data = *v->txarrvalue;
            for (size_t i = 0; i < data.size(); ++i) {
                if (!holdsArray(data[i])) continue;
                auto mask = std::make_unique<Fits>();
                if (!mask->create(data[i]->fvalue->naxis[1], data[i]->fvalue->axisLength(2),
                                  Fits::I2))
                    throw davaveTypeException("Could not allocate the mask");
                ZenSingleBuffer *child = multi->getSingleBuffer(static_cast<int>(i));
                // A child without markers still contributes a mask, which stays zero throughout.
                if (ZenMarkers *m = child ? child->getView2DMarkers() : nullptr) fillMask(*mask, *m);
                auto *element = new davaveType();
                element->type = typeFits;
                element->fvalue = mask.get();
                masks.push_back(element);
                owned.push_back(std::move(mask));
            }
            if (!masks.empty()) {
                txString nameText(file.constData());
                // The two values wrap locals of this block as arguments for the interpreter's own
                // write procedure; the locals must stay alive until the call returns.
                davaveType nameValue;
                nameValue.type = typeStr;
                nameValue.svalue = &nameText;
                davaveType listValue;
                listValue.type = typeTxArr;
                listValue.txarrvalue = &masks;
                davaveProcedure_writefits(nameValue, listValue, txString());
            }
        }
    } catch (const davaveTypeException &e) {
        failure = QString::fromLocal8Bit(e.reason()).trimmed();
        if (failure.isEmpty()) failure = QStringLiteral("Mask not written");
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    // Both handlers store a message and fall through to this unlock. A return added inside the try
    // block would leave the read side held.
    dataLock().unlock();
    if (!failure.isEmpty()) warn(this, failure);
    settings.savepath = folderOf(name);
}

void ZenView2D::loadMarkersSlot() {
    const QString folder = settings.openpath.isEmpty() ? QDir::homePath() : settings.openpath;
    const QString name = QFileDialog::getOpenFileName(
        this, QStringLiteral("Zizuziv - Open Source/Continuum Mask"), folder,
        QStringLiteral("Fits files (*.fits *.fts *.fits.gz *.fts.gz);;All files (*)"));
    if (name.isEmpty()) return;
    // The folder is remembered as soon as a file is chosen, even if the load then fails.
    settings.openpath = folderOf(name);
    ZenSingleBuffer *b = getBuffer();
    if (!b) return;
    ZenBaseBuffer *cur = b->topLevelBuffer();
    QString error;
    {
        // One hold covers the checks and the marking, so the array sizes compared are those of the
        // data being marked. The block ends before the warning box opens.
        DataReadLocker lock(&dataLock());
        error = loadMask(this, cur, QFile::encodeName(name));
    }
    if (!error.isEmpty()) {
        warn(this, error);
        return;
    }
    // Reached after a successful load, with the lock released, so that the marked-pixel spectrum
    // follows the new marks.
    cur->redoManualSpectrum();
}
