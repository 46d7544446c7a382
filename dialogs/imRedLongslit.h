#pragma once
// A pseudo long slit through a cube, or a one-dimensional cut through an
// image, along a line through a centre at an angle with a width. While the
// dialog is open the slit is drawn on the current image and follows the
// fields; drags of the drawn slit come back into the fields.
#include "imRedGeneric.h"

class imRedLongslit : public imRedGeneric {
    Q_OBJECT
public:
    explicit imRedLongslit(QWidget *parent);
    static void createAndShow(QWidget *parent);

    QSpinBox *centerXBox = nullptr, *centerYBox = nullptr, *widthBox = nullptr;
    QLineEdit *angleEdit = nullptr;
    QPushButton *zeroButton = nullptr, *ninetyButton = nullptr;
    bool cube = false;

signals:
    void longslitChangedValues(int x, int y, double angle, int width);

public slots:
    void accepted() override;
    void reject() override;
    void someValueChanged(const QString &);
    void angleChanged(double angle);
    void centerChanged(int x, int y);
    void zeroDegPressed();
    void ninetyDegPressed();
};
