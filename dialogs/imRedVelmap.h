#pragma once
// A velocity map of the current cube: a line fitted (or its centroid
// taken) in every spatial pixel.
#include "imRedGeneric.h"

class QButtonGroup;

class imRedVelmap : public imRedGeneric {
    Q_OBJECT
public:
    explicit imRedVelmap(QWidget *parent);
    static void createAndShow(QWidget *parent);

    QLineEdit *wavelengthEdit = nullptr, *fwhmEdit = nullptr, *thresholdEdit = nullptr;
    QButtonGroup *methodGroup = nullptr;
    QRadioButton *gaussfitButton = nullptr, *centroidButton = nullptr;

public slots:
    void accepted() override;
};
