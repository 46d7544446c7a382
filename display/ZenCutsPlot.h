#pragma once
// The cuts plot of the viewing tools: the image values along a short
// horizontal or vertical line through the cursor pixel, or the radial
// profile around it, scaled into a small plot.
#include <QPoint>
#include <QVector>
#include <QWidget>

class Fits;
class QPaintEvent;
class ZenViewingTools;

class ZenCutsPlot : public QWidget {
    Q_OBJECT
public:
    // frame: the sunken frame the plot fills; panel: its owner.
    ZenCutsPlot(QWidget *frame, ZenViewingTools *panel);

    // The display limits the values are clamped to with take-limits; no
    // repaint.
    void setScaleLimits(double minimum, double maximum);
    // The 1-based data pixel of the cut's centre; repaints.
    void setPosition(int x, int y);
    // The next paint shows only the background.
    void clear();

    // The samples of the cut (R4, zero-filled outside the image, non-finite
    // values made 0) and, for the radial style, their distances from the
    // centre. The caller holds the read side of the data lock.
    bool cutSamples(Fits &values, Fits &distances) const;
    // The plot's points for a plot of W x H pixels from the current data
    // buffer; false (no points) without a buffer, an array or a source
    // image. The caller holds the read side of the data lock.
    bool cutPoints(int W, int H, QVector<QPoint> &points) const;

    ZenViewingTools *panel = nullptr;
    int cutStyle = 0; // 0 horizontal, 1 vertical, 2 radial average
    int positionX = 0, positionY = 0;
    int cutWidth = 30;
    double scaleMinimum = 0, scaleMaximum = 1;
    bool takeLimits = false;
    bool clearFlag = true;

public slots:
    void setCutsStyle(int style);
    void setCutsWidth(int width);
    void setTakeLimits(bool on);
    void paintEvent(QPaintEvent *event) override;
};
