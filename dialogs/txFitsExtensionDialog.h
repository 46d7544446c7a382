#pragma once
// The chooser of a multi-extension FITS file: lists the primary array and
// every extension (tables with their columns), reading headers only, and
// turns one choice into one load command of the language, queued through
// the console. Run modally; every way out ends with the result Rejected.
#include <QDialog>
#include <QString>

class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;
class ZenHeaderViewExt;

class txFitsExtensionDialog : public QDialog {
    Q_OBJECT
public:
    // newBuffer: assign to a new buffer name, else to the current buffer's
    // variable.
    txFitsExtensionDialog(QWidget *parent, const QString &fileName, bool newBuffer);
    ~txFitsExtensionDialog() override;

    bool newBuffer;
    int extensionNumber = 0;
    int columnNumber = 0;
    QString fileName;
    QPushButton *cancelButton = nullptr;
    QPushButton *readAllButton = nullptr;
    ZenHeaderViewExt *headerView = nullptr;
    QLabel *typeHeading = nullptr;

public slots:
    void updateExtensionNumber(const int &number);
    void updateColumnNumber(const int &number);
    // hdu 0 the primary array, n extension n; column -1 the unit as an
    // image, 0 the whole table, j column j of the table.
    void extensionButtonClicked(int &hdu, int &column);
    void headerButtonClicked(int &hdu, int &column);
    void readAllExtensionsClicked();
    void rejectDialog();
    void closeDialog();

private:
    // A listing button that reports its unit and column when clicked.
    QPushButton *unitButton(const QString &text, QWidget *parent, int hdu, int column, bool header);
    // The variable to assign to (a new buffer name when there is no
    // current buffer).
    QString targetName() const;
    // Queues `name = call(file...)`, remembers the folder and closes.
    void queueAndClose(const QString &call, const QString &arguments);
};
