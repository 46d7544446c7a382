#pragma once
// Smoothing of the current array: Gauss, boxcar average or boxcar median,
// over both image axes or along one axis.
#include "imRedGeneric.h"

class QButtonGroup;
class QGroupBox;

class imRedSmooth : public imRedGeneric {
    Q_OBJECT
public:
    explicit imRedSmooth(QWidget *parent);
    static void createAndShow(QWidget *parent);

    QLineEdit *widthEdit = nullptr;
    QButtonGroup *methodGroup = nullptr, *axisGroup = nullptr;
    QRadioButton *gaussButton = nullptr, *boxcarButton = nullptr, *medianButton = nullptr;
    QRadioButton *xyButton = nullptr, *xButton = nullptr, *yButton = nullptr, *zButton = nullptr;
    bool cube = false;

public slots:
    void accepted() override;
};

// The "Smoothing width (pixels):" row, its field and the "Method" box of
// the smoothing dialogs (ids 1 Gauss, 2 boxcar average, 3 boxcar median).
QLineEdit *smoothingWidthRow(QVBoxLayout *layout);
QGroupBox *smoothingMethodBox(QButtonGroup *&group, QRadioButton *&gauss, QRadioButton *&boxcar,
                              QRadioButton *&median);
// The call of smooth (Gauss, the width as typed) or boxcar (the width as
// an integer, ", /median" for the median) on `cur` with `extra` options.
QString smoothingCall(int method, const QString &cur, const QString &width, const QString &extra);
