#pragma once
// Adaptive Voronoi binning of an image to a target signal-to-noise ratio.
#include "imRedGeneric.h"

class QComboBox;

class imRedVoronoi : public imRedGeneric {
    Q_OBJECT
public:
    explicit imRedVoronoi(QWidget *parent);
    static void createAndShow(QWidget *parent);

    QLineEdit *snEdit = nullptr;
    QComboBox *signalChoice = nullptr, *noiseChoice = nullptr, *applyChoice = nullptr;

public slots:
    void accepted() override;
};
