// The cube spectrum panel's operations that turn the shown spectrum into a
// file or into interpreter data: the text and FITS exports, the copy into a
// new buffer and the standard star.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>
#include <vector>

#include "ZenBaseBuffer.h"
#include "ZenCubeSpectrum.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "ZenMarkers.h"
#include "ZenSettings.h"
#include "bufferNames.h"
#include "dataLock.h"
#include "davave_thread.h"
#include "davaveType.h"
#include "qtdavave.h"
#include "safeFile.h"
#include "setFitsVariable.h"
#include "spectrum3d.h"
#include "spectrumTextFile.h"
#include "txNumeric.h"
#include "variables.h"

#include <QCheckBox>

namespace {

void warn(QWidget *parent, const QString &text) {
    QMessageBox::warning(parent, QStringLiteral("Zizuziv"), text, QMessageBox::Ok);
}

// Without a console the line is dropped.
void queue(const QString &line) {
    if (davaveConsole) davaveConsole->executeCommand(line);
}

} // namespace

// Finds the interpreter variable by comparing top-level buffer pointers slot by slot, so a child
// of a multi buffer yields the name of the whole list. The result is empty when nothing matches.
// It takes the read lock itself; the callers here call it before their own hold begins.
QString ZenCubeSpectrum::variableNameOf(ZenBaseBuffer *b) {
    if (!b || !zenMainWindow || !zenMainWindow->mainView) return QString();
    ZenBaseBuffer *top = b->topLevelBuffer();
    DataReadLocker lock(&dataLock());
    const int32_t slotCount = variableSlotCount();
    for (int32_t i = 0; i < slotCount; ++i)
        if (zenMainWindow->mainView->getBuffer(i) == top)
            return QString::fromStdString(variableName(i));
    return QString();
}

// The text starts with a comma so that it can follow the pixel coordinates directly: R1 = 3 and R2
// = 5 give ", 3" for method 1 and ", 3, 5" for method 2. Other methods add nothing.
QString ZenCubeSpectrum::apertureArguments() const {
    if (method == 1) return QStringLiteral(", ") + QString::number(R1);
    if (method == 2)
        return QStringLiteral(", ") + QString::number(R1) + QStringLiteral(", ") +
               QString::number(R2);
    return QString();
}

// Values other than 1 and 2 mean the sum.
QString ZenCubeSpectrum::combineOption() const {
    if (statistic == 1) return QStringLiteral(", /average");
    if (statistic == 2) return QStringLiteral(", /median");
    return QStringLiteral(", /sum");
}

// ---- Exports ---------------------------------------------------------------------------

void ZenCubeSpectrum::saveSpectrumAscii(ZenBaseBuffer *b) { saveSpectrum(b, false); }

void ZenCubeSpectrum::saveSpectrumFits(ZenBaseBuffer *b) { saveSpectrum(b, true); }

// Works in three steps: a short hold to count the planes, the file dialog without a hold, then a
// second hold to extract the spectrum. The flag selects the caption, the header keys and the
// writer.
void ZenCubeSpectrum::saveSpectrum(ZenBaseBuffer *b, bool fits) {
    if (!ZenCubeSpectrum::arrayOf(b)) return;
    txint64 planes = 0;
    {
        DataReadLocker lock(&dataLock());
        if (Fits *c = ZenCubeSpectrum::arrayOf(b)) planes = c->axisLength(3);
    }
    if (planes <= 1) {
        QMessageBox::information(this, QStringLiteral("Zizuziv"),
                                 QStringLiteral("Need a FITS cube to extract spectrum"),
                                 QMessageBox::Ok);
        return;
    }
    const QString start = settings.savepath.isEmpty() ? QDir::homePath() : settings.savepath;
    const QString caption = fits ? QStringLiteral("Zizuziv - Save spectrum as FITS")
                                 : QStringLiteral("Zizuziv - Save as ASCII");
    const QString name = QFileDialog::getSaveFileName(this, caption, start);
    if (name.isEmpty()) return;
    settings.savepath = QFileInfo(name).absolutePath().replace(QLatin1Char('\\'), QLatin1Char('/'));

    // The spectrum and the axis are copied under the lock; the file is
    // written from the copy, and every box comes after the release.
    Fits spectrum;
    double first = 1, step = 1;
    QString mismatch;
    bool ok = false;
    {
        // The array is looked up and tested again, since it may have changed while the dialog was
        // open.
        DataReadLocker lock(&dataLock());
        Fits *c = ZenCubeSpectrum::arrayOf(b);
        if (!c || c->axisLength(3) <= 1) return;
        if (panelSpectrum(b, *c, spectrum, false, nullptr)) {
            step = c->getCDELT(3);
            // A zero increment would give all samples the same coordinate, so it counts as 1. The
            // line below then computes the coordinate of plane 1: with CRVAL3 = 500, CRPIX3 = 11
            // and a step of 2, it is 500 - 10 * 2 = 480.
            if (step == 0) step = 1;
            // A start coordinate of 0 is a real coordinate and is kept.
            first = c->getCRVAL(3) - (c->getCRPIX(3) - 1) * step;
            // The third axis of the cube is the first axis of the spectrum, so CRVAL3 becomes
            // CRVAL1, and so on. Keys absent from the cube are not set.
            if (fits && c->getCDELT(3) != 0) {
                double value;
                txString text;
                for (const char *k : {"CRVAL", "CRPIX", "CDELT"})
                    if (c->getFloatKey((QByteArray(k) + "3").constData(), value))
                        spectrum.setFloatKey((QByteArray(k) + "1").constData(), value);
                for (const char *k : {"CUNIT", "CTYPE"})
                    if (c->getStringKey((QByteArray(k) + "3").constData(), text))
                        spectrum.setStringKey((QByteArray(k) + "1").constData(), text.c_str());
            }
            // With the box unchecked, ok is true and no division is tried. A failed division
            // leaves ok false, with the reason in mismatch if there is one.
            ok = !standardStarBox->isChecked() || divideByStar(spectrum, &mismatch);
        }
    }
    if (!mismatch.isEmpty()) {
        warn(this, mismatch);
        return;
    }
    if (!ok) return;
    // Either file replaces an old one only when it is complete.
    if (fits) {
        if (!spectrum.WriteFITS(name.toLocal8Bit().constData()))
            warn(this, QString::fromStdString(lastWriteFailure()));
        return;
    }
    // The text file has no header to copy, so it gets the axis as first and step.
    const QString failure = writeSpectrumText(name, first, step, spectrum);
    if (!failure.isEmpty()) warn(this, failure);
}

// ---- Into the interpreter ----------------------------------------------------------------

void ZenCubeSpectrum::copySpectrumToBuffer(ZenBaseBuffer *b) {
    if (!ZenCubeSpectrum::arrayOf(b)) return;
    bool reversed = false;
    txint64 planes = 0;
    {
        // Does not wait for the interpreter: when the lock is taken, the copy is silently given
        // up. The direction and the plane count are kept in locals for use after the release.
        DataReadLocker lock(&dataLock(), tryLockNow);
        if (!lock.isLocked()) return;
        Fits *c = ZenCubeSpectrum::arrayOf(b);
        if (!c) return;
        // A negative increment means that the coordinate falls from plane to plane; the copy is
        // flipped later so that it rises.
        reversed = c->getCDELT(3) < 0;
        planes = c->axisLength(3);
    }
    if (planes < 2) {
        QMessageBox::information(this, QStringLiteral("Zizuziv"),
                                 QStringLiteral("Need a FITS cube to extract spectrum"),
                                 QMessageBox::Ok);
        return;
    }
    const QString current = variableNameOf(b);
    if (current.isEmpty()) return;
    const QString reference = current + b->getChildSubscript();
    auto *single = qobject_cast<ZenSingleBuffer *>(b);
    const bool divide = standardStarBox->isChecked();
    // Without a marked-pixel spectrum the interpreter does the extraction from a queued command;
    // otherwise the GUI's own spectrum is copied and stored as a variable.
    if (!single || !single->hasManualSpectrum || !single->manualSpectrum) {
        const QString made = reserveBufferName();
        // For reserved name a, variable b without subscript, pixel (12, 7), method 1, R1 = 3 and
        // the average, the line reads "a = 3dspec(b, 12, 7, 3, /average)". Division appends " /
        // b_standardstar", the variable that useStandardStar defines, and a reversed axis appends
        // "; flip a, 1".
        QString line = made + QStringLiteral(" = 3dspec(") + reference + QStringLiteral(", ") +
                       QString::number(pixelX) + QStringLiteral(", ") + QString::number(pixelY) +
                       apertureArguments() + combineOption() + QStringLiteral(")");
        if (divide) line += QStringLiteral(" / ") + current + QStringLiteral("_standardstar");
        if (reversed) line += QStringLiteral("; flip ") + made + QStringLiteral(", 1");
        queue(line);
        return;
    }
    // The marked-pixel spectrum belongs to the GUI: no hold is needed to
    // read it, and none may be held while it is stored.
    Fits t;
    if (!t.copy(*single->manualSpectrum)) return;
    QString mismatch;
    // Divides the copy, so the spectrum kept by the buffer stays undivided.
    if (divide && !divideByStar(t, &mismatch)) {
        warn(this, mismatch);
        return;
    }
    const QString made = reserveBufferName();
    // A negative result means that nothing was stored, so the reserved name is given back.
    if (setFitsVariable(made, t) < 0) {
        releaseBufferName(made);
        return;
    }
    // The flip is queued ahead of the view, so the new buffer is shown in its final order.
    if (reversed) queue(QStringLiteral("flip ") + made + QStringLiteral(", 1; view ") + made);
    else queue(QStringLiteral("view ") + made);
}

// Sets the star twice: standardStar for the divisions done in the GUI, and a variable ending in
// "_standardstar" for those in queued commands. The name is looked up before the hold starts,
// because variableNameOf takes the lock too.
void ZenCubeSpectrum::useStandardStar(ZenBaseBuffer *b, ZenMarkers *m) {
    const QString current = variableNameOf(b);
    DataReadLocker lock(&dataLock());
    Fits *c = ZenCubeSpectrum::arrayOf(b);
    if (!c) return;
    standardStarBox->setEnabled(true);
    QString line = current + QStringLiteral("_standardstar = 3dspec(") + current +
                   b->getChildSubscript() + QStringLiteral(", ") + QString::number(pixelX) +
                   QStringLiteral(", ") + QString::number(pixelY);
    auto *single = qobject_cast<ZenSingleBuffer *>(b);
    if (m && m->sourceCount() > 0 && single && single->hasManualSpectrum &&
        single->manualSpectrum) {
        // Counts the source marks that lie inside the image: of 5 marks with one at x = 0, n is 4.
        // The spectrum is divided by n, and the test for n > 0 avoids a division by zero.
        double n = 0;
        for (int i = 0; i < m->sourceCount(); ++i) {
            int px, py;
            m->getSourcePixel(i, &px, &py);
            if (px >= 1 && px <= c->naxis[1] && py >= 1 && py <= c->axisLength(2)) n += 1;
        }
        standardStar.copy(*single->manualSpectrum);
        if (n > 0) standardStar /= n;
    } else {
        // Unused radii are passed as 0: method 0 gives 0, 0 and also statistic 0, method 1 gives
        // R1, 0, and method 2 gives R1, R2.
        const int r1 = method == 0 ? 0 : R1;
        const int r2 = method == 2 ? R2 : 0;
        spectrum3d(standardStar, *c, pixelX, pixelY, r1, r2, method == 0 ? 0 : statistic);
        line += apertureArguments() + combineOption();
    }
    line += QStringLiteral(")");
    queue(line);
}
