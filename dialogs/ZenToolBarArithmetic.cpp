// The tool bar's buffer arithmetic: six buttons combine the current buffer
// with an array variable, a number or a FITS file through one command line.
// Array operands are first resized to the current buffer's first two axes.
#include "ZenToolBar.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QToolButton>

#include "Fits.h"
#include "ZenMainView.h"
#include "ZenMainWindow.h"
#include "ZenSettings.h"
#include "dataLock.h"
#include "davave_thread.h"
#include "davaveType.h"
#include "qtdavave.h"
#include "txOutput.h"
#include "variables.h"

void ZenToolBar::enableArithmeticButtons(bool on) {
    for (QToolButton *b : {addButton, subtractButton, multiplyButton, divideButton, powerButton,
                           convolveButton})
        b->setEnabled(on);
}

// The operation is recorded first, then the button's own drop-down opens
// below it at once (the same menu also opens when the button is held).
void ZenToolBar::openArithMenu(int operation, QToolButton *button) {
    arithOperation = operation;
    button->showMenu();
}

void ZenToolBar::plusButtonClicked() { openArithMenu(1, addButton); }
void ZenToolBar::minusButtonClicked() { openArithMenu(2, subtractButton); }
void ZenToolBar::mulButtonClicked() { openArithMenu(3, multiplyButton); }
void ZenToolBar::divButtonClicked() { openArithMenu(4, divideButton); }
void ZenToolBar::powButtonClicked() { openArithMenu(5, powerButton); }
void ZenToolBar::convButtonClicked() { openArithMenu(6, convolveButton); }

void ZenToolBar::createArithPopupMenu() {
    arithMenu->clear();
    {
        DataReadLocker lock(&dataLock());
        arithMenuCapacity = variableSlotCount();
        for (int i = 0; i < arithMenuCapacity; ++i) {
            if (variableName(i).empty() || peekVariableRow(i).type != typeFits) continue;
            arithMenu->addAction(QString::fromStdString(variableName(i)))->setData(i);
        }
    }
    arithMenu->addSeparator();
    if (arithOperation < 6) arithMenu->addAction(QStringLiteral("Number..."))->setData(arithMenuCapacity);
    arithMenu->addAction(QStringLiteral("File..."))->setData(arithMenuCapacity + 1);
}

namespace {

// The file name as a FITS-file literal of the language: between two "'",
// every "'" preceded by a backslash. The scanner keeps every other
// character, so a name that ends in a backslash (which would escape the
// closing quote) or holds a line break cannot be written: null then.
QString fitsFileLiteral(const QString &name) {
    if (name.endsWith(QLatin1Char('\\')) || name.contains(QLatin1Char('\n')) ||
        name.contains(QLatin1Char('\r'))) {
        tx_output("Cannot use the file name \"%s\" in a command.\n", name.toUtf8().constData());
        return QString();
    }
    QString escaped = name;
    escaped.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

} // namespace

void ZenToolBar::doArithmetics(QAction *action) {
    // 1.
    ZenMainWindow *mw = zenMainWindow;
    if (!action || !mw || !mw->mainView || !mw->getCurrentBuffer()) return;
    const int idx = action->data().toInt();
    const int targetIndex = mw->getCurrentBufferIndex();
    QString target;
    {
        DataReadLocker lock(&dataLock());
        if (targetIndex >= 0 && targetIndex < variableSlotCount())
            target = QString::fromStdString(variableName(targetIndex));
    }
    if (target.isEmpty()) return;

    // 2. The operand; the lock is not held while a dialog is open.
    QString operand;
    bool isNumber = false;
    if (idx >= 0 && idx < arithMenuCapacity) {
        DataReadLocker lock(&dataLock());
        if (idx < variableSlotCount() && !variableName(idx).empty() &&
            peekVariableRow(idx).type == typeFits)
            operand = QString::fromStdString(variableName(idx));
    } else if (idx == arithMenuCapacity) {
        bool ok = false;
        lastArithNumber = QInputDialog::getDouble(this, QStringLiteral("Zizuziv Arithmetics"),
                                                  QStringLiteral("Enter a number:"), lastArithNumber,
                                                  -1e30, 1e30, 20, &ok);
        if (ok) {
            operand = QString::number(lastArithNumber, 'g', 6);
            isNumber = true;
        }
    } else if (idx == arithMenuCapacity + 1) {
        const QString file = QFileDialog::getOpenFileName(
            this, QStringLiteral("Zizuziv - Open File"), settings.openpath,
            QStringLiteral("Fits files (*.fits *.fts *.fits.gz *.fts.gz);;All files (*)"));
        if (!file.isEmpty()) {
            settings.openpath =
                QFileInfo(file).absoluteFilePath().replace(QLatin1Char('\\'), QLatin1Char('/'));
            operand = fitsFileLiteral(file);
        }
    }
    // 3.
    if (operand.isEmpty()) return;

    // 4. Arrays are brought to the size of the target.
    QString part = operand;
    if (!isNumber) {
        txint64 n1 = 0, n2 = 0;
        {
            DataReadLocker lock(&dataLock());
            if (targetIndex < variableSlotCount()) {
                const conValue &v = peekVariableRow(targetIndex);
                if (v.type == typeFits && v.fvalue) {
                    n1 = v.fvalue->naxis[1];
                    n2 = v.fvalue->naxis[2];
                }
            }
        }
        part = QStringLiteral("resize(") + operand + QStringLiteral(", ") + QString::number(n1) +
               QStringLiteral(", ") + QString::number(n2) + QStringLiteral(")");
    }

    // 5.
    QString command;
    switch (arithOperation) {
    case 1: command = target + QStringLiteral(" += ") + part; break;
    case 2: command = target + QStringLiteral(" -= ") + part; break;
    case 3: command = target + QStringLiteral(" *= ") + part; break;
    case 4: command = target + QStringLiteral(" /= ") + part; break;
    case 5: command = target + QStringLiteral(" = ") + target + QStringLiteral(" ^ ") + part; break;
    case 6:
        command = target + QStringLiteral(" = convolve(") + target + QStringLiteral(", ") + part +
                  QStringLiteral(")");
        break;
    default: return;
    }
    // 6.
    if (davaveConsole) davaveConsole->executeCommand(command);
}
