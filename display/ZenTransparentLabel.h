#pragma once
// The floating, half-transparent panel of the line fit: the estimates that
// the user has marked, or the fitted values with their errors.
#include <QDialog>

#include "Fits.h"

class QLabel;
class QPushButton;
class ZenTransparentCaption;
class QWidgetWithoutMouse;
class QLabelWithoutMouse;
class ZenView1D;
class ZenWidget1D;

class ZenTransparentLabel : public QDialog {
    Q_OBJECT
public:
    ZenTransparentLabel(ZenWidget1D *owner, ZenView1D *view);

    ZenWidget1D *owner = nullptr;
    ZenView1D *view = nullptr;
};
