// The tool bar's zoom, rotation and flip controls. The zoom combos also
// parse the zoom texts of the main window's zoom menu and of the initial
// zoom; the values themselves belong to the current buffer.
#include "ZenToolBar.h"

#include <QComboBox>
#include <QToolButton>

#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "ZenWidget3D.h"

namespace {

// Null while the main window or its main view does not exist, so the slots below need just one
// test.
ZenBaseBuffer *currentBuffer() {
    return zenMainWindow && zenMainWindow->mainView ? zenMainWindow->getCurrentBuffer() : nullptr;
}

} // namespace

// ---- Zoom ---------------------------------------------------------------------------------

QComboBox *ZenToolBar::getZoomCombo() {
    // qobject_cast gives null for a null widget, so a buffer without a widget falls back to the
    // image combo, as does a missing buffer.
    ZenBaseBuffer *d = zenMainWindow ? zenMainWindow->currentDataBuffer : nullptr;
    if (d && qobject_cast<ZenWidget3D *>(d->getCurrentWidget())) return zoomCombo3D;
    return zoomCombo;
}

// The fit texts are compared exactly, and for them the factor is 0, so a caller must look at the
// mode first. Other texts are percentages: "150%" loses its sign and gives 1.5.
double ZenToolBar::getZoomFromCombo(int *fitMode) {
    int mode = 0;
    const QString text = getZoomCombo()->currentText();
    if (text == QLatin1String("Fit window"))
        mode = 1;
    else if (text == QLatin1String("Fit width"))
        mode = 2;
    else if (text == QLatin1String("Fit height"))
        mode = 3;
    if (fitMode) *fitMode = mode;
    if (mode) return 0.0;
    QString number = text;
    if (number.endsWith(QLatin1Char('%'))) number.chop(1);
    return number.trimmed().toDouble() / 100; // no number gives 0
}

void ZenToolBar::setZoomText(double factor) {
    // Small zooms get three digits, larger ones six: a factor of 1/3 reads "33.3%", and 16 reads
    // "1600%", which three digits would turn into "1.6e+03%".
    const double v = factor * 100;
    getZoomCombo()->setEditText(QString::number(v, 'g', v > 40 ? 6 : 3) + QLatin1Char('%'));
}

void ZenToolBar::zoomCurrentBuffer(double factor) {
    ZenBaseBuffer *b = currentBuffer();
    if (!b) return;
    setZoomText(factor);
    b->fitZoom(factor, 0);
}

void ZenToolBar::comboZoomTriggered(const QString &) {
    // Set even when there is no buffer to zoom yet.
    if (zenMainWindow) zenMainWindow->zoomChosenFlag = true;
    ZenBaseBuffer *b = currentBuffer();
    if (!b) return;
    int mode = 0;
    // The combo's text is parsed before setZoomText overwrites it; afterwards the fit mode could
    // no longer be read from it.
    const double factor = getZoomFromCombo(&mode);
    setZoomText(factor);
    b->fitZoom(factor, mode);
}

void ZenToolBar::incZoom() {
    ZenBaseBuffer *b = currentBuffer();
    if (!b) return;
    // Only the level is stepped here; the buffer turns it into a factor, which then goes to the
    // combo and the view.
    ++b->zoomLevel;
    zoomCurrentBuffer(b->getZoomFactor());
}

void ZenToolBar::decZoom() {
    ZenBaseBuffer *b = currentBuffer();
    if (!b) return;
    --b->zoomLevel;
    zoomCurrentBuffer(b->getZoomFactor());
}

void ZenToolBar::incZoom_3Dwire() {
    ZenBaseBuffer *b = currentBuffer();
    if (!b) return;
    // The 3-D views have a level of their own, so stepping it leaves the image zoom alone.
    ++b->zoomLevel3D;
    zoomCurrentBuffer(b->getZoomFactor3D());
}

void ZenToolBar::decZoom_3Dwire() {
    ZenBaseBuffer *b = currentBuffer();
    // The 3-D zoom never goes below 100 % by this button.
    if (!b || !(b->getZoomFactor3D() > 1.0)) return;
    --b->zoomLevel3D;
    zoomCurrentBuffer(b->getZoomFactor3D());
}

// ---- Rotation and flips -------------------------------------------------------------------

void ZenToolBar::setRotation(int index) {
    ZenBaseBuffer *b = currentBuffer();
    if (!b || index < 0 || index > 3) return;
    // This test is needed for more than speed: going on with an unchanged angle would exchange the
    // flips each time.
    if (b->getRotation() == index * 90) return;
    // Every change of rotation exchanges the two flips.
    const bool flipX = b->getFlipY(), flipY = b->getFlipX();
    b->setOrientation(index * 90, flipX, flipY);
    // The buffer already holds the new angle, so a call of setRotation caused by this change ends
    // at the test above, and the signal below is emitted once.
    rotationCombo->setCurrentIndex(index);
    // Their slots find the buffer's values already equal.
    flipXButton->setChecked(flipX);
    flipYButton->setChecked(flipY);
    emit orientationChanged();
}

void ZenToolBar::incRotation() {
    int index = rotationCombo->currentIndex() + 1;
    // Wraps from 270 degrees to 0. With nothing selected the index is -1, and the step gives 0.
    if (index == 4) index = 0;
    setRotation(index);
}

void ZenToolBar::decRotation() {
    int index = rotationCombo->currentIndex() - 1;
    // Wraps from 0 to 270 degrees; from an empty selection the index becomes -2, which setRotation
    // refuses.
    if (index == -1) index = 3;
    setRotation(index);
}

void ZenToolBar::flipped(bool on) {
    ZenBaseBuffer *b = currentBuffer();
    // An unchanged flip emits nothing, which setRotation relies on when it sets the buttons.
    if (!b || b->getFlipX() == on) return;
    b->setOrientation(b->getRotation(), on, b->getFlipY());
    emit orientationChanged();
}

void ZenToolBar::flopped(bool on) {
    ZenBaseBuffer *b = currentBuffer();
    if (!b || b->getFlipY() == on) return;
    b->setOrientation(b->getRotation(), b->getFlipX(), on);
    emit orientationChanged();
}

// Announces the orientation without changing the buffer.
void ZenToolBar::setOrientation() { emit orientationChanged(); }
