#pragma once
// The common base of the widgets through which a single buffer shows its
// data: the owning buffer, the movie timer that steps through cube planes,
// the status-bar text, the common reaction to the pointer entering and
// leaving a display, and the do-nothing defaults of every operation the
// buffer hands on to its current widget.
#include <QWidget>

class Fits;
class QTimer;
class ZenMarkers;
class ZenSingleBuffer;

class ZenBaseWidget : public QWidget {
    Q_OBJECT
protected:
    // The single buffer that owns the widget; null when the parent is none.
    ZenSingleBuffer *owner = nullptr;

public:
    // Milliseconds between two movie steps; the timer (a child of the
    // widget) is stopped until enableMovie starts it.
    int movieInterval = 200;
    QTimer *movieTimer = nullptr;

    // The parent is the owning buffer.
    explicit ZenBaseWidget(QWidget *parent);

    ZenSingleBuffer *getMyBuffer() const { return owner; }
    // The variable index of the main view's current buffer (-1 without one).
    int currentBufferIndex() const;
    // The main view's buffer of a variable index when it is a single buffer.
    ZenSingleBuffer *singleBufferAt(int index) const;

    // A running movie takes the new interval at once; a stopped one keeps it
    // for its next start.
    void setMovieSpeed(int milliseconds);
    void enableMovie(bool on);

    // The pointer moved onto / off the display: the buffer under the
    // pointer, its marker set, the tool bar's limit fields, the cube
    // spectrum axis and, for a list element, the window title.
    void enterBuffer();
    void leaveBuffer();

    // Scales the image in place to display bytes between the owner's
    // limits, which are first set by its scale-limit mode.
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
    // A grab of the whole widget on the clipboard; for a spectrum together
    // with its "x\tvalue" lines.
    virtual void copyImage(int);

signals:
    void statusbartext(const QString &text);
};
