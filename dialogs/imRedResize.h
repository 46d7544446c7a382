#pragma once
// Cuts or pads the current array to new axis lengths.
#include "imRedGeneric.h"

class QVBoxLayout;

class imRedResize : public imRedGeneric {
    Q_OBJECT
public:
    explicit imRedResize(QWidget *parent);
    static void createAndShow(QWidget *parent);

    QSpinBox *xSizeSpin = nullptr, *ySizeSpin = nullptr, *zSizeSpin = nullptr;

public slots:
    void accepted() override;
};

// The three "X axis:", "Y axis:", "Z axis:" rows of the resize and rebin
// dialogs in a grid added to the layout: spin boxes from 1 to 32000 (the Z
// one to `zMaximum`) holding the axis lengths, the first focused. Without
// a third axis the Z spin box is disabled, its label too when
// `labelFollows`.
void addAxisSizeRows(QVBoxLayout *layout, const txint64 naxis[4], int zMaximum, bool labelFollows, QSpinBox *&x,
                     QSpinBox *&y, QSpinBox *&z);
