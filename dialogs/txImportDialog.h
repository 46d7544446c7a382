#pragma once
// How a text file is to be read into a buffer: as a string array (one
// element per line) or as a numeric table with a number of columns, a
// column separator, a comment character and a number of leading lines to
// skip. The preview greys the skipped and comment lines and marks every
// separator. The dialog changes nothing itself: the main window's import
// action reads its choices after OK and queues one import command.
#include <QDialog>
#include <QString>

class PreviewHighlighter;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTextEdit;

class txImportDialog : public QDialog {
    Q_OBJECT
public:
    txImportDialog(QWidget *parent, const QString &fileName);

    QString fileName;
    QRadioButton *textButton = nullptr;    // "Import as text"
    QRadioButton *numbersButton = nullptr; // "Import as Numbers"
    QPushButton *cancelButton = nullptr;
    QPushButton *okButton = nullptr;
    QSpinBox *columnsBox = nullptr;
    QSpinBox *skipBox = nullptr;
    QComboBox *separatorBox = nullptr;
    QCheckBox *commentBox = nullptr;
    QLineEdit *commentEdit = nullptr;
    QTextEdit *preview = nullptr;
    PreviewHighlighter *highlighter = nullptr;

    // The separator: the first character of the separator list's text
    // (empty when it is empty).
    QString separator() const;
    // The comment character when the comment box is checked, else empty.
    QString comment() const;
    // The import command for the chosen options, assigning to `target`;
    // a null text when the file name cannot be written as a literal.
    QString command(const QString &target) const;

public slots:
    void updatePreview();
    void updatePreview2(const QString &);
    void updatePreview3(int);
};
