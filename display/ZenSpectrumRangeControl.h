#pragma once
// The strip under the cube spectrum plot: the plotted x range in channels
// and in the spectral axis' physical unit, and a scroll bar that moves a
// window of fixed width along the spectrum. The range itself is kept by the
// buffer, which holds both units consistent; the strip clamps what the user
// enters to the axis, writes it into the buffer and shows the buffer's
// answer.
#include <QWidget>

class QDoubleSpinBox;
class QScrollBar;
class QSpinBox;
class ZenBaseBuffer;

class ZenSpectrumRangeControl : public QWidget {
    Q_OBJECT
public:
    explicit ZenSpectrumRangeControl(QWidget *parent);

    // The spectral axis: n channels, channel c at CRVAL + (c - CRPIX) * CDELT.
    void setAxis(int n, double crpix, double crval, double cdelt);
    void setChannelRange(int a, int b);
    void setPhysicalRange(double a, double b);
    void updateScroller();
    void layoutControls(int w, int h);

    // The physical value of channel c.
    double physical(double c) const { return crval + (c - crpix) * cdelt; }
    // The buffer whose range the strip edits: the current data buffer, else
    // a current multi buffer, else none.
    static ZenBaseBuffer *rangeBuffer();

    QSpinBox *channelMin = nullptr;
    QSpinBox *channelMax = nullptr;
    QDoubleSpinBox *physicalMin = nullptr;
    QDoubleSpinBox *physicalMax = nullptr;
    QScrollBar *scroller = nullptr;
    double crpix = 0, crval = 0, cdelt = 0;
    int n = 0;
    bool guard = true;

signals:
    void channelRangeChanged();

public slots:
    void setChannelMin(int min);
    void setChannelMax(int max);
    void setPhysicalMin(double min);
    void setPhysicalMax(double max);
    void scrollerMoved(int v);

protected:
    void resizeEvent(QResizeEvent *event) override;
};
