#pragma once
// The wire-grid display of a buffer: the part of the image that the other
// displays last showed, as a surface of filled cells seen from a direction
// that the right mouse button turns; the wheel zooms. Moving the mouse
// otherwise feeds the magnifier with the screen around the pointer.
#include <QImage>

#include <gsl/gsl_matrix.h>

#include "ZenBaseWidget.h"

class QPainter;

class ZenWidgetWiregrid : public ZenBaseWidget {
    Q_OBJECT
public:
    explicit ZenWidgetWiregrid(QWidget *parent);
    ~ZenWidgetWiregrid() override;
    QWidget *getView() override { return nullptr; }

    // The viewing direction in degrees: azimuth about the vertical, tilt
    // of the line of sight.
    void setYRotation(double degrees) { azimuth = degrees; }

    // One paint of the surface onto a painter covering a widget of the
    // given size, holding the data lock: the region is chosen, the grid
    // drawn and the visible size recorded on the buffer. False when the
    // buffer holds no array with data.
    bool paintSurface(QPainter &painter, int width, int height);
    // Draws the cells of pixels x0..x1 by y0..y1 (1-based, inclusive) of
    // the array, with azimuth a and tilt b in radians.
    void drawGrid(const Fits *data, int x0, int x1, int y0, int y1, double a, double b,
                  QPainter &painter);

    double tilt = 30;
    double azimuth = 15;
    double zoom = 5;
    int originX = 0, originY = 0;
    double *gridValues = nullptr;
    gsl_matrix *screenX = nullptr;
    gsl_matrix *screenY = nullptr;
    long gridSize = 0;
    QImage *offscreen = nullptr;

signals:
    void updateMagnifier(QPixmap &pixmap);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void releaseGrid();
    // Sizes the values and the two matrices for w x h grid points when
    // their count changes; false when it cannot.
    bool sizeGrid(int w, int h);
};
