#pragma once
// The About dialog: the program's version and revision, a picture, the logo
// and one sentence on what the program is. A double click on the picture
// starts the falling-blocks game (the main window connects it).
#include <QDialog>

class QLabel;
class QPushButton;
class ZenSimplestButton;

class About : public QDialog {
    Q_OBJECT
public:
    explicit About(QWidget *parent);

    ZenSimplestButton *picture = nullptr;
    QLabel *versionLabel = nullptr;
    QLabel *descriptionLabel = nullptr;
    QPushButton *okButton = nullptr;
};

// The program's version string, as the About dialog shows it.
extern const char *const programVersion;
