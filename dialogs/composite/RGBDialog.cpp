/*
 * Puts three channel views, their rows of controls and a result area in one dialog and adds the
 * channels' pictures into a colour composite. A control changes its channel's display, which
 * rescales and signals colourtableChanged; that signal, like the shift boxes and the Active boxes,
 * leads to updateColourImage, which reads the finished indexed pictures rather than the arrays.
 * Alignment works one level lower: it replaces the source arrays and then runs the same rescaling.
 * The views must exist before the channel rows are built, since the rows connect to them.
 */
#include "RGBDialog.h"
#include "fitRowsToText.h"

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Fits.h"
#include "ZenDisplay.h"
#include "ZenDisplayWidget.h"
#include "compositeAlign.h"
#include "compositeSave.h"
#include "txOutput.h"

// Defined here because the header only forward-declares ZenDisplayWidget. It needs view to be set,
// which the constructor does first.
ZenDisplay *RGBDialog::Channel::display() const { return view->display; }

RGBDialog::RGBDialog(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Zizuziv - RGB Image Creator"));
    // Each setColourmap call already builds a first picture. The signals it emits reach no slot of
    // this dialog, as the connections come later, so the Min and Max fields start empty.
    for (int c = 0; c < 3; ++c) {
        channels[c].view = new ZenDisplayWidget(this);
        channels[c].view->setGeometry(300 * c, 0, 300, 300);
        channels[c].view->setColourmap(3 + c);
    }
    resultArea = new QScrollArea(this);
    resultArea->setGeometry(0, 330, 300, 300);
    resultArea->setWidgetResizable(true);
    resultLabel = new QLabel;
    resultArea->setWidget(resultLabel);
    panel = new QWidget(this);
    panel->move(310, 310);
    panel->resize(582, 330);

    buildChannel(0, QStringLiteral("red"));
    buildChannel(1, QStringLiteral("green"));
    buildChannel(2, QStringLiteral("blue"));

    auto button = [this](const char *text, int x, int y, int w, int h) {
        auto *b = new QPushButton(QString::fromLatin1(text), panel);
        b->setGeometry(x, y, w, h);
        return b;
    };
    zoomInButton = button("Zoom in", 420, 110, 80, 30);
    zoomOutButton = button("Zoom Out", 500, 110, 80, 30);
    alignButton = button("Align Images", 420, 150, 160, 30);
    saveButton = button("Save Image...", 420, 180, 160, 30);
    // There is nothing to save until updateColourImage has run.
    saveButton->setEnabled(false);
    closeButton = button("Close", 420, 260, 160, 30);

    // Zoom acts on all three channels, active or not, so their levels move in step unless a
    // picture would grow too large and its display falls back to the level last drawn.
    for (Channel &ch : channels) {
        connect(zoomInButton, &QPushButton::clicked, ch.view, &ZenDisplayWidget::incZoom);
        connect(zoomOutButton, &QPushButton::clicked, ch.view, &ZenDisplayWidget::decZoom);
    }
    connect(alignButton, &QPushButton::clicked, this, &RGBDialog::alignImages);
    connect(closeButton, &QPushButton::clicked, this, &RGBDialog::close);
    connect(saveButton, &QPushButton::clicked, this, &RGBDialog::saveColourImage);
    for (Channel &ch : channels) {
        // The composite takes its colours from the table stored in each picture, so it is rebuilt
        // on this signal. Changes of file, zoom, scaling and limits arrive here too, because
        // ScaleImage ends by renewing the table.
        connect(ch.display(), &ZenDisplay::colourtableChanged, this, &RGBDialog::updateColourImage);
        connect(ch.display(), &ZenDisplay::fileChanged, ch.fileEdit, &QLineEdit::setText);
    }
    connect(resultArea->verticalScrollBar(), &QScrollBar::valueChanged, this, &RGBDialog::ScrollY);
    connect(resultArea->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &RGBDialog::ScrollX);
    // Return in a field applies that field only; no button is the
    // dialog's default.
    for (QPushButton *b : findChildren<QPushButton *>()) b->setAutoDefault(false);
    fitToFont();
}

// Buttons are moved relative to where they stand, so this runs once, after all controls exist. If
// the widest row needs 450 pixels, groupsWidth becomes 460 and each button moves 40 to the right,
// the first from x 420 to 460.
void RGBDialog::fitToFont() {
    // At a wider font than the layout was drawn for, the channel rows grow
    // and the buttons beside them move right by as much.
    int groupsWidth = 420;
    for (Channel &ch : channels) groupsWidth = std::max(groupsWidth, fitRowsToText(ch.group) + 10);
    for (Channel &ch : channels) ch.group->resize(groupsWidth, ch.group->height());
    for (QPushButton *b : {zoomInButton, zoomOutButton, alignButton, saveButton, closeButton})
        b->move(b->x() + groupsWidth - 420, b->y());
    panel->resize(std::max(582, fitRowsToText(panel)), panel->height());
    resize(std::max(900, panel->x() + panel->width() + 8), 640);
}

void RGBDialog::buildChannel(int c, const QString &colourName) {
    Channel &ch = channels[c];
    ch.group = new QGroupBox(panel);
    ch.group->setGeometry(0, 110 * c, 420, 110);
    QWidget *g = ch.group;
    auto label = [g](const char *text, int x, int y, int w, int h, bool centred = false) {
        auto *l = new QLabel(QString::fromLatin1(text), g);
        l->setGeometry(x, y, w, h);
        if (centred) l->setAlignment(Qt::AlignCenter);
        return l;
    };
    QLabel *bufferLabel = label("Buffer:", 20, 20, 50, 20);
    ch.fileEdit = new QLineEdit(g);
    ch.fileEdit->setGeometry(70, 20, 211, 21);
    bufferLabel->setBuddy(ch.fileEdit);
    ch.browse = new QPushButton(QStringLiteral("..."), g);
    ch.browse->setGeometry(290, 16, 40, 30);
    ch.active = new QCheckBox(QStringLiteral("Active"), g);
    ch.active->setGeometry(340, 20, 70, 20);
    ch.active->setChecked(true);
    label("Scaling:", 20, 50, 50, 20);
    ch.scalingCombo = new QComboBox(g);
    ch.scalingCombo->setGeometry(70, 50, 90, 20);
    // The position in this list is the value passed to setScaling, so the order must match the
    // cases in ScaleImage: 1 log, 2 sqrt, 3 histogram equalisation, anything else linear.
    ch.scalingCombo->addItems({QStringLiteral("linear"), QStringLiteral("log"),
                               QStringLiteral("sqrt"), QStringLiteral("histeq")});
    label("Min:", 170, 50, 40, 20, true);
    ch.minEdit = new QLineEdit(g);
    ch.minEdit->setGeometry(210, 50, 80, 20);
    label("Max:", 290, 50, 40, 20, true);
    ch.maxEdit = new QLineEdit(g);
    ch.maxEdit->setGeometry(330, 50, 80, 20);
    label("X shift:", 20, 80, 40, 20);
    ch.xShift = new QSpinBox(g);
    ch.xShift->setGeometry(70, 80, 70, 20);
    label(" Y shift:", 140, 80, 49, 20);
    ch.yShift = new QSpinBox(g);
    ch.yShift->setGeometry(190, 80, 70, 20);
    // Range and value are set before valueChanged is connected, so building a row triggers no
    // composite.
    for (QSpinBox *s : {ch.xShift, ch.yShift}) {
        s->setRange(-32000, 32000);
        s->setValue(0);
    }
    label("Colourmap:", 260, 80, 73, 20);
    ch.colourmapCombo = new QComboBox(g);
    ch.colourmapCombo->setGeometry(340, 80, 70, 20);
    ch.colourmapCombo->addItems({QStringLiteral("gray"), QStringLiteral("bb"),
                                 QStringLiteral("rainbow"), QStringLiteral("red"),
                                 QStringLiteral("green"), QStringLiteral("blue")});
    // Changes only what the box shows: activated is emitted for the user's choices alone, and the
    // constructor has already given the display the matching map 3 + c.
    ch.colourmapCombo->setCurrentText(colourName);

    using Slot = void (RGBDialog::*)();
    using MinMaxSlot = void (RGBDialog::*)(double, double);
    // returnPressed carries no channel number, so each channel has slots of its own, picked by c
    // from these tables.
    const Slot loads[3] = {&RGBDialog::LoadRed, &RGBDialog::LoadGreen, &RGBDialog::LoadBlue};
    const Slot limits[3] = {&RGBDialog::updateRedMinMax, &RGBDialog::updateGreenMinMax,
                            &RGBDialog::updateBlueMinMax};
    const MinMaxSlot shows[3] = {&RGBDialog::showRedMinMax, &RGBDialog::showGreenMinMax,
                                 &RGBDialog::showBlueMinMax};
    connect(ch.browse, &QPushButton::clicked, ch.view, &ZenDisplayWidget::LoadClicked);
    connect(ch.fileEdit, &QLineEdit::returnPressed, this, loads[c]);
    connect(ch.display(), &ZenDisplay::fileChanged, ch.fileEdit, &QLineEdit::setText);
    connect(ch.scalingCombo, QOverload<int>::of(&QComboBox::activated), ch.view,
            &ZenDisplayWidget::setScaling);
    connect(ch.minEdit, &QLineEdit::returnPressed, this, limits[c]);
    connect(ch.maxEdit, &QLineEdit::returnPressed, this, limits[c]);
    // Closes the loop for the limits: ScaleImage reports those it used and the fields show them.
    // setText does not emit returnPressed, so no further rescaling follows.
    connect(ch.display(), &ZenDisplay::newMinMax, this, shows[c]);
    connect(ch.xShift, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &RGBDialog::updateColourImage);
    connect(ch.yShift, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &RGBDialog::updateColourImage);
    connect(ch.colourmapCombo, QOverload<int>::of(&QComboBox::activated), ch.view,
            &ZenDisplayWidget::setColourmap);
    connect(ch.active, &QCheckBox::clicked, this, &RGBDialog::updateColourImage);
}

void RGBDialog::load(int c) {
    // The name goes out as UTF-8, which loadFile decodes again; the temporary byte array lives
    // until the call returns.
    channels[c].display()->loadFile(channels[c].fileEdit->text().toUtf8().constData());
}

void RGBDialog::LoadRed() { load(0); }
void RGBDialog::LoadGreen() { load(1); }
void RGBDialog::LoadBlue() { load(2); }

// Equal limits, two empty fields included, make the next ScaleImage take the range of the data
// instead. The caller has to run ScaleImage for new limits to show.
void RGBDialog::takeLimits(int c) {
    ZenDisplay *d = channels[c].display();
    // Text that is no number counts as 0.
    d->minimum = channels[c].minEdit->text().toDouble();
    d->maximum = channels[c].maxEdit->text().toDouble();
}

// Return in either field applies both of them.
void RGBDialog::updateRedMinMax() {
    takeLimits(0);
    channels[0].display()->ScaleImage();
}
void RGBDialog::updateGreenMinMax() {
    takeLimits(1);
    channels[1].display()->ScaleImage();
}
void RGBDialog::updateBlueMinMax() {
    takeLimits(2);
    channels[2].display()->ScaleImage();
}

// Six significant digits are shown, and takeLimits reads the text back: a limit of 1234567 appears
// as 1.23457e+06 and returns as 1234570.
void RGBDialog::showMinMax(int c, double min, double max) {
    channels[c].minEdit->setText(QString::number(min, 'g', 6));
    channels[c].maxEdit->setText(QString::number(max, 'g', 6));
}

void RGBDialog::showRedMinMax(double min, double max) { showMinMax(0, min, max); }
void RGBDialog::showGreenMinMax(double min, double max) { showMinMax(1, min, max); }
void RGBDialog::showBlueMinMax(double min, double max) { showMinMax(2, min, max); }

// The channel pictures follow the scroll bar of the result: at v = 40 each is painted from x =
// -40, so the views show the same part as the composite, pixel shifts aside.
void RGBDialog::ScrollX(int v) {
    for (Channel &ch : channels) {
        ch.display()->xOffset = -v;
        ch.view->update();
        ch.display()->update();
    }
}

void RGBDialog::ScrollY(int v) {
    for (Channel &ch : channels) {
        ch.display()->yOffset = -v;
        ch.view->update();
        ch.display()->update();
    }
}

// Adds the pictures of the active channels over the region where all of them have pixels once
// shifted. With no channel active the previous composite stays.
void RGBDialog::updateColourImage() {
    int active[3], count = 0;
    for (int c = 0; c < 3; ++c)
        if (channels[c].active->isChecked()) active[count++] = c;
    if (count == 0) return;

    // The shift factor: the magnification of the channel pictures.
    const int z = channels[active[count - 1]].display()->zoom;
    // Shifts are entered in array pixels and scaled to the zoom: level 12 gives 3 and level 8
    // gives 1/3, so a shift of 10 moves 30 or 3 picture pixels. The level of the last active
    // channel is used for all.
    const double factor = z > 10 ? z - 9 : z < 10 ? 1.0 / (11 - z) : 1.0;
    const QImage *pictures[3] = {};
    int xs[3] = {}, ys[3] = {};
    long W = 0, H = 0, X0 = 0, Y0 = 0;
    for (int k = 0; k < count; ++k) {
        const Channel &ch = channels[active[k]];
        static const QImage none;
        // A display without a picture counts as 0 by 0. Then W is no greater than X0 and H no
        // greater than Y0, so the loops below never read a row of it.
        const QImage *p = ch.display()->picture ? ch.display()->picture : &none;
        pictures[k] = p;
        xs[k] = static_cast<int>(ch.xShift->value() * factor);
        ys[k] = static_cast<int>(ch.yShift->value() * factor);
        const long w = p->width() + xs[k], h = p->height() + ys[k];
        // The region ends at the smallest shifted right and bottom edges and starts at the largest
        // shift, but not below 0. This keeps the indices x - xs[k] and y - ys[k] inside each
        // picture. Two pictures 100 wide with shifts 0 and 10 give W = 100 and X0 = 10: columns 0
        // to 9 stay black, and column 10 adds column 10 of the first to column 0 of the second.
        W = k == 0 ? w : std::min(W, w);
        H = k == 0 ? h : std::min(H, h);
        X0 = std::max<long>(X0, xs[k]);
        Y0 = std::max<long>(Y0, ys[k]);
    }
    QImage composite;
    if (W > 0 && H > 0) {
        composite = QImage(static_cast<int>(W), static_cast<int>(H), QImage::Format_RGB32);
        // Outside the common region the picture stays black.
        composite.fill(qRgb(0, 0, 0));
        QVector<QRgb> tables[3];
        for (int k = 0; k < count; ++k) {
            tables[k] = pictures[k]->colorTable();
            // Each pixel byte is used as an index without a check, so a table needs 256 entries.
            // Missing ones are filled with 0 and add nothing.
            tables[k].resize(256);
        }
        for (long y = Y0; y < H; ++y) {
            QRgb *out = reinterpret_cast<QRgb *>(composite.scanLine(static_cast<int>(y)));
            const uchar *rows[3];
            for (int k = 0; k < count; ++k)
                rows[k] = pictures[k]->constScanLine(static_cast<int>(y - ys[k]));
            for (long x = X0; x < W; ++x) {
                int r = 0, g = 0, b = 0;
                for (int k = 0; k < count; ++k) {
                    const QRgb c = tables[k][rows[k][x - xs[k]]];
                    r += qRed(c);
                    g += qGreen(c);
                    b += qBlue(c);
                }
                // Red parts of 200 and 100 add up to 300 and are cut to 255. qRgb keeps only the
                // low 8 bits, so without the cut 300 would turn into 44.
                out[x] = qRgb(std::min(r, 255), std::min(g, 255), std::min(b, 255));
            }
        }
    }
    resultLabel->setPixmap(QPixmap::fromImage(composite));
    saveButton->setEnabled(true);
}

// The active channels are brought to the finest pixel scale among them
// (keeping their values per pixel), mirrored where an axis runs the other
// way than in the first active channel, and cut to boxes of one size that
// start at the same sky position: the part of the sky all of them show.
// Positions are those of the position readout, in each axis's own units.
// The work is done on copies; where the images share no sky, nothing
// changes.
void RGBDialog::alignImages() {
    int active[3], count = 0;
    for (int c = 0; c < 3; ++c)
        if (channels[c].active->isChecked()) active[count++] = c;
    // Checked for the active channels before any work starts, so one without usable coordinates
    // ends the command with nothing changed.
    for (int k = 0; k < count; ++k) {
        if (!alignmentFrame(channels[active[k]].display()->source).usable()) {
            QMessageBox::information(this, QStringLiteral("Align Images"),
                                     QStringLiteral("Not all buffers contain WCS information"),
                                     QMessageBox::Ok);
            return;
        }
    }
    if (count == 0) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Fits work[3];
    double s = 0;
    for (int k = 0; k < count; ++k) {
        const double d = alignmentFrame(channels[active[k]].display()->source).pixelScale();
        // s ends as the smallest scale, so apart from rounding the ratio r below is at least 1 and
        // images are enlarged, not reduced.
        s = k == 0 ? d : std::min(s, d);
    }
    bool ok = true, tooLarge = false;
    double reference[2][2];
    for (int k = 0; k < count && ok; ++k) {
        Fits &f = work[k];
        ok = f.copy(channels[active[k]].display()->source);
        const double r = alignmentFrame(f).pixelScale() / s;
        // Scales equal but for rounding are left alone.
        if (ok && std::fabs(r - 1) > 1e-9) {
            // 100 pixels at twice the finest scale give r = 2 and n1 = 200. The size limit is
            // tested on the doubles, before the casts to int.
            const double n1 = std::trunc(f.naxis[1] * r), n2 = std::trunc(f.axisLength(2) * r);
            if (n1 > ZenDisplay::maxPictureSide || n2 > ZenDisplay::maxPictureSide) {
                ok = false;
                tooLarge = true;
            } else {
                // The resampling keeps the sum over the array; the values
                // per pixel are brought back so that the limits in the
                // channel's fields still fit it.
                const double area = (n1 * n2) / (static_cast<double>(f.naxis[1]) *
                                                  static_cast<double>(f.axisLength(2)));
                // Doubling both sides gives area = 4: an even patch of value 8 leaves rebin as 2
                // per pixel, and the factor brings it back to 8.
                ok = f.rebin(static_cast<int>(n1), static_cast<int>(n2), -1) && (f *= area);
            }
        }
        double m[2][2];
        // Read after the resampling. The first active channel supplies the reference and is
        // compared with itself, so it is never flipped. flip counts axes from 1, hence axis + 1.
        f.linearMatrix(m);
        if (k == 0) std::memcpy(reference, m, sizeof m);
        for (int axis = 0; ok && axis < 2; ++axis)
            if (m[axis][axis] * reference[axis][axis] < 0) ok = f.flip(axis + 1);
    }
    // The shared sky in the first channel's pixels: its whole pixels from
    // (x0, y0), nx by ny of them, and where that first pixel lies in the
    // others.
    int starts[3][2] = {}, nx = 0, ny = 0;
    if (ok) {
        // Built only now, as resampling and flipping have changed the pixel grids that the
        // positions refer to.
        std::vector<alignmentFrame> frames;
        for (int k = 0; k < count; ++k) frames.emplace_back(work[k]);
        // The pointers are taken after the vector is full; a later emplace_back could move the
        // frames and leave them dangling.
        std::vector<const alignmentFrame *> all;
        for (const alignmentFrame &a : frames) all.push_back(&a);
        double box[4];
        ok = sharedRegion(all, box);
        // Pixel p covers p - 0.5 to p + 0.5, and only whole pixels count. A box from 3.2 to 100.5
        // starts at ceil(3.7) = 4 and ends at floor(100) = 100, so nx = 97. The 1e-6 keeps an edge
        // that is off by rounding from costing a whole pixel.
        const int x0 = static_cast<int>(std::ceil(box[0] + 0.5 - 1e-6));
        const int y0 = static_cast<int>(std::ceil(box[2] + 0.5 - 1e-6));
        nx = static_cast<int>(std::floor(box[1] - 0.5 + 1e-6)) - x0 + 1;
        ny = static_cast<int>(std::floor(box[3] - 0.5 + 1e-6)) - y0 + 1;
        double u = 0, v = 0;
        ok = ok && nx >= 1 && ny >= 1 && frames[0].toWorld(x0, y0, u, v);
        for (int k = 0; ok && k < count; ++k) {
            double x, y;
            // The sky position of the first shared pixel is looked up in each array and rounded to
            // the nearest pixel, because the cuts are made in whole pixels.
            ok = frames[static_cast<size_t>(k)].toPixel(u, v, x, y);
            starts[k][0] = static_cast<int>(std::lround(x));
            starts[k][1] = static_cast<int>(std::lround(y));
        }
        // Rounding may put a box a pixel beyond an array: all boxes move
        // in and shrink alike.
        for (int axis = 0; ok && axis < 2; ++axis) {
            int &n = axis == 0 ? nx : ny;
            int in = 0;
            // With n = 100 and starts of 1 and 0, in is 1: the starts become 2 and 1, and n
            // becomes 99. One common step keeps the boxes on the same sky. The last loop then
            // limits n to the pixels left between each start and the end of its axis.
            for (int k = 0; k < count; ++k) in = std::max(in, 1 - starts[k][axis]);
            for (int k = 0; k < count; ++k) starts[k][axis] += in;
            n -= in;
            for (int k = 0; k < count; ++k)
                n = std::min(n, static_cast<int>(work[k].axisLength(axis + 1)) - starts[k][axis] + 1);
            ok = n >= 1;
        }
    }
    for (int k = 0; ok && k < count; ++k) {
        Fits &f = work[k];
        const int x1 = starts[k][0], y1 = starts[k][1];
        if (x1 == 1 && y1 == 1 && nx == f.naxis[1] && ny == f.axisLength(2)) continue;
        Fits cut;
        // Bounds count from 1 and include both ends, and the whole third axis is kept. The cut
        // goes to a separate array first and then replaces the working copy.
        ok = f.extractSubArray(cut, x1, x1 + nx - 1, y1, y1 + ny - 1, 1,
                               static_cast<int>(f.axisLength(3))) &&
             f.copy(cut);
    }
    if (!ok) {
        // The wait cursor goes before the message box opens, as the box waits for the user. The
        // channels' sources have not been touched at this point.
        QApplication::restoreOverrideCursor();
        QMessageBox::information(
            this, QStringLiteral("Align Images"),
            tooLarge ? QStringLiteral("The images would be too large at the finest pixel scale")
                     : QStringLiteral("The images do not overlap"),
            QMessageBox::Ok);
        return;
    }
    // From here the channels themselves change. The limits come from the fields, so text typed but
    // not confirmed with Return counts as well.
    for (int k = 0; k < count; ++k) {
        channels[active[k]].display()->source.copy(work[k]);
        takeLimits(active[k]);
        channels[active[k]].display()->ScaleImage();
    }
    // ScaleImage may have rebuilt the composite in between, with some channels still at their old
    // size. This call builds it from the full set, also when a display with brightness or contrast
    // out of range sent no signal.
    updateColourImage();
    QApplication::restoreOverrideCursor();
}

void RGBDialog::saveColourImage() {
    // A label without a picture gives a null pixmap, and that a null image.
    saveCompositePicture(this, resultLabel->pixmap(Qt::ReturnByValue).toImage());
}
