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

class RGBDialog : public QDialog {
    Q_OBJECT
public:
    explicit RGBDialog(QWidget *parent = nullptr) : QDialog(parent) {}
};

class txCombineDialog : public QDialog {
    Q_OBJECT
public:
    explicit txCombineDialog(QWidget *parent = nullptr) : QDialog(parent) {}
};

#include "ZenHeaderView.h"

class ZenPrefDialog : public QDialog {
    Q_OBJECT
public:
    explicit ZenPrefDialog(QWidget *parent = nullptr) : QDialog(parent) {}
    // The "Initial zoom" text ("100%" when empty).
    QString initialZoom;
    QString getInitialZoom() const {
        return initialZoom.isEmpty() ? QStringLiteral("100%") : initialZoom;
    }
};

// A label that reports double clicks (the About dialog's picture).
class aboutPictureLabel : public QLabel {
    Q_OBJECT
public:
    explicit aboutPictureLabel(QWidget *parent = nullptr) : QLabel(parent) {}
signals:
    void doubleClicked();
};

class About : public QDialog {
    Q_OBJECT
public:
    explicit About(QWidget *parent = nullptr);
    aboutPictureLabel *picture = nullptr;
};

class moreColourmaps : public QDialog {
    Q_OBJECT
public:
    explicit moreColourmaps(QWidget *parent = nullptr) : QDialog(parent) {}
};

class ImageDisplay : public QDialog {
    Q_OBJECT
public:
    explicit ImageDisplay(QWidget *parent = nullptr);
    QSpinBox *brightness = nullptr;
    QSpinBox *contrast = nullptr;
    QCheckBox *ignoreBox = nullptr;      // "Ignore value of:", checked
    QLineEdit *ignoreValueEdit = nullptr; // "-1e10"
    QPushButton *closeButton = nullptr;
};

#include "CubeDisplayDialog.h"

class PlotOptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit PlotOptionsDialog(QWidget *parent = nullptr);
    QSpinBox *widthBox = nullptr;
    QComboBox *styleBox = nullptr;
    QCheckBox *limitsBox = nullptr;
};

class BlinkDialog : public QDialog {
    Q_OBJECT
public:
    explicit BlinkDialog(QWidget *parent = nullptr) : QDialog(parent) {}
};

// The main tool bar: a row of the given width and 60 pixels high.
class ZenToolBar : public QWidget {
    Q_OBJECT
public:
    explicit ZenToolBar(QWidget *parent = nullptr);
    QSpinBox *cubeCenterSpin = nullptr;
    QPushButton *movieButton = nullptr; // checkable
    void enableArithmeticButtons(bool) {}
    void adaptToCurrentBuffer() {}
    void showImageLimits(class ZenBaseBuffer *) {}
    void showSpecYLimits(class ZenBaseBuffer *) {}
    // The current buffer's image zoom one level up or down (no bound),
    // shown in the zoom box and applied.
    void incZoom();
    void decZoom();
    void zoomCurrentBuffer(double factor);
    // The edit text of the image zoom box.
    QString zoomText = QStringLiteral("100%");
    void setZoomEditText(const QString &text) { zoomText = text; }
    // The factor as a percentage: 6 significant digits above 40 %, else 3.
    void setZoomText(double factor);
    // "Fit window", "Fit width" and "Fit height" give modes 1 to 3 (factor
    // 0); otherwise the percentage / 100 with mode 0 (0 when no number).
    double getZoomFromCombo(int &mode) const;

    // The spectrum limit fields: recording stand-ins (calls counted, the
    // last enable state kept, -1 before the first call).
    int specXLimitsShown = 0;
    int specXLimitsCleared = 0;
    int specLimitsEnabled = -1;
    void showSpecXLimits() { ++specXLimitsShown; }
    void clearSpecXLimits() { ++specXLimitsCleared; }
    void enableSpecLimits(bool on) { specLimitsEnabled = on ? 1 : 0; }
signals:
    void orientationChanged();

    // The volume view's channel range fields.
public:
    QString zMinText, zMaxText;
    void setZMinText(const QString &text) { zMinText = text; }
    void setZMaxText(const QString &text) { zMaxText = text; }
signals:
    void updateZRange3D(double min, double max);
};

#include "txFitsExtensionDialog.h"

// The save-as-image chooser: a save dialog titled "Zizuziv - Save as image"
// in the save folder, offering "*." and each writable image format (png
// first); the chosen filter goes to *selectedFilter. Empty when cancelled.
QString getSaveImageFileName(QString *selectedFilter);
