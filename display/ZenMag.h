#pragma once
// The magnifier of the viewing tools: the 25 x 25 display-image pixels
// around the cursor, enlarged to the whole widget, the centre pixel framed.
// Wire-grid and volume displays hand it a picture of their own instead.
#include <QPixmap>
#include <QWidget>

class QPaintEvent;
class ZenViewingTools;

class ZenMag : public QWidget {
    Q_OBJECT
public:
    // frame: the sunken frame the magnifier fills; panel: its owner.
    ZenMag(QWidget *frame, ZenViewingTools *panel);

    // The centre as a 1-based display-image pixel, rows counted from the
    // bottom; repaints. Until the first call the magnifier shows the middle
    // of the image.
    void setCenter(int x, int y);
    // The next paint shows only the background.
    void clear();

    // The 25 x 25 region around the centre in 32-bit colour; pixels outside
    // the image get the background colour. Null without an image.
    QImage region() const;

    ZenViewingTools *panel = nullptr;
    QPixmap directPixmap;
    int centerX = 0, centerY = 0;
    bool centerSet = false; // false until the pointer has given a centre
    bool clearFlag = true;

public slots:
    void setDirectPixmap(QPixmap &pixmap);

protected:
    void paintEvent(QPaintEvent *event) override;
};
