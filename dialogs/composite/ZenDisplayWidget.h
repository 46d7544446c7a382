#pragma once
// A channel view of the colour-composite dialog: owns one ZenDisplay kept
// the size of itself, offers a file chooser and forwards its slots to the
// display.
#include <QWidget>

class ZenDisplay;

class ZenDisplayWidget : public QWidget {
    Q_OBJECT
public:
    explicit ZenDisplayWidget(QWidget *parent = nullptr);

    ZenDisplay *display = nullptr;

public slots:
    void LoadClicked();
    void setScaling(int i);
    void setColourmap(int i);
    void ScaleImage();
    void setScaleMin(double min);
    void setScaleMax(double max);
    void setZoom(int i);
    void incZoom();
    void decZoom();
    void newColourtable();
    void setBrightnessContrast(int i, int j);
    void setBrightness(int i);
    void setContrast(int i);
    void setInvertColourMap(bool b);

protected:
    void resizeEvent(QResizeEvent *event) override;
};
