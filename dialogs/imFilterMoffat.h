#pragma once
// A Moffat profile of the chosen size, centre, power index and widths.
#include "imFilterGeneric.h"

class imFilterMoffat : public imFilterGeneric {
    Q_OBJECT
public:
    explicit imFilterMoffat(QWidget *parent);
    static void createAndShow(QWidget *parent);

    QLineEdit *power = nullptr, *fwhm1 = nullptr, *fwhm2 = nullptr, *angle = nullptr;

public slots:
    void accepted() override;
};
