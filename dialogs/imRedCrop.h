#pragma once
// Cuts a sub-range out of the current array.
#include "imRedGeneric.h"

class imRedCrop : public imRedGeneric {
    Q_OBJECT
public:
    explicit imRedCrop(QWidget *parent);
    static void createAndShow(QWidget *parent);

    QSpinBox *xFromSpin = nullptr, *xToSpin = nullptr, *yFromSpin = nullptr, *yToSpin = nullptr;
    QSpinBox *zFromSpin = nullptr, *zToSpin = nullptr;

public slots:
    void accepted() override;
};
