#pragma once
// Stand-ins for the panels and dialogs that the main window builds but whose
// own code is not part of the program yet: each has the name, the
// constructor and the signals and slots that the main window uses, and does
// nothing. Each goes when the real class arrives.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>

class Fits;

// The display-side panels the main window builds.
#include "Zen2dFit.h"
#include "ZenCubeSpectrum.h"
#include "ZenViewingTools.h"

// The colour-composite dialogs.
#include "composite/RGBDialog.h"
#include "composite/txCombineDialog.h"

class ZenHeaderView : public QDialog {
    Q_OBJECT
public:
    explicit ZenHeaderView(QWidget *parent = nullptr) : QDialog(parent) {}
    void showHeader(Fits *) {}
public slots:
    void fontchanged() {}
};

#include "ZenPrefDialog.h"

#include "About.h"
#include "ZenSimplestButton.h"
#include "moreColourmaps.h"
#include "ImageDisplay.h"

class CubeDisplayDialog : public QDialog {
    Q_OBJECT
public:
    explicit CubeDisplayDialog(QWidget *parent = nullptr);
    QPushButton *okButton = nullptr;
    QSpinBox *centerSpin = nullptr;
    QSpinBox *widthSpin = nullptr;
    // The display modes, in the order Median, Average, Linemap, Single
    // (none chosen at start), and the two continuum windows.
    QRadioButton *modeButtons[4] = {};
    QSpinBox *cont1OffsetSpin = nullptr, *cont1WidthSpin = nullptr;
    QSpinBox *cont2OffsetSpin = nullptr, *cont2WidthSpin = nullptr;
    QCheckBox *cont1Check = nullptr, *cont2Check = nullptr;
    int linemapCenter() const { return centerSpin->value(); }
    int linemapWidth() const { return widthSpin->value(); }
    void setWavelengthAxis(double crpix, double cdelt, double crval, int channels) {
        axis[0] = crpix;
        axis[1] = cdelt;
        axis[2] = crval;
        axis[3] = channels;
    }
    void setCenterMaximum(int n) { centerSpin->setMaximum(n); }
    void setCont1Maximum(int n) { cont1Maximum = n; }
    void setCont2Maximum(int n) { cont2Maximum = n; }
    void setSliderMaximum(int n) { sliderMaximum = n; }
    void setLinemapCenter(int c) { centerSpin->setValue(c); }
    // A null text leaves that label as it is.
    void setWavelengthLabels(const char *left, const char *middle, const char *right) {
        if (left) labels[0] = QString::fromUtf8(left);
        if (middle) labels[1] = QString::fromUtf8(middle);
        if (right) labels[2] = QString::fromUtf8(right);
    }
    double axis[4] = {};
    int cont1Maximum = 0, cont2Maximum = 0, sliderMaximum = 0;
    QString labels[3];
};

#include "PlotOptionsDialog.h"
#include "BlinkDialog.h"

// The main tool bar.
#include "ZenToolBar.h"

// The extension chooser of a multi-extension FITS file. Until it exists the
// file's primary array is read, as for a file without extensions.
class txFitsExtensionDialog : public QDialog {
    Q_OBJECT
public:
    txFitsExtensionDialog(QWidget *parent, const QString &fileName, bool intoNewBuffer);
    int exec() override;
private:
    QString file;
    bool newBuffer;
};

#include "getSaveImageFileName.h"
