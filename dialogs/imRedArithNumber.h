#pragma once
// Combines the current array with a number: add, subtract, multiply,
// divide, power.
#include "imRedGeneric.h"

class QComboBox;

class imRedArithNumber : public imRedGeneric {
    Q_OBJECT
public:
    explicit imRedArithNumber(QWidget *parent);
    static void createAndShow(QWidget *parent);

    QComboBox *operationCombo = nullptr;
    QLineEdit *operandEdit = nullptr;

public slots:
    void accepted() override;
};
