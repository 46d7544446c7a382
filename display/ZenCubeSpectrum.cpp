/*
 * Runs the spectrum panel: a row of controls, the plot and the channel range strip below it. The
 * slots store a setting and schedule a repaint; paintEvent then extracts the spectrum at the
 * stored pixel under the data lock, puts it on the current data buffer and lets the viewer load it
 * from there. Separate update methods set the strip's axis, from the array's header or from the
 * stored spectrum, and show or hide the panel. Methods ending in Held expect the caller to hold
 * the data lock already.
 */
#include "ZenCubeSpectrum.h"

#include <QBitmap>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QStatusBar>

#include <algorithm>
#include <functional>
#include <vector>

#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "ZenMarkers.h"
#include "ZenSpectrumRangeControl.h"
#include "dataLock.h"
#include "davave_thread.h"
#include "davaveType.h"
#include "spectrum3d.h"
#include "variables.h"

namespace {

// A label that acts as a button: a click calls the handler.
class clickLabel : public QLabel {
public:
    clickLabel(const QPixmap &pixmap, QWidget *parent, std::function<void()> onClick)
        : QLabel(parent), handler(std::move(onClick)) {
        setPixmap(pixmap);
    }
protected:
    void mousePressEvent(QMouseEvent *e) override {
        // The handler is tested because calling an empty std::function throws.
        if (e->button() == Qt::LeftButton && handler) handler();
    }
private:
    std::function<void()> handler;
};

// Draws the cross from its text pattern: X becomes opaque black, a dot fully transparent, so the
// panel's background shows through. The loops and the image size must match the 10 by 10 pattern.
QPixmap closeImage() {
    static const char *rows[10] = {"XX......XX", "XXX....XXX", ".XXX..XXX.", "..XXXXXX..",
                                   "...XXXX...", "...XXXX...", "..XXXXXX..", ".XXX..XXX.",
                                   "XXX....XXX", "XX......XX"};
    QImage image(10, 10, QImage::Format_ARGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            image.setPixel(x, y, rows[y][x] == 'X' ? qRgba(0, 0, 0, 255) : qRgba(0, 0, 0, 0));
    return QPixmap::fromImage(image);
}

} // namespace

ZenCubeSpectrum::ZenCubeSpectrum(QWidget *parent) : QWidget(parent) {
    auto label = [this](const char *text, int x, int w) {
        auto *l = new QLabel(QString::fromLatin1(text), this);
        l->setGeometry(x, 0, w, 20);
        return l;
    };
    auto field = [this](const char *text, int x) {
        auto *e = new QLineEdit(QString::fromLatin1(text), this);
        e->setValidator(new QDoubleValidator(e));
        e->setGeometry(x, 0, 50, 20);
        // Fields start disabled because auto scaling starts switched on; the toggled handler
        // further down keeps the two opposed.
        e->setEnabled(false);
        return e;
    };
    minLabel = label("Minimum:", 0, 70);
    minField = field("0", 70);
    // Connected after the initial text is set, so setMin doesn't run before maxField and viewer,
    // which it uses, exist.
    connect(minField, &QLineEdit::textChanged, this, &ZenCubeSpectrum::setMin);
    maxLabel = label("Maximum:", 120, 70);
    maxField = field("100", 190);
    connect(maxField, &QLineEdit::textChanged, this, &ZenCubeSpectrum::setMax);

    rangeControl = new ZenSpectrumRangeControl(this);
    connect(rangeControl, &ZenSpectrumRangeControl::channelRangeChanged, this,
            QOverload<>::of(&QWidget::update));

    autoScaleBox = new QCheckBox(QStringLiteral("Auto Scale"), this);
    autoScaleBox->setGeometry(250, 0, 100, 20);
    autoScaleBox->setChecked(true);

    apertureBox = new QComboBox(this);
    // The item index is stored as method, so the order matters: 0 is a single pixel, 1 a circle of
    // R1, 2 a circle with an annulus up to R2.
    apertureBox->addItems({QStringLiteral("Single Pixel"), QStringLiteral("Circular"),
                           QStringLiteral("Circular-Annular")});
    apertureBox->setGeometry(350, 0, 145, 20);
    connect(apertureBox, QOverload<int>::of(&QComboBox::activated), this,
            &ZenCubeSpectrum::setMethod);

    auto spin = [this](int x, int value) {
        auto *s = new QSpinBox(this);
        s->setRange(0, 1000);
        s->setSingleStep(1);
        // Set before valueChanged is connected, so the radius slots don't run during construction.
        s->setValue(value);
        s->setGeometry(x, 0, 50, 20);
        s->setEnabled(false);
        return s;
    };
    r1Label = label("R1:", 505, 20);
    r1Label->setEnabled(false);
    r1Field = spin(525, 1);
    connect(r1Field, QOverload<int>::of(&QSpinBox::valueChanged), this, &ZenCubeSpectrum::setR1);
    r2Label = label("R2:", 585, 20);
    r2Label->setEnabled(false);
    r2Field = spin(605, 2);
    connect(r2Field, QOverload<int>::of(&QSpinBox::valueChanged), this, &ZenCubeSpectrum::setR2);

    standardStarBox = new QCheckBox(QStringLiteral("Divide Std"), this);
    standardStarBox->setGeometry(658, 0, 100, 20);
    standardStarBox->setEnabled(false);
    connect(standardStarBox, &QCheckBox::clicked, this, &ZenCubeSpectrum::useStandardStarClicked);

    combineBox = new QComboBox(this);
    // The index goes to spectrum3d as the way to combine pixels, so a reordered list would change
    // the results.
    combineBox->addItems(
        {QStringLiteral("Sum"), QStringLiteral("Average"), QStringLiteral("Median")});
    combineBox->adjustSize();
    combineBox->setGeometry(standardStarBox->x() + standardStarBox->width() + 10, 0,
                            combineBox->sizeHint().width(), 20);
    connect(combineBox, QOverload<int>::of(&QComboBox::activated), this,
            &ZenCubeSpectrum::setStatistics);

    viewer = new ZenCubeSpectrumViewer(this);
    // Connected only now that the viewer exists; the setChecked(true) above therefore triggers
    // nothing.
    connect(autoScaleBox, &QCheckBox::toggled, this, [this](bool on) {
        minField->setEnabled(!on);
        maxField->setEnabled(!on);
        viewer->setAutoScale(on);
    });

    // Hiding sends no close event, so a click here doesn't emit closing.
    closeButton = new clickLabel(closeImage(), this, [this] { hide(); });
    closeButton->setToolTip(QStringLiteral("Close"));

    setWindowTitle(QStringLiteral("Zizuziv - Spectrum Plot"));
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QColor(0, 0, 1));
    setPalette(pal);
}

Fits *ZenCubeSpectrum::arrayOf(ZenBaseBuffer *b) {
    davaveType *v = b ? b->getValue() : nullptr;
    return v && v->type == typeFits ? v->fvalue : nullptr;
}

// ---- Slots and simple operations ----------------------------------------------------------

void ZenCubeSpectrum::setPosition(int x, int y) {
    pixelX = x;
    pixelY = y;
    // Qt merges pending updates, so several pointer moves before the next paint cost a single
    // extraction.
    update();
}

void ZenCubeSpectrum::setIgnoreValue(bool on, double value) {
    ignore = on;
    ignoreValue = value;
}

void ZenCubeSpectrum::enableControls(bool on) {
    QWidget *first[] = {autoScaleBox, standardStarBox, r1Label, r2Label,
                        apertureBox,  combineBox,      r1Field, r2Field};
    for (QWidget *w : first) w->setEnabled(on);
    minLabel->setEnabled(on);
    maxLabel->setEnabled(on);
    // The limits can be typed only while auto scaling is off. The box has just been given the
    // state of on, so with on true its tick alone decides.
    const bool fields = on && !(autoScaleBox->isEnabled() && autoScaleBox->isChecked());
    minField->setEnabled(fields);
    maxField->setEnabled(fields);
}

void ZenCubeSpectrum::setR1(int r) {
    R1 = r;
    ZenBaseBuffer *b = zenMainWindow ? zenMainWindow->getCurrentBuffer() : nullptr;
    if (ZenMarkers *m = b ? b->getMarkers() : nullptr) {
        // Only the aperture methods mark anything. For method 2 the circle and the annulus are
        // drawn together, so the other radius is read from its field.
        if (method == 1) m->markCircle(r);
        else if (method == 2) m->markCircleAndAnnulus(r, r2Field->value());
    }
    update();
}

void ZenCubeSpectrum::setR2(int r) {
    R2 = r;
    ZenBaseBuffer *b = zenMainWindow ? zenMainWindow->getCurrentBuffer() : nullptr;
    if (ZenMarkers *m = b ? b->getMarkers() : nullptr)
        if (method == 2) m->markCircleAndAnnulus(r1Field->value(), r);
    update();
}

void ZenCubeSpectrum::applyYLimits(const QString &minText, const QString &maxText) {
    // Text that is no number, such as a lone "-" while typing, converts to 0. setMin and setMax
    // pass the new text of their own field and read the other one.
    double lo = minText.toDouble(), hi = maxText.toDouble();
    viewer->setYRange(lo, hi);
}

void ZenCubeSpectrum::setMin(const QString &text) { applyYLimits(text, maxField->text()); }

void ZenCubeSpectrum::setMax(const QString &text) { applyYLimits(minField->text(), text); }

void ZenCubeSpectrum::useStandardStarClicked() { update(); }

void ZenCubeSpectrum::newSlice(int n) {
    if (ZenBaseBuffer *b = zenMainWindow ? zenMainWindow->getCurrentBuffer() : nullptr)
        b->setAxisCenter(n, 3, true);
    update();
}

void ZenCubeSpectrum::setMethod(int m) {
    method = m;
    setupMarkers();
    update();
}

void ZenCubeSpectrum::setStatistics(int s) {
    statistic = s;
    emit statisticsChanged();
    update();
}

void ZenCubeSpectrum::setupMarkers() {
    // R1 applies to both aperture methods, R2 to the annulus only: method 1 enables R1 and
    // disables R2.
    const bool r1 = method >= 1, r2 = method == 2;
    r1Field->setEnabled(r1);
    r1Label->setEnabled(r1);
    r2Field->setEnabled(r2);
    r2Label->setEnabled(r2);
    ZenBaseBuffer *b = zenMainWindow ? zenMainWindow->getCurrentBuffer() : nullptr;
    ZenMarkers *m = b ? b->getMarkers() : nullptr;
    // The return comes after the fields are set, so the controls match the method even when the
    // current buffer has no markers.
    if (!m) return;
    if (method == 0) m->clear();
    else if (method == 1) m->markCircle(r1Field->value());
    else if (method == 2) m->markCircleAndAnnulus(r1Field->value(), r2Field->value());
}

void ZenCubeSpectrum::setPhysicalRange(double a, double b) {
    // A range that arrives while the panel is hidden is dropped, not kept for later.
    if (isVisible()) rangeControl->setPhysicalRange(a, b);
}

// Zero channels stand for an empty axis, as in the update methods below.
void ZenCubeSpectrum::clearSpectralAxis() { rangeControl->setAxis(0, 0, 0, 0); }

// ---- Spectral axis ---------------------------------------------------------------------

void ZenCubeSpectrum::updateSpectralAxis() {
    DataReadLocker lock(&dataLock());
    updateSpectralAxisHeld();
}

// The caller must hold the data lock, since the array's header is read here. paintEvent calls this
// form because it already has the lock.
void ZenCubeSpectrum::updateSpectralAxisHeld() {
    ZenBaseBuffer *b = zenMainWindow ? zenMainWindow->currentDataBuffer : nullptr;
    if (b && b->getSpectrumChild()) b = b->getSpectrumChild();
    davaveType *v = b ? b->getValue() : nullptr;
    // A value that is no array leaves both the axis and the panel's visibility as they were.
    if (!v || v->type != typeFits) return;
    const Fits *f = v->fvalue;
    int n = 0, axis = 0;
    if (!f || f->naxis[0] == 0) {
        n = 0;
    } else if (f->naxis[0] == 3) {
        n = static_cast<int>(f->naxis[3]);
        axis = 3;
    } else if (f->naxis[0] == 2) {
        // For a plane the buffer's dimension says which axis is spectral. A dimension other than 1
        // or 2 gives no channels, and the test below then empties the axis. With naxis 2048 x 100
        // and dimension 1 the strip gets 2048 channels.
        const int d = b->getDimension();
        n = d >= 1 && d <= 2 ? static_cast<int>(f->naxis[d]) : 0;
        axis = d;
    } else if ((f->naxis[0] == 1 || f->extensionKind == 3 || f->extensionKind == 4) &&
               b->getCubeSpectrum()) {
        // A table's spectrum is a row or column: its axis is the stored
        // spectrum's.
        if (f->extensionKind == 3 || f->extensionKind == 4) f = b->getCubeSpectrum();
        n = static_cast<int>(f->naxis[1]);
        axis = 1;
    }
    if (n > 0 && axis >= 1 && axis <= 3)
        rangeControl->setAxis(n, f->getCRPIX(axis), f->getCRVAL(axis), f->getCDELT(axis));
    else
        rangeControl->setAxis(0, 0, 0, 0);
    if (b->hasSpectrum()) show();
    else hide();
}

// The buffer whose spectrum the panel follows: the current data buffer or
// its pinned spectrum child.
static ZenBaseBuffer *spectrumSource() {
    ZenBaseBuffer *b = zenMainWindow ? zenMainWindow->currentDataBuffer : nullptr;
    if (b && b->getSpectrumChild()) b = b->getSpectrumChild();
    return b;
}

// A current list whose elements mix spectra, images and cubes keeps the
// panel open for them.
static bool mixedListCurrent() {
    auto *multi = zenMainWindow && zenMainWindow->mainView
                      ? qobject_cast<ZenMultiBuffer *>(zenMainWindow->mainView->getCurrentBuffer())
                      : nullptr;
    return multi && multi->mixedDimensions;
}

void ZenCubeSpectrum::updateSpectralAxisFromSpectrum() {
    ZenBaseBuffer *b = spectrumSource();
    // Without a buffer or a spectrum the panel closes, except when the current list mixes
    // dimensions; the strip is then still emptied below.
    if (b && b->hasSpectrum()) show();
    else if (!mixedListCurrent()) hide();
    const Fits *s = b ? b->getCubeSpectrum() : nullptr;
    if (s) rangeControl->setAxis(static_cast<int>(s->naxis[1]), s->getCRPIX(1), s->getCRVAL(1),
                                 s->getCDELT(1));
    else rangeControl->setAxis(0, 0, 0, 0);
    update();
}

void ZenCubeSpectrum::updateFromDataBuffer() {
    ZenBaseBuffer *b = spectrumSource();
    if (!b) {
        update();
        return;
    }
    const Fits *s = b->getCubeSpectrum();
    // A stored spectrum is preferred; only without a usable one is the axis derived from the
    // shared array, which needs the lock.
    if (s && s->naxis[0] >= 1 && s->naxis[1] > 0) {
        // The stored spectrum belongs to the GUI: no lock is needed.
        rangeControl->setAxis(static_cast<int>(s->naxis[1]), s->getCRPIX(1), s->getCRVAL(1),
                              s->getCDELT(1));
        const int first = b->getSpecChannelMin(), last = b->getSpecChannelMax();
        // Channels count from 1, so a bound of 0 or less means no stored range and leaves the
        // strip's range alone. The axis is set first because the range refers to its channels.
        if (first > 0 && last > 0) rangeControl->setChannelRange(first, last);
    } else {
        DataReadLocker lock(&dataLock());
        updateSpectralAxisHeld();
    }
    if (b->hasSpectrum()) show();
    else if (!mixedListCurrent()) hide();
    update();
}

// ---- The panel spectrum ----------------------------------------------------------------

bool ZenCubeSpectrum::divideByStar(Fits &s, QString *mismatch) {
    // Division goes channel by channel, so the lengths must agree. On a mismatch s stays unchanged
    // and the text is filled in if wanted: a star of 1024 channels against 2048 gives "Standard
    // star has 1024 channels, spectrum has 2048".
    if (standardStar.elementCount != s.elementCount) {
        if (mismatch)
            *mismatch = QStringLiteral("Standard star has %1 channels, spectrum has %2")
                            .arg(standardStar.elementCount)
                            .arg(s.elementCount);
        return false;
    }
    // Divides s in place, so callers that need the undivided spectrum must pass a copy. A failure
    // here returns false with no mismatch text.
    return s /= standardStar;
}

bool ZenCubeSpectrum::panelSpectrum(ZenBaseBuffer *b, const Fits &c, Fits &out, bool divide,
                                    QString *mismatch) {
    auto *single = qobject_cast<ZenSingleBuffer *>(b);
    // A manual spectrum takes precedence over an extraction at the pixel. It is copied, as the
    // division below would otherwise alter the buffer's own one.
    if (single && single->hasManualSpectrum && single->manualSpectrum) {
        if (!out.copy(*single->manualSpectrum)) return false;
    } else {
        // Radii that the method doesn't use are passed as 0, whatever the fields hold. With R1 = 5
        // and R2 = 8, method 0 gives 0 and 0, method 1 gives 5 and 0, method 2 gives 5 and 8. A
        // single pixel has nothing to combine, so the statistic is 0 there too.
        const int r1 = method == 0 ? 0 : R1;
        const int r2 = method == 2 ? R2 : 0;
        const int combine = method == 0 ? 0 : statistic;
        if (!spectrum3d(out, c, pixelX, pixelY, r1, r2, combine)) return false;
    }
    if (divide && standardStarBox->isChecked()) return divideByStar(out, mismatch);
    return true;
}

// ---- Events ----------------------------------------------------------------------------

void ZenCubeSpectrum::paintEvent(QPaintEvent *) {
    // Declared outside the locked block so that the message can be shown after the lock is
    // released.
    QString mismatch;
    {
        DataReadLocker lock(&dataLock());
        ZenBaseBuffer *b = zenMainWindow ? zenMainWindow->currentDataBuffer : nullptr;
        if (!b) return;
        davaveType *v = b->getValue();
        const Fits *c = nullptr;
        // An array is used directly, while a string array counts only through the spectrum already
        // stored on its buffer. Any other value leaves the plot untouched.
        if (v && v->type == typeFits && v->fvalue) c = v->fvalue;
        else if (v && v->type == typeStrarr && b->getCubeSpectrum()) c = b->getCubeSpectrum();
        else return;
        // Fewer than two planes give no spectrum along axis 3, so nothing is extracted and a
        // stored spectrum stays. Only a unit without data drops it and empties the plot.
        if (c->axisLength(3) < 2) {
            if (c->naxis[0] == 0) { // a unit without data
                b->setCubeSpectrum(nullptr);
                viewer->count = 0;
                viewer->loadSpectrumFromBuffer();
            }
        } else {
            if (!autoScaleBox->isChecked()) applyYLimits(minField->text(), maxField->text());
            Fits *s = b->getCubeSpectrum();
            // Remembered because the first spectrum of a buffer also needs its axis set up, after
            // setCubeSpectrum has stored it. Later paints refill the same Fits object and skip
            // that step.
            const bool hadNone = !s;
            if (!s) s = new Fits();
            const int r1 = method == 0 ? 0 : R1;
            const int r2 = method == 2 ? R2 : 0;
            const int combine = method == 0 ? 0 : statistic;
            spectrum3d(*s, *c, pixelX, pixelY, r1, r2, combine);
            // A star that doesn't fit unticks the box, so the marked spectrum below is also shown
            // undivided. setChecked doesn't emit clicked, so useStandardStarClicked isn't called.
            if (standardStarBox->isChecked() && !divideByStar(*s, &mismatch))
                standardStarBox->setChecked(false);
            auto *single = qobject_cast<ZenSingleBuffer *>(b);
            if (!single || !single->hasManualSpectrum || !single->manualSpectrum) {
                viewer->clearMarkedSpectrum();
            } else if (!standardStarBox->isChecked()) {
                viewer->setMarkedSpectrum(*single->manualSpectrum);
            } else {
                Fits divided;
                // The division works in place, so the manual spectrum is copied first. If it can't
                // be divided, it is marked as it is.
                divided.copy(*single->manualSpectrum);
                if (divideByStar(divided, &mismatch)) viewer->setMarkedSpectrum(divided);
                else viewer->setMarkedSpectrum(*single->manualSpectrum);
            }
            b->setCubeSpectrum(s);
            if (hadNone) updateSpectralAxisHeld();
            viewer->loadSpectrumFromBuffer();
        }
        if (c->extensionKind == 3 || c->extensionKind == 4) viewer->clearMarkedSpectrum();
        viewer->autoScaleChannels(b->getSpecChannelMin(), b->getSpecChannelMax());
    }
    if (!mismatch.isEmpty() && zenMainWindow) zenMainWindow->statusBar()->showMessage(mismatch);
}

// Places the controls and returns the height they take. If all groups fit at their full widths
// they form one row; otherwise they shrink to their size hints and wrap, but a label stays on the
// row of its field.
int ZenCubeSpectrum::layoutControls(int w) {
    const int row = 20;
    // Room left of the close button.
    const int room = w - 12 - 4;
    // The controls in their order, each label with its field, with their
    // widths and the gaps before each group of the wide row.
    struct member { QWidget *w; int width; };
    struct group { int gap; std::vector<member> members; };
    const std::vector<group> groups = {
        {0, {{minLabel, 70}, {minField, 50}}},
        {0, {{maxLabel, 70}, {maxField, 50}}},
        {10, {{autoScaleBox, 100}}},
        {0, {{apertureBox, 145}}},
        {10, {{r1Label, 20}, {r1Field, 50}}},
        {10, {{r2Label, 20}, {r2Field, 50}}},
        {3, {{standardStarBox, 100}}},
        {10, {{combineBox, combineBox->sizeHint().width()}}}};
    // A control is never narrower than its content; fields keep their width.
    auto widthOf = [](const member &m, bool wide) {
        const bool field = qobject_cast<QLineEdit *>(m.w) || qobject_cast<QSpinBox *>(m.w);
        if (field) return m.width;
        return wide ? std::max(m.width, m.w->sizeHint().width()) : m.w->sizeHint().width();
    };
    int total = 0;
    for (const group &g : groups) {
        total += g.gap;
        for (const member &m : g.members) total += widthOf(m, true);
    }
    // With no size hint above its listed width, the groups before the combine box and the gaps add
    // up to 768. A combine box 80 wide then makes 848, so the single row needs a panel at least
    // 864 wide.
    const bool wide = total <= room;
    int x = 0, y = 0;
    for (const group &g : groups) {
        int span = 0;
        for (const member &m : g.members) span += widthOf(m, wide);
        const int gap = wide ? g.gap : 4;
        if (x > 0) x += gap;
        // The test of x keeps the first group of a row in place even if it is wider than the room,
        // which would otherwise leave an empty row. With room 300, x at 228 after the gap and a
        // span of 90, the end would be 318, so the group starts the next row.
        if (!wide && x > 0 && x + span > room) {
            x = 0;
            y += row;
        }
        for (const member &m : g.members) {
            const int mw = widthOf(m, wide);
            m.w->setGeometry(x, y, mw, row);
            x += mw;
        }
    }
    // y is the top of the last row, so three rows give 40 + 20 = 60.
    return y + row;
}

void ZenCubeSpectrum::resizeEvent(QResizeEvent *event) {
    const int w = width(), h = height();
    const int strip = rangeControl->height();
    // The control height depends on the width, so the controls are laid out before the viewer gets
    // what is left. A height of 200 with a strip of 30 and controls of 40 leaves 130; a panel too
    // low for both gives the viewer 0 and not a negative height.
    const int top = layoutControls(w);
    viewer->setGeometry(0, top, w, std::max(0, h - strip - top));
    rangeControl->setGeometry(0, h - strip, w, strip);
    closeButton->setGeometry(w - 12, 0, 12, 12);
    QWidget::resizeEvent(event);
}

void ZenCubeSpectrum::enterEvent(QEvent *event) {
    // Gives the viewer the keyboard as soon as the pointer enters, without a click.
    viewer->setFocus(Qt::OtherFocusReason);
    QWidget::enterEvent(event);
}

void ZenCubeSpectrum::closeEvent(QCloseEvent *event) {
    emit closing();
    QWidget::closeEvent(event);
}
