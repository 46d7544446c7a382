#pragma once
// The display widgets through which a single buffer shows its data, and the
// marker sets of a buffer.
//
// ZenBaseWidget is the common base with the do-nothing defaults of every
// operation the buffer hands on. The widget classes themselves are plain
// until their own code arrives: ZenWidget2D paints the buffer's display
// image with its colour table at the buffer's zoom (nothing else); the
// others paint nothing; ZenMarkers holds empty sets.
#include <QBrush>
#include <QPen>
#include <QPoint>
#include <QVector>
#include <QWidget>

class Fits;
class QTimer;
class ZenBaseBuffer;
class ZenSingleBuffer;

class ZenMarkers {
public:
    ZenMarkers(const QPen &pen1, const QBrush &brush1, const QPen &pen2, const QBrush &brush2,
               const QPen &pen3, const QBrush &brush3, bool flag1, bool flag2);

    // Green source, red background and cyan spectrum pens, with brushes of
    // the same hues at alpha 70, both flags set: the buffers' marker sets.
    static ZenMarkers *withBufferPens();

    bool hasSourcePixels() const { return !sources.isEmpty(); }
    int sourceCount() const { return sources.size(); }
    int backgroundCount() const { return backgrounds.size(); }
    // 1-based pixel coordinates; (-1, -1) for an index out of range.
    void getSourcePixel(int i, int &x, int &y) const;
    void getBackgroundPixel(int i, int &x, int &y) const;
    // The marked pixels (none until the image view marks them).
    QVector<QPoint> sources, backgrounds;
    void setSpectrumPixel(int x, int y) { spectrumX = x; spectrumY = y; }
    void clearSpectrumPixel() { spectrumX = spectrumY = -1; }
    void moveBy(ZenBaseBuffer *buffer, int x, int y);

    QPen pens[3];
    QBrush brushes[3];
    bool flags[2];
    int spectrumX = -1, spectrumY = -1;
    ZenBaseBuffer *owner = nullptr;
    int originX = 0, originY = 0;
};

class ZenBaseWidget : public QWidget {
    Q_OBJECT
public:
    // The parent is the owning buffer.
    explicit ZenBaseWidget(QWidget *parent);

    ZenSingleBuffer *getMyBuffer() const { return owner; }
    void setMovieSpeed(int milliseconds);
    void enableMovie(bool on);
    void enterBuffer() {}
    void leaveBuffer() {}

    // Scales the image to display bytes between the owner's limits, which
    // are first set by its scale-limit mode.
    virtual void applyScaling(Fits &image);
    virtual void setFlipX(bool) {}
    virtual void setFlipY(bool) {}
    virtual void setRotation(int) {}
    virtual void orientationChanged() {}
    virtual void applyZoom(double) {}
    virtual void updateScaling() {}
    virtual void reset() {}
    virtual void setSpecXRange(double &, double &) {}
    virtual void setSpecYRange(double &, double &) {}
    virtual void newData() {}
    virtual void updateColours() {}
    virtual void setImageCenter(double, double) {}
    virtual void setTracking(bool) {}
    virtual ZenMarkers *getMarkers() { return nullptr; }
    virtual QWidget *getView() = 0;
    // A grab of the whole widget on the clipboard.
    virtual void copyImage(int);

    int movieInterval = 200;
    QTimer *movieTimer = nullptr;

signals:
    void statusbartext(const QString &text);

protected:
    ZenSingleBuffer *owner = nullptr;
};

// The spectrum plot (plain until the spectrum widget exists).
class ZenWidget1D : public ZenBaseWidget {
    Q_OBJECT
public:
    using ZenBaseWidget::ZenBaseWidget;
    QWidget *getView() override { return nullptr; }
};

// The image: the buffer's display image at the buffer's zoom, from the
// top-left corner.
class ZenWidget2D : public ZenBaseWidget {
    Q_OBJECT
public:
    explicit ZenWidget2D(QWidget *parent);
    ~ZenWidget2D() override;
    QWidget *getView() override { return nullptr; }
    void applyZoom(double factor) override;
    void setRotation(int degrees) override;
    void setFlipX(bool on) override;
    void setFlipY(bool on) override;
    void orientationChanged() override { update(); }
    void updateColours() override { update(); }
    ZenMarkers *getMarkers() override { return markers; }
    // Saving and printing the picture (nothing until the image view exists).
    void saveImage() {}
    void printImage() {}

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ZenMarkers *markers = nullptr;
};

class ZenWidgetWiregrid : public ZenBaseWidget {
    Q_OBJECT
public:
    using ZenBaseWidget::ZenBaseWidget;
    QWidget *getView() override { return nullptr; }
};

class ZenWidgetContour : public ZenBaseWidget {
    Q_OBJECT
public:
    using ZenBaseWidget::ZenBaseWidget;
    QWidget *getView() override { return nullptr; }
};

// The table (no table view yet, so no spectrum is ever selected).
class ZenWidgetTable : public ZenBaseWidget {
    Q_OBJECT
public:
    using ZenBaseWidget::ZenBaseWidget;
    QWidget *getView() override { return nullptr; }
    QWidget *getTableView() const { return nullptr; }
    bool hasSpectrumSelected() const { return false; }
    void restoreSpectrumSelection() {}
};

class ZenWidget3D : public ZenBaseWidget {
    Q_OBJECT
public:
    using ZenBaseWidget::ZenBaseWidget;
    QWidget *getView() override { return nullptr; }
};
