/*
 * Edits one spectral range through four number fields and a scroll bar. Each control's slot passes
 * its new value, with the other end of the range, to setChannelRange or setPhysicalRange, which
 * clamps the pair, writes it into the buffer, refreshes the controls and emits
 * channelRangeChanged. The guard flag is false while the code itself sets controls, so that their
 * change signals do not start another round. With a negative cdelt the minimum fields hold the
 * higher channel, because that is the lower physical value.
 */
#include "ZenSpectrumRangeControl.h"

#include <QDoubleSpinBox>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSpinBox>

#include <algorithm>
#include <climits>
#include <cmath>

#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "davaveType.h"

ZenSpectrumRangeControl::ZenSpectrumRangeControl(QWidget *parent) : QWidget(parent) {
    setFixedHeight(20);
    auto channelField = [this](int low, const char *tip) {
        auto *s = new QSpinBox(this);
        s->setRange(low, INT_MAX);
        s->setSingleStep(1);
        // The value is reported when the entry is finished, not per digit; typing 120 would
        // otherwise apply 1 and 12 on the way.
        s->setKeyboardTracking(false);
        s->setToolTip(QString::fromLatin1(tip));
        s->adjustSize();
        return s;
    };
    auto physicalField = [this](const char *tip) {
        auto *s = new QDoubleSpinBox(this);
        s->setDecimals(10);
        // An empty span holds the field at one value until setAxis gives the real limits.
        s->setRange(-9999.9, -9999.9);
        s->setKeyboardTracking(false);
        s->setToolTip(QString::fromLatin1(tip));
        s->adjustSize();
        return s;
    };
    channelMin = channelField(1, "x-Axis minimum in channels");
    // Connected only after channelField has set the range: raising the minimum changes the value,
    // and the slot would then read fields that do not exist yet.
    connect(channelMin, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &ZenSpectrumRangeControl::setChannelMin);
    channelMax = channelField(2, "x-Axis maximum in channels");
    connect(channelMax, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &ZenSpectrumRangeControl::setChannelMax);
    physicalMin = physicalField("x-Axis minimum in wavelength unit");
    connect(physicalMin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &ZenSpectrumRangeControl::setPhysicalMin);
    physicalMax = physicalField("x-Axis maximum in wavelength unit");
    connect(physicalMax, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &ZenSpectrumRangeControl::setPhysicalMax);
    scroller = new QScrollBar(Qt::Horizontal, this);
    scroller->setMinimum(1);
    scroller->setTracking(true);
    scroller->setFocusPolicy(Qt::ClickFocus);
    connect(scroller, &QScrollBar::valueChanged, this, &ZenSpectrumRangeControl::scrollerMoved);
}

// On a null result both range setters return before they touch a control.
ZenBaseBuffer *ZenSpectrumRangeControl::rangeBuffer() {
    if (!zenMainWindow) return nullptr;
    if (zenMainWindow->currentDataBuffer) return zenMainWindow->currentDataBuffer;
    if (zenMainWindow->mainView)
        return qobject_cast<ZenMultiBuffer *>(zenMainWindow->mainView->getCurrentBuffer());
    return nullptr;
}

void ZenSpectrumRangeControl::setAxis(int count, double p, double v, double d) {
    guard = false;
    n = count;
    crpix = p;
    crval = v;
    cdelt = d;
    QSpinBox *channels[2] = {channelMin, channelMax};
    QDoubleSpinBox *physicals[2] = {physicalMin, physicalMax};
    if (n == 0) {
        // The minimum has to drop to 0 first, or the field would refuse the value 0, by which
        // updateScroller recognises an empty axis.
        for (QSpinBox *s : channels) {
            s->setMinimum(0);
            s->setValue(0);
            s->setEnabled(false);
        }
        for (QDoubleSpinBox *s : physicals) {
            s->setMinimum(0);
            s->setValue(0);
            s->setEnabled(false);
        }
    } else {
        channelMin->setEnabled(true);
        channelMax->setEnabled(true);
        // A header without spectral keys gives 1, 1, 1: no physical unit.
        const bool plain = std::fabs(crpix - 1) < 1e-8 && std::fabs(crval - 1) < 1e-8 &&
                           std::fabs(cdelt - 1) < 1e-8;
        physicalMin->setEnabled(!plain);
        physicalMax->setEnabled(!plain);
        double fullLo, fullHi;
        if (cdelt >= 0) {
            // Each end stops one channel short of the other's limit, which leaves room for a range
            // of two channels. For n = 100 the minimum runs over 1..99 and the maximum over
            // 2..100.
            channelMin->setRange(1, n - 1);
            channelMax->setRange(2, n);
            physicalMin->setRange(physical(1), physical(n - 1));
            physicalMax->setRange(physical(2), physical(n));
            scroller->setInvertedAppearance(false);
            fullLo = physical(1);
            fullHi = physical(n);
        } else {
            // The roles are reversed: with n = 100, crpix = 1, crval = 500 and cdelt = -2, channel
            // 100 lies at 302 and channel 1 at 500, so the minimum fields start from channel 100.
            channelMin->setRange(2, n);
            channelMax->setRange(1, n - 1);
            physicalMin->setRange(physical(n), physical(2));
            physicalMax->setRange(physical(n - 1), physical(1));
            scroller->setInvertedAppearance(true);
            fullLo = physical(n);
            fullHi = physical(1);
        }
        // One click on a physical field's arrow moves it by one channel.
        physicalMin->setSingleStep(std::fabs(cdelt));
        physicalMax->setSingleStep(std::fabs(cdelt));
        ZenBaseBuffer *b = zenMainWindow ? zenMainWindow->currentDataBuffer : nullptr;
        davaveType *val = b ? b->getValue() : nullptr;
        const Fits *f = val && val->type == typeFits ? val->fvalue : nullptr;
        // A buffer with data keeps the range it already has, clamped to the new axis; otherwise
        // the whole axis is shown.
        if (f && f->naxis[0] != 0)
            setPhysicalRange(b->getSpecPhysicalMin(), b->getSpecPhysicalMax());
        else
            setPhysicalRange(fullLo, fullHi);
        // setPhysicalRange has switched the guard back on, but updateScroller below may still
        // change the scroll bar.
        guard = false;
    }
    // The size a field asks for depends on its limits, so the fields are resized before
    // layoutControls reads their widths.
    for (QSpinBox *s : channels) s->adjustSize();
    for (QDoubleSpinBox *s : physicals) s->adjustSize();
    layoutControls(width(), height());
    updateScroller();
    guard = true;
    update();
}

void ZenSpectrumRangeControl::setChannelRange(int a, int b) {
    ZenBaseBuffer *buffer = rangeBuffer();
    if (!buffer) return;
    guard = false;
    if (cdelt >= 0) {
        if (a <= 0) a = 1;
        // Clamping comes before the swap and the widening. For n = 100, the pair 100, 100 is
        // widened to 100, 101, passes the end and becomes 99, 100.
        if (b > n) b = n;
        if (a > b) std::swap(a, b);
        else if (a == b) b = a + 1;
        if (b > n) {
            a = n - 1;
            b = n;
        }
    } else {
        if (b <= 0) b = 1;
        if (a > n) a = n;
        // Here a is the higher channel. scrollerMoved passes the lower one first, and this swap
        // puts its pair in order.
        if (a < b) std::swap(a, b);
        if (a == b) a = b + 1;
        if (a > n) {
            b = n - 1;
            a = n;
        }
    }
    buffer->setSpecChannelMin(a);
    buffer->setSpecChannelMax(b);
    channelMin->setValue(a);
    channelMax->setValue(b);
    // The physical values are read back from the buffer after both channel ends are written, so
    // the fields show its own conversion.
    physicalMin->setValue(buffer->getSpecPhysicalMin());
    physicalMax->setValue(buffer->getSpecPhysicalMax());
    updateScroller();
    guard = true;
    emit channelRangeChanged();
}

void ZenSpectrumRangeControl::setPhysicalRange(double a, double b) {
    ZenBaseBuffer *buffer = rangeBuffer();
    if (!buffer) return;
    guard = false;
    double lo, hi;
    if (cdelt >= 0) {
        lo = std::max(a, physical(1));
        hi = std::min(b, physical(n));
        if (lo > hi) std::swap(lo, hi);
        // Ends closer than a tenth of a channel count as equal and are spread to one channel. With
        // physical(n) = 698 and cdelt = 2, 698 and 698 become 698 and 700, which passes the end
        // and is moved back to 696 and 698.
        if (std::fabs(lo - hi) < std::fabs(cdelt) / 10) hi = lo + cdelt;
        if (hi > physical(n)) {
            lo = physical(n - 1);
            hi = physical(n);
        }
    } else {
        hi = std::min(b, physical(1));
        lo = std::max(a, physical(n));
        if (hi < lo) std::swap(lo, hi);
        // Subtracting the negative cdelt raises hi by one channel; past physical(1), the pair
        // moves back to the last step before it.
        if (std::fabs(lo - hi) < std::fabs(cdelt) / 10) hi = lo - cdelt;
        if (hi > physical(1)) {
            lo = physical(1) + cdelt;
            hi = physical(1);
        }
    }
    buffer->setSpecPhysicalMin(lo);
    buffer->setSpecPhysicalMax(hi);
    physicalMin->setValue(lo);
    physicalMax->setValue(hi);
    channelMin->setValue(buffer->getSpecChannelMin());
    channelMax->setValue(buffer->getSpecChannelMax());
    updateScroller();
    guard = true;
    emit channelRangeChanged();
}

void ZenSpectrumRangeControl::updateScroller() {
    // A click gives the scroll bar the focus, and while it has it, its limits, page and position
    // are left alone so that a drag is not disturbed.
    if (scroller->hasFocus()) return;
    const int a = channelMin->value(), b = channelMax->value();
    const bool inverted = scroller->invertedAppearance();
    // Nothing can be scrolled on an empty axis or when the range covers all channels.
    if (a == 0 || (!inverted && a == 1 && b == n) || (inverted && a == n && b == 1)) {
        scroller->hide();
        return;
    }
    // The page step stores the window's width, from which scrollerMoved finds the other end. For n
    // = 100 and channels 20..40 the page is 20 and the maximum 80, so the last position shows
    // 80..100.
    const int page = std::abs(b - a);
    scroller->setPageStep(page);
    if (!inverted) {
        scroller->setMaximum(channelMax->maximum() - page);
        scroller->setValue(a);
    } else {
        scroller->setMaximum(channelMin->maximum() - page);
        // On an inverted axis b is the lower channel, and the scroll bar's value stands for the
        // lower end in both cases.
        scroller->setValue(b);
    }
    scroller->show();
}

void ZenSpectrumRangeControl::layoutControls(int w, int h) {
    const int w1 = channelMin->width(), w2 = physicalMin->width();
    const int w3 = physicalMax->width(), w4 = channelMax->width();
    channelMin->setGeometry(0, 0, w1, h);
    physicalMin->setGeometry(w1, 0, w2, h);
    channelMax->setGeometry(w - w4, 0, w4, h);
    physicalMax->setGeometry(w - w4 - w3, 0, w3, h);
    // The scroll bar takes what the two pairs of fields leave, with a gap of 2 pixels on either
    // side; in a narrow strip its width stops at 0.
    scroller->setGeometry(w1 + w2 + 2, 0, std::max(0, w - w1 - w2 - w3 - w4 - 4), h);
}

void ZenSpectrumRangeControl::setChannelMin(int v) {
    if (guard) setChannelRange(v, channelMax->value());
}

void ZenSpectrumRangeControl::setChannelMax(int v) {
    if (guard) setChannelRange(channelMin->value(), v);
}

void ZenSpectrumRangeControl::setPhysicalMin(double v) {
    if (guard) setPhysicalRange(v, physicalMax->value());
}

void ZenSpectrumRangeControl::setPhysicalMax(double v) {
    if (guard) setPhysicalRange(physicalMin->value(), v);
}

void ZenSpectrumRangeControl::scrollerMoved(int v) {
    // The window keeps its width, as both ends move together.
    if (guard) setChannelRange(v, v + scroller->pageStep());
}

void ZenSpectrumRangeControl::resizeEvent(QResizeEvent *event) {
    layoutControls(event->size().width(), event->size().height());
    QWidget::resizeEvent(event);
}
