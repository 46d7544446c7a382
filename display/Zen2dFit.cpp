#include "Zen2dFit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenMainWindow.h"
#include "bufferNames.h"
#include "dataLock.h"
#include "davaveNodes.h"
#include "davaveType.h"
#include "davave_thread.h"
#include "fitFrame.h"
#include "fits2d.h"
#include "qtdavave.h"

namespace {

// Gaps between neighbouring controls.
constexpr int gap = 5;
// The most result values the dialog keeps (p values and p errors).
constexpr int maxResults = 20;
// 4 ln 2: the flux of a Gaussian is pi height fwhm1 fwhm2 / 4 ln 2.
constexpr double fourLn2 = 2.772588722239781;
constexpr double pi = 3.14159265358979323846;

const QString gaussName = QStringLiteral("Gauss");
const QString sersicName = QStringLiteral("Sersic");

const QStringList &gaussLabels() {
    static const QStringList l = {
        QStringLiteral("Offset:"), QStringLiteral("Height:"), QStringLiteral("Image X:"),
        QStringLiteral("Image Y:"), QStringLiteral("FWHM1:"), QStringLiteral("FWHM2:"),
        QStringLiteral("Angle:")};
    return l;
}

const QStringList &sersicLabels() {
    static const QStringList l = {
        QStringLiteral("Offset:"), QStringLiteral("Height:"), QStringLiteral("Re:"),
        QStringLiteral("Image X:"), QStringLiteral("Image Y:"), QStringLiteral("Angle:"),
        QStringLiteral("Diskiness:"), QStringLiteral("Sersic index:")};
    return l;
}

// The single buffer whose data the tool works on, null when there is none.
ZenSingleBuffer *dataBuffer() {
    if (!zenMainWindow) return nullptr;
    return qobject_cast<ZenSingleBuffer *>(zenMainWindow->currentDataBuffer);
}

// The buffer's array, null when its value holds none.
Fits *arrayOf(ZenSingleBuffer *b) {
    if (!b->value || b->value->type != typeFits) return nullptr;
    return b->value->fvalue;
}

// A cube is fitted on the image the buffer shows for it; that image belongs
// to the GUI and needs no lock.
const Fits *shownCubeImage(ZenSingleBuffer *b) {
    if (!b->is3D || !b->cubeImage || b->cubeImage->naxis[0] < 2) return nullptr;
    return b->cubeImage;
}

QString number(double v) { return QString::number(v, 'g', 6); }

// Places the widget at (x, y) in its natural size, as high as height.
void place(QWidget *w, int x, int y, int height) {
    w->setGeometry(x, y, w->sizeHint().width(), height);
}

// A drawn length in pixels: no larger than any picture can show (a fit
// that ran away must not overflow the painter's integers).
bool drawable(double v) { return std::isfinite(v) && std::fabs(v) < 1e6; }

} // namespace

Zen2dFit::Zen2dFit(QWidget *mainWindow_) : QDialog(mainWindow_), mainWindow(mainWindow_) {
    setWindowTitle(QStringLiteral("Object fit"));
    zoomLevel = 10 + 1;
    cursorDataX = cursorDataY = 0;
    halfWidth = 20;

    // The row of the half width.
    auto *halfWidthLabel = new QLabel(QStringLiteral("Fit window half width:"), this);
    halfWidthBox = new QSpinBox(this);
    halfWidthBox->setRange(3, 999);
    halfWidthBox->setSingleStep(1);
    halfWidthBox->setValue(20);
    fitAgainButton = new QPushButton(QStringLiteral("Fit again"), this);
    const int rowY = pictureHeight + 5;
    const int rowHeight = std::max({halfWidthLabel->sizeHint().height(),
                                    halfWidthBox->sizeHint().height(),
                                    fitAgainButton->sizeHint().height()});
    place(halfWidthLabel, 10, rowY, rowHeight);
    place(halfWidthBox, halfWidthLabel->geometry().right() + 1 + gap, rowY, rowHeight);
    place(fitAgainButton, halfWidthBox->geometry().right() + 1 + gap, rowY, rowHeight);

    // The function list.
    functionList = new QComboBox(this);
    functionList->addItem(gaussName);
    functionList->addItem(sersicName);
    const int listY = rowY + rowHeight + 5;
    functionList->setGeometry(10, listY, 289 - 10 + 1, 25);

    // The Sersic index controls, hidden until "Sersic" is chosen.
    fixIndexBox = new QCheckBox(QStringLiteral("fix sersic index at:"), this);
    sersicIndexBox = new QDoubleSpinBox(this);
    sersicIndexBox->setRange(0.1, 5);
    sersicIndexBox->setSingleStep(0.1);
    sersicIndexBox->setValue(1);
    const int indexY = functionList->geometry().bottom() + 1 + gap;
    const int indexHeight =
        std::max(fixIndexBox->sizeHint().height(), sersicIndexBox->sizeHint().height());
    place(fixIndexBox, 10, indexY, indexHeight);
    place(sersicIndexBox, fixIndexBox->geometry().right() + 1 + gap, indexY, indexHeight);
    fixIndexBox->hide();
    sersicIndexBox->hide();

    // The result labels with their placeholders.
    const int labelY = indexY + indexHeight + gap;
    namesLabel = new QLabel(QStringLiteral(" \n \n \n \n \n \n \n \n \n "), this);
    valuesLabel = new QLabel(QStringLiteral(" \n \n \n \n \n \n \n "), this);
    valuesLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    errorsLabel = new QLabel(QStringLiteral(" \n \n \n \n \n \n \n "), this);
    namesLabel->adjustSize();
    valuesLabel->adjustSize();
    errorsLabel->adjustSize();
    namesLabel->move(10, labelY);
    valuesLabel->move(20, labelY);
    errorsLabel->move(valuesLabel->x() + 10, labelY);

    // The buttons at the bottom.
    const int w = std::max(300, fitAgainButton->geometry().right() + 11);
    createButton = new QPushButton(QStringLiteral("Create new buffer from fit"), this);
    const int createY = namesLabel->geometry().bottom() + 10;
    createButton->setGeometry(10, createY, (w - 11) - 10 + 1, 30);
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setGeometry(w / 2 - 50, createButton->geometry().bottom() + 10, 100, 30);

    connect(fitAgainButton, &QPushButton::clicked, this, &Zen2dFit::refit);
    connect(halfWidthBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &Zen2dFit::zoomChanged);
    connect(functionList, &QComboBox::currentTextChanged, this, &Zen2dFit::fitfunctionChanged);
    connect(createButton, &QPushButton::clicked, this, &Zen2dFit::createFitFunction);
    connect(closeButton, &QPushButton::clicked, this, &Zen2dFit::close);

    resize(w, closeButton->geometry().bottom() + 21);
    setFixedSize(size());
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
}

void Zen2dFit::setPosition(int displayX, int displayY, int dataX, int dataY) {
    cursorDisplayX = displayX;
    cursorDisplayY = displayY;
    cursorDataX = dataX;
    cursorDataY = dataY;
}

void Zen2dFit::setFitResults(const QVector<double> &values) {
    results = values.mid(0, maxResults);
    failureReason.clear();
    createButton->setEnabled(true);
    update();
}

void Zen2dFit::startFit() {
    ZenSingleBuffer *b = dataBuffer();
    if (!b) return;
    txint64 n1 = 0, n2 = 0;
    if (const Fits *shown = shownCubeImage(b)) {
        n1 = shown->naxis[1];
        n2 = shown->naxis[2];
    } else {
        // The hold ends before any message box opens.
        DataReadLocker lock(&dataLock());
        const Fits *f = arrayOf(b);
        if (!f) return;
        n1 = f->naxis[0] >= 1 ? f->naxis[1] : 0;
        n2 = f->naxis[0] >= 2 ? f->naxis[2] : 1;
    }
    if (n1 > 3 && n2 > 3) {
        fitDisplayX = cursorDisplayX;
        fitDisplayY = cursorDisplayY;
        fitDataX = cursorDataX;
        fitDataY = cursorDataY;
        const int most = static_cast<int>(std::min<txint64>(std::min(n1, n2) / 2 - 1, 999));
        // A tiny image lowers the least half width with the largest; the
        // next larger image gives it back.
        halfWidthBox->setRange(std::min(3, most), most);
        refit();
    } else {
        QMessageBox::information(mainWindow, QStringLiteral("Zizuziv"),
                                 QStringLiteral("Gaussfit needs at least a 4 pixel wide image"),
                                 QMessageBox::Ok);
    }
}

void Zen2dFit::refit() {
    ZenSingleBuffer *b = dataBuffer();
    if (!b || !arrayOf(b)) return;
    const double fixedIndex = fixIndexBox->isChecked() ? sersicIndexBox->value() : -1.0;
    halfWidth = halfWidthBox->value();
    const QString function = functionList->currentText();

    Fits result;
    double chi = 0;
    // The fits' reports (printed on the console as well) are the reason a
    // failed fit gives in the dialog.
    FitReportRecorder reports;
    long long n1 = 0, n2 = 0;
    auto fit = [&](const Fits &image) {
        n1 = image.naxis[0] >= 1 ? image.naxis[1] : 0;
        n2 = image.axisLength(2);
        if (function == gaussName) {
            chi = gauss2dsimplefit(result, image, fitDataX, fitDataY, halfWidth);
        } else if (function == sersicName) {
            chi = sersic2dsimplefit(result, image, fitDataX, fitDataY, halfWidth, fixedIndex);
            heldIndex = fixedIndex;
        }
    };
    if (const Fits *shown = shownCubeImage(b)) {
        fit(*shown);
    } else {
        // The interpreter's next write waits until the fit is done.
        DataReadLocker lock(&dataLock());
        if (const Fits *f = arrayOf(b)) fit(*f);
    }

    const txint64 n = std::min<txint64>(result.elementCount, maxResults);
    results.resize(static_cast<int>(n));
    for (txint64 i = 0; i < n; ++i) results[static_cast<int>(i)] = result.valueAt(i);
    chiSquare = chi;
    failureReason = function == gaussName || function == sersicName
                        ? failedFit(QString::fromStdString(reports.text()), n1, n2)
                        : QString();
    if (!failureReason.isEmpty()) {
        showFailure();
        return;
    }
    namesLabel->setWordWrap(false);
    namesLabel->setMinimumWidth(0);
    namesLabel->setMaximumWidth(QWIDGETSIZE_MAX);
    createButton->setEnabled(true);

    const QStringList &labels = function == sersicName ? sersicLabels() : gaussLabels();
    const int p = static_cast<int>(n / 2);
    QString names, values, errors;
    for (int i = 0; i < p; ++i) {
        names += (i < labels.size() ? labels.at(i) : QString()) + QLatin1Char('\n');
        values += QString::number(results[i], 'g', 5) + QStringLiteral(" +- \n");
        errors += QString::number(results[p + i], 'g', 3) + QLatin1Char('\n');
    }
    if (function == gaussName && p >= 6) {
        const double flux = pi * results[1] * std::fabs(results[4] * results[5]) / fourLn2;
        names += QStringLiteral("flux:\n");
        values += QString::number(flux, 'g', 7) + QLatin1Char('\n');
    }
    names += QStringLiteral("chisq:");
    values += QString::number(chi, 'g', 3);

    namesLabel->setText(names);
    valuesLabel->setText(values);
    errorsLabel->setText(errors);
    namesLabel->adjustSize();
    valuesLabel->adjustSize();
    errorsLabel->adjustSize();
    valuesLabel->move(namesLabel->geometry().right() + 6, namesLabel->y());
    errorsLabel->move(valuesLabel->geometry().right() + 6, namesLabel->y());

    show();
    raise();
    update();
}

QString Zen2dFit::failedFit(const QString &reports, long long n1, long long n2) const {
    if (!reports.isEmpty()) return reports;
    const int p = static_cast<int>(results.size() / 2);
    if (p == 0) return QStringLiteral("the fit gave no result");
    for (double v : results)
        if (!std::isfinite(v)) return QStringLiteral("the fit gave no finite result");
    // The window the fit used, moved inside the image as the fit moves it:
    // a centre outside it is no object the window holds.
    const bool sersic = functionList->currentText() == sersicName;
    const double x = results[sersic ? 3 : 2], y = results[sersic ? 4 : 3];
    const auto span = [this](int at, long long length, double &low, double &high) {
        long long c = at;
        if (c - halfWidth <= 0) c = halfWidth + 1;
        if (c + halfWidth > length) c = length - halfWidth;
        low = static_cast<double>(c - halfWidth) - 0.5;
        high = static_cast<double>(c + halfWidth) + 0.5;
    };
    double x0, x1, y0, y1;
    span(fitDataX, n1, x0, x1);
    span(fitDataY, n2, y0, y1);
    if (x < x0 || x > x1 || y < y0 || y > y1)
        return QStringLiteral("the fitted centre (%1, %2) lies outside the fit window")
            .arg(QString::number(x, 'g', 5), QString::number(y, 'g', 5));
    return QString();
}

void Zen2dFit::showFailure() {
    // No result rows: the reason, wrapped to the dialog's width, in their
    // place; nothing to draw and no model to make.
    results.clear();
    namesLabel->setWordWrap(true);
    namesLabel->setFixedWidth(width() - 20);
    namesLabel->setText(QStringLiteral("The fit failed: ") + failureReason);
    valuesLabel->setText(QString());
    errorsLabel->setText(QString());
    namesLabel->adjustSize();
    valuesLabel->adjustSize();
    errorsLabel->adjustSize();
    createButton->setEnabled(false);
    show();
    raise();
    update();
}

void Zen2dFit::zoomChanged(int h) {
    // The picture shows the window the next fit will use.
    halfWidth = h;
    zoomLevel = 150 / (2 * std::max(h, 1)) + 8;
    update();
}

void Zen2dFit::fitfunctionChanged(const QString &name) {
    const bool sersic = name == sersicName;
    fixIndexBox->setVisible(sersic);
    sersicIndexBox->setVisible(sersic);
    refit();
}

void Zen2dFit::createFitFunction() {
    ZenSingleBuffer *b = dataBuffer();
    if (!b || !davaveConsole || !failureReason.isEmpty()) return;
    const QString function = functionList->currentText();
    if (function != gaussName && function != sersicName) return;
    auto r = [this](int i) { return i < results.size() ? results[i] : 0.0; };
    const QString n1 = QString::number(b->getNaxis(1));
    const QString n2 = QString::number(b->getNaxis(2));
    const QString sep = QStringLiteral(", ");
    QString line = reserveBufferName() + QStringLiteral(" = ") + number(r(0)) +
                   QStringLiteral(" + ") + number(r(1)) + QStringLiteral(" * ");
    line += function == gaussName ? QStringLiteral("gauss(") : QStringLiteral("sersic2d(");
    for (int i = 2; i <= 6; ++i) line += number(r(i)) + sep;
    if (function == sersicName) {
        // A fit that held the index returns no index value: element 7 is
        // then the first error, and the held index is the one to use.
        double index = r(7);
        if (fixIndexBox->isChecked()) index = sersicIndexBox->value();
        else if (results.size() < 16 && heldIndex >= 0) index = heldIndex;
        line += number(index) + sep;
    }
    line += QStringLiteral("naxis1 = ") + n1 + QStringLiteral(", naxis2 = ") + n2 +
            QLatin1Char(')');
    davaveConsole->executeCommand(line);
}

void Zen2dFit::paintEvent(QPaintEvent *) {
    ZenSingleBuffer *b = dataBuffer();
    if (!b || !b->image || b->image->isNull()) return;
    const QImage &display = *b->image;

    // The ellipse of the last fit.
    auto r = [this](int i) { return i < results.size() ? results[i] : 0.0; };
    const QString function = functionList->currentText();
    double cx = 0, cy = 0, axis1 = 0, axis2 = 0, angle = 0;
    if (function == gaussName) {
        cx = r(2), cy = r(3), axis1 = r(4), axis2 = r(5), angle = r(6);
    } else if (function == sersicName) {
        cx = r(3), cy = r(4), axis1 = r(2), axis2 = r(2) * r(6), angle = r(5);
    }

    // The cut-out: Deven + 1 display pixels a side about the frozen display
    // pixel, 0 outside the display image; rows of the image from the top.
    const int z = zoomLevel;
    const bool in = z >= 10;
    const int f = in ? z - 10 + 1 : 1;
    const int g = in ? 1 : 10 + 1 - z;
    const int D = z > 10 ? 150 / f : z < 10 ? 150 * g : 150;
    const int Deven = D + D % 2;
    const int n = Deven + 1;
    QImage cut(n, n, QImage::Format_Indexed8);
    QVector<QRgb> colours = display.colorTable();
    if (colours.size() < 256)
        for (int i = colours.size(); i < 256; ++i) colours.append(qRgb(i, i, i));
    cut.setColorTable(colours);
    cut.fill(0);
    const int left = (fitDisplayX - 1) - Deven / 2;
    const int top = (display.height() - fitDisplayY) - Deven / 2;
    const int c0 = std::max(left, 0), c1 = std::min(left + n, display.width());
    if (c1 > c0)
        for (int row = 0; row < n; ++row) {
            const int sy = top + row;
            if (sy < 0 || sy >= display.height()) continue;
            std::memcpy(cut.scanLine(row) + (c0 - left), display.constScanLine(sy) + c0,
                        static_cast<size_t>(c1 - c0));
        }
    const int side = z > 10 ? Deven * f : z < 10 ? Deven / g : n;
    const QImage shown =
        side == n ? cut : cut.scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation);

    QPainter p(this);
    p.drawImage((width() - shown.width()) / 2, (pictureHeight - shown.height()) / 2, shown);

    p.setPen(QColor(0, 200, 0));
    p.translate(width() / 2, pictureHeight / 2);
    // The fit window. A one-pixel outline covers the rectangle's size plus
    // one, so the corners given are both drawn.
    const int h = halfWidth;
    int a, e;
    if (in) {
        a = -f * h;
        e = f * h + f - 1;
    } else {
        a = -(h / g);
        e = a + (2 * h + 1) / g - 1;
    }
    p.drawRect(QRect(a, a, e - a, e - a));

    // The fitted ellipse about the fitted centre (none after a failed fit).
    if (results.isEmpty()) return;
    if (!drawable(cx) || !drawable(cy) || !drawable(angle)) return;
    if (in)
        p.translate((cx - fitDisplayX) * f - 1, -(cy - fitDisplayY) * f);
    else
        p.translate((cx - fitDisplayX) / g - 1, -(cy - fitDisplayY) / g);
    p.rotate(-angle);
    const int turn = ((b->getRotation() % 360) + 360) % 360;
    p.rotate(-turn);
    const int half = in ? f / 2 : g / 2;
    if (turn == 90 || turn == 180) p.translate(0, -half);
    if (turn == 180 || turn == 270) p.translate(half, 0);
    const double sa = in ? std::fabs(axis1) * f : std::fabs(axis1) / g;
    const double sb = in ? std::fabs(axis2) * f : std::fabs(axis2) / g;
    if (!drawable(sa) || !drawable(sb)) return;
    const int A = static_cast<int>(sa), B = static_cast<int>(sb);
    p.drawEllipse(QRect(-static_cast<int>(A / 2.0 - 0.5), -static_cast<int>(B / 2.0 - 0.5),
                        static_cast<int>(A + 0.5), static_cast<int>(B + 0.5)));
}

void Zen2dFit::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    update();
}
