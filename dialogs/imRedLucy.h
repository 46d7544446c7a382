#pragma once
// Lucy deconvolution of the current array with a point spread function
// held by a variable; the threshold goes only when the user edited it.
#include "imRedGeneric.h"

class QComboBox;

class imRedLucy : public imRedGeneric {
    Q_OBJECT
public:
    explicit imRedLucy(QWidget *parent);
    static void createAndShow(QWidget *parent);

    QLineEdit *thresholdEdit = nullptr;
    QSpinBox *iterationsBox = nullptr;
    QComboBox *psfChoice = nullptr;

public slots:
    void accepted() override;
};
