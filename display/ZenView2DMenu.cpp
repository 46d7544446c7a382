// The image view's context menu and the commands its entries compose.
#include <QAction>
#include <QMenu>

#include <algorithm>

#include "Fits.h"
#include "ZenCubeSpectrum.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "ZenMarkers.h"
#include "ZenSingleBuffer.h"
#include "ZenView2D.h"
#include "bufferNames.h"
#include "cubeStats.h"
#include "davave_thread.h"
#include "davaveType.h"
#include "qtdavave.h"
#include "variables.h"

namespace {

// Gives null for a missing buffer, a buffer without a value and a value of another type, so one
// test covers all three. The pointer is the value's own, not a copy. copyImageBufferSlot therefore
// fetches it only once it holds the data lock.
Fits *arrayOf(ZenSingleBuffer *b) {
    davaveType *v = b ? b->value : nullptr;
    return v && v->type == typeFits ? v->fvalue : nullptr;
}

// Commands go to the console as text. Without a console they are dropped silently.
void queue(const QString &command) {
    if (davaveConsole) davaveConsole->executeCommand(command);
}

} // namespace

// Builds the menu once and fills actions[], where entry number n lives at index n - 1.
// openContextMenu later only shows, hides or enables these actions. The view is the Qt parent of
// the menu and the actions, so they are deleted with it.
void ZenView2D::buildContextMenu() {
    menu = new QMenu(this);
    struct Entry {
        const char *text;
        const char *tip;
        void (ZenView2D::*slot)();
    };
    // The order here is fixed by use elsewhere: openContextMenu and lockPosition address entries
    // by position. Lock position, for example, is entry 11 and its text is changed through
    // actions[10]. To change only the order on screen, edit the number list below.
    const Entry entries[12] = {
        {"Save spectrum as ASCII...", nullptr, &ZenView2D::exportSpecAsciiSlot},
        {"Save spectrum as FITS...", nullptr, &ZenView2D::exportSpecFitsSlot},
        {"Copy spectrum to new buffer", nullptr, &ZenView2D::copySpecBufferSlot},
        {"Copy image to new buffer", "Copies image as it appears on screen",
         &ZenView2D::copyImageBufferSlot},
        {"Save image as FITS...", "Saves image without any modifications",
         &ZenView2D::saveImageFitsSlot},
        {"Save extension as FITS...", "Saves this extension without any modifications",
         &ZenView2D::saveMBbufferSlot},
        {"Copy extension to new buffer", "Copies this extension to a new buffer",
         &ZenView2D::copyMBbufferSlot},
        {"Save source/continuum mask...", nullptr, &ZenView2D::saveMarkersSlot},
        {"Load source/continuum mask...", nullptr, &ZenView2D::loadMarkersSlot},
        {"Radial profile from this position", nullptr, &ZenView2D::radialProfileSlot},
        {"Lock position", nullptr, &ZenView2D::lockPosSlot},
        {"Use as standard star", nullptr, &ZenView2D::useStdStarSlot},
    };
    for (int i = 0; i < 12; ++i) {
        actions[i] = new QAction(QString::fromLatin1(entries[i].text), this);
        if (entries[i].tip) actions[i]->setStatusTip(QString::fromLatin1(entries[i].tip));
        connect(actions[i], &QAction::triggered, this, entries[i].slot);
    }
    // Entry numbers, 0 for a separator.
    for (int n : {1, 2, 3, 0, 5, 4, 0, 6, 7, 0, 8, 9, 0, 10, 0, 11, 12}) {
        // Entry numbers start at 1, which leaves 0 free for the separator. Entry 5 is actions[4]
        // and comes before entry 4 in the menu.
        if (n) menu->addAction(actions[n - 1]);
        else menu->addSeparator();
    }
}

// Takes the same 1-based numbers as the menu list, so 0 and 13 both give null.
QAction *ZenView2D::menuAction(int number) const {
    return number >= 1 && number <= 12 ? actions[number - 1] : nullptr;
}

void ZenView2D::openContextMenu(const QPoint &pos, const QPoint &global) {
    ZenSingleBuffer *b = getBuffer();
    if (!b) return;
    // Index 0 of the axis lengths holds the number of axes. Only an array with exactly three gets
    // the spectrum, image and position entries.
    const bool cube = arrayOf(b) && b->getNaxis(0) == 3;
    for (int n : {1, 2, 3, 4, 5, 11, 12}) actions[n - 1]->setVisible(cube);
    ZenMarkers *bm = b->getMarkers();
    // Entry 8 needs something to save: marked pixels in the view's own set or in the buffer's. The
    // buffer may have no set at all, hence the null test.
    actions[7]->setEnabled(markers->hasPixels() || (bm && bm->hasPixels()));
    actions[5]->setVisible(b->hasParent());
    actions[6]->setVisible(b->hasParent());
    for (int n : {9, 10}) {
        actions[n - 1]->setVisible(true);
        actions[n - 1]->setEnabled(true);
    }
    // popup() returns at once and the slots run later, when the pointer has moved on to an entry.
    // The place of the click is therefore kept here, in widget coordinates for radialProfileSlot
    // and in screen coordinates for lockPosSlot.
    menuX = pos.x();
    menuY = pos.y();
    menuGlobalPos = global;
    menu->popup(global);
}

// Finds the variable whose buffer in the main view is this buffer's top-level one, then appends
// the child's subscript, so that a command can name exactly what the view shows. The result is
// empty without a buffer, a main view or a matching named variable, and callers must then queue
// nothing.
QString ZenView2D::variableWithSubscript() {
    ZenSingleBuffer *b = getBuffer();
    if (!b) return QString();
    ZenBaseBuffer *top = b->topLevelBuffer();
    ZenMainView *view = zenMainWindow ? zenMainWindow->mainView : nullptr;
    if (!view) return QString();
    QString name;
    {
        // The main view keeps its buffers by variable index.
        DataReadLocker lock(&dataLock());
        for (int i = 0, n = variableSlotCount(); i < n && name.isEmpty(); ++i)
            if (view->getBuffer(i) == top) name = QString::fromStdString(variableName(i));
    }
    if (name.isEmpty()) return QString();
    return name + b->getChildSubscript();
}

// ---- Slots -----------------------------------------------------------------------------------

// The cube spectrum panel's exports and copies (ASCII, FITS, new buffer,
// standard star); the pointer tracking pauses while a file dialog is up.
void ZenView2D::exportSpecAsciiSlot() {
    // With tracking off, Qt sends move events only while a button is held, so the readout stays
    // where it was. The A key in keyPressEvent comes through here too.
    setMouseTracking(false);
    if (zenMainWindow && zenMainWindow->cubeSpectrum) zenMainWindow->cubeSpectrum->saveSpectrumAscii(getBuffer());
    setMouseTracking(true);
}

void ZenView2D::exportSpecFitsSlot() {
    setMouseTracking(false);
    if (zenMainWindow && zenMainWindow->cubeSpectrum) zenMainWindow->cubeSpectrum->saveSpectrumFits(getBuffer());
    setMouseTracking(true);
}

void ZenView2D::copySpecBufferSlot() {
    setMouseTracking(false);
    if (zenMainWindow && zenMainWindow->cubeSpectrum)
        zenMainWindow->cubeSpectrum->copySpectrumToBuffer(getBuffer());
    setMouseTracking(true);
}

void ZenView2D::useStdStarSlot() {
    if (zenMainWindow && zenMainWindow->cubeSpectrum)
        zenMainWindow->cubeSpectrum->useStandardStar(getBuffer(), getMarkers());
}

void ZenView2D::saveImageFitsSlot() {
    if (ZenSingleBuffer *b = getBuffer()) b->saveImageFits();
}

void ZenView2D::saveMBbufferSlot() {
    if (ZenSingleBuffer *b = getBuffer()) b->saveFits();
}

void ZenView2D::copyMBbufferSlot() {
    const QString source = variableWithSubscript();
    if (source.isEmpty()) return;
    // The name is reserved only after the source is known, so giving up above leaves no reserved
    // name behind.
    queue(reserveBufferName() + QStringLiteral(" = ") + source);
}

void ZenView2D::copyCubeBufferSlot() { copyMBbufferSlot(); }

void ZenView2D::lockPosSlot() { lockPosition(menuGlobalPos); }

void ZenView2D::radialProfileSlot() {
    const QString source = variableWithSubscript();
    if (source.isEmpty() || !arrayOf(getBuffer())) return;
    double x = 0, y = 0;
    // The click becomes a continuous position counted from 1, and the casts below cut it to the
    // pixel number: 12.7 means pixel 12.
    widgetToImage(menuX, menuY, &x, &y);
    queue(reserveBufferName() + QStringLiteral(" = radialprofile(") + source +
          QStringLiteral(", ") + QString::number(static_cast<int>(x)) + QStringLiteral(", ") +
          QString::number(static_cast<int>(y)) + QLatin1Char(')'));
}

// Writes the displayed plane as an expression for the console to evaluate: an average, a median, a
// line window less its continuum, or one plane, by cube mode. Only arrays with a third axis longer
// than 1 qualify. Otherwise nothing is queued and the reserved name is given back.
void ZenView2D::copyImageBufferSlot() {
    ZenSingleBuffer *b = getBuffer();
    const QString source = variableWithSubscript();
    if (!b || source.isEmpty()) return;
    // The name is reserved before the lock is taken (the reservation reads
    // the variable names under the lock itself).
    const QString name = reserveBufferName();
    QString cmd = name + QStringLiteral(" = ");
    bool queued = false;
    {
        DataReadLocker lock(&dataLock());
        Fits *f = arrayOf(b);
        if (f && f->naxis[0] >= 3 && f->naxis[3] > 1) {
            // An optional last argument: either empty or a comma and the value with six
            // significant digits, so it can be appended without a further test.
            const QString ignore =
                b->ignore ? QStringLiteral(", ") + QString::number(b->ignoreValue, 'g', 6) : QString();
            const long n3 = f->naxis[3];
            const double c = b->getAxisCenter(3);
            auto window = [&](double lo, double hi) {
                // Adding 0.5 before the cast rounds positive bounds to the nearest plane. With
                // centre 50 and half width 2.5, 47.5 and 52.5 become 48:53. Near the start, centre
                // 2 and half width 3 give 0 and 5, and the low end is raised to 1.
                int a = static_cast<int>(lo + 0.5), z = static_cast<int>(hi + 0.5);
                if (a > z) std::swap(a, z);
                a = std::max(a, 1);
                z = static_cast<int>(std::min<long>(z, n3));
                return QStringLiteral("cubeavg(") + source + QStringLiteral("[*,*,") +
                       QString::number(a) + QLatin1Char(':') + QString::number(z) +
                       QLatin1Char(']') + ignore + QLatin1Char(')');
            };
            switch (b->getCubeMode()) {
            case 1: cmd += QStringLiteral("cubeavg(") + source + ignore + QLatin1Char(')'); break;
            case 2:
                // The displayed median follows the reject value too.
                if (b->ignore && b->cubeImage)
                    CubeMedianIgnore(*b->cubeImage, *f, static_cast<float>(b->ignoreValue));
                cmd += QStringLiteral("cubemedian(") + source + ignore + QLatin1Char(')');
                break;
            case 3: {
                const double w = b->getAxisWidth(3);
                // Each continuum window is subtracted whole, so with two of them the line counts
                // twice. A line of 10 with continua 3 and 5 gives 20 - 3 - 5 = 12, twice the line
                // less the mean continuum.
                if (b->getUseCont1() && b->getUseCont2()) cmd += QStringLiteral("2 * ");
                cmd += window(c - w, c + w);
                if (b->getUseCont1()) {
                    // The continuum position is an offset from the line centre, not a plane
                    // number. Centre 100, offset -20 and half width 5 give planes 75:85.
                    const int o = b->getLinemapCont1(), hw = b->getLinemapWidth1();
                    cmd += QStringLiteral(" - ") + window(c + o - hw, c + o + hw);
                }
                if (b->getUseCont2()) {
                    const int o = b->getLinemapCont2(), hw = b->getLinemapWidth2();
                    cmd += QStringLiteral(" - ") + window(c + o - hw, c + o + hw);
                }
                break;
            }
            default:
                // Any other mode shows a single plane, the one nearest the centre: 12.6 gives
                // plane 13.
                cmd += source + QStringLiteral("[*,*,") +
                       QString::number(static_cast<int>(c + 0.5)) + QLatin1Char(']');
                break;
            }
            queue(cmd);
            queued = true;
        }
    }
    // Runs after the lock's block has ended. Without it a name that no command uses would stay
    // reserved.
    if (!queued) releaseBufferName(name);
}
