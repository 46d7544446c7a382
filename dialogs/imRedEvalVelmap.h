#pragma once
// A velocity map evaluated back into a cube like the original data.
#include "imRedGeneric.h"

class QComboBox;

class imRedEvalVelmap : public imRedGeneric {
    Q_OBJECT
public:
    explicit imRedEvalVelmap(QWidget *parent);
    static void createAndShow(QWidget *parent);

    QComboBox *dataChoice = nullptr, *velmapChoice = nullptr;

public slots:
    void accepted() override;
};
