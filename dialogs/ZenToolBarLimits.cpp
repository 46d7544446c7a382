// The tool bar's limit group: image scale limits, scale range and method
// for images and cubes; the plotted x range (channels and world units) and
// y range for spectra.
#include "ZenToolBar.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QSpinBox>

#include <algorithm>

#include "ActionComboBox.h"
#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenBaseWidget.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "dataLock.h"
#include "davave_thread.h"
#include "davaveType.h"

namespace {

// A field's number; a text that is not one reads as 0.
double numberOf(const QLineEdit *edit) { return edit->text().trimmed().toDouble(); }

// Four significant digits keep the text short, with an exponent once the number needs more than
// four places before the point: 12345.6 becomes "1.235e+04", 1234.56 becomes "1235".
QString shortNumber(double v) { return QString::number(v, 'g', 4); }
// Six digits for world coordinates, where neighbouring channels may differ only in the later ones:
// 6563.28 stays "6563.28", while shortNumber would give "6563".
QString longNumber(double v) { return QString::number(v, 'g', 6); }

// True only for a FITS value with at least one axis and one element; a null buffer or value gives
// false. The callers take the data lock before asking and keep it while they use the array.
bool holdsData(ZenBaseBuffer *b) {
    davaveType *v = b ? b->getValue() : nullptr;
    return v && v->type == typeFits && v->fvalue && v->fvalue->naxis[0] > 0 &&
           v->fvalue->elementCount > 0;
}

// A channel spin box set to 0 ("no range"): its minimum goes down to 0 for
// it, until the next refresh sets the spectrum's range again.
void clearSpin(QSpinBox *spin) {
    // The minimum has to drop first: QSpinBox clamps a value to its range, so with a minimum of 1
    // a setValue(0) would leave 1 in the box.
    if (spin->minimum() > 0) spin->setMinimum(0);
    spin->setValue(0);
}

} // namespace

// Switching on only enables the widgets and leaves their content to a later refresh. Switching off
// also empties the four text fields and sets both channel boxes to 0, all with the guard down, so
// that the buffer keeps its limits.
void ZenToolBar::enableSpecLimits(bool on) {
    // Disabling a focused field moves the focus on, and a spin box that
    // loses it reports its editing finished: the guard is down from here.
    if (!on) acceptInput = false;
    for (QWidget *w : {static_cast<QWidget *>(specMinValueEdit), static_cast<QWidget *>(specMaxValueEdit),
                       static_cast<QWidget *>(specMinWavelengthEdit),
                       static_cast<QWidget *>(specMaxWavelengthEdit),
                       static_cast<QWidget *>(specMinChannelSpin), static_cast<QWidget *>(specMaxChannelSpin)})
        w->setEnabled(on);
    if (on) return;
    for (QLineEdit *e : {specMinValueEdit, specMaxValueEdit, specMinWavelengthEdit, specMaxWavelengthEdit})
        e->clear();
    // The value change may call setSpecChannelLimit, which returns at once because acceptInput is
    // still false; otherwise the 0 would be stored as the buffer's channel limit.
    clearSpin(specMinChannelSpin);
    clearSpin(specMaxChannelSpin);
    acceptInput = true;
}

// Works like enableSpecLimits, with the guard down before a field can lose its focus. The range
// and method combos are only disabled and keep their selection; just the two limit texts are
// cleared.
void ZenToolBar::enableImageLimits(bool on) {
    if (!on) acceptInput = false;
    imageMinEdit->setEnabled(on);
    imageMaxEdit->setEnabled(on);
    scaleRangeCombo->setEnabled(on);
    scaleMethodCombo->setEnabled(on);
    if (on) return;
    imageMinEdit->clear();
    imageMaxEdit->clear();
    acceptInput = true;
}

// Touches only the two world-unit fields and keeps their text. enableSpecLimits sets the same two
// fields, so a call that should differ from it has to come afterwards.
void ZenToolBar::enableSpecPhysicalLimits(bool on) {
    specMinWavelengthEdit->setEnabled(on);
    specMaxWavelengthEdit->setEnabled(on);
}

void ZenToolBar::setLimitsPalette(const QPalette &palette) {
    for (QWidget *w : {static_cast<QWidget *>(specMinValueEdit), static_cast<QWidget *>(specMaxValueEdit),
                       static_cast<QWidget *>(specMinWavelengthEdit),
                       static_cast<QWidget *>(specMaxWavelengthEdit), static_cast<QWidget *>(imageMinEdit),
                       static_cast<QWidget *>(imageMaxEdit), static_cast<QWidget *>(specMinChannelSpin),
                       static_cast<QWidget *>(specMaxChannelSpin)})
        w->setPalette(palette);
}

void ZenToolBar::showLimitPair(QLineEdit *minEdit, QLineEdit *maxEdit, bool shown, double lo,
                               double hi) {
    // The guard is a plain flag, not a counter: it is true on return whatever it was before. A
    // caller that had lowered it must lower it again before filling more fields.
    acceptInput = false;
    minEdit->setText(shown ? shortNumber(lo) : QString());
    maxEdit->setText(shown ? shortNumber(hi) : QString());
    acceptInput = true;
}

void ZenToolBar::showImageLimits(ZenBaseBuffer *buffer) {
    // The buffer pointer doubles as the "shown" flag: a null buffer empties both fields instead of
    // showing 0.
    showLimitPair(imageMinEdit, imageMaxEdit, buffer, buffer ? buffer->getImageScaleMin() : 0,
                  buffer ? buffer->getImageScaleMax() : 0);
}

void ZenToolBar::showSpecYLimits(ZenBaseBuffer *buffer) {
    showLimitPair(specMinValueEdit, specMaxValueEdit, buffer, buffer ? buffer->getSpecYMin() : 0,
                  buffer ? buffer->getSpecYMax() : 0);
}

// Copies the buffer's x range into the two channel boxes and the two world-unit fields. Without
// data it returns before the guard is lowered, so the fields and acceptInput stay as they were.
void ZenToolBar::showSpecXLimits() {
    ZenBaseBuffer *b = currentSingleBuffer();
    DataReadLocker lock(&dataLock());
    if (!holdsData(b)) return;
    // The reference points into the buffer's value and is used only while the lock above is held.
    const Fits &f = *b->getValue()->fvalue;
    acceptInput = false;
    // A field being typed in is left as it is.
    if (f.naxis[0] == 1 && !specMinChannelSpin->hasFocus() && !specMaxChannelSpin->hasFocus())
        setChannelRanges(f);
    // The ranges are set before the values, because a spin box clamps a new value to the range it
    // has at that moment.
    if (!specMinChannelSpin->hasFocus()) specMinChannelSpin->setValue(b->getSpecChannelMin());
    if (!specMaxChannelSpin->hasFocus()) specMaxChannelSpin->setValue(b->getSpecChannelMax());
    if (!specMinWavelengthEdit->hasFocus())
        specMinWavelengthEdit->setText(longNumber(b->getSpecPhysicalMin()));
    if (!specMaxWavelengthEdit->hasFocus())
        specMaxWavelengthEdit->setText(longNumber(b->getSpecPhysicalMax()));
    acceptInput = true;
}

// Unlike enableSpecLimits(false), this leaves the fields enabled, writes "0" rather than an empty
// text, and passes over a field that has the focus.
void ZenToolBar::clearSpecXLimits() {
    acceptInput = false;
    if (!specMinChannelSpin->hasFocus()) clearSpin(specMinChannelSpin);
    if (!specMaxChannelSpin->hasFocus()) clearSpin(specMaxChannelSpin);
    if (!specMinWavelengthEdit->hasFocus()) specMinWavelengthEdit->setText(QStringLiteral("0"));
    if (!specMaxWavelengthEdit->hasFocus()) specMaxWavelengthEdit->setText(QStringLiteral("0"));
    acceptInput = true;
}

// Both limits are stored before updateScaling runs, so the picture is rescaled once with the new
// pair. An empty or unreadable field counts as 0.
void ZenToolBar::setImageLimitsManual() {
    if (!acceptInput) return;
    ZenBaseBuffer *b = currentSingleBuffer();
    if (!b) return;
    b->setImageScaleMin(numberOf(imageMinEdit));
    b->setImageScaleMax(numberOf(imageMaxEdit));
    b->setScaleRange(6);
    if (zenMainWindow) zenMainWindow->updateScaling();
}

void ZenToolBar::setSpecYLimitsManual() {
    if (!acceptInput) return;
    ZenBaseBuffer *b = currentSingleBuffer();
    if (!b) return;
    const double max = numberOf(specMaxValueEdit), min = numberOf(specMinValueEdit);
    b->setSpecYLimits(min, max); // refused unless max > min
    b->applySpecYRange();
}

// Works on the main window's current buffer itself, not on the one currentSingleBuffer finds
// behind a list buffer.
void ZenToolBar::setImageLimitsScaleRange(int index) {
    if (!acceptInput || !zenMainWindow || !zenMainWindow->mainView) return;
    ZenBaseBuffer *b = zenMainWindow->getCurrentBuffer();
    if (!b) return;
    b->setScaleRange(index);
    zenMainWindow->updateScaling();
}

// ---- Spectrum x range ---------------------------------------------------------------------

void ZenToolBar::setSpecChannelLimit(bool upper, int channel) {
    if (!acceptInput) return;
    ZenBaseBuffer *b = currentSingleBuffer();
    DataReadLocker lock(&dataLock());
    if (!holdsData(b)) return;
    if (upper) {
        b->setSpecChannelMax(channel);
        // The world value is read back from the buffer after the channel is stored, so the field
        // shows what belongs to that channel. QLineEdit::setText does not count as finished
        // editing, so this does not start setSpecPhysicalLimit.
        specMaxWavelengthEdit->setText(longNumber(b->getSpecPhysicalMax()));
    } else {
        b->setSpecChannelMin(channel);
        specMinWavelengthEdit->setText(longNumber(b->getSpecPhysicalMin()));
    }
    // The plot takes both ends at once, so the unchanged limit is read from the buffer too.
    // Without a widget the new limit is merely stored.
    if (ZenBaseWidget *w = b->getCurrentWidget()) {
        double lo = b->getSpecPhysicalMin(), hi = b->getSpecPhysicalMax();
        w->setSpecXRange(lo, hi);
    }
}

void ZenToolBar::setSpecChannelMinXVal(int channel) { setSpecChannelLimit(false, channel); }

void ZenToolBar::setSpecChannelMaxXVal(int channel) { setSpecChannelLimit(true, channel); }

void ZenToolBar::setSpecChannelMinXVal2() {
    // Takes the channel from the box, for a signal that carries no value.
    if (acceptInput) setSpecChannelMinXVal(specMinChannelSpin->value());
}

void ZenToolBar::setSpecChannelMaxXVal2() {
    if (acceptInput) setSpecChannelMaxXVal(specMaxChannelSpin->value());
}

void ZenToolBar::setSpecPhysicalLimit(bool upper) {
    if (!acceptInput) return;
    QLineEdit *edit = upper ? specMaxWavelengthEdit : specMinWavelengthEdit;
    QSpinBox *spin = upper ? specMaxChannelSpin : specMinChannelSpin;
    // Only a field that still has the focus is applied. A call that arrives after the focus has
    // moved on is dropped, so a rounded text is not read back as a new limit.
    if (!edit->hasFocus() || spin->hasFocus()) return;
    ZenBaseBuffer *b = currentSingleBuffer();
    DataReadLocker lock(&dataLock());
    if (!holdsData(b)) return;
    // The buffer derives the channel; a changed channel applies itself
    // through the spin box and snaps the field to that channel's value.
    if (upper) {
        b->setSpecPhysicalMax(numberOf(edit));
        spin->setValue(b->getSpecChannelMax());
    } else {
        b->setSpecPhysicalMin(numberOf(edit));
        spin->setValue(b->getSpecChannelMin());
    }
    // When the typed value falls in the channel already shown, setValue changes nothing and emits
    // no signal. This direct call then brings the range to the plot.
    if (ZenBaseWidget *w = b->getCurrentWidget()) {
        double lo = b->getSpecPhysicalMin(), hi = b->getSpecPhysicalMax();
        w->setSpecXRange(lo, hi);
    }
}

void ZenToolBar::setSpecPhysicalMinXVal() { setSpecPhysicalLimit(false); }

void ZenToolBar::setSpecPhysicalMaxXVal() { setSpecPhysicalLimit(true); }
