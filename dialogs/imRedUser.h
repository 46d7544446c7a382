#pragma once
// The dialog of a function that a script registered with userDialog: one
// labelled field per registered row (a spin box, a choice of the array
// variables, a real-number field or a plain text field), and on Ok a call
// of the function with the fields' texts as its arguments.
#include <QList>
#include <QMap>
#include <QString>

#include "imRedGeneric.h"

class QLabel;
class QWidget;

class imRedUser : public imRedGeneric {
    Q_OBJECT
public:
    enum FieldKind { IntegerField, ArrayField, RealField, TextField };
    struct Field {
        QWidget *control = nullptr;
        FieldKind kind = TextField;
    };

    explicit imRedUser(QWidget *parent);
    // Opens the dialog of the registered name; nothing when it is not
    // registered.
    static void createAndShow(QWidget *parent, const QString &name);

    // The control of each row and its kind, by row number.
    QMap<int, Field> fields;
    QList<QLabel *> rowLabels;

    // The kind a registered kind text stands for.
    static FieldKind kindOf(const QString &text);

public slots:
    void accepted() override;
    // Builds the form of the registered name and shows the dialog; the
    // dialog stays hidden when the name is not registered.
    void show(const QString &which);

private:
    // The text a row contributes to the call.
    QString rowText(const Field &field) const;
};
