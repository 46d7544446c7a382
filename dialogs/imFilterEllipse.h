#pragma once
// A filled ellipse of the chosen size, centre and axes.
#include "imFilterGeneric.h"

class imFilterEllipse : public imFilterGeneric {
    Q_OBJECT
public:
    explicit imFilterEllipse(QWidget *parent);
    static void createAndShow(QWidget *parent);

    QSpinBox *major = nullptr, *minor = nullptr;
    QLineEdit *angle = nullptr;

public slots:
    void accepted() override;
};
