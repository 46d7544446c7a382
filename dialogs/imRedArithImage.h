#pragma once
// Combines the current array with another array variable: add, subtract,
// multiply, divide, power, convolve, matrix multiply.
#include "imRedGeneric.h"

class QComboBox;

class imRedArithImage : public imRedGeneric {
    Q_OBJECT
public:
    explicit imRedArithImage(QWidget *parent);
    static void createAndShow(QWidget *parent);

    QComboBox *operationCombo = nullptr;
    QComboBox *operandCombo = nullptr;

public slots:
    void accepted() override;
};

// The "Operation:" combo of the arithmetic dialogs with its first `count`
// items ("add" ... "matrix multiply").
QComboBox *arithmeticOperations(int count);
// The command of operation `op` (the combo's index) with the operand text:
// compound assignments in place for the four basic operations, else an
// assignment of the operator expression or convolve (to NEW or to CUR).
QString arithmeticCommand(int op, const QString &cur, const QString &newName, const QString &operand);
