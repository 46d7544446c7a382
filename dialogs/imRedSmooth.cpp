/*
 * Builds a smoothing command for the current array from a width, a method and an axis choice. The
 * free functions make the width row, the method box and the call text, and know nothing of the
 * dialog, so that other smoothing dialogs can use them. The button ids given out in
 * smoothingMethodBox() are the method numbers smoothingCall() expects, so the two must change
 * together. accepted() turns the call into an assignment or into the procedure form.
 */
#include "imRedSmooth.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

QLineEdit *smoothingWidthRow(QVBoxLayout *layout) {
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Smoothing width (pixels):")));
    QLineEdit *edit = imRedGeneric::realEdit("3");
    row->addWidget(edit);
    layout->addLayout(row);
    edit->selectAll();
    edit->setFocus();
    return edit;
}

QGroupBox *smoothingMethodBox(QButtonGroup *&group, QRadioButton *&gauss, QRadioButton *&boxcar,
                              QRadioButton *&median) {
    auto *box = new QGroupBox(QStringLiteral("Method"));
    auto *column = new QVBoxLayout(box);
    group = new QButtonGroup(box);
    gauss = new QRadioButton(QStringLiteral("Gauss"));
    boxcar = new QRadioButton(QStringLiteral("Boxcar average"));
    median = new QRadioButton(QStringLiteral("Boxcar median"));
    int id = 1;
    // The order of this list fixes the ids: Gauss 1, average 2, median 3.
    for (QRadioButton *b : {gauss, boxcar, median}) {
        group->addButton(b, id++);
        column->addWidget(b);
    }
    gauss->setChecked(true);
    return box;
}

// Method 1 gives smooth, any other number boxcar, and 3 adds the median option. For example,
// method 3 on a with width 5 and extra ", /x" gives "boxcar(a, 5, /median, /x)".
QString smoothingCall(int method, const QString &cur, const QString &width, const QString &extra) {
    if (method == 1)
        return QStringLiteral("smooth(") + cur + QStringLiteral(", ") + width + extra + QLatin1Char(')');
    // The boxcar width is whole pixels: a text that is no integer gives 0.
    bool ok = false;
    const int n = width.toInt(&ok);
    return QStringLiteral("boxcar(") + cur + QStringLiteral(", ") + QString::number(ok ? n : 0) +
           (method == 3 ? QStringLiteral(", /median") : QString()) + extra + QLatin1Char(')');
}

imRedSmooth::imRedSmooth(QWidget *parent) : imRedGeneric(parent) {
    functionName = QStringLiteral("smooth");
    widthEdit = smoothingWidthRow(mainLayout);
    auto *row = new QHBoxLayout;
    row->addWidget(smoothingMethodBox(methodGroup, gaussButton, boxcarButton, medianButton));
    auto *axes = new QGroupBox(QStringLiteral("Smoothing axes"));
    auto *grid = new QGridLayout(axes);
    axisGroup = new QButtonGroup(axes);
    xyButton = new QRadioButton(QStringLiteral("XY"));
    xButton = new QRadioButton(QStringLiteral("X"));
    yButton = new QRadioButton(QStringLiteral("Y"));
    zButton = new QRadioButton(QStringLiteral("Z"));
    int id = 1;
    // The group has ids of its own and keeps the axis choice exclusive; accepted() asks the
    // buttons directly.
    for (QRadioButton *b : {xyButton, xButton, yButton, zButton}) axisGroup->addButton(b, id++);
    xyButton->setChecked(true);
    grid->addWidget(xyButton, 0, 0, 1, 3);
    grid->addWidget(xButton, 1, 0);
    grid->addWidget(yButton, 1, 1);
    grid->addWidget(zButton, 1, 2);
    grid->setRowStretch(2, 1);
    row->addWidget(axes);
    mainLayout->addLayout(row);
    txint64 naxis[4];
    if (!currentArrayAxes(naxis)) return;
    // Both the axis count and a third axis longer than 1 are needed before accepted() honours Z.
    cube = naxis[0] >= 3 && naxis[3] > 1;
    addButtonRow(axes, true, true);
}

void imRedSmooth::createAndShow(QWidget *parent) { (new imRedSmooth(parent))->show(); }

void imRedSmooth::accepted() {
    // XY has no option of its own: the text stays empty, as it does for Z on an array that is no
    // cube.
    QString axes;
    if (xButton->isChecked()) axes = QStringLiteral(", /x");
    else if (yButton->isChecked()) axes = QStringLiteral(", /y");
    else if (zButton->isChecked() && cube) axes = QStringLiteral(", /z");
    const QString cur = currentBufferName();
    const QString call = smoothingCall(methodGroup->checkedId(), cur, widthEdit->text(), axes);
    // The procedure form: the call's name and arguments without parentheses.
    if (!storeInNewBuffer()) {
        // The first parenthesis is the call's own, and the length drops it and the closing one.
        // "smooth(a, 3, /x)" has 16 characters with the parenthesis at 6, so 8 characters from 7
        // on are kept: "smooth a, 3, /x".
        const int open = call.indexOf(QLatin1Char('('));
        return queueAndClose(call.left(open) + QLatin1Char(' ') + call.mid(open + 1, call.size() - open - 2));
    }
    queueAndClose(newBuffer() + QStringLiteral(" = ") + call);
}
