#pragma once
// How the current buffer shows a data cube: one plane, the average or the
// median of a range of planes, or a line map with up to two continuum
// ranges; and the cube movie's frame time and rescaling. Every range is
// entered in channels or, equivalently, in wavelength units from the cube's
// spectral keys; the two follow each other as the user types. The main
// window keeps one, hidden, and applies it to the current buffer on "Ok".
#include <QDialog>
#include <QString>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

class CubeDisplayDialog : public QDialog {
    Q_OBJECT
public:
    // The parent is the main window, whose main view exists already.
    explicit CubeDisplayDialog(QWidget *parent);

    QWidget *mainWindow = nullptr;
    // The spectral axis last pushed by a buffer.
    double crpix = 1.0, cdelt = 1.0, crval = 1.0;
    int channelCount = 9999;
    // False while show() fills the fields.
    bool active = true;
    // The display modes, in the order Median, Average, Linemap, Single.
    QRadioButton *modeButtons[4] = {};
    QSpinBox *movieSpeedBox = nullptr;
    QCheckBox *rescaleBox = nullptr;
    // Channels: centre, width, first continuum offset and width, second
    // continuum offset and width; the wavelength fields in the same order.
    QSpinBox *centerSpin = nullptr, *widthSpin = nullptr;
    QSpinBox *cont1OffsetSpin = nullptr, *cont1WidthSpin = nullptr;
    QSpinBox *cont2OffsetSpin = nullptr, *cont2WidthSpin = nullptr;
    QLineEdit *centerEdit = nullptr, *widthEdit = nullptr;
    QLineEdit *cont1OffsetEdit = nullptr, *cont1WidthEdit = nullptr;
    QLineEdit *cont2OffsetEdit = nullptr, *cont2WidthEdit = nullptr;
    QCheckBox *cont1Check = nullptr, *cont2Check = nullptr;
    QSlider *channelSlider = nullptr;
    // The labels under the fields: left, middle, right.
    QLabel *labels[3] = {};
    QPushButton *okButton = nullptr;
    QButtonGroup *modeGroup = nullptr;

    void setWavelengthAxis(double refChannel, double step, double refWavelength, int channels);
    void setCenterMaximum(int n);
    void setCont1Maximum(int n);
    void setCont2Maximum(int n);
    void setSliderMaximum(int n);
    void setLinemapCenter(int channel);
    // A null left or right text leaves that label as it is.
    void setWavelengthLabels(const QString *left, const QString &middle, const QString *right);
    // The same with texts; a null middle text leaves the middle label too.
    void setWavelengthLabels(const char *left, const char *middle, const char *right);
    // The wavelength of channel c on the axis with reference channel
    // refChannel, step and reference wavelength refWavelength.
    static double channelWavelength(double refChannel, double step, double refWavelength, double c) {
        return refWavelength + (c - refChannel) * step;
    }
    // The labels under the slider for a cube of n channels on that axis:
    // the first and the last channel's wavelength and, in the middle, the
    // centre field's channel with the width in wavelength units and the
    // unit; without a step (0) "1", "No wavelength information available"
    // and n. With centreOnly a cube with a step rewrites the middle only.
    void showWavelengthLabels(double refChannel, double step, double refWavelength, int n,
                              const QString &unit, bool centreOnly = false);

    int linemapCenter() const;
    int linemapWidth() const;
    int linemapCont1() const;
    int linemapWidth1() const;
    int linemapCont2() const;
    int linemapWidth2() const;
    bool isSingle() const;
    bool isAverage() const;
    bool isMedian() const;
    bool isLinemap() const;
    bool useCont1() const;
    bool useCont2() const;

public slots:
    void show();
    void setLinemapCenterC(const QString &text);
    void setLinemapCenterW(int channel);
    void setLinemapWidthC(const QString &text);
    void setLinemapWidthW(int channels);
    void setLinemapCont1C(const QString &text);
    void setLinemapCont1W(int channels);
    void setLinemapWidth1C(const QString &text);
    void setLinemapWidth1W(int channels);
    void setLinemapCont2C(const QString &text);
    void setLinemapCont2W(int channels);
    void setLinemapWidth2C(const QString &text);
    void setLinemapWidth2W(int channels);
    // 0 single, 1 average, 2 median, 3 line map; others change nothing.
    void setDisplayMode(int mode);

private:
    // Set while a channel box writes its wavelength field: that text
    // carries only 6 digits and must not convert back into the box.
    bool writingField = false;
    // A wavelength field shows the value unless the user is typing in it.
    void showWavelength(QLineEdit *edit, double value);
    // A channel box takes the rounded value unless it has the focus.
    void takeChannels(QSpinBox *box, double value);
};
