/*
 * Builds the child controls of several dialogs and of the tool bar, converts the tool bar's zoom
 * text to and from a factor, and asks for an image file name. The controls get their dialog or bar
 * as parent, so Qt deletes them with it. The zoom text is the state both conversions share: one
 * writes it, the other parses it back.
 */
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

About::About(QWidget *parent) : QDialog(parent) { picture = new aboutPictureLabel(this); }

ImageDisplay::ImageDisplay(QWidget *parent) : QDialog(parent) {
    brightness = new QSpinBox(this);
    contrast = new QSpinBox(this);
    // A spin box stops at 99 by default and would clamp larger values.
    brightness->setRange(0, 999);
    contrast->setRange(0, 999);
    ignoreBox = new QCheckBox(QStringLiteral("Ignore value of:"), this);
    ignoreBox->setChecked(true);
    ignoreValueEdit = new QLineEdit(QStringLiteral("-1e10"), this);
    closeButton = new QPushButton(QStringLiteral("Close"), this);
}

PlotOptionsDialog::PlotOptionsDialog(QWidget *parent) : QDialog(parent) {
    widthBox = new QSpinBox(this);
    styleBox = new QComboBox(this);
    limitsBox = new QCheckBox(this);
}

ZenToolBar::ZenToolBar(QWidget *parent) : QWidget(parent) {
    cubeCenterSpin = new QSpinBox(this);
    cubeCenterSpin->setRange(0, 1000000);
    cubeCenterSpin->hide();
    movieButton = new QPushButton(this);
    movieButton->setCheckable(true);
    movieButton->hide();
}

void ZenToolBar::setZoomText(double factor) {
    const double percent = factor * 100;
    // A factor of 12.34 gives "1234%", where three digits would give "1.23e+03%"; 0.12345 gives
    // "12.3%".
    zoomText = QString::number(percent, 'g', percent > 40 ? 6 : 3) + QLatin1Char('%');
}

double ZenToolBar::getZoomFromCombo(int &mode) const {
    mode = 0;
    if (zoomText == QLatin1String("Fit window")) mode = 1;
    else if (zoomText == QLatin1String("Fit width")) mode = 2;
    else if (zoomText == QLatin1String("Fit height")) mode = 3;
    if (mode) return 0;
    QString t = zoomText;
    t.remove(QLatin1Char('%'));
    return t.trimmed().toDouble() / 100;
}

QString getSaveImageFileName(QString *selectedFilter) {
    QStringList filters{QStringLiteral("*.png")};
    for (const QByteArray &format : QImageWriter::supportedImageFormats()) {
        const QString filter = QStringLiteral("*.") + QString::fromLatin1(format).toLower();
        // Lower case lets this test drop a second "*.png" when the writable formats include png.
        if (!filters.contains(filter)) filters.append(filter);
    }
    const QString start = settings.savepath.isEmpty() ? QDir::homePath() : settings.savepath;
    return QFileDialog::getSaveFileName(zenMainWindow, QStringLiteral("Zizuziv - Save as image"),
                                        start, filters.join(QStringLiteral(";;")), selectedFilter,
                                        QFileDialog::DontUseNativeDialog);
}
