#pragma once
// The common base of the widgets through which a single buffer shows its
// data, with the do-nothing defaults of every operation the buffer hands on.
#include <QWidget>

class Fits;
class QTimer;
class ZenMarkers;
class ZenSingleBuffer;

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
