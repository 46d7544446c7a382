#pragma once
// One channel of the colour-composite dialog: an array read from a file,
// mapped to an 8-bit indexed picture with the channel's own scale limits,
// scaling, zoom and colour map, and painted at a scroll offset. Dragging
// with the left button sets brightness (x) and contrast (y).
//
// The display works on an array of its own, on the GUI thread; it reads no
// interpreter variable and takes no lock.
#include <QImage>
#include <QRgb>
#include <QString>
#include <QWidget>

#include "Fits.h"

class ZenDisplay : public QWidget {
    Q_OBJECT
public:
    explicit ZenDisplay(QWidget *parent = nullptr);

    // Rebuilds the picture from the source array.
    void ScaleImage();
    void setScaling(int i);
    void setColourmap(int i);
    void setInvertColourMap(bool b);
    void setZoom(int i);
    void incZoom();
    void decZoom();
    void setScaleMin(double min);
    void setScaleMax(double max);
    void setBrightnessContrast(int i, int j);
    void setBrightness(int i);
    void setContrast(int i);
    // Builds the colour table from colour map, brightness, contrast and
    // invert; nothing when brightness or contrast lie outside 0 ... 999.
    void updateColourtable();
    // Copies the colour table into the picture and repaints.
    void newColourtable();
    // Reads a FITS file, else a picture file, into the source array; a file
    // that is neither beeps and says so in a message box.
    bool loadFile(const char *fileName);

    // The colour of a display index under a colour map (0 gray, 1 bb,
    // 2 rainbow, 3 red, 4 green, 5 blue; others draw as gray).
    static QRgb mapColour(int colourmap, int v);
    // The largest picture side a zoom may ask for.
    static constexpr int maxPictureSide = 32768;

    Fits source;
    Fits work;
    QImage *picture = nullptr;
    int colourmap = 1;
    int zoom = 10;
    int scaling = 0;
    int brightness = 500, contrast = 500;
    int xOffset = 0, yOffset = 0;
    bool invert = false;
    double minimum = 0, maximum = 0;
    QRgb colourTable[256];

    ~ZenDisplay() override;

signals:
    void colourtableChanged();
    void newMinMax(double, double);
    void newBrightness(int);
    void newContrast(int);
    void fileChanged(QString);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The zoom level of the last picture built (a level whose picture
    // would be too large falls back to it).
    int builtZoom = 10;
    // The work array's values mapped to 0 ... 250 as 8-bit values.
    void mapToBytes(double lo, double hi);
    // The picture of the work array's first plane at the zoom level.
    bool fillPicture();
};
