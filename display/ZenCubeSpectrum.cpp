#include "ZenCubeSpectrum.h"

ZenCubeSpectrum::ZenCubeSpectrum(QWidget *parent) : QWidget(parent) {
    viewer = new ZenCubeSpectrumViewer(this);
}
