#pragma once
// Replaces the undefined (non-finite) values of the current array by a
// number.
#include "imRedGeneric.h"

class imRedCblank : public imRedGeneric {
    Q_OBJECT
public:
    explicit imRedCblank(QWidget *parent);
    static void createAndShow(QWidget *parent);

    QLineEdit *valueEdit = nullptr;

public slots:
    void accepted() override;
};
