/*
 * Wraps one display in a widget that keeps it at full size, offers a file dialog and passes setter
 * calls on to it. The calls go straight through, so scaling, zoom, limits and colours live in the
 * display alone. In the other direction, the display's colour signal comes back to this widget,
 * which has the picture recoloured.
 */
#include "ZenDisplayWidget.h"

#include <QApplication>
#include <QFileDialog>
#include <QResizeEvent>

#include "ZenDisplay.h"
#include "ZenSettings.h"

// The display is a Qt child of this widget and is deleted with it. Others can connect to the
// display only after this constructor has made its own connection, which Qt then calls first.
ZenDisplayWidget::ZenDisplayWidget(QWidget *parent) : QWidget(parent) {
    display = new ZenDisplay(this);
    // The first receiver: the picture carries the new colours before any
    // later receiver of the signal runs.
    connect(display, &ZenDisplay::colourtableChanged, this, &ZenDisplayWidget::newColourtable);
}

void ZenDisplayWidget::resizeEvent(QResizeEvent *event) {
    display->setGeometry(0, 0, event->size().width(), event->size().height());
}

// The chosen path is stored before loading, so the next dialog starts from it even if the file
// cannot be read. The result of loadFile is not needed here: it shows its own message for an
// invalid file. The wait cursor set here nests with the one loadFile sets.
void ZenDisplayWidget::LoadClicked() {
    QFileDialog dialog(this, QStringLiteral("Zizuziv - Open File"), settings.openpath);
    dialog.setNameFilters({QStringLiteral("All files (*)"),
                           QStringLiteral("Fits files (*.fits *.fts *.fits.gz *.fts.gz)"),
                           QStringLiteral("Bitmaps (*.bmp *.png *.jpg *.jpeg)")});
    if (dialog.exec() != QDialog::Accepted) return;
    for (const QString &file : dialog.selectedFiles()) {
        settings.openpath = file;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        display->loadFile(file.toUtf8().constData());
        QApplication::restoreOverrideCursor();
    }
}

void ZenDisplayWidget::setScaling(int i) { display->setScaling(i); }
void ZenDisplayWidget::setColourmap(int i) { display->setColourmap(i); }
void ZenDisplayWidget::ScaleImage() { display->ScaleImage(); }
void ZenDisplayWidget::setScaleMin(double min) { display->setScaleMin(min); }
void ZenDisplayWidget::setScaleMax(double max) { display->setScaleMax(max); }
void ZenDisplayWidget::setZoom(int i) { display->setZoom(i); }
void ZenDisplayWidget::incZoom() { display->incZoom(); }
void ZenDisplayWidget::decZoom() { display->decZoom(); }
void ZenDisplayWidget::newColourtable() { display->newColourtable(); }
void ZenDisplayWidget::setBrightnessContrast(int i, int j) { display->setBrightnessContrast(i, j); }
void ZenDisplayWidget::setBrightness(int i) { display->setBrightness(i); }
void ZenDisplayWidget::setContrast(int i) { display->setContrast(i); }
void ZenDisplayWidget::setInvertColourMap(bool b) { display->setInvertColourMap(b); }
