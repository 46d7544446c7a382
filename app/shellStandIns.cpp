#include "shellStandIns.h"

#include <QDir>
#include <QFileDialog>
#include <QImageWriter>
#include <QPalette>

#include "ZenMainWindow.h"
#include "ZenSettings.h"
#include "bufferNames.h"
#include "davaveLiteral.h"
#include "interpreterMain.h"
#include "qtdavave.h"
#include "variables.h"


#include "davave_thread.h"

CubeDisplayDialog::CubeDisplayDialog(QWidget *parent) : QDialog(parent) {
    okButton = new QPushButton(QStringLiteral("Ok"), this);
    centerSpin = new QSpinBox(this);
    widthSpin = new QSpinBox(this);
    centerSpin->setRange(0, 1000000);
    widthSpin->setRange(0, 1000000);
    const char *modes[4] = {"Median", "Average", "Linemap", "Single"};
    for (int i = 0; i < 4; ++i) modeButtons[i] = new QRadioButton(QString::fromLatin1(modes[i]), this);
    for (QSpinBox **b : {&cont1OffsetSpin, &cont1WidthSpin, &cont2OffsetSpin, &cont2WidthSpin}) {
        *b = new QSpinBox(this);
        (*b)->setRange(-1000000, 1000000);
    }
    cont1Check = new QCheckBox(this);
    cont2Check = new QCheckBox(this);
}

txFitsExtensionDialog::txFitsExtensionDialog(QWidget *parent, const QString &fileName,
                                             bool intoNewBuffer)
    : QDialog(parent), file(fileName), newBuffer(intoNewBuffer) {}

int txFitsExtensionDialog::exec() {
    if (!davaveConsole) return Rejected;
    const QString literal = davaveStringLiteral(file);
    if (literal.isNull()) return Rejected;
    QString name = QStringLiteral("buffer1");
    if (newBuffer) name = reserveBufferName();
    davaveConsole->executeCommand(name + QStringLiteral(" = readfits(") + literal +
                                  QStringLiteral(")"));
    return Accepted;
}
