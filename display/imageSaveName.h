#pragma once
// The name under which a picture is saved: asked with the save-as-image
// chooser, the chosen filter's suffix added when the name lacks it, and a
// file under that longer name replaced only when the user says so.
#include <QString>

class QWidget;

// Empty when the chooser was cancelled or the user declined to replace.
QString askImageSaveName(QWidget *parent);
