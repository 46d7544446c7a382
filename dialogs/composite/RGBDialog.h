#pragma once
// The "RGB Image Creator": up to three images, each read from a file into
// its own channel view, summed pixel by pixel into one colour picture. Each
// channel has its own limits, scaling, colour map, brightness, contrast and
// pixel shift; the channels can be aligned by their world coordinates and
// the picture saved. Works on arrays of its own only: it sends no command,
// reads no variable and takes no lock.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>

class ZenDisplay;
class ZenDisplayWidget;

class RGBDialog : public QDialog {
    Q_OBJECT
public:
    explicit RGBDialog(QWidget *parent = nullptr);

    // The controls of one channel group (0 red, 1 green, 2 blue).
    struct Channel {
        QGroupBox *group = nullptr;
        QCheckBox *active = nullptr;
        QLineEdit *minEdit = nullptr, *maxEdit = nullptr;
        QLineEdit *fileEdit = nullptr;
        QComboBox *scalingCombo = nullptr, *colourmapCombo = nullptr;
        QSpinBox *xShift = nullptr, *yShift = nullptr;
        QPushButton *browse = nullptr;
        ZenDisplayWidget *view = nullptr;
        ZenDisplay *display() const;
    };

    QPushButton *zoomInButton = nullptr, *zoomOutButton = nullptr;
    QPushButton *alignButton = nullptr, *saveButton = nullptr, *closeButton = nullptr;
    Channel channels[3];
    QScrollArea *resultArea = nullptr;
    QLabel *resultLabel = nullptr;
    QWidget *panel = nullptr;

public slots:
    void updateColourImage();
    void ScrollX(int v);
    void ScrollY(int v);
    void LoadRed();
    void LoadGreen();
    void LoadBlue();
    void updateRedMinMax();
    void updateGreenMinMax();
    void updateBlueMinMax();
    void showRedMinMax(double min, double max);
    void showGreenMinMax(double min, double max);
    void showBlueMinMax(double min, double max);
    void alignImages();
    void saveColourImage();

private:
    void buildChannel(int c, const QString &colourName);
    void fitToFont();
    void load(int c);
    // The channel's limits from its Min and Max fields (no rescaling).
    void takeLimits(int c);
    void showMinMax(int c, double min, double max);
};
