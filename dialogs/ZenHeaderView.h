#pragma once
// The FITS header viewer: a non-modal dialog that shows the header of one
// array as text, one 80-character card per line, with an incremental search,
// a highlight of the card under the mouse pointer and a button that opens
// the world-coordinate dialog. The main window keeps one for the current
// buffer; the extension dialog owns the variant without that button, for
// headers of file units that no variable holds.
#include <QDialog>
#include <QString>
#include <QTextEdit>

class Fits;
class QLabel;
class QLineEdit;
class QPushButton;

// The text area: highlights the card under the mouse pointer.
class ZenHeaderContent : public QTextEdit {
    Q_OBJECT
public:
    explicit ZenHeaderContent(QWidget *parent = nullptr);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
};

class ZenHeaderView : public QDialog {
    Q_OBJECT
public:
    explicit ZenHeaderView(QWidget *parent = nullptr);

    // Shows the header of `fits` and the dialog; a null pointer does nothing.
    virtual void showHeader(Fits *fits);

    ZenHeaderContent *content = nullptr;
    QPushButton *closeButton = nullptr;
    QLineEdit *searchEdit = nullptr;
    QLabel *searchLabel = nullptr;
    QPushButton *nextButton = nullptr;
    QPushButton *wcsButton = nullptr;
    // The font last applied to the text area.
    QString fontFamily;
    int fontSize = 0;

public slots:
    void dosearch(const QString &text);
    void dosearchagain();
    void fontchanged();
    void editWCS();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The header text cut into 80-character lines.
    void setHeaderText(const char *header);
};

// The variant for file units: no "Edit WCS", no lock, brought to the front.
class ZenHeaderViewExt : public ZenHeaderView {
    Q_OBJECT
public:
    explicit ZenHeaderViewExt(QWidget *parent = nullptr);
    void showHeader(Fits *fits) override;
};
