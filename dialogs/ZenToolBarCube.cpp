// The tool bar's cube controls: the plane shown (spin box and slider), the
// movie, the cube display mode, and the range along the third axis that the
// 3-D view renders, in world units when the cube's third axis has them.
#include "ZenToolBar.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <utility>

#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenMainWindow.h"
#include "dataLock.h"
#include "davave_thread.h"
#include "davaveType.h"
#include "toolBarIcons.h"

namespace {

// The cube a buffer shows, or null without one that holds data.
Fits *cubeOf(ZenBaseBuffer *b) {
    davaveType *v = b ? b->getValue() : nullptr;
    Fits *f = v && v->type == typeFits ? v->fvalue : nullptr;
    return f && f->naxis[0] > 0 && f->elementCount > 0 ? f : nullptr;
}

// The world coordinates of the third axis: plane p lies at
// (p - CRPIX3) * CDELT3 + CRVAL3. Only when all three keys are there; an
// increment of 0 gives no usable coordinates either.
struct ThirdAxis {
    bool world = false;
    double crpix = 1, crval = 1, cdelt = 1;
    double planes; // NAXIS3
    explicit ThirdAxis(const Fits &f) : planes(double(f.axisLength(3))) {
        world = f.getFloatKey("CRPIX3", crpix) && f.getFloatKey("CRVAL3", crval) &&
                f.getFloatKey("CDELT3", cdelt) && cdelt != 0;
    }
    double toWorld(double p) const { return (p - crpix) * cdelt + crval; }
    double toPixel(double v) const { return (v - crval) / cdelt + crpix; }
};

QString number4(double v) { return QString::number(v, 'g', 4); }

// The buffer's line-map range from lo to hi (planes); one plane when they
// coincide.
void applyRange(ZenBaseBuffer *b, double lo, double hi, bool coincide) {
    if (!coincide) {
        b->setCubeMode(3, false);
        b->setAxisWidth((hi - lo) / 2, 3, false);
        b->setAxisCenter(lo + b->getAxisWidth(3), 3, false);
    } else {
        b->setCubeMode(0, false);
        b->setAxisWidth(1, 3, false);
        b->setAxisCenter(lo, 3, false);
    }
}

} // namespace

void ZenToolBar::movieButtonToggled(bool on) { movieButton->setIcon(QIcon(moviePicture(on))); }

void ZenToolBar::setZMinText(const QString &text) { zMinEdit->setText(text); }

void ZenToolBar::setZMaxText(const QString &text) { zMaxEdit->setText(text); }

void ZenToolBar::refreshCubeControls(ZenBaseBuffer *b, const Fits &cube) {
    // 1.
    const int c = int(b->getAxisCenter(3) + 0.5);
    // 2.
    const int n = int(cube.axisLength(3));
    if (cubeCenterSpin->minimum() != 1) cubeCenterSpin->setMinimum(1);
    if (cubeCenterSpin->maximum() != n) cubeCenterSpin->setMaximum(n);
    if (cubeSlider->maximum() != n) cubeSlider->setMaximum(n);
    // 3.-4.
    const int mode = b->getCubeMode();
    cubeModeCombo->setCurrentIndex(mode);
    const bool stepping = mode == 0 || mode == 3;
    cubeCenterSpin->setEnabled(stepping);
    cubeSlider->setEnabled(stepping);
    movieButton->setEnabled(stepping);
    // 5.
    if (c > 0 && c != cubeCenterSpin->value()) cubeCenterSpin->setValue(c);
    if (c != cubeSlider->value()) cubeSlider->setValue(c);
}

void ZenToolBar::updateZLimits() {
    ZenBaseBuffer *b = currentSingleBuffer();
    DataReadLocker lock(&dataLock());
    Fits *f = cubeOf(b);
    if (!f) return;
    const ThirdAxis axis(*f);
    const double n = axis.planes;
    const double c = b->getAxisCenter(3), w = b->getAxisWidth(3);
    double lo, hi;
    if (axis.world) {
        lo = std::max(axis.toWorld(1), axis.toWorld(c - w));
        hi = axis.toWorld(c + w);
        if (hi > axis.toWorld(n)) hi = axis.toWorld(n);
        if (axis.cdelt < 0) std::swap(lo, hi);
        zMinEdit->setText(number4(lo));
        zMaxEdit->setText(number4(hi));
        double plo = axis.toPixel(lo), phi = axis.toPixel(hi);
        if (axis.cdelt < 0) std::swap(plo, phi);
        applyRange(b, plo, phi, std::fabs(phi - plo) < 1e-10);
    } else {
        lo = std::max(1.0, c - w);
        hi = std::min(c + w, n);
        zMinEdit->setText(number4(lo));
        zMaxEdit->setText(number4(hi));
        applyRange(b, lo, hi, lo == hi);
    }
    emit updateZRange3D(lo, hi);
    if (zenMainWindow) zenMainWindow->refreshCubeSpectrumViewer();
    if (auto *s = qobject_cast<ZenSingleBuffer *>(b)) s->newData3D();
}

void ZenToolBar::setZLimitsManual() {
    ZenBaseBuffer *b = currentSingleBuffer();
    DataReadLocker lock(&dataLock());
    Fits *f = cubeOf(b);
    if (!f) return;
    const ThirdAxis axis(*f);
    const double n = axis.planes;
    // 1. A text that is not a number reads as 0.
    const double a = zMinEdit->text().trimmed().toDouble(), z = zMaxEdit->text().trimmed().toDouble();
    double lo = std::min(a, z), hi = std::max(a, z);
    // 2.
    if (axis.world) {
        lo = axis.toPixel(lo);
        hi = axis.toPixel(hi);
        if (axis.cdelt < 0) std::swap(lo, hi);
    }
    // 3.
    if (lo < 1) lo = 1;
    if (hi > n) hi = n;
    if (!(lo < hi)) lo = hi - 1;
    // A range wholly below the first plane becomes the first planes, so the
    // applied range stays within the cube.
    if (lo < 1) {
        lo = 1;
        hi = std::min(2.0, n);
    }
    // 4. Plane positions stay fractional.
    b->setCubeMode(3, false);
    b->setAxisWidth((hi - lo) / 2, 3, false);
    b->setAxisCenter(lo + b->getAxisWidth(3), 3, false);
    // 5.
    updateZLimits();
}
