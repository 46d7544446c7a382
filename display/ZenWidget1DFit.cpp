// The interactive line fit of the spectrum widget: D marks the two ends of
// the fit region, G and L a Gaussian or Lorentzian line by its peak and a
// half-width point, F fits a straight continuum plus the lines, minus and
// plus subtract the fitted lines from the data or add them back, Escape
// clears everything.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "ZenTransparentLabel.h"
#include "ZenView1D.h"
#include "ZenWidget1D.h"
#include "davaveType.h"
#include "davave_thread.h"
#include "fits1d.h"

namespace {

// The array grown to n elements (one axis), its values kept.
void grow(Fits &f, txint64 n, int type) {
    // When the new array can't be created, f stays as it was, so the caller has to test the
    // element count before it writes to the new places.
    Fits bigger;
    if (!bigger.create(n, 1, type)) return;
    const txint64 keep = std::min(n, f.elementCount);
    for (txint64 i = 0; i < keep; ++i) {
        if (type == Fits::I1) bigger.i1data[i] = f.i1data[i];
        else bigger.r8data[i] = f.r8data[i];
    }
    f.copy(bigger);
}

// How long "-" and "+" wait for the interpreter to release the data.
constexpr int writeWaitMs = 2000;

} // namespace

// Keeps the step of the dialogue and shows the help text with the same index: 0 at rest, 1 after a
// finished region or line, 2 while the region's second end is open, 3 and 4 while a Gaussian or a
// Lorentzian waits for its half-width point.
void ZenWidget1D::setFitState(int state) {
    fitState = state;
    emit statusbartext(helpTexts.value(state));
}

// ---- Keys ------------------------------------------------------------------------------

void ZenWidget1D::fitKeyPress(QKeyEvent *event) {
    const int key = event->key();
    const bool listed = key == Qt::Key_D || key == Qt::Key_G || key == Qt::Key_L ||
                        key == Qt::Key_B || key == Qt::Key_F || key == Qt::Key_Minus ||
                        key == Qt::Key_Plus || key == Qt::Key_Escape;
    // Auto-repeat goes to the main view like the unlisted keys. A held D or G would otherwise step
    // through its start and finish presses again and again.
    if (event->isAutoRepeat() || !listed) {
        if (zenMainWindow && zenMainWindow->mainView)
            QApplication::sendEvent(zenMainWindow->mainView, event);
        return;
    }
    const QPoint p = cursorInView();
    const double x = view->xFromPlotPixel(p.x() - view->leftMargin - view->gap);
    const double y = view->yFromWidgetPixel(p.y());
    switch (key) {
    case Qt::Key_D:
        // D has three meanings, tested in this order: it drops a region end being dragged, sets
        // the second end if the cursor is right of the first, or starts a new region. A second D
        // at or left of the first end therefore starts over.
        if (regionEndDrag) {
            regionEndDrag = 0;
            fitPanel->handleMarker->hide();
        } else if (regionStarted && x > regionX1) {
            regionX2 = x;
            regionY2 = y;
            regionStarted = false;
            setFitState(1);
        } else {
            regionX1 = x;
            regionY1 = y;
            // A new region discards lines and result. Line i keeps its centre at x[2i], its
            // half-width point at x[2i + 1] and its peak at y[2i], so 20 elements hold ten lines.
            // A one-element fitResult means that there is no fit, which is why other methods test
            // for more than one element.
            lineXEstimates.create(20, 1, Fits::R8);
            lineYEstimates.create(20, 1, Fits::R8);
            fitResult.create(1, 1, Fits::R8);
            lineTypes.create(10, 1, Fits::I1);
            lineCount = 0;
            setFitState(2);
            regionStarted = true;
            lineStarted = false;
            // The flag is static, so the panel is placed once per program run, whichever widget
            // comes first; later regions leave it where the user moved it.
            static bool panelPlaced = false;
            if (!panelPlaced) {
                panelPlaced = true;
                // At the top left of the plot, right of the y axis's tick
                // labels, which stay in sight.
                const ZenView1D *plot = view1D();
                const int x = plot ? plot->leftMargin + plot->gap + 1 : 0;
                fitPanel->move(mapToGlobal(QPoint(x, 0)));
            }
        }
        break;
    case Qt::Key_G:
    case Qt::Key_L: {
        const int type = key == Qt::Key_G ? 0 : 1;
        const int n = lineCount;
        // A handle drag in progress takes the key press, and only one drag ends per press.
        if (heightDrag || centreDrag || widthDrag) {
            if (heightDrag) heightDrag = 0;
            else if (centreDrag) centreDrag = 0;
            else widthDrag = 0;
            fitPanel->handleMarker->hide();
        } else if (lineStarted) {
            // lineCount already includes the open line, so its half-width point is at 2n - 1, for
            // the first line index 1. Either key finishes the line; the type remains that of the
            // first press.
            lineXEstimates.r8data[2 * n - 1] = x;
            lineStarted = false;
            setFitState(1);
        } else {
            // With 20 elements this is first true at n = 10 (19 <= 20), and the estimates grow to
            // 40 and the types to 20. At n = 9 the indices 18 and 19 still fit.
            if (n > 0 && lineXEstimates.elementCount - 1 <= 2 * n) {
                grow(lineXEstimates, 4 * n, Fits::R8);
                grow(lineYEstimates, 4 * n, Fits::R8);
                grow(lineTypes, 2 * n, Fits::I1);
            }
            // A line is accepted only strictly inside the region, and an end at 0 counts as not
            // set. The sizes are tested again because grow leaves an array unchanged when it
            // fails.
            if (regionX1 != 0 && regionX2 != 0 && regionX1 < x && x < regionX2 &&
                lineXEstimates.elementCount >= 2 * n + 2 && lineTypes.elementCount > n) {
                lineXEstimates.r8data[2 * n] = x;
                lineYEstimates.r8data[2 * n] = y;
                // The half-width point starts on the centre, so the line has zero width until the
                // mouse moves.
                lineXEstimates.r8data[2 * n + 1] = x;
                lineTypes.i1data[n] = static_cast<uint8_t>(type);
                lineCount = n + 1;
                lineStarted = true;
                setFitState(type == 0 ? 3 : 4);
            }
        }
        break;
    }
    case Qt::Key_B: blankKeyPress(); break;
    case Qt::Key_F:
        dofit();
        setFitState(0);
        // A refused fit says why, over the help text.
        if (!fitRefusal.isEmpty()) emit statusbartext(fitRefusal);
        break;
    case Qt::Key_Minus: subtractfit(); break;
    case Qt::Key_Plus: addfit(); break;
    case Qt::Key_Escape: handleescape(); break;
    }
    update();
    view->update();
}

// ---- Mouse -----------------------------------------------------------------------------

void ZenWidget1D::fitMouseMove(QMouseEvent *event) {
    if (view->count == 0) return;
    // Key presses go to the active window, so the window is activated as soon as the mouse moves
    // over the plot.
    if (window() && !window()->isActiveWindow()) window()->activateWindow();
    const int px = static_cast<int>(std::lround(event->localPos().x()));
    const int py = static_cast<int>(std::lround(event->localPos().y()));
    const double x = view->xFromPlotPixel(px - view->leftMargin - view->gap);
    const double y = view->yFromWidgetPixel(py);
    const int n = lineCount;
    if (regionStarted && x > regionX1) {
        regionX2 = x;
        regionY2 = y;
    }
    // Until the second press the mouse sets two things of the newest line at once: its height
    // gives the peak, its x the half-width point. For n = 1 these are y[0] and x[1].
    if (lineStarted && n > 0) {
        lineYEstimates.r8data[2 * n - 2] = y;
        lineXEstimates.r8data[2 * n - 1] = x;
    }
    if (blanking) blankEnd = px;
    // The drag variables hold line numbers counted from 1, with 0 for no drag. The upper bound
    // keeps a number that outlived its line from indexing the arrays.
    if (heightDrag > 0 && heightDrag <= n) lineYEstimates.r8data[2 * heightDrag - 2] = y;
    if (centreDrag > 0 && centreDrag <= n) {
        // Moving a centre carries the half-width point along, which keeps the width, and shifts
        // the peak along the continuum, which keeps the height above it. With slope 2 and a move
        // from 5 to 8, the half-width point gains 3 and the peak 6. A region without width gives
        // no finite slope, and the peak then stays.
        const int m = centreDrag;
        const double s = (regionY2 - regionY1) / (regionX2 - regionX1);
        const double c0 = lineXEstimates.r8data[2 * m - 2];
        lineXEstimates.r8data[2 * m - 1] += x - c0;
        if (std::isfinite(s)) lineYEstimates.r8data[2 * m - 2] += s * (x - c0);
        lineXEstimates.r8data[2 * m - 2] = x;
    }
    if (widthDrag > 0 && widthDrag <= n) lineXEstimates.r8data[2 * widthDrag - 1] = x;
    // The ends may cross during a drag; regionPixels sorts the pixels afterwards.
    if (regionEndDrag == 1) {
        regionX1 = x;
        regionY1 = y;
    } else if (regionEndDrag == 2) {
        regionX2 = x;
        regionY2 = y;
    }
    if (regionStarted || lineStarted || blanking || heightDrag || centreDrag || widthDrag ||
        regionEndDrag)
        fitPanel->showEstimates(lineCount, regionX1, regionX2, regionY1, regionY2, lineTypes,
                                lineXEstimates, lineYEstimates);
}

// Ends the first active drag and tells the caller whether there was one. The estimates keep the
// values of the last mouse move.
bool ZenWidget1D::endHandleDrag() {
    int *drags[4] = {&heightDrag, &centreDrag, &widthDrag, &regionEndDrag};
    for (int *d : drags) {
        if (*d) {
            *d = 0;
            fitPanel->handleMarker->hide();
            return true;
        }
    }
    return false;
}

// ---- Region pixels ---------------------------------------------------------------------

int ZenWidget1D::viewIndexOfPixel(int p) const {
    // Pixels count from 1, while the view's values run in increasing x. With 100 points, pixel 1
    // is index 0 for a positive step and index 99 for a negative one.
    return view->cdelt > 0 ? p - 1 : view->count - p;
}

// Turns the region into an inclusive pixel range within 1..count. The ends are sorted because a
// negative step reverses them. A region wholly outside the data fails: pixels 120 and 150 of 100
// give lo = 120 and hi = 100.
bool ZenWidget1D::regionPixels(int &lo, int &hi) const {
    int p1, p2;
    if (view->count <= 0 || !pixelOfX(regionX1, p1) || !pixelOfX(regionX2, p2)) return false;
    lo = std::max(1, std::min(p1, p2));
    hi = std::min(view->count, std::max(p1, p2));
    return lo <= hi;
}

// Gives the x of each pixel by the linear axis rule, in pixel order. With crpix 1, crval 10 and
// cdelt 0.5, pixel 3 lies at 11.
void ZenWidget1D::regionX(int lo, int hi, Fits &x) const {
    x.create(hi - lo + 1, 1, Fits::R8);
    for (int k = 0; k <= hi - lo; ++k)
        x.r8data[k] = (lo + k - view->crpix) * view->cdelt + view->crval;
}

// ---- The fit ---------------------------------------------------------------------------

void ZenWidget1D::dofit() {
    fitRefusal.clear();
    // Both ends at 0 mean no region, which is passed over without a refusal.
    if (regionX1 == 0 && regionX2 == 0) return;
    const int n = lineCount;
    int lo, hi;
    // The continuum has two parameters and each line three, so two lines need at least 8 points.
    // The order matters: lo and hi are set only once regionPixels has succeeded.
    if (view->cdelt == 0) fitRefusal = QStringLiteral("1D fit: the spectral axis has no step");
    else if (regionX1 == regionX2) fitRefusal = QStringLiteral("1D fit: the region has no width");
    else if (!regionPixels(lo, hi) || hi - lo + 1 < 3 * n + 2)
        fitRefusal = QStringLiteral("1D fit: fewer points than parameters");
    if (!fitRefusal.isEmpty()) return;
    const int count = hi - lo + 1;
    const double s = (regionY2 - regionY1) / (regionX2 - regionX1);
    Fits X, Y, E;
    regionX(lo, hi, X);
    Y.create(count, 1, Fits::R8);
    E.create(count, 1, Fits::R8);
    for (int k = 0; k < count; ++k) {
        // X is in pixel order and the view's array in increasing x, hence the index conversion.
        Y.r8data[k] = view->yValues[viewIndexOfPixel(lo + k)];
        E.r8data[k] = 1;
    }
    const int p = 3 * n + 2;
    Fits fit;
    // The first row holds the parameters, the second their errors: intercept, slope, then height,
    // centre and full width for each line.
    fit.create(p, 2, Fits::R8);
    double *v = fit.r8data;
    // The starting continuum runs through the two region ends. Ends (2, 5) and (6, 13) give slope
    // 2 and intercept 1; a peak at (4, 20) then stands 20 - 9 = 11 above it, and a half-width
    // point at 4.5 makes the width 1.
    v[0] = regionY1 - s * regionX1;
    v[1] = s;
    for (int i = 0; i < n; ++i) {
        const double c = lineXEstimates.r8data[2 * i];
        v[2 + 3 * i] = lineYEstimates.r8data[2 * i] - (s * c + v[0]);
        v[3 + 3 * i] = c;
        v[4 + 3 * i] = 2 * std::fabs(c - lineXEstimates.r8data[2 * i + 1]);
    }

    // Values of order one whatever the units of the spectrum.
    const double m = Y.getMedian();
    // Values that aren't finite are left out of the range. If none is finite, r becomes infinite
    // and the fit is refused below, as it is for constant data with r = 0.
    double ymin = INFINITY, ymax = -INFINITY;
    for (int k = 0; k < count; ++k) {
        Y.r8data[k] -= m;
        if (std::isfinite(Y.r8data[k])) {
            ymin = std::min(ymin, Y.r8data[k]);
            ymax = std::max(ymax, Y.r8data[k]);
        }
    }
    const double r = std::fabs(ymax - ymin);
    const double x0 = *std::min_element(X.r8data, X.r8data + count);
    const double q = *std::max_element(X.r8data, X.r8data + count) - x0;
    if (!(r > 0) || !std::isfinite(r)) fitRefusal = QStringLiteral("1D fit: the data have no range");
    else if (!(q > 0)) fitRefusal = QStringLiteral("1D fit: fewer points than parameters");
    if (!fitRefusal.isEmpty()) return;
    v[0] = (v[0] - m) / r;
    v[1] /= r;
    for (int k = 0; k < count; ++k) {
        Y.r8data[k] /= r;
        X.r8data[k] = (X.r8data[k] - x0) / q;
    }
    // The intercept moves to x0 while the slope is still per original x unit, so this must come
    // before the slope is multiplied by q. For x from 10 to 20, slope 3 and intercept 1 become 30
    // and 31.
    v[0] += v[1] * x0;
    v[1] *= q;
    for (int i = 0; i < n; ++i) {
        v[2 + 3 * i] /= r;
        v[3 + 3 * i] = (v[3 + 3 * i] - x0) / q;
        v[4 + 3 * i] /= q;
    }

    double chisq = 0;
    multilinefit(fit, &chisq, X, Y, E, lineTypes);
    if (fit.bitpix != Fits::R8 || fit.elementCount < 2 * p) {
        fitRefusal = QStringLiteral("1D fit: the fit gave no result");
        return;
    }

    // The pointer is taken again, since the one from before the call need not point to the array
    // that fit holds now.
    v = fit.r8data;
    double *e = fit.r8data + p;
    // Undoes the scaling in reverse order, slope first: 30 / 10 = 3, then 31 - 3 * 10 = 1. Line
    // heights lie above the continuum, so they need the factor r but not the median.
    v[1] /= q;
    v[0] -= v[1] * x0;
    v[0] = v[0] * r + m;
    v[1] *= r;
    for (int i = 0; i < n; ++i) {
        v[2 + 3 * i] *= r;
        e[2 + 3 * i] *= r;
        v[3 + 3 * i] = v[3 + 3 * i] * q + x0;
        v[4 + 3 * i] *= q;
        e[3 + 3 * i] *= q;
        e[4 + 3 * i] *= q;
    }
    fitResult.copy(fit);
    fitPanel->showResults(regionX1, regionX2, regionY1, regionY2, fitResult);
    update();
    view->update();
}

void ZenWidget1D::handleescape() {
    regionStarted = lineStarted = false;
    regionX1 = regionX2 = regionY1 = regionY2 = 0;
    lineXEstimates.create(20, 1, Fits::R8);
    lineYEstimates.create(20, 1, Fits::R8);
    lineCount = 0;
    fitPanel->showResults(regionX1, regionX2, regionY1, regionY2, drawnModel);
    fitPanel->hide();
    fitResult.create(1, 1, Fits::R8);
    fitState = 0;
    // With the ends at 0 and no fit, paintEvent returns before it reaches the overlay, so the
    // curve has to be removed here.
    view->clearOverlayCurve();
    emit statusbartext(helpTexts.value(0));
    update();
}

void ZenWidget1D::subtractfit() { addOrSubtractFit(-1); }
void ZenWidget1D::addfit() { addOrSubtractFit(1); }

// Writes into the array that this widget's buffer shows (shared with the
// variable or the list element), in place, under the write side of the data
// lock; the continuum stays in the data.
void ZenWidget1D::addOrSubtractFit(double sign) {
    if (fitResult.elementCount <= 1 || !owner) return;
    int lo, hi;
    if (!regionPixels(lo, hi)) return;
    const int n = lineCount;
    const int p = 3 * n + 2;
    if (fitResult.bitpix != Fits::R8 || fitResult.elementCount < p) return;
    Fits X, lines, profile;
    regionX(lo, hi, X);
    lines.create(p, 1, Fits::R8);
    // Only the first row is taken, without the errors. With intercept and slope at 0 the profile
    // holds the lines alone. It is computed before the lock is taken, which keeps the lock short.
    std::copy(fitResult.r8data, fitResult.r8data + p, lines.r8data);
    lines.r8data[0] = lines.r8data[1] = 0;
    evalmultilinefit(profile, X, lines, lineTypes);

    // A thread that already holds the read side could never get the write
    // side: waiting is bounded, and a busy lock changes nothing.
    if (!dataLock().tryLockForWrite(writeWaitMs)) {
        emit statusbartext(QStringLiteral("1D fit: data busy, nothing changed"));
        return;
    }
    // The value is looked up only under the lock. From here on there must be no return before the
    // unlock below.
    davaveType *value = owner->getValue();
    Fits *f = value && value->type == typeFits ? value->fvalue : nullptr;
    if (f && f->elementCount > 0 && f->setType(Fits::R8, 1, 0)) {
        f->bscale = 1;
        f->bzero = 0;
        for (int k = 0; k <= hi - lo; ++k) {
            // Pixel 1 is element 0; region pixels beyond the end of the array are skipped.
            const txint64 at = lo + k - 1;
            if (at < f->elementCount) f->r8data[at] += sign * profile.r8data[k];
        }
        // The view's values are refreshed over the whole length that both arrays share, not just
        // the region, so the plot shows what the data now hold.
        const int points = static_cast<int>(std::min<txint64>(view->count, f->elementCount));
        for (int pix = 1; pix <= points; ++pix)
            view->yValues[viewIndexOfPixel(pix)] = f->r8data[pix - 1];
    }
    dataLock().unlock();
    update();
    view->update();
}

// ---- The drawn model -------------------------------------------------------------------

void ZenWidget1D::paintEvent(QPaintEvent *) {
    const bool fitExists = fitResult.elementCount > 1;
    if (!fitExists && !(regionX1 != 0 && regionX2 != 0)) return;
    int lo, hi;
    if (!regionPixels(lo, hi)) return;
    Fits X, Y;
    regionX(lo, hi, X);
    // On the estimates page the model is built anew at each paint from the panel's fields, in the
    // parameter order that dofit uses. On the other page the panel's result is drawn. A region
    // without width gets slope 0 here.
    if (fitPanel->estimatesPage) {
        const int n = fitPanel->lineCount;
        const double x1 = fitPanel->regionX1, x2 = fitPanel->regionX2;
        const double y1 = fitPanel->regionY1, y2 = fitPanel->regionY2;
        const double s = x2 != x1 ? (y2 - y1) / (x2 - x1) : 0;
        drawnModel.create(3 * n + 2, 1, Fits::R8);
        double *v = drawnModel.r8data;
        v[0] = y1 - s * x1;
        v[1] = s;
        for (int i = 0; i < n && 2 * i + 1 < fitPanel->xEstimates.elementCount; ++i) {
            const double c = fitPanel->xEstimates.r8data[2 * i];
            v[2 + 3 * i] = fitPanel->yEstimates.r8data[2 * i] - (s * c + v[0]);
            v[3 + 3 * i] = c;
            v[4 + 3 * i] = 2 * std::fabs(c - fitPanel->xEstimates.r8data[2 * i + 1]);
        }
    } else {
        if (fitPanel->result.elementCount <= 1) return;
        drawnModel.copy(fitPanel->result);
    }
    evalmultilinefit(Y, X, drawnModel, lineTypes);
    // The curve is replaced only if the evaluation gave one value per x; otherwise the previous
    // overlay stays.
    if (Y.bitpix == Fits::R8 && Y.elementCount == X.elementCount)
        view->setOverlayCurve(X.r8data, Y.r8data, static_cast<int>(X.elementCount));
}
