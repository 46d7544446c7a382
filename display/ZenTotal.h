#pragma once
// The overview of the viewing tools: the whole display image shrunk into
// the widget, the part the image view shows framed; dragging the frame
// moves the view.
#include <QImage>
#include <QWidget>

class QMouseEvent;
class QPaintEvent;
class ZenSingleBuffer;
class ZenViewingTools;

class ZenTotal : public QWidget {
    Q_OBJECT
public:
    // frame: the sunken frame the overview fills; panel: its owner.
    ZenTotal(QWidget *frame, ZenViewingTools *panel);

    // The next paint shows only the background.
    void clear();

    // Whether the image view shows the whole image (no frame then).
    bool wholeImageVisible() const;
    // Clamps a centre in overview-image pixels so that the frame stays on
    // the image; with the whole image visible it drops the frame instead.
    void clampCenter(double &cx, double &cy);
    // The frame from the buffer's view centre and visible extent.
    void computeVisibleRect();

    ZenViewingTools *panel = nullptr;
    // The frame in widget pixels, inclusive corners; (0, 0, -1, -1): none.
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
    QImage overviewImage;
    double scale = 0; // overview pixels per display-image pixel
    int dragOffsetX = 0, dragOffsetY = 0;
    bool clearFlag = true;

signals:
    void setQuickAndDirty();
    void setSlowAndNice();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Scales the display image to the widget and sets the scale.
    void makeOverviewImage(const QImage &image);
    // Where the paint draws the overview image: centred, in whole pixels.
    QPoint pictureOffset() const;
};
