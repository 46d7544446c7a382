#pragma once
// The contour display of a buffer: a level editor across the top and, in a
// scroll area below it, the drawing widget that draws the image's contour
// lines at the buffer's zoom, rotation and flips. Levels are automatic (a
// count of levels spread between the buffer's display scale limits by its
// scaling mode) or typed into the editor.
#include <QLineEdit>
#include <QTransform>

#include "ZenBaseWidget.h"

class QScrollArea;
class QToolButton;
class ZenWidgetContour;

// The level editor: a line edit with accept and cancel buttons at its
// right end. Escape cancels (and is not passed on); grey while automatic
// levels are in force, white while the user types and after an accept.
class EscLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit EscLineEdit(QWidget *parent);
    void setBackground(const QColor &colour);

    QToolButton *acceptButton = nullptr;
    QToolButton *cancelButton = nullptr;

signals:
    void escapePressed();

public slots:
    void okButtonClicked();
    void cancelButtonClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The drawing widget inside the scroll area.
class txContour : public QWidget {
    Q_OBJECT
public:
    txContour(QWidget *parent, ZenWidgetContour *owner);
    ~txContour() override;

    // Sizes the widget to the zoomed (and turned) image; repaints.
    void sizeToImage();
    // Draws the contours of the buffer's array with the given transform as
    // the painter's world transform (also used to draw contours over other
    // pictures).
    void paintContours(QPainter *painter, const QTransform &transform);
    // The levels for the next paint, from the editor or automatic (which
    // writes them into the editor).
    void computeLevels();

    QTransform drawingTransform;
    QTransform inverseTransform;
    ZenWidgetContour *contour = nullptr;
    int levelCount = 10;
    Fits *levels = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
};

class ZenWidgetContour : public ZenBaseWidget {
    Q_OBJECT
public:
    explicit ZenWidgetContour(QWidget *parent);

    void orientationChanged() override;
    void applyZoom(double factor) override;
    void updateScaling() override;
    QWidget *getView() override { return nullptr; }

    // The height of the strip left free for the colour wedge below the
    // scroll area.
    static constexpr int wedgeHeight = 10;

    QScrollArea *scrollArea = nullptr;
    txContour *drawing = nullptr;
    EscLineEdit *editor = nullptr;
    bool manualLevels = false;

public slots:
    void newManualLevels();
    void discardManualLevels();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
};
