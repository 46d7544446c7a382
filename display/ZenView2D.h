#pragma once
// The image view: the buffer's display image inside the image widget's
// scroll area, with the conversions between widget positions and image
// pixels, the geometry that keeps the scroll position and the buffer's
// visible part in step, orientation changes and printing.
//
// Painting (ZenView2D.cpp): the display image at the buffer's zoom, centred
// when smaller than the visible part, and over it the drawing of the key
// held down, the long-slit or elliptical-profile overlay, the view's and
// the buffer's marked pixels and, for the selected child of a multi
// buffer, a frame. Geometry, orientation and printing: ZenView2DGeometry.cpp.
#include <QImage>
#include <QPoint>
#include <QRect>

#include <functional>

#include "ZenBaseView.h"

class QAbstractScrollArea;
class QAction;
class QCursor;
class QMenu;
class QPainter;
class QPrinter;
class ZenMarkers;
class ZenSingleBuffer;
class ZenWidget2D;

// What the key held down draws.
enum ViewKeyMode { KeyModeNone = 0, KeyModeDistance = 1, KeyModeSource = 2, KeyModeContinuum = 3,
                   KeyModeDelete = 4 };
// The overlay of the long-slit and elliptical-profile dialogs.
enum ViewOverlay { OverlayNone = 0, OverlayLongslit = 2, OverlayEllipticalProfile = 3 };

// The three labels of the distance drawing: the total, the horizontal and
// the vertical leg (arcseconds with the suffix "''" for an image with world
// coordinates, else pixels).
struct DistanceLegs {
    double dx = 0, dy = 0;
    QString total, horizontal, vertical;
};

class ZenView2D : public ZenBaseView {
    Q_OBJECT
public:
    // parent: the image widget's scroll area; owner: the image widget.
    ZenView2D(QWidget *parent, ZenWidget2D *owner);
    ~ZenView2D() override;

    ZenMarkers *getMarkers() { return markers; }
    // The buffer of the image widget (null without one).
    ZenSingleBuffer *getBuffer() const;

    // Widget position to 1-based continuous image coordinates (orientation
    // undone); xRaw/yRaw, when given, get those of the display image as
    // painted. Truncated, they name the pixel painted at that position. All
    // -1 without an array; untouched when the data lock is busy.
    void widgetToImage(int wx, int wy, double *x, double *y, double *xRaw = nullptr,
                       double *yRaw = nullptr);

    // Geometry.
    bool fitsHorizontally() const;
    bool fitsVertically() const;
    void updateSize();
    void setImageCenter(double x, double y);
    void scrollToWidgetPos(double wx, double wy);
    void scrollerMoved(int h, int v);
    void applyOrientation(int code);
    void setFlipX(bool on);
    void setFlipY(bool on);
    void printImage();
    // The painter window that puts all of an image of w x h, its aspect
    // ratio kept, on a page whose width over height is aspect.
    static QRect printWindow(int w, int h, float aspect);
    // Stands in for the print dialog when set (tests): it may set up the
    // printer and returns whether to print.
    static std::function<bool(QPrinter *)> printDialogHook;

    // Overlays of the long-slit and elliptical-profile dialogs; a width
    // below 0 switches the overlay off.
    void setLongslit(int x, int y, double angle, int width);
    void setEllipticalProfile(int x, int y, double angle, double ratio, int width);

    // Moves the buffer's markers (the aperture that follows the pointer)
    // to the image pixel (x, y) and repaints only where they were and where
    // they are now.
    void moveBufferMarkers(int x, int y);

    // The legs between the start and the current position; the caller
    // holds the data lock for reading.
    DistanceLegs distanceLegs();

    // Where the image's top-left corner was painted last.
    QPoint imageOffset() const { return QPoint(offsetX, offsetY); }
    // The painted size of the display image at the buffer's zoom.
    QSize zoomedImageSize() const;
    // The step n of the subsampling at a zoom 1 / n below 1 (1 otherwise),
    // and the painted length of n display pixels at a zoom.
    static int subsampleStep(double zoom);
    static int zoomedLength(int n, double zoom);

    // State of the key and mouse handling, read by the paint.
    int keyMode = KeyModeNone;
    int overlayMode = OverlayNone;
    int startX = 0, startY = 0;
    int currentX = 0, currentY = 0;
    bool scrollGuard = true;

signals:
    void mouseClicked(int x, int y);
    void statusbartext(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

    void drawDistance(QPainter *p);
    void drawSelectionRect(QPainter *p, const QColor &colour);
    void drawLongslit(QPainter *p, int x, int y, double angle, int width);
    void drawEllipticalProfile(QPainter *p, int x, int y, double angle, double ratio, int width);

private:
    // The display image's pixels in the widget rectangle r (an image of
    // zoom >= 1, or the subsampled copy at zoom 1), drawn unscaled.
    void paintImage(QPainter &p, const QRect &exposed, const QImage &source, int zoom);
    const QImage &subsampled(const QImage &display, double zoom);
    QAbstractScrollArea *scrollArea() const;
    void setOverlay(int mode, int x, int y, double angle, double ratio, int width);
    QSize visibleSize() const;
    // The widget position of the middle of the pixel (wx, wy) that the
    // buffer's conversion takes, and the displayed image height.
    void conversionInput(int wx, int wy, double zoom, double &x, double &y, double &height) const;

    ZenMarkers *markers = nullptr;
    ZenWidget2D *owner = nullptr;
    int offsetX = 0, offsetY = 0;
    int overlayX = 0, overlayY = 0;
    int overlayWidth = 0;
    double overlayAngle = 0;
    double overlayRatio = 1;
    int menuX = 0, menuY = 0;
    QPoint menuGlobalPos;

    // ---- Mouse and keys (ZenView2DMouse.cpp), context menu and its
    // commands (ZenView2DMenu.cpp), marker mask files (markerMaskFiles.cpp).
public:
    // Hands the pixel under the widget position (wx, wy) to the main
    // window's readout, when the data lock is free.
    void updateCursorInfo(int wx, int wy);
    // Pins the cube spectrum pixel at the screen position, or releases the
    // pin this view holds.
    void lockPosition(const QPoint &global);
    // The status-bar hint shown when the pointer enters the view.
    QString enterHint();
    // The context menu and its twelve entries (1 .. 12, in creation order).
    QMenu *contextMenu() const { return menu; }
    QAction *menuAction(int number) const;
    // The 32 x 32 cursor shown over an overlay's axis; hot spot in the middle.
    static QCursor rotationCursor();

public slots:
    void exportSpecAsciiSlot();
    void exportSpecFitsSlot();
    void copySpecBufferSlot();
    void copyImageBufferSlot();
    void saveImageFitsSlot();
    void saveMBbufferSlot();
    void copyMBbufferSlot();
    void saveMarkersSlot();
    void loadMarkersSlot();
    void radialProfileSlot();
    void lockPosSlot();
    void useStdStarSlot();
    void copyCubeBufferSlot();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void buildContextMenu();
    void openContextMenu(const QPoint &pos, const QPoint &global);
    // Hands a key to the main view's own key handling.
    void passKeyToMainView(QKeyEvent *event);
    // Marks, unmarks or deletes the pixels of the rectangle between the
    // start and the current position (the key released decides).
    void markRectangle(int key);
    // The variable of the view's top-level buffer with the subscript of
    // this buffer inside it ("buffer3[2]"); empty without one.
    QString variableWithSubscript();
    QMenu *menu = nullptr;
    QAction *actions[12] = {};
    // ----
    // Reused between paints: the RGB pixels of the exposed part, and the
    // subsampled image of a zoom below 1 with what it was made from.
    QImage rgbBuffer;
    QImage subsample;
    qint64 subsampleKey = 0;
    double subsampleZoom = 0;
};
