#pragma once
// Shift of the current array by pixel offsets, optionally wrapping round.
#include "imRedGeneric.h"

class imRedShift : public imRedGeneric {
    Q_OBJECT
public:
    explicit imRedShift(QWidget *parent);
    static void createAndShow(QWidget *parent);

    QLineEdit *xShiftEdit = nullptr, *yShiftEdit = nullptr, *zShiftEdit = nullptr;
    QRadioButton *wrapButton = nullptr;
    bool isCube = false;

public slots:
    void accepted() override;
};
