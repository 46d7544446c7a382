#pragma once
// A profile over ellipses of an angle and axis ratio around a centre. While
// the dialog is open the ellipse is drawn on the current image and follows
// the fields; drags of it come back into the fields.
#include "imRedGeneric.h"

class QDoubleSpinBox;

class imRedEllipticalProfile : public imRedGeneric {
    Q_OBJECT
public:
    explicit imRedEllipticalProfile(QWidget *parent);
    static void createAndShow(QWidget *parent);

    QSpinBox *centerXBox = nullptr, *centerYBox = nullptr, *widthBox = nullptr;
    QDoubleSpinBox *angleBox = nullptr;
    QLineEdit *ratioEdit = nullptr;

signals:
    void ellipticalProfileChangedValues(int x, int y, double angle, double ratio, int width);

public slots:
    void accepted() override;
    void reject() override;
    void someValueChanged(const QString &);
    void angleChanged(double angle);
    void ratioChanged(double ratio);
    void centerChanged(int x, int y);
};
