/*
 * Builds one nested command that finds stars in the current image, combines them into a point
 * spread function and multiplies it by a cosine bell. The constructor collects the finder's
 * limits, the star count and the two bell sizes, and leaves the fields null when there is no
 * current buffer. accepted() reads the image size afresh, so the bell fits the array that is
 * current at that moment.
 */
#include "imRedCreatePSF.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ZenMainWindow.h"

imRedCreatePSF::imRedCreatePSF(QWidget *parent) : imRedGeneric(parent) {
    if (!zenMainWindow || !zenMainWindow->currentDataBuffer) return;
    functionName = QStringLiteral("psf");
    thresholdEdit = realEdit("5");
    fwhmEdit = realEdit("5");
    starsSpin = spinBox(1, 1000, 10);
    bellSize1Spin = spinBox(1, 32000, 10);
    bellSize2Spin = spinBox(1, 32000, 15);
    auto *grid = new QGridLayout;
    addRow(grid, "find parameters:", nullptr);
    addRow(grid, "Low threshold:", thresholdEdit);
    addRow(grid, "FWHM [pixels]:", fwhmEdit);
    addRow(grid, "Number of stars:", starsSpin);
    addRow(grid, "Size of cosine bell:", bellSize1Spin, bellSize2Spin);
    mainLayout->addLayout(grid);
    QWidget *chain[] = {thresholdEdit, fwhmEdit, starsSpin, bellSize1Spin, bellSize2Spin};
    for (int i = 1; i < 5; ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
    thresholdEdit->selectAll();
    thresholdEdit->setFocus();
    addButtonRow(bellSize2Spin, true, true);
}

void imRedCreatePSF::createAndShow(QWidget *parent) { (new imRedCreatePSF(parent))->show(); }

void imRedCreatePSF::accepted() {
    txint64 naxis[4];
    // thresholdEdit stands for all the fields, which are created together.
    if (!thresholdEdit || !currentArrayAxes(naxis)) return finish();
    const QString cur = currentBufferName();
    const QString target = storeInNewBuffer() ? newBuffer() : cur;
    const QString sep = QStringLiteral(", ");
    const int n1 = int(naxis[1]), n2 = int(naxis[2]);
    // For a 512 by 512 image a, target p and the presets: "p = psf(a, resize(find(a, 5, 5), 2,
    // 10), /median) * cosbell(257, 257, 10, 15, naxis1 = 512, naxis2 = 512)".
    queueAndClose(target + QStringLiteral(" = psf(") + cur + sep + QStringLiteral("resize(find(") + cur + sep +
                  thresholdEdit->text() + sep + fwhmEdit->text() + QStringLiteral("), 2, ") + spinText(starsSpin) +
                  QStringLiteral("), /median)") + QStringLiteral(" * cosbell(") + QString::number(n1 / 2 + 1) + sep +
                  QString::number(n2 / 2 + 1) + sep + spinText(bellSize1Spin) + sep + spinText(bellSize2Spin) +
                  QStringLiteral(", naxis1 = ") + QString::number(n1) + QStringLiteral(", naxis2 = ") +
                  QString::number(n2) + QLatin1Char(')'));
}
