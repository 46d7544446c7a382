#pragma once
// The spectrum plot: one spectrum as lines or histogram steps with axes,
// tick labels, a cursor readout and a rubber-band zoom, and a context menu
// for the plot style, exports and copying. The view keeps its own copy of
// the spectrum that its buffer stores; the visible x and y ranges live on
// the buffer, so they survive a rebuild of the view and stay shared with the
// tool bar.
#include <QList>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QString>
#include <QTransform>
#include <QVector>

#include <functional>
#include <vector>

#include "ZenBaseView.h"

class QAction;
class QMenu;
class QPainter;
class ZenBaseBuffer;
class ZenWidget1D;

class ZenView1D : public ZenBaseView {
    Q_OBJECT
public:
    explicit ZenView1D(QWidget *parent);
    ~ZenView1D() override;

    // The tick step of a range, its origin and the digits that its labels
    // show; valid is false for a range of no width.
    struct Ticks {
        double step = 0, origin = 0;
        int digits = 0;
        bool valid = false;
    };
    static Ticks computeTicks(double lo, double hi);
    static QString tickLabel(double v, int digits);
    // The next coarser step of the 1, 2, 5 sequence, with its origin at a
    // multiple of it at or below lo.
    static Ticks coarserTicks(const Ticks &t, double lo);

    // The buffer whose spectrum the view shows: the owner of the parent
    // spectrum widget, the main window's current data buffer for the cube
    // spectrum viewer, else none.
    ZenBaseBuffer *getMyBuffer() const;
    // The parent spectrum widget, or null.
    ZenWidget1D *parentWidget1D() const;

    void loadSpectrumFromBuffer();
    virtual void setXRange(double &lo, double &hi);
    void setYRange(double &lo, double &hi);
    void refreshXRange();
    void setOverlayCurve(const double *x, const double *y, int n);
    void clearOverlayCurve();

    void drawAxes(QPainter &painter, double ymin, double ymax);
    // Fills points (plot coordinates) with the curve of n samples; returns
    // the number of points.
    int buildPolyline(int n, const double *x, const double *y, QPolygon &points, double ymin,
                      double ymax, bool closed);
    void drawZoomRect(QPainter &painter);

    // Conversions between data values and pixels (0 without a buffer).
    double xFromPlotPixel(int px);
    double yFromWidgetPixel(int py);
    int plotPixelFromX(double x);
    int widgetPixelFromY(double y);
    // Hands a move at a global position to the view's own move handling.
    void forwardMouseMove(const QPoint &globalPos);
    // The readout for a widget position; returns the 1-based channel index.
    int updateCursorText(const QPoint &p);

    // The marked ranges of the cube spectrum viewer.
    QList<QPair<double, double>> rangeList;
    double *xValues = nullptr;
    double *yValues = nullptr;
    double *overlayX = nullptr;
    double *overlayY = nullptr;
    double crval = 1, cdelt = 1, crpix = 1;
    int count = 0;
    int overlayCount = 0;
    QTransform plotMatrix;
    int plotWidth = 0;  // w
    int plotHeight = 0; // h
    int gap = 10;       // g
    int leftMargin = 0; // L
    int bottomMargin = 0; // M
    int dragStartX = -1, dragStartY = -1, dragEndX = -1, dragEndY = -1;
    QString cursorText;
    bool autoscale = true;
    QMenu *contextMenu = nullptr;
    // "Zoom out", the two plot styles, the two spectrum exports and the two
    // extension actions.
    QAction *actions[7] = {};
    // The tick labels drawn by the last paint, for the x and the y axis,
    // and the rectangles their texts cover.
    QStringList xLabelsDrawn, yLabelsDrawn;
    QVector<QRect> xLabelRects, yLabelRects;

signals:
    void statusbartext(const QString &text);

public slots:
    void setAutoScale(bool on);
    void zoomOut();
    void setPlotStyleLines();
    void setPlotStyleHistogram();
    void exportSpecAsciiSlot();
    void exportSpecFitsSlot();
    void saveMBbufferSlot();
    void copyMBbufferSlot();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // One tick label: its tick's pixel along the axis, the box its text is
    // aligned in, the alignment, the text and the rectangle it covers.
    struct AxisLabel {
        int at = 0;
        QRect box;
        int flags = 0;
        QString text;
        QRect bounds;
    };
    // The labels of the ticks t of the axis lo .. hi that lie wholly in the
    // band, the step made coarser until no two of them touch (horizontal:
    // the x axis); at least two labels where two fit.
    static std::vector<AxisLabel> layOutAxisLabels(QPainter &painter, Ticks t, double lo, double hi,
                                                   const std::function<AxisLabel(double)> &place,
                                                   const QRect &band, bool horizontal);

    // The buffer that a press or release acts on: the view's own, else the
    // current buffer when that is a multi buffer.
    bool hasPressTarget() const;
    void writeAscii();
};
