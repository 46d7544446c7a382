#pragma once
// The preferences: default image scaling limits, the zoom of newly read
// files, whether the viewing tools and the console are shown, the text font
// and the documentation location. "Ok" stores the controls into `settings`;
// the controls keep their values between showings, also after "Cancel".
#include <QDialog>
#include <QString>

class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

class ZenPrefDialog : public QDialog {
    Q_OBJECT
public:
    explicit ZenPrefDialog(QWidget *parent);

    // The initial-zoom list's text, "100%" when it has none.
    QString getInitialZoom() const;

    QPushButton *helpButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *okButton = nullptr;
    QTabWidget *tabs = nullptr;
    QComboBox *limitsList = nullptr;
    QComboBox *zoomList = nullptr;
    QComboBox *toolsList = nullptr;
    QComboBox *consoleList = nullptr;
    QLineEdit *docuEdit = nullptr;
    QSpinBox *sizeBox = nullptr;
    QFontComboBox *fontList = nullptr;
    QLabel *sampleLabel = nullptr;
    QPushButton *browseButton = nullptr;     // "..."
    QPushButton *setDefaultButton = nullptr; // "Set Default"

public slots:
    void accept() override;
    void docuSearchButtonPressed();
    void updateFontSample(int);
    void docuButtonClicked();
};
