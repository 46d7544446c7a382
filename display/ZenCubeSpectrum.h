#pragma once
// The cube spectrum panel under the main view (plain until its own code
// arrives).
#include <QWidget>

class ZenCubeSpectrumViewer : public QWidget {
    Q_OBJECT
public:
    explicit ZenCubeSpectrumViewer(QWidget *parent = nullptr) : QWidget(parent) {}
    void refreshDisplays() {}
    // The x axis of the plotted spectrum, written by the main window when
    // the spectral scale changes.
    double CRVAL = 0, CDELT = 0, CRPIX = 0;

    // Calls of the table widget, recorded until the spectrum view exists:
    // the x range it hands on and the reloads of the buffer's spectrum.
    virtual void setXRange(double &min, double &max) {
        lastXRange[0] = min;
        lastXRange[1] = max;
        ++xRangeCalls;
    }
    void loadSpectrumFromBuffer() { ++spectrumLoads; }
    double lastXRange[2] = {0, 0};
    int xRangeCalls = 0;
    int spectrumLoads = 0;
signals:
    void statusbartext(const QString &);
};

class ZenCubeSpectrum : public QWidget {
    Q_OBJECT
public:
    explicit ZenCubeSpectrum(QWidget *parent = nullptr);
    ZenCubeSpectrumViewer *viewer = nullptr;
    void setPosition(int, int) {}
    void enableControls(bool) {}
    void updateSpectralAxis() {}
    void clearSpectralAxis() {}
    void updateFromDataBuffer() {}
    void setIgnoreValue(bool on, double value) {
        ignore = on;
        ignoreValue = value;
    }
    bool ignore = true;
    double ignoreValue = -1e10;
    // The spectrum method (0 single pixel, 1 circular, 2 circular-annular)
    // and statistic (0 sum, 1 average, 2 median) of its controls.
    int method = 0;
    int statistic = 0;
signals:
    void statisticsChanged();
public slots:
    void newSlice(int) {}
    void setupMarkers() {}
};
