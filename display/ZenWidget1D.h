#pragma once
// The display widget of one-dimensional data: a spectrum plot that fills it,
// the B key that blanks a range of pixels through a command line, and the
// state of the interactive line fit (ZenWidget1DFit.cpp).
#include <QLabel>
#include <QVector>

#include "Fits.h"
#include "ZenBaseWidget.h"

class QKeyEvent;
class QMouseEvent;
class ZenTransparentLabel;
class ZenView1D;

class ZenWidget1D : public ZenBaseWidget {
    Q_OBJECT
public:
    explicit ZenWidget1D(QWidget *parent);
    ~ZenWidget1D() override;

    QWidget *getView() override;
    ZenView1D *view1D() const { return view; }
    void setSpecXRange(double &min, double &max) override;
    void setSpecYRange(double &min, double &max) override;
    void updateScaling() override;
    void reloadSpectrum();

    // The hooks of the plot view: every key press, left presses (true when
    // the press ended a handle drag) and every mouse move.
    void fitKeyPress(QKeyEvent *event);
    bool endHandleDrag();
    void fitMouseMove(QMouseEvent *event);

    // The variable name a command line writes for this widget's data: the
    // top-level buffer's variable, with the child's subscript; empty when
    // there is no buffer.
    QString targetVariableName() const;
    // The 1-based pixel of a data x on the view's axis; false when the axis
    // has no step.
    bool pixelOfX(double x, int &pixel) const;

    // Fit state.
    double regionX1 = 0, regionX2 = 0;
    double regionY1 = 0, regionY2 = 0;
    int blankStart = 0, blankEnd = 0;
    int lineCount = 0;
    int heightDrag = 0, centreDrag = 0, widthDrag = 0;
    int regionEndDrag = 0;
    int fitState = 0;
    bool regionStarted = false;
    bool lineStarted = false;
    bool blanking = false;
    Fits lineXEstimates; // 20 x 1, R8
    Fits lineYEstimates; // 20 x 1, R8
    Fits lineTypes;      // 10 x 1, I1
    Fits drawnModel;     // 10 x 2, R8
    Fits fitResult;      // 1 x 1, R8
    ZenView1D *view = nullptr;
    ZenTransparentLabel *fitPanel = nullptr;
    QVector<QString> helpTexts;
    // Why the last fit was refused; empty when it ran.
    QString fitRefusal;

public slots:
    void hide();
    void dofit();
    void handleescape();
    void subtractfit();
    void addfit();

protected:
    void keyReleaseEvent(QKeyEvent *event) override;
    void enterEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The B key: press and release.
    void blankKeyPress();
    void blankKeyRelease();
    // The cursor position mapped into the view.
    QPoint cursorInView() const;
    void setFitState(int state);
    // The pixel range of the fit region, clamped to the spectrum; false when
    // the region gives none.
    bool regionPixels(int &lo, int &hi) const;
    // The x values of the pixels lo..hi.
    void regionX(int lo, int hi, Fits &x) const;
    // The view index of the 1-based pixel p.
    int viewIndexOfPixel(int p) const;
    void addOrSubtractFit(double sign);
};

// A container that lets mouse moves pass through to its parent.
class QWidgetWithoutMouse : public QWidget {
    Q_OBJECT
public:
    explicit QWidgetWithoutMouse(QWidget *parent);
protected:
    void mouseMoveEvent(QMouseEvent *event) override;
};

// A label with white text that lets mouse moves pass through.
class QLabelWithoutMouse : public QLabel {
    Q_OBJECT
public:
    explicit QLabelWithoutMouse(QWidget *parent);
protected:
    void mouseMoveEvent(QMouseEvent *event) override;
};

// A translucent blue title bar; dragging it moves its window.
class ZenTransparentCaption : public QLabel {
    Q_OBJECT
public:
    explicit ZenTransparentCaption(QWidget *parent);
    QWidget *movedWindow = nullptr;
    int pressX = 0, pressY = 0;
protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
};
