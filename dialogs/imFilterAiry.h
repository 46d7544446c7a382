#pragma once
// The Airy pattern of a telescope, centred in an image of the chosen size.
#include "imRedGeneric.h"

class QDoubleSpinBox;
class QGridLayout;
class QSpinBox;

class imFilterAiry : public imRedGeneric {
    Q_OBJECT
public:
    explicit imFilterAiry(QWidget *parent);
    static void createAndShow(QWidget *parent);

    QGridLayout *grid = nullptr;
    QSpinBox *sizeX = nullptr, *sizeY = nullptr;
    QDoubleSpinBox *diameter = nullptr, *pixelScale = nullptr, *wavelength = nullptr;

public slots:
    void accepted() override;
};
