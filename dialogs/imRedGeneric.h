#pragma once
// The base of the image-reduction and filter dialogs: a small form that
// turns a request on the current buffer into one command line, queued
// through the console. It gives the "Current buffer is:" line, the
// optional "Store result in new buffer" button, the Help / Cancel / Ok row,
// the title and help page made of the function name, and the zero-value
// rule for numeric fields. Subclasses add their fields to mainLayout, end
// their constructor with addButtonRow and override accepted().
#include <QDialog>
#include <QString>

#include "txTypes.h"

class Fits;
class QGridLayout;
class QLineEdit;
class QSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

class imRedGeneric : public QDialog {
    Q_OBJECT
public:
    explicit imRedGeneric(QWidget *parent);
    ~imRedGeneric() override;

    QVBoxLayout *mainLayout = nullptr;
    QString functionName;
    QLabel *bufferLabel = nullptr;
    QRadioButton *newBufferButton = nullptr;

    // The axis lengths of the current array (index 0 the axis count, 1 to
    // 3 the lengths), read under the read side of the data lock; false
    // when the current data buffer is missing or holds no array.
    static bool currentArrayAxes(txint64 naxis[4]);
    // The current data buffer exists and holds an array.
    static bool haveCurrentArray();
    // The name of the current buffer's variable (empty without one).
    static QString currentBufferName();

    // Field helpers of the family.
    // The text, or `empty` when it is empty.
    static QString textOr(const QString &text, const char *empty);
    // The text read as a real number in the C locale, 0 when it is none.
    static double textValue(const QString &text);
    // A label in column 0 and the field (or a horizontal box of fields) in
    // column 1 of a new last row of the grid; returns the label.
    static QLabel *addRow(QGridLayout *grid, const char *label, QWidget *field);
    static QLabel *addRow(QGridLayout *grid, const char *label, QWidget *first, QWidget *second);
    // Line edits with a real-number, respectively integer, validator.
    static QLineEdit *realEdit(const char *text);
    static QLineEdit *integerEdit(const char *text);
    // An integer spin box with its range and value (clamped into the range).
    static QSpinBox *spinBox(txint64 minimum, txint64 maximum, txint64 value);
    // A spin box's value in decimal.
    static QString spinText(const QSpinBox *spin);

public slots:
    // Titles the dialog "Zizuziv: " and the function name and shows it
    // without blocking.
    void show();
    // Asks for the help page "function_" name ".html".
    void help();
    // Composes and queues the dialog's command; the base does nothing.
    virtual void accepted();

protected:
    // The Help (shown when `withHelp`) / Cancel / Ok row, preceded by the
    // "Store result in new buffer" button when `withNewBuffer`; `lastField`
    // ends the dialog's own tab chain (null when it has none). Fixes the
    // dialog's size.
    void addButtonRow(QWidget *lastField, bool withHelp, bool withNewBuffer);

    // "0" for a text whose value is 0, is empty or is no number; any other
    // text as typed.
    static QString numberOrZero(const QString &text);

    // The new-buffer button exists and is checked.
    bool storeInNewBuffer() const;
    // Where a function-form result goes: a fresh buffer name when the
    // new-buffer button is checked, else the current buffer's name.
    QString target() const;
    // A fresh buffer name for a command about to be queued.
    static QString newBuffer();
    // The call of `name` on the current buffer with `arguments` (the text
    // after the buffer's name, each argument led by ", "): the function
    // form into a new buffer when the new-buffer button is checked, else
    // the procedure form, which changes the current buffer in place.
    QString inPlaceOrNew(const QString &name, const QString &arguments) const;
    // Queues one line through the console's execute entry.
    static void execute(const QString &line);
    // Hides the dialog and deletes it once control is back in the event
    // loop; nothing of it is used after this.
    void finish();
    // execute(line), then finish().
    void queueAndClose(const QString &line);

    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *helpButton = nullptr;
};

// The array of the main window's current data buffer, or null. Call with
// the read side of the data lock held.
Fits *currentDataArray();
