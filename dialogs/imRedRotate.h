#pragma once
// Rotation of the current array by an angle about a centre.
#include "imRedGeneric.h"

class imRedRotate : public imRedGeneric {
    Q_OBJECT
public:
    explicit imRedRotate(QWidget *parent);
    static void createAndShow(QWidget *parent);

    QLineEdit *angleEdit = nullptr, *centerXEdit = nullptr, *centerYEdit = nullptr;

public slots:
    void accepted() override;
};
