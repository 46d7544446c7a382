#pragma once
// Edits the linear world-coordinate keys of the current array: reference
// pixel, reference value and increment of each of three axes. Ok queues
// setwcs for the first two axes and setfitskey for single keys of the
// third, only for what the user changed. The one modal member of the
// image-reduction family.
#include "imRedGeneric.h"

class QLineEdit;

class imRedSetWCS : public imRedGeneric {
    Q_OBJECT
public:
    explicit imRedSetWCS(QWidget *parent);
    // Opens a new dialog, application-modal, without blocking the caller.
    static void createAndShow(QWidget *parent);

    QLineEdit *crpix1 = nullptr, *crval1 = nullptr, *cdelt1 = nullptr;
    QLineEdit *crpix2 = nullptr, *crval2 = nullptr, *cdelt2 = nullptr;
    QLineEdit *crpix3 = nullptr, *crval3 = nullptr, *cdelt3 = nullptr;
    bool hasAxis2 = false;
    bool hasAxis3 = false;

public slots:
    void accepted() override;

private:
    // The header's values (CRPIX1, CRVAL1, CDELT1, CRPIX2, ...), as read.
    double stored[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    // A field's text when the user changed it, else the stored value in
    // full precision (the field shows only 6 digits).
    QString valueText(int i) const;
    QLineEdit *field(int i) const;
};
