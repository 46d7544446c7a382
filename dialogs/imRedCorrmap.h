#pragma once
// The cross-correlation of the current cube with a template spectrum.
#include "imRedGeneric.h"

class QComboBox;

class imRedCorrmap : public imRedGeneric {
    Q_OBJECT
public:
    explicit imRedCorrmap(QWidget *parent);
    static void createAndShow(QWidget *parent);

    QComboBox *templateChoice = nullptr;

public slots:
    void accepted() override;
};
