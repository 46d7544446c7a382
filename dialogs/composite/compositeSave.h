#pragma once
// Saving the picture of a colour-composite dialog: the save-as-image
// chooser, the chosen filter's suffix added when the name lacks it, and the
// save folder remembered.
#include <QImage>

class QWidget;

// Returns false when the chooser was cancelled, the user declined to
// replace a file, or the write failed (reported on the console).
bool saveCompositePicture(QWidget *parent, const QImage &picture);
