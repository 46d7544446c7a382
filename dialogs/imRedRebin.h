#pragma once
// Resamples the current array to new axis lengths.
#include "imRedGeneric.h"

class imRedRebin : public imRedGeneric {
    Q_OBJECT
public:
    explicit imRedRebin(QWidget *parent);
    static void createAndShow(QWidget *parent);

    QSpinBox *xSizeSpin = nullptr, *ySizeSpin = nullptr, *zSizeSpin = nullptr;

public slots:
    void accepted() override;
};
