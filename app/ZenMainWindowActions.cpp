// The main window's "&ImRed", "&Scale", "&Zoom" and "&View" actions, the
// option dialogs and the tool bar's display controls. The image-reduction
// and filter dialogs build and queue their own commands; only the flips, the
// region statistics and the two spectral-scale switches are done here.
#include "ZenMainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>

#include <cmath>
#include <vector>

#include "Fits.h"
#include "ZenMainView.h"
#include "ZenMultiBuffer.h"
#include "ZenSingleBuffer.h"
#include "davave_thread.h"
#include "davaveType.h"
#include "ZenView2D.h"
#include "displayWidgets.h"
#include "guiServices.h"
#include "imFilterAiry.h"
#include "imFilterEllipse.h"
#include "imFilterGauss.h"
#include "imFilterMoffat.h"
#include "imRedArithImage.h"
#include "imRedArithNumber.h"
#include "imRedCblank.h"
#include "imRedCreatePSF.h"
#include "imRedCrop.h"
#include "imRedRebin.h"
#include "imRedResize.h"
#include "imRedRotate.h"
#include "imRedShift.h"
#include "imRedCorrmap.h"
#include "imRedEllipticalProfile.h"
#include "imRedLongslit.h"
#include "imRedUser.h"
#include "imRedEvalVelmap.h"
#include "imRedLucy.h"
#include "imRedSmooth.h"
#include "imRedSmoothSubtract.h"
#include "imRedVelmap.h"
#include "imRedVoronoi.h"
#include "imRedWien.h"
#include "qtdavave.h"
#include "shellDialogs.h"
#include "txOutput.h"

namespace {

// Speed of light in km/s, so a spectral axis switched to velocity counts in km/s whatever length
// unit the wavelengths have, as long as the central wavelength is entered in that same unit.
constexpr double speedOfLight = 299792.458;

// The position counts every action of the menu, separators and submenus included, so the callers'
// codes depend on the order in which the menu was built. A null menu or an action that is not in
// it gives -1.
int positionIn(const QMenu *menu, const QAction *action) {
    return menu ? menu->actions().indexOf(const_cast<QAction *>(action)) : -1;
}

// The array a buffer shows, or null.
Fits *arrayOf(ZenBaseBuffer *b) {
    // The type is checked before fvalue is used, because a buffer can also show a list or a string
    // array. Callers hold the data lock while they use the returned pointer; imredClicked only
    // tests it for null.
    davaveType *v = b ? b->getValue() : nullptr;
    return v && v->type == typeFits ? v->fvalue : nullptr;
}

QString statisticsText(txint64 n, const Fits &f) {
    // Six significant digits, with an exponent where that is shorter: 1234567 appears as
    // 1.23457e+06. The pixel count is passed separately and printed in full.
    const auto g = [](double v) { return QString::number(v, 'g', 6); };
    return QStringLiteral("Number of pixels:  \t") + QString::number(n) +
           QStringLiteral("\nTotal value:       \t") + g(f.getSum()) +
           QStringLiteral("\nAverage value:     \t") + g(f.getMean()) +
           QStringLiteral("\nStandard deviation:\t") + g(f.getStdDev()) +
           QStringLiteral("\nMedian value:      \t") + g(f.getMedian()) +
           QStringLiteral("\nMedian deviation:  \t") + g(f.getMedDev());
}

} // namespace

// ---- "&ImRed" --------------------------------------------------------------------------

// The entries of "&ImRed" itself come after its four submenus.
void ZenMainWindow::imredTriggered(QAction *action) { imredClicked(positionIn(imredMenu, action) - 4); }

// Filter entries share imredClicked with the other menus by an offset of 100, the analysis entries
// by 200 and the spectral ones by 300. The test for -1 comes before the offset, since 99 would get
// past the check for negative codes there.
void ZenMainWindow::imfilterTriggered(QAction *action) {
    const int i = positionIn(filterMenu, action);
    if (i >= 0) imredClicked(100 + i);
}

void ZenMainWindow::imcubeTriggered(QAction *action) {
    const int i = positionIn(analysisMenu, action);
    if (i >= 0) imredClicked(200 + i);
}

void ZenMainWindow::spectralTriggered(QAction *action) {
    const int i = positionIn(spectralMenu, action);
    if (i >= 0) imredClicked(300 + i);
}

void ZenMainWindow::imredClicked(int which) {
    // A negative code comes from an action that is not an entry behind the submenus: position 2
    // gives 2 - 4 = -2. Without an array in the current buffer no dialog opens, so the cases below
    // can count on one at this moment.
    if (which < 0 || !currentDataBuffer || !arrayOf(currentDataBuffer)) return;
    switch (which) {
    case 7:
    case 8:
    case 9: {
        const QString name = currentVariableName(mainView);
        if (name.isEmpty() || !davaveConsole) return;
        // The three flip entries 7, 8 and 9 become the second argument 1, 2 and 3 of the flip
        // command. The command is only queued, so the array changes when the interpreter gets to
        // the line.
        davaveConsole->executeCommand(QStringLiteral("flip ") + name + QStringLiteral(", ") +
                                      QString::number(which - 6));
        return;
    }
    case 2: imRedRotate::createAndShow(this); return;
    case 3: imRedShift::createAndShow(this); return;
    case 4: imRedCrop::createAndShow(this); return;
    case 5: imRedResize::createAndShow(this); return;
    case 6: imRedRebin::createAndShow(this); return;
    case 10: imRedCreatePSF::createAndShow(this); return;
    case 14: imRedArithImage::createAndShow(this); return;
    case 15: imRedArithNumber::createAndShow(this); return;
    case 16: imRedCblank::createAndShow(this); return;
    case 100: imFilterGauss::createAndShow(this); return;
    case 101: imFilterEllipse::createAndShow(this); return;
    case 102: imFilterMoffat::createAndShow(this); return;
    case 103: imFilterAiry::createAndShow(this); return;
    case 0: imRedSmooth::createAndShow(this); return;
    case 1: imRedSmoothSubtract::createAndShow(this); return;
    case 11: imRedWien::createAndShow(this); return;
    case 12: imRedLucy::createAndShow(this); return;
    case 13: imRedVoronoi::createAndShow(this); return;
    case 200: imRedVelmap::createAndShow(this); return;
    case 201: imRedCorrmap::createAndShow(this); return;
    case 203: imRedEvalVelmap::createAndShow(this); return;
    // Two entries of the analysis menu, at positions 2 and 4, lead to the same long-slit dialog.
    case 202:
    case 204: imRedLongslit::createAndShow(this); return;
    case 205: imRedEllipticalProfile::createAndShow(this); return;
    case 206: regionStatistics(); return;
    case 300:
    case 301: switchSpectralScale(which == 300); return;
    default:
        // The image-reduction, filter and analysis dialogs open here once
        // they are part of the program.
        return;
    }
}

// Works on the marked pixels if the buffer is a single one with source markers, otherwise on all
// elements of the array. Each branch holds the read lock only while it reads, and the message box
// opens after both have given it back, because a modal box would keep the lock for as long as the
// user leaves it open.
void ZenMainWindow::regionStatistics() {
    ZenBaseBuffer *b = currentDataBuffer;
    auto *single = qobject_cast<ZenSingleBuffer *>(b);
    ZenMarkers *markers = single ? single->getView2DMarkers() : nullptr;
    QString title, text;
    if (markers && markers->hasSourcePixels()) {
        // If the lock cannot be had at once the command ends without a message box, so the window
        // does not stand still behind a running calculation.
        DataReadLocker lock(&dataLock(), tryLockNow);
        if (!lock.isLocked()) return;
        const Fits *a = arrayOf(b);
        if (!a) return;
        // Only pixels inside the first plane count; one outside the image
        // would otherwise enter every value as 0.
        std::vector<double> values;
        values.reserve(size_t(markers->sourceCount()));
        for (int i = 0; i < markers->sourceCount(); ++i) {
            int x = -1, y = -1;
            markers->getSourcePixel(i, &x, &y);
            // Marker coordinates count from 1, so both 0 and the -1 set above mean outside. A
            // skipped pixel is also missing from the pixel count shown, which is the number of
            // values kept and not the number of markers.
            if (x < 1 || y < 1 || x > a->naxis[1] || y > a->axisLength(2)) continue;
            // Turns the 1-based position into a 0-based offset with the first axis running
            // fastest. In an image 100 pixels wide, pixel (3, 2) is at 2 + 100 * 1 = 102. The
            // product is computed as txint64 so that it does not overflow int in large images.
            values.push_back(a->valueAt((x - 1) + a->naxis[1] * txint64(y - 1)));
        }
        lock.unlock();
        // The kept values go into a one-row array of doubles of their own, so that the statistics
        // functions of Fits serve a region just as they serve a complete array. It no longer
        // depends on the buffer's data, which is why the lock could be released before.
        Fits v;
        if (!v.create(txint64(values.size()), 1, Fits::R8)) return;
        for (size_t i = 0; i < values.size(); ++i) v.r8data[i] = values[i];
        text = statisticsText(txint64(values.size()), v);
        title = QStringLiteral("Statistics on region");
    } else {
        DataReadLocker lock(&dataLock(), tryLockNow);
        if (!lock.isLocked()) return;
        const Fits *a = arrayOf(b);
        if (!a) return;
        text = statisticsText(a->elementCount, *a);
        title = QStringLiteral("Statistics on complete array");
    }
    QMessageBox::information(this, title, text, QMessageBox::Ok);
}

// Rewrites the header keywords of the spectral axis; the pixel values stay as they are. It asks
// for the central wavelength first, changes the header under the write lock, and refreshes the
// spectrum after that lock is released.
void ZenMainWindow::switchSpectralScale(bool toVelocity) {
    bool ok = false;
    // A central wavelength of 0 would divide by zero. The dialog keeps 10
    // decimals and rounds its minimum to them, so the smallest it can hold
    // above 0 is 1e-10.
    const double lambda0 =
        QInputDialog::getDouble(this, QStringLiteral("Zizuziv"), QStringLiteral("Enter central wavelength"),
                                lastCentralWavelength, 1e-10, 1e100, 10, &ok);
    if (!ok || !(lambda0 > 0)) return;
    // The buffer is looked up only after the input dialog has closed, since the current buffer can
    // change while the dialog's event loop runs.
    ZenBaseBuffer *b = currentDataBuffer;
    int axis = 1;
    {
        DataWriteLocker lock(&dataLock(), tryLockNow);
        if (!lock.isLocked()) return;
        Fits *a = arrayOf(b);
        if (!a) return;
        lastCentralWavelength = lambda0;
        // A cube has its spectral axis along axis 3; anything without a third axis longer than 1
        // is taken as a spectrum along axis 1.
        axis = a->axisLength(3) > 1 ? 3 : 1;
        const double p = a->getCRPIX(axis), v = a->getCRVAL(axis), d = a->getCDELT(axis);
        // The increment is a divisor in the switch to velocity, so 0 is refused before any keyword
        // is changed. The write lock is given back before the warning, which waits for the user.
        if (d == 0) {
            lock.unlock();
            QMessageBox::warning(this, QStringLiteral("Zizuziv"),
                                 QStringLiteral("The spectral axis has no increment (CDELT%1 is 0).")
                                     .arg(axis));
            return;
        }
        const QByteArray n = QByteArray::number(axis);
        if (toVelocity) {
            // The reference pixel moves to where the axis reads lambda0, and that pixel gets
            // velocity 0. With CRPIX 1, CRVAL 1.9, CDELT 0.01 and lambda0 2.0, CRPIX becomes 1 +
            // 0.1 / 0.01 = 11 and CDELT becomes 0.01 / 2.0 * 299792.458, about 1498.96 km/s per
            // pixel.
            a->setFloatKey(("CRVAL" + n).constData(), 0);
            a->setFloatKey(("CRPIX" + n).constData(), p + (lambda0 - v) / d);
            a->setFloatKey(("CDELT" + n).constData(), d / lambda0 * speedOfLight);
        } else {
            // The way back keeps the reference pixel, where the switch to velocity had put zero
            // velocity, and gives it the wavelength lambda0. With the numbers above, pixel 11
            // reads 2.0 again and CDELT returns to 0.01, so pixel 1 is back at 1.9.
            a->setFloatKey(("CRPIX" + n).constData(), p);
            a->setFloatKey(("CRVAL" + n).constData(), lambda0);
            a->setFloatKey(("CDELT" + n).constData(), d * lambda0 / speedOfLight);
        }
        // The matrix element for the same axis still holds the increment of the old scale. It is
        // removed so that the header does not carry two increments that disagree.
        a->deleteKey(("CD" + n + "_" + n).constData());
        // The spectrum viewer has its own copy of the axis values, which must follow the header or
        // its labels would stay on the old scale. Only a cube's axis 3 is copied here; the
        // spectrum of axis 1 is refreshed through the buffer below.
        if (axis == 3 && cubeSpectrum && cubeSpectrum->viewer) {
            cubeSpectrum->viewer->CRPIX = a->getCRPIX(3);
            cubeSpectrum->viewer->CRVAL = a->getCRVAL(3);
            cubeSpectrum->viewer->CDELT = a->getCDELT(3);
        }
    }
    // The spectrum is read again under the read side, so the write side is
    // given back first.
    if (!b) return;
    if (axis == 1) {
        b->updateCubeSpectrum();
        b->applySpecXRange();
        return;
    }
    if (toVelocity) {
        b->applySpecXRange();
    } else if (cubeSpectrum && cubeSpectrum->viewer) {
        double lo = b->getSpecChannelMin(), hi = b->getSpecChannelMax();
        cubeSpectrum->viewer->setXRange(lo, hi);
    }
    if (cubeSpectrum) cubeSpectrum->update();
}

// ---- User menu -------------------------------------------------------------------------

void ZenMainWindow::fillUserMenu() {
    // Built afresh on each call, so names added or removed since the last call show up without
    // duplicates.
    userMenu->clear();
    for (const QString &name : userMenuNames()) userMenu->addAction(name);
}

void ZenMainWindow::userMenuTriggered(QAction *action) {
    // The entry's text is the name that fillUserMenu took from userMenuNames, so it doubles as the
    // key for the dialog.
    if (action) imRedUser::createAndShow(this, action->text());
}

// ---- Scale, zoom and view --------------------------------------------------------------

void ZenMainWindow::scalingTriggered(QAction *action) {
    ZenBaseBuffer *b = getCurrentBuffer();
    if (!b) return;
    const int i = positionIn(scaleMenu, action);
    if (i < 0) return;
    // The entry's position in the scale menu is itself the scaling code, so reordering the menu
    // changes what each entry does.
    b->setScaling(i, false);
    checkScalingAction(i);
    if (auto *s = qobject_cast<ZenSingleBuffer *>(b))
        if (ZenWidget3D *w = s->getWidget3D(false)) w->updateScaling();
}

void ZenMainWindow::menuZoomTriggered(QAction *action) {
    ZenBaseBuffer *b = getCurrentBuffer();
    if (!b || !action) return;
    // The chosen text goes through the tool bar's zoom box, so menu entries and typed zooms are
    // read by the same parser and the box shows what was chosen.
    toolBar->getZoomCombo()->setEditText(action->text());
    int mode = 0;
    const double factor = toolBar->getZoomFromCombo(&mode);
    b->fitZoom(factor, mode);
}

void ZenMainWindow::viewTriggered(QAction *action) {
    const int i = viewGroup->actions().indexOf(action);
    if (i < 0) return;
    viewClicked(i);
    if (i == 0 || i == 3) mainView->relayout();
}

void ZenMainWindow::viewClicked(int mode) {
    ZenBaseBuffer *b = getCurrentBuffer();
    if (!b) return;
    const int old = b->viewMode;
    // Choosing the mode already shown ends here, before any widget is touched. viewTriggered still
    // lays the view out again for modes 0 and 3 in that case.
    if (mode == old) return;
    b->setViewMode(mode);
    b->grabFocus();
    if (auto *s = qobject_cast<ZenSingleBuffer *>(b)) {
        if (mode == 0) toolBar->setZoomText(s->getZoomFactor());
        // Going from the image straight to the cube view switches both continuum ranges off and
        // recolours the current widget. This comes after setViewMode, so the current widget is
        // asked for in the new mode.
        if (mode == 4 && old == 0) {
            s->setUseCont1(false);
            s->setUseCont2(false);
            if (ZenBaseWidget *w = s->getCurrentWidget()) w->updateColours();
        }
        if (mode == 4)
            if (ZenWidget3D *w = s->getWidget3D(true)) w->updateScaling();
        updateTotalView();
    }
    mainView->setCurrentBuffer(mainView->getCurrentBufferIndex());
    // The check mark is set here too because this method can be called directly, without a click
    // on the menu entry that would have set it. Mode 4 is left out of the range and does not touch
    // the marks.
    if (mode >= 0 && mode <= 3) viewGroup->actions().at(mode)->setChecked(true);
    b->activateBuffer();
    applyBufferOptions();
}

void ZenMainWindow::fillViewMenu() {
    const QList<QAction *> a = viewGroup->actions();
    QAction *image = a.at(0), *wiregrid = a.at(1), *contour = a.at(2), *table = a.at(3), *cube = a.at(4);
    image->setEnabled(true);
    ZenBaseBuffer *b = getCurrentBuffer();
    if (!b) {
        cube->setEnabled(false);
        return;
    }
    if (auto *m = qobject_cast<ZenMultiBuffer *>(b)) {
        wiregrid->setEnabled(m->linked && m->is2D);
        contour->setEnabled(m->linked && m->is2D);
        table->setEnabled(!(m->hasNestedLists || m->is3D));
        cube->setEnabled(false);
        return;
    }
    // Stays 0 for a buffer that shows no Fits array, such as a string array, which leaves only
    // image and table enabled. One axis gives the same two, two axes add wiregrid and contour, and
    // three leave image and cube.
    int axes = 0;
    {
        DataReadLocker lock(&dataLock());
        if (const Fits *f = arrayOf(b)) axes = int(f->naxis[0]);
    }
    wiregrid->setEnabled(axes == 2);
    contour->setEnabled(axes == 2);
    table->setEnabled(axes != 3);
    cube->setEnabled(axes == 3);
}

// ---- Option dialogs and the tool bar ---------------------------------------------------

void ZenMainWindow::updateImageOptions() {
    ZenBaseBuffer *b = getCurrentBuffer();
    if (!b) return;
    const bool on = imageDisplay->ignoreBox->isChecked();
    // Text that cannot be read as a number gives 0 here. The same pair of values goes to the
    // spectrum panel and to the buffer, so that both leave out the same pixels.
    const double value = imageDisplay->ignoreValueEdit->text().toDouble();
    cubeSpectrum->setIgnoreValue(on, value);
    b->setIgnoreValue(on, value);
}

void ZenMainWindow::updateCubeOptions() {
    ZenBaseBuffer *b = getCurrentBuffer();
    if (!b) return;
    // The buttons come in the order Median, Average, Linemap, Single.
    static const int modeOf[4] = {2, 1, 3, 0};
    // Maps the checked button to the buffer's cube mode: Median at position 0 gives 2, Single at
    // position 3 gives 0. If no button is checked the mode stays -1 and the buffer keeps its mode,
    // while the linemap ranges below are still applied.
    int mode = -1;
    for (int i = 0; i < 4; ++i)
        if (cubeDisplay->modeButtons[i] && cubeDisplay->modeButtons[i]->isChecked()) mode = modeOf[i];
    if (mode < 0) debugOutput("SOMETHING IS VERY WRONG HERE!\n");
    else b->setCubeMode(mode, true);
    const int centre = cubeDisplay->linemapCenter();
    b->setLinemap(cubeDisplay->cont1Check->isChecked(), cubeDisplay->cont2Check->isChecked(), centre,
                  cubeDisplay->linemapWidth(), cubeDisplay->cont1OffsetSpin->value(),
                  cubeDisplay->cont1WidthSpin->value(), cubeDisplay->cont2OffsetSpin->value(),
                  cubeDisplay->cont2WidthSpin->value());
    toolBar->cubeCenterSpin->setValue(centre);
    b->updateCubeDisplay();
}

void ZenMainWindow::updateLinemapInfo(int) {
    auto *b = qobject_cast<ZenSingleBuffer *>(getCurrentBuffer());
    if (!b) return;
    DataReadLocker lock(&dataLock(), tryLockNow);
    if (!lock.isLocked()) return;
    const Fits *a = arrayOf(b);
    if (!a) return;
    // A cube without CUNIT3 gets labels with an empty unit. The read lock lasts until the labels
    // are set, so the reference values and the axis length belong to the same state of the header.
    txString unit;
    if (!a->getStringKey("CUNIT3", unit)) unit.clear();
    cubeDisplay->showWavelengthLabels(a->getCRPIX(3), a->getCDELT(3), a->getCRVAL(3),
                                      static_cast<int>(a->axisLength(3)),
                                      QString::fromUtf8(unit.c_str()), true);
}

void ZenMainWindow::updateCubeMode(int mode) {
    ZenBaseBuffer *b = getCurrentBuffer();
    if (!b) return;
    b->setCubeMode(mode, true);
    b->updateCubeDisplay();
}

void ZenMainWindow::updateOrientation() {
    if (ZenBaseBuffer *b = getCurrentBuffer()) b->updateOrientation();
}

void ZenMainWindow::updateScaling() {
    ZenBaseBuffer *b = getCurrentBuffer();
    if (!b) return;
    b->updateScaling();
    updateToolbar();
    // The cuts plot takes the limits the buffer displays: the image scale
    // limits of images and cubes, the value limits of spectra (an image's
    // spectrum limits stay 0 and 0, which would flatten every cut).
    if (viewingTools && viewingTools->cutsPlot) {
        // Read after the buffer's own updateScaling, so that the plot gets the new limits and not
        // the previous ones.
        if (b->getDimension() == 1)
            viewingTools->cutsPlot->setScaleLimits(b->getSpecYMin(), b->getSpecYMax());
        else
            viewingTools->cutsPlot->setScaleLimits(b->getImageScaleMin(), b->getImageScaleMax());
    }
    b->applySpecYRange();
}

// ---- Overlays of the long-slit and elliptical-profile dialogs --------------------------

void ZenMainWindow::longslitChangedValues(int x, int y, double angle, int width) {
    // Only a single buffer whose 2D widget holds a ZenView2D can draw the slit; for anything else
    // the dialog's values are dropped without a message.
    if (auto *s = qobject_cast<ZenSingleBuffer *>(getCurrentBuffer()))
        if (auto *v = qobject_cast<ZenView2D *>(s->getWidget2D()->getView())) v->setLongslit(x, y, angle, width);
}

void ZenMainWindow::ellipticalProfileChangedValues(int x, int y, double angle, double ratio, int width) {
    if (auto *s = qobject_cast<ZenSingleBuffer *>(getCurrentBuffer()))
        if (auto *v = qobject_cast<ZenView2D *>(s->getWidget2D()->getView())) v->setEllipticalProfile(x, y, angle, ratio, width);
}

// Passes the position on as a signal and leaves the overlay alone, so that a listener can follow
// the slit. The other direction, from values to overlay, is longslitChangedValues.
void ZenMainWindow::longslitChangedCenter(int x, int y) { emit longslitCenterChanged(x, y); }

void ZenMainWindow::longslitChangedAngle(double angle) { emit longslitAngleChanged(angle); }

// ---- Dialogs and panels ----------------------------------------------------------------

void ZenMainWindow::showRGBDialog() { rgbDialog->show(); }

void ZenMainWindow::showCombineDialog() {
    // show does not bring a dialog to the front that is already open behind another window, so it
    // is raised as well.
    combineDialog->show();
    combineDialog->raise();
}

void ZenMainWindow::moreColormaps() { moreColourmapsDialog->show(); }
