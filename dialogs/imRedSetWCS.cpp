/*
 * Shows nine header values and queues commands only for edits. The values are kept in stored,
 * three per axis, and field() maps the same index to its edit, so stored, field() and the
 * constructor's table must keep one order. For the first two axes one edit sends all six values;
 * on the third axis each edited key goes alone.
 */
#include "imRedSetWCS.h"

#include <QDoubleValidator>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

#include "Fits.h"
#include "dataLock.h"
#include "davave_thread.h"

imRedSetWCS::imRedSetWCS(QWidget *parent) : imRedGeneric(parent) {
    txint64 naxis[4] = {0, 0, 0, 0};
    {
        // The lock covers only the copying of header values and lengths and is released before the
        // widgets are built.
        DataReadLocker lock(&dataLock());
        const Fits *a = currentDataArray();
        if (!a) return;
        for (int axis = 1; axis <= 3; ++axis) {
            // Index 3 * (axis - 1) + k holds key k of an axis, so CRVAL2 is at 4.
            stored[3 * (axis - 1)] = a->getCRPIX(axis);
            stored[3 * (axis - 1) + 1] = a->getCRVAL(axis);
            stored[3 * (axis - 1) + 2] = a->getCDELT(axis);
        }
        for (int i = 0; i < 4; ++i) naxis[i] = a->naxis[i];
    }
    functionName = QStringLiteral("setwcs");
    hasAxis2 = naxis[2] > 1;
    hasAxis3 = naxis[3] > 1;

    QLineEdit **edits[9] = {&crpix1, &crval1, &cdelt1, &crpix2, &crval2, &cdelt2, &crpix3, &crval3, &cdelt3};
    static const char *const keys[3] = {"CRPIX", "CRVAL", "CDELT"};
    auto *grid = new QGridLayout;
    for (int row = 0; row < 3; ++row) {
        const bool enabled = row == 0 || (row == 1 && hasAxis2) || (row == 2 && hasAxis3);
        for (int k = 0; k < 3; ++k) {
            const int i = 3 * row + k;
            auto *label = new QLabel(QString::fromLatin1(keys[k]) + QString::number(row + 1));
            auto *edit = new QLineEdit(QString::number(stored[i], 'g', 6));
            edit->setValidator(new QDoubleValidator(edit));
            label->setEnabled(enabled);
            edit->setEnabled(enabled);
            grid->addWidget(label, row, 2 * k);
            grid->addWidget(edit, row, 2 * k + 1);
            *edits[i] = edit;
        }
    }
    mainLayout->addLayout(grid);
    for (int i = 1; i < 9; ++i) QWidget::setTabOrder(*edits[i - 1], *edits[i]);
    crpix1->selectAll();
    crpix1->setFocus();
    // There is no new-buffer button, so newBufferButton stays null; the commands change the
    // current buffer itself.
    addButtonRow(cdelt3, false, false);
}

void imRedSetWCS::createAndShow(QWidget *parent) {
    auto *d = new imRedSetWCS(parent);
    // Qt applies modality when a window is shown, so this must come before show().
    d->setWindowModality(Qt::ApplicationModal);
    d->show();
}

QLineEdit *imRedSetWCS::field(int i) const {
    QLineEdit *const edits[9] = {crpix1, crval1, cdelt1, crpix2, crval2, cdelt2, crpix3, crval3, cdelt3};
    return edits[i];
}

// A stored 1.23456789 is displayed as 1.23457. Sending the display text would round values the
// user left alone, so these are written with the shortest digits that read back as the same
// number.
QString imRedSetWCS::valueText(int i) const {
    QLineEdit *e = field(i);
    if (e->isModified()) return e->text();
    return QString::number(stored[i], 'g', QLocale::FloatingPointShortest);
}

void imRedSetWCS::accepted() {
    if (!crpix1) {
        finish();
        return;
    }
    bool firstTwo = false;
    for (int i = 0; i < 6; ++i) firstTwo = firstTwo || field(i)->isModified();
    const QString sep = QStringLiteral(", ");
    // The form groups values by axis but setwcs takes them by key, hence the index order 0, 3, 1,
    // 4, 2, 5: both pixels, both values, both increments.
    if (firstTwo)
        execute(QStringLiteral("setwcs ") + currentBufferName() + sep + valueText(0) + sep + valueText(3) + sep +
                valueText(1) + sep + valueText(4) + sep + valueText(2) + sep + valueText(5));
    // The third increment, labelled CDELT3 in the form, is sent under the key CD3_3.
    static const char *const third[3] = {"CRPIX3", "CRVAL3", "CD3_3"};
    for (int k = 0; k < 3; ++k)
        if (field(6 + k)->isModified())
            execute(QStringLiteral("setfitskey ") + currentBufferName() + QStringLiteral(", \"") +
                    QLatin1String(third[k]) + QStringLiteral("\", ") + field(6 + k)->text());
    // Up to four lines may have been queued, so the dialog closes once here and not through
    // queueAndClose.
    finish();
}
