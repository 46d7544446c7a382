#pragma once
// The viewing tools panel beside the image: position readout, magnifier,
// overview and cuts plot. Plain until their own code arrives: the panel is
// a white column, the magnifier keeps the last picture it was handed.
#include <QPixmap>
#include <QWidget>

// The magnifier.
class ZenMag : public QWidget {
    Q_OBJECT
public:
    explicit ZenMag(QWidget *parent = nullptr) : QWidget(parent) {}
    void setCenter(int, int) {}
    void clear() {}
    QPixmap directPixmap;
public slots:
    void setDirectPixmap(QPixmap &pixmap) {
        directPixmap = pixmap;
        update();
    }
};

// The overview of the whole image.
class ZenTotal : public QWidget {
    Q_OBJECT
public:
    explicit ZenTotal(QWidget *parent = nullptr) : QWidget(parent) {}
signals:
    void setQuickAndDirty();
    void setSlowAndNice();
};

// The cuts plot of the viewing tools.
class ZenCutsPlot : public QWidget {
    Q_OBJECT
public:
    explicit ZenCutsPlot(QWidget *parent = nullptr) : QWidget(parent) {}
public slots:
    void setCutsWidth(int) {}
    void setCutsStyle(int) {}
    void setTakeLimits(bool) {}
    void setScaleLimits(double, double) {}
};

// Viewing tools: a white column of the given width.
class ZenViewingTools : public QWidget {
    Q_OBJECT
public:
    ZenViewingTools(QWidget *parent, int width);
    ZenMag *magnifier = nullptr;
    ZenTotal *overview = nullptr;
    ZenCutsPlot *cutsPlot = nullptr;
    void updatePositionInfo(int, int) {}
    void refreshViews() {}
    void clearViews() {}
    void setMagnifierCenter(int, int) {}
    void refreshOverview() {}
    void showCutsPlot(bool) {}
};
