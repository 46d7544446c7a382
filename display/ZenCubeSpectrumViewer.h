#pragma once
// The spectrum plot of the cube spectrum panel: the spectrum plot view with
// the marked-pixel spectrum filled green, grey bands over the planes that
// the image shows, key-and-drag selection of the line-map centre (C) and of
// the two continuum windows (X, V), y scaling over the shown channels, and
// the plotted x range coupled to the panel's range strip.
#include <QStringList>

#include "ZenView1D.h"

class Fits;
class ZenCubeSpectrum;

class ZenCubeSpectrumViewer : public ZenView1D {
    Q_OBJECT
public:
    explicit ZenCubeSpectrumViewer(ZenCubeSpectrum *panel);
    ~ZenCubeSpectrumViewer() override;

    // The marked-pixel spectrum, in the order of the plotted points.
    void setMarkedSpectrum(const Fits &s);
    void clearMarkedSpectrum();
    // y limits from the values of channels a..b (1-based).
    void autoScaleChannels(int a, int b);
    // Repaints, then rescales the buffer's image or volume display.
    void refreshDisplays();
    void setXRange(double &a, double &b) override;
    // Reloads the plotted spectrum from the buffer (counted).
    void loadSpectrumFromBuffer() {
        ++spectrumLoads;
        ZenView1D::loadSpectrumFromBuffer();
    }

    // The plot's left edge in widget pixels.
    int plotLeft() const { return leftMargin + gap; }

    ZenCubeSpectrum *panel = nullptr;
    double *markedSpectrum = nullptr;
    double markedMin, markedMax;
    int heldKey = 0;
    int keyDragStart = 0;
    int keyDragEnd = 0;
    QStringList statusTexts;
    // The last x range applied and the number of reloads, for the table
    // view's hand-over checks.
    double lastXRange[2] = {0, 0};
    int xRangeCalls = 0;
    int spectrumLoads = 0;
    // The axis of the plotted spectrum under the names the main window uses.
    double &CRVAL = crval;
    double &CDELT = cdelt;
    double &CRPIX = crpix;

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void enterEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool autoScaleChecked() const;
    void passToMainView(QKeyEvent *event);
};
