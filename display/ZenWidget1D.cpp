/*
 * Hosts the plot view and the fit panel, and turns a press and release of B into an assignment on
 * the displayed variable. The press stores the cursor's x in view pixels; the release reads the
 * cursor again, converts both ends through the view's axis to data pixels and hands the console a
 * command, so the data is not changed here directly. The small label and container classes at the
 * end pass mouse moves on or drag their window.
 */
#include "ZenWidget1D.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>

#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "ZenTransparentLabel.h"
#include "ZenView1D.h"
#include "davave_thread.h"
#include "qtdavave.h"
#include "variables.h"

ZenWidget1D::ZenWidget1D(QWidget *parent) : ZenBaseWidget(parent) {
    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::Window, Qt::white);
    setPalette(pal);
    lineXEstimates.create(20, 1, Fits::R8);
    lineYEstimates.create(20, 1, Fits::R8);
    lineTypes.create(10, 1, Fits::I1);
    drawnModel.create(10, 2, Fits::R8);
    fitResult.create(1, 1, Fits::R8);
    view = new ZenView1D(this);
    view->setGeometry(0, 0, width(), height());
    // The panel is given the view, so the view has to be created first; the destructor deletes
    // them in the reverse order.
    fitPanel = new ZenTransparentLabel(this, view);
    fitPanel->setGeometry(100, 100, 200, 200);
    fitPanel->hide();
    helpTexts = {
        QStringLiteral("Mouse-left: select region; Keys: d=Deblend Lines : -=subtract fit : "
                       "+=add fit : ESC=clear"),
        QStringLiteral("Mouse-left: select region; Keys: g=Gauss : l=Lorentz : f=fit : ESC=clear"),
        QStringLiteral("d again : ESC=clear"),
        QStringLiteral("g again : ESC=clear"),
        QStringLiteral("l again : ESC=clear"),
    };
}

ZenWidget1D::~ZenWidget1D() {
    delete fitPanel;
    fitPanel = nullptr;
    delete view;
    view = nullptr;
}

QWidget *ZenWidget1D::getView() { return view; }

void ZenWidget1D::setSpecXRange(double &min, double &max) { view->setXRange(min, max); }
void ZenWidget1D::setSpecYRange(double &min, double &max) { view->setYRange(min, max); }
void ZenWidget1D::updateScaling() { view->refreshXRange(); }

void ZenWidget1D::reloadSpectrum() {
    view->loadSpectrumFromBuffer();
    view->update();
}

void ZenWidget1D::hide() {
    // Hidden explicitly, the panel stays hidden when this widget is shown again.
    if (fitPanel) fitPanel->hide();
    QWidget::hide();
}

void ZenWidget1D::resizeEvent(QResizeEvent *event) {
    view->setGeometry(0, 0, width(), height());
    ZenBaseWidget::resizeEvent(event);
}

void ZenWidget1D::enterEvent(QEvent *event) {
    // The fit state is the index into the help texts; value() gives an empty string for a state
    // without one.
    emit statusbartext(helpTexts.value(fitState));
    ZenBaseWidget::enterEvent(event);
}

// Finds the name by searching the variable slots for the one whose buffer is this widget's
// top-level buffer. The name stays empty when no slot matches, and callers must check for that.
QString ZenWidget1D::targetVariableName() const {
    ZenBaseBuffer *b = owner;
    if (!b) return QString();
    ZenBaseBuffer *top = b->topLevelBuffer();
    QString name;
    if (!zenMainWindow || !zenMainWindow->mainView) return name;
    {
        // The main view keeps its buffers by variable index.
        DataReadLocker lock(&dataLock());
        const int32_t slotCount = variableSlotCount();
        for (int32_t i = 0; i < slotCount; ++i)
            if (zenMainWindow->mainView->getBuffer(i) == top) {
                name = QString::fromStdString(variableName(i));
                break;
            }
    }
    if (name.isEmpty()) return name;
    if (b->hasParent()) name += b->getChildSubscript();
    return name;
}

// Inverts the linear axis and rounds by adding a half before the cast: with crval 100, cdelt 2 and
// crpix 1, x = 104 gives 3.5 and so pixel 3. On failure the output is left untouched.
bool ZenWidget1D::pixelOfX(double x, int &pixel) const {
    if (view->cdelt == 0 || !std::isfinite(x)) return false;
    const double p = (x - view->crval) / view->cdelt + view->crpix + 0.5;
    // Written as a negated comparison so that a NaN fails too; the limit keeps the cast within the
    // range of int.
    if (!(std::fabs(p) < 2e9)) return false;
    pixel = static_cast<int>(p);
    return true;
}

QPoint ZenWidget1D::cursorInView() const { return view->mapFromGlobal(QCursor::pos()); }

// ---- The B key -----------------------------------------------------------------------

void ZenWidget1D::blankKeyPress() {
    // Only a top-level buffer can be blanked; the release makes the same test.
    if (!owner || owner->hasParent()) return;
    const QPoint p = cursorInView();
    if (!blanking) {
        view->dragStartX = p.x();
        view->dragStartY = p.y();
        view->dragEndX = view->dragEndY = -1;
        blankStart = p.x();
        blanking = true;
    } else {
        // A press while blanking is already on ends the marking without running a command; that is
        // left to the release.
        view->dragStartX = view->dragStartY = -1;
        blankEnd = p.x();
        blanking = false;
    }
    view->update();
    update();
}

void ZenWidget1D::blankKeyRelease() {
    if (!owner || owner->hasParent()) return;
    // The release position replaces any end that a second press stored.
    blankEnd = cursorInView().x();
    view->dragStartX = view->dragStartY = -1;
    view->dragEndX = view->dragEndY = -1;
    blanking = false;
    view->update();
    // Cursor positions count from the view's left edge, plot pixels from behind the margin and
    // gap: with an offset of 60, a cursor at 80 is plot pixel 20.
    const int offset = view->leftMargin + view->gap;
    int first, last;
    if (!pixelOfX(view->xFromPlotPixel(blankStart - offset), first) ||
        !pixelOfX(view->xFromPlotPixel(blankEnd - offset), last))
        return;
    const QString name = targetVariableName();
    if (name.isEmpty() || !davaveConsole) return;
    // For a variable a and pixels 10 to 20 the command reads a[10:20] = 1/0.
    davaveConsole->executeCommand(name + QLatin1Char('[') + QString::number(first) +
                                  QLatin1Char(':') + QString::number(last) +
                                  QStringLiteral("] = 1/0"));
}

void ZenWidget1D::keyReleaseEvent(QKeyEvent *event) {
    event->accept();
    // A held key sends repeated releases; only the real one may run the command.
    if (event->key() == Qt::Key_B && !event->isAutoRepeat()) blankKeyRelease();
}

// ---- Panel helper widgets --------------------------------------------------------------

QWidgetWithoutMouse::QWidgetWithoutMouse(QWidget *parent) : QWidget(parent) {
    // Without tracking, moves arrive only while a button is down, and there would be nothing to
    // pass on.
    setMouseTracking(true);
}

// An ignored mouse event is offered to the parent widget by Qt.
void QWidgetWithoutMouse::mouseMoveEvent(QMouseEvent *event) { event->ignore(); }

QLabelWithoutMouse::QLabelWithoutMouse(QWidget *parent) : QLabel(parent) {
    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::WindowText, QColor(255, 255, 255, 255));
    setPalette(pal);
    setMouseTracking(true);
}

void QLabelWithoutMouse::mouseMoveEvent(QMouseEvent *event) { event->ignore(); }

ZenTransparentCaption::ZenTransparentCaption(QWidget *parent) : QLabel(parent), movedWindow(parent) {
    // Needed for the label to paint the translucent Window colour set below.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::Window, QColor(0, 0, 200, 150));
    pal.setColor(QPalette::All, QPalette::WindowText, QColor(255, 255, 255, 255));
    setPalette(pal);
    setCursor(Qt::ArrowCursor);
}

void ZenTransparentCaption::mousePressEvent(QMouseEvent *event) {
    pressX = static_cast<int>(std::lround(event->localPos().x()));
    pressY = static_cast<int>(std::lround(event->localPos().y()));
}

void ZenTransparentCaption::mouseMoveEvent(QMouseEvent *event) {
    if (!movedWindow) return;
    movedWindow->update();
    const int ex = static_cast<int>(std::lround(event->localPos().x()));
    const int ey = static_cast<int>(std::lround(event->localPos().y()));
    // The caption moves along with its window, so the offset from the press point is the step
    // still to go: pressed at 30 and now at 42, the window moves by 12. The lower bound of 0 stops
    // it at its parent's left and top edges.
    const int x = std::max(0, movedWindow->x() + ex - pressX);
    const int y = std::max(0, movedWindow->y() + ey - pressY);
    movedWindow->move(x, y);
}
