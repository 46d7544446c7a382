#pragma once
// Wiener deconvolution of the current array with a point spread function
// held by a variable.
#include "imRedGeneric.h"

class QComboBox;

class imRedWien : public imRedGeneric {
    Q_OBJECT
public:
    explicit imRedWien(QWidget *parent);
    static void createAndShow(QWidget *parent);

    QLineEdit *heightEdit = nullptr;
    QComboBox *psfChoice = nullptr;

public slots:
    void accepted() override;
};
