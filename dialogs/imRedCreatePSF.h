#pragma once
// An empirical point spread function from the stars of the current image:
// the star finder's positions, cut to the chosen number of stars, combined
// by their median and windowed by a cosine bell centred in the image.
#include "imRedGeneric.h"

class imRedCreatePSF : public imRedGeneric {
    Q_OBJECT
public:
    explicit imRedCreatePSF(QWidget *parent);
    static void createAndShow(QWidget *parent);

    QLineEdit *thresholdEdit = nullptr, *fwhmEdit = nullptr;
    QSpinBox *starsSpin = nullptr, *bellSize1Spin = nullptr, *bellSize2Spin = nullptr;

public slots:
    void accepted() override;
};
