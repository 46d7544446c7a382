#pragma once
// The middle class of the model-image dialogs with a centre (Gauss,
// ellipse, Moffat): the image size and centre fields, preset from the
// current array. Its subclasses add their shape rows to `grid`.
#include "imRedGeneric.h"

class QGridLayout;
class QLineEdit;
class QSpinBox;

class imFilterGeneric : public imRedGeneric {
    Q_OBJECT
public:
    explicit imFilterGeneric(QWidget *parent);

    QGridLayout *grid = nullptr;
    QSpinBox *sizeX = nullptr, *sizeY = nullptr;
    QLineEdit *centerX = nullptr, *centerY = nullptr;

protected:
    // CX ", " CY ", " with an empty centre text taken as 0.
    QString centerArguments() const;
};

// A new grid whose row 0 is the "Size of array:" row of the model-image
// dialogs: two spin boxes of 1 to 50000 holding NAXIS1 and NAXIS2 of the
// current array, clamped into the range. Null (nothing built) without a
// current array; `naxis` receives its axis lengths.
QGridLayout *filterSizeGrid(QSpinBox *&sizeX, QSpinBox *&sizeY, txint64 naxis[4]);
// "naxis1 = " NX ", naxis2 = " NY: the image size, set for the one call.
QString filterSizeArguments(const QSpinBox *sizeX, const QSpinBox *sizeY);
// The second width (or minor axis) and the angle, each followed by ", ":
// the width only when its value is above 0, the angle only after it and
// when its value is not 0. Empty when the profile is circular.
QString filterShapeArguments(const QString &second, const QString &angle);
