#pragma once
// A two-dimensional Gaussian of the chosen size, centre and widths.
#include "imFilterGeneric.h"

class imFilterGauss : public imFilterGeneric {
    Q_OBJECT
public:
    explicit imFilterGauss(QWidget *parent);
    static void createAndShow(QWidget *parent);

    QLineEdit *fwhm1 = nullptr, *fwhm2 = nullptr, *angle = nullptr;

public slots:
    void accepted() override;
};
