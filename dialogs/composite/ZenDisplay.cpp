/*
 * Turns a source array into an indexed picture in two stages, the second of which can be redone
 * alone. ScaleImage copies source to work, maps the values to bytes and builds the picture;
 * updateColourtable computes the 256 colours those bytes stand for, so brightness and contrast
 * change without touching the pixels. Loading a file fills source, resets the limits and runs the
 * first stage, which goes on to the second. Signals report limits, brightness, contrast, new
 * colours and loaded names to the outside.
 */
#include "ZenDisplay.h"

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The wait cursor for the life of the object.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

int clampByte(int v) { return std::min(255, std::max(0, v)); }

} // namespace

// A 100 by 100 array serves until a file is loaded, so ScaleImage has data to work on. No picture
// exists before its first call.
ZenDisplay::ZenDisplay(QWidget *parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    source.create(100, 100, Fits::R4);
    std::fill(colourTable, colourTable + 256, qRgb(0, 0, 0));
}

ZenDisplay::~ZenDisplay() { delete picture; }

// For example, bb at 200 gives (200, 144, 24) and rainbow at 100 gives (145, 0, 111).
QRgb ZenDisplay::mapColour(int colourmap, int v) {
    int r = v, g = v, b = v;
    switch (colourmap) {
    case 1: // bb
        r = v;
        g = v < 128 ? 0 : 2 * (v - 128);
        b = v < 192 ? 0 : 3 * v - 576;
        break;
    case 2: // rainbow
        if (v < 64) r = 0, g = 0, b = 4 * v;
        else if (v < 128) r = 4 * v - 255, g = 0, b = 511 - 4 * v;
        else if (v < 192) r = 255, g = 4 * (v - 128), b = 0;
        else r = 255, g = 255, b = 4 * v - 768;
        break;
    case 3: r = v, g = 0, b = 0; break;
    case 4: r = 0, g = v, b = 0; break;
    case 5: r = 0, g = 0, b = v; break;
    default: break;
    }
    return qRgb(clampByte(r), clampByte(g), clampByte(b));
}

// With lo = 100 and hi = 600 the divisor is 2, so 350 becomes 125 and 600 becomes 250. Equal
// limits would make the divisor 0, so everything gets index 0. Clipping comes before the change of
// type so that the values fit in 8 bits.
void ZenDisplay::mapToBytes(double lo, double hi) {
    if (hi == lo) {
        work.fill(0);
    } else {
        work -= lo;
        work /= (hi - lo) / 250.0;
        work.clip(0, 255);
    }
    work.setType(Fits::I1, 1.0, 0.0);
}

// Work must already hold 8-bit values. Level 10 is one to one, 13 enlarges 4 times (m = 4) and 7
// reduces 4 times (f = 4).
bool ZenDisplay::fillPicture() {
    const txint64 n1 = work.naxis[0] > 0 ? work.naxis[1] : 0;
    const txint64 n2 = work.naxis[0] > 0 ? work.axisLength(2) : 0;
    txint64 w = n1, h = n2;
    const int m = zoom > 10 ? zoom - 9 : 1;
    const int f = zoom < 10 ? 11 - zoom : 1;
    if (zoom > 10) {
        w = n1 * m;
        h = n2 * m;
    } else if (zoom < 10) {
        // The division drops an incomplete last block: 103 columns at f = 4 give 25, and the last
        // 3 are not drawn.
        w = n1 / f;
        h = n2 / f;
    }
    if (w > maxPictureSide || h > maxPictureSide) return false;
    QImage *next = new QImage(static_cast<int>(w), static_cast<int>(h), QImage::Format_Indexed8);
    // A null image of nonzero size means the allocation failed. A size of 0, from an empty array
    // or a strong reduction, is accepted.
    if (w > 0 && h > 0 && next->isNull()) {
        delete next;
        return false;
    }
    next->setColorCount(256);
    const uint8_t *bytes = work.i1data;
    for (txint64 j = 0; j < h; ++j) {
        // Row 0 of the array goes to the bottom line, as QImage counts from the top. Lines are
        // filled one by one because QImage pads them to 4 bytes.
        uchar *line = next->scanLine(static_cast<int>(h - 1 - j));
        if (zoom == 10) {
            std::copy(bytes + j * n1, bytes + j * n1 + n1, line);
        } else if (zoom > 10) {
            const uint8_t *row = bytes + (j / m) * n1;
            for (txint64 i = 0; i < w; ++i) line[i] = row[i / m];
        } else {
            for (txint64 i = 0; i < w; ++i) {
                int sum = 0;
                for (txint64 y = j * f; y < j * f + f; ++y)
                    for (txint64 x = i * f; x < i * f + f; ++x) sum += bytes[x + n1 * y];
                line[i] = static_cast<uchar>(sum / (f * f));
            }
        }
    }
    // The old picture goes only once the new one is complete, so a false return leaves it in
    // place.
    delete picture;
    picture = next;
    return true;
}

void ZenDisplay::ScaleImage() {
    WaitCursor wait;
    // The mapping overwrites work, so each run starts from a fresh copy of source.
    if (!work.copy(source)) return;
    // Equal limits ask for the range of the data, which is then stored: later runs keep it until
    // the limits are made equal again.
    if (minimum == maximum) {
        work.getMinMax(&minimum, &maximum);
        emit newMinMax(minimum, maximum);
    } else {
        emit newMinMax(minimum, maximum);
        work.clip(minimum, maximum);
    }
    double lo = minimum, hi = maximum;
    switch (scaling) {
    case 1:
    case 2:
        // Moves the lowest value to 0.01, as a logarithm needs a positive argument: with minimum
        // 5, 5 becomes 0.01 and 104.99 becomes 100. The curve changes the range, so the extremes
        // are measured again before the mapping.
        work -= minimum - 0.01;
        if (scaling == 1) work.log(10.0);
        else work.sqrt();
        work.getMinMax(&lo, &hi);
        mapToBytes(lo, hi);
        break;
    case 3: {
        Fits equalised;
        if (histogramEqualize(equalised, source, minimum, maximum)) {
            work.copy(equalised);
        } else {
            // A constant image: every element at index 0.
            work.fill(0);
            work.setType(Fits::I1, 1.0, 0.0);
        }
        break;
    }
    default: mapToBytes(lo, hi); break;
    }
    if (fillPicture()) {
        builtZoom = zoom;
    } else {
        // Too large a picture: the zoom stays where it was last drawn.
        zoom = builtZoom;
        // Work may hold new values although the zoom failed, so the picture is drawn again at the
        // old level. If that fails too, the old picture and colours stay.
        if (!picture || !fillPicture()) return;
    }
    updateColourtable();
    // Brightness or contrast out of range build no table; the new picture
    // still gets the one in use.
    newColourtable();
}

void ZenDisplay::setScaling(int i) {
    scaling = i;
    ScaleImage();
}

void ZenDisplay::setColourmap(int i) {
    colourmap = i;
    ScaleImage();
}

void ZenDisplay::setInvertColourMap(bool b) {
    invert = b;
    ScaleImage();
}

void ZenDisplay::setZoom(int i) {
    zoom = i;
    ScaleImage();
}

void ZenDisplay::incZoom() { setZoom(zoom + 1); }
void ZenDisplay::decZoom() { setZoom(zoom - 1); }

// A minimum equal to the current maximum makes ScaleImage replace both with the range of the data.
void ZenDisplay::setScaleMin(double min) {
    minimum = min;
    ScaleImage();
}

void ZenDisplay::setScaleMax(double max) {
    maximum = max;
    ScaleImage();
}

// Both signals go out even for unchanged values. Only the colour table is rebuilt, which spares a
// drag the rescaling.
void ZenDisplay::setBrightnessContrast(int i, int j) {
    emit newBrightness(i);
    emit newContrast(j);
    if (i != brightness || j != contrast) {
        brightness = i;
        contrast = j;
        updateColourtable();
    }
}

void ZenDisplay::setBrightness(int i) {
    if (i != brightness) setBrightnessContrast(i, contrast);
}

void ZenDisplay::setContrast(int i) {
    if (i != contrast) setBrightnessContrast(brightness, i);
}

void ZenDisplay::updateColourtable() {
    const int B = brightness, C = contrast;
    if (B < 0 || B > 999 || C < 0 || C > 999) return;
    // W is the width of the colour ramp in indices, centre its middle. At 500 and 500, W is 255
    // and the ramp covers indices 0 to 253; contrast 750 gives W = 127 and indices 64 to 189,
    // about two colour steps per index. More brightness lowers the centre, so more indices lie
    // above the ramp. At contrast 999 W is 0, but the loop does not run, so nothing is divided by
    // it.
    const int W = (510 * (1000 - C)) / 1000;
    const int centre = (255 * (1000 - B)) / 1000;
    const int half = W / 2;
    const int lower = centre - half, upper = centre + half;
    for (int k = 0; k < upper - lower; ++k) {
        const int i = lower + k;
        if (i >= 0 && i <= 255) colourTable[i] = mapColour(colourmap, (255 * k) / W);
    }
    QRgb top = qRgb(255, 255, 255);
    if (colourmap == 3) top = qRgb(255, 0, 0);
    else if (colourmap == 4) top = qRgb(0, 255, 0);
    else if (colourmap == 5) top = qRgb(0, 0, 255);
    for (int i = std::max(upper, 0); i <= 255; ++i) colourTable[i] = top;
    for (int i = 0; i < std::min(lower, 256); ++i) colourTable[i] = qRgb(0, 0, 0);
    // The steps above set all 256 entries anew, so the reversal never acts on a table already
    // reversed.
    if (invert) std::reverse(colourTable, colourTable + 256);
    emit colourtableChanged();
    newColourtable();
}

void ZenDisplay::newColourtable() {
    if (picture) picture->setColorTable(QVector<QRgb>(colourTable, colourTable + 256));
    update();
}

bool ZenDisplay::loadFile(const char *fileName) {
    const QString name = QString::fromUtf8(fileName);
    {
        WaitCursor wait;
        Fits read;
        if (read.ReadFits(fileName) && source.copy(read)) {
            // Equal limits make ScaleImage take the range of the new data instead of keeping the
            // limits of the previous file.
            minimum = maximum = 0;
            ScaleImage();
        } else {
            const QImage image(name);
            if (image.isNull()) {
                // Takes one wait cursor off while the message box is open and puts it back
                // afterwards, so that the destructor of wait has one to remove.
                QApplication::restoreOverrideCursor();
                QApplication::beep();
                QMessageBox::critical(nullptr, QStringLiteral("Velmora"),
                                      name + QStringLiteral(" is not a valid image"),
                                      QMessageBox::Ok);
                QApplication::setOverrideCursor(Qt::WaitCursor);
                return false;
            }
            // Element (x, y) is the grey value of the picture's column
            // Wp - 1 - x in row y counted from the top: the picture turned
            // by half a circle, as the array's first row is drawn at the
            // bottom.
            const int wp = image.width(), hp = image.height();
            Fits grey;
            if (!grey.create(wp, hp, Fits::I1)) return false;
            const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < hp; ++y) {
                const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
                uint8_t *out = grey.i1data + static_cast<txint64>(y) * wp;
                for (int x = 0; x < wp; ++x) {
                    const QRgb p = line[wp - 1 - x];
                    // The weights add up to 32, so white stays 255; (100, 50, 20) gives 2000 / 32
                    // = 62.
                    out[x] = static_cast<uint8_t>((11 * qRed(p) + 16 * qGreen(p) + 5 * qBlue(p)) / 32);
                }
            }
            if (!source.copy(grey)) return false;
            minimum = maximum = 0;
            ScaleImage();
        }
    }
    emit fileChanged(name);
    return true;
}

void ZenDisplay::paintEvent(QPaintEvent *) {
    if (!picture || picture->isNull()) return;
    QPainter painter(this);
    painter.drawImage(xOffset, yOffset, *picture);
}

void ZenDisplay::mouseMoveEvent(QMouseEvent *event) {
    if (event->buttons() != Qt::LeftButton) return;
    // In a widget 300 wide, x = 150 gives 500. Qt keeps sending moves while the button is held,
    // even outside the widget; values beyond 0 to 999 are then stored and signalled, but the
    // colour table stays as it was.
    const int px = static_cast<int>(std::floor(event->localPos().x() + 0.5));
    const int py = static_cast<int>(std::floor(event->localPos().y() + 0.5));
    const float fx = static_cast<float>(px) / static_cast<float>(std::max(1, width()));
    const float fy = static_cast<float>(py) / static_cast<float>(std::max(1, height()));
    setBrightnessContrast(static_cast<int>(fx * 1000.0), static_cast<int>(fy * 1000.0));
}
