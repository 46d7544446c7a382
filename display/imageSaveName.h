#pragma once
// The name under which a picture is saved: asked with the save-as-image
// chooser, the chosen filter's suffix added when the name lacks it, and a
// file under that longer name replaced only when the user says so.
#include <QString>

class QImage;
class QWidget;

// Empty when the chooser was cancelled or the user declined to replace.
QString askImageSaveName(QWidget *parent);

// Writes the picture under `name` in the format its suffix names, through a
// new file beside it that replaces an old one only when the whole picture
// is written. False with `error` (the reason, and whether an old file
// stands) when it is not.
bool writePictureFile(const QImage &picture, const QString &name, QString *error);
