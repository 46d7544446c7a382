#pragma once
// The options of the viewing tools' cuts plot: the kind of cut, its width in
// pixels and whether the plot takes its value range from the display. The
// main window connects the controls to the cuts plot, so each change acts
// at once; "Close" and Escape only hide the dialog.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

class PlotOptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit PlotOptionsDialog(QWidget *parent);

    QComboBox *styleBox = nullptr;  // "horizontal", "vertical", "radial average"
    QSpinBox *widthBox = nullptr;   // 1 to 300 " Pixels", step 5, 30
    QCheckBox *limitsBox = nullptr; // "Plot limits from display", unchecked
    QPushButton *closeButton = nullptr;

    // Gives the labels one size (the largest preferred width, 1.5 times the
    // largest preferred height), right-aligns them and stacks the second
    // and third 5 pixels apart below the first, at its x.
    static void alignLabels(QLabel *first, QLabel *second = nullptr, QLabel *third = nullptr);
};
