#pragma once
// Subtraction of a smoothed copy of the current array from it.
#include "imRedGeneric.h"

class QButtonGroup;

class imRedSmoothSubtract : public imRedGeneric {
    Q_OBJECT
public:
    explicit imRedSmoothSubtract(QWidget *parent);
    static void createAndShow(QWidget *parent);

    QLineEdit *widthEdit = nullptr;
    QButtonGroup *methodGroup = nullptr;
    QRadioButton *gaussButton = nullptr, *boxcarButton = nullptr, *medianButton = nullptr;

public slots:
    void accepted() override;
};
