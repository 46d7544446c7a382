#pragma once
// The image display dialog: brightness and contrast of the current buffer
// (acting at once) and a value to ignore when images are scaled and cube
// spectra computed (applied by the main window when "Close" is pressed).
// The dialog has no logic of its own: the main window and the buffers
// reach its controls directly.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;

class ImageDisplay : public QDialog {
    Q_OBJECT
public:
    explicit ImageDisplay(QWidget *parent);

    QSlider *brightnessSlider = nullptr;  // 0 to 999, 500
    QSlider *contrastSlider = nullptr;    // 0 to 999, 99
    QSpinBox *contrastBox = nullptr;      // follows its slider both ways
    QSpinBox *brightnessBox = nullptr;
    QCheckBox *ignoreBox = nullptr;       // "Ignore value of:", checked
    QLineEdit *ignoreValueEdit = nullptr; // "-1e10", enabled while ignoreBox is checked
    QPushButton *closeButton = nullptr;
};
