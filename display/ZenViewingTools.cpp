#include "ZenViewingTools.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "Fits.h"
#include "ZenMainWindow.h"
#include "ZenSingleBuffer.h"
#include "ZenTableModel.h"
#include "complexText.h"
#include "davaveType.h"
#include "qtdavave.h"
#include "txNumeric.h"
#include "txOutput.h"

namespace {

// The close button's cross: a blank is black, a dot transparent.
QPixmap closeIcon() {
    static const char *const rows[5] = {"  ......  ", "   ....   ", ".   ..   .", "..      ..",
                                        "...    ..."};
    QImage icon(10, 10, QImage::Format_ARGB32);
    for (int r = 0; r < 10; ++r) {
        const char *row = rows[r < 5 ? r : 9 - r];
        for (int c = 0; c < 10; ++c)
            icon.setPixel(c, r, row[c] == ' ' ? qRgba(0, 0, 0, 255) : qRgba(0, 0, 0, 0));
    }
    return QPixmap::fromImage(icon);
}

// The number of decimal digits of an image side for the readout's fields:
// 1 below 10 up to 6 below 1000000; larger sides get 2.
int digitWidth(int side) {
    int digits = 1;
    for (long limit = 10; limit <= 1000000; limit *= 10, ++digits)
        if (side < limit) return digits;
    return 2;
}

QString printed(const char *format, ...) __attribute__((format(printf, 1, 2)));
QString printed(const char *format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return QString::fromLatin1(text);
}

// A longitude in degrees wrapped into [0, 360).
double wrappedLongitude(double degrees) {
    double l = std::fmod(degrees, 360.0);
    if (l < 0) l += 360.0;
    return l >= 360.0 ? 0.0 : l;
}

// The sky position of an equatorial system: right ascension in hours
// (wrapped into 0 ... 24 h), declination in degrees, both sexagesimal. The
// seconds are rounded to the digits shown before the fields are split, so
// a carry reaches the minutes and hours and no field is ever negative or
// shows 60.
QString equatorialText(double w1, double w2) {
    // Thousandths of a second of time, and hundredths of a second of arc.
    long long t = std::llround(wrappedLongitude(w1) / 15.0 * 3600.0 * 1000.0);
    if (t >= 24LL * 3600 * 1000) t -= 24LL * 3600 * 1000;
    const int hh = static_cast<int>(t / 3600000);
    const int mm = static_cast<int>(t / 60000 % 60);
    const double ss = static_cast<double>(t % 60000) / 1000.0;
    const char sign = w2 < 0 ? '-' : '+';
    const long long a = std::llround(std::fabs(w2) * 3600.0 * 100.0);
    const int dd = static_cast<int>(a / 360000);
    const int dm = static_cast<int>(a / 6000 % 60);
    const double ds = static_cast<double>(a % 6000) / 100.0;
    return printed("%02i:%02i:%06.3f %c%02i:%02i:%05.2f", hh, mm, ss, sign, dd, dm, ds);
}

// The sky position of any other celestial system (galactic, ecliptic,
// supergalactic, planetographic ...): longitude wrapped into [0, 360) and
// latitude, both in degrees; a millionth of a degree is 0.0036".
QString degreesText(double w1, double w2) {
    double l = wrappedLongitude(w1);
    // A longitude that rounds to 360 is shown as 0.
    if (l >= 359.9999995) l = 0.0;
    return printed("%.6f %+.6f", l, w2);
}

// The CTYPE text of the array's longitude axis (the first, or the second
// of a map with its latitude first).
txString longitudeType(const Fits &f) {
    txString ctype;
    f.getStringKey(f.longitudeAxis() == 2 ? "CTYPE2" : "CTYPE1", ctype);
    return ctype;
}

// Whether the longitude axis is a right ascension ("RA--...").
bool equatorial(const Fits &f) { return longitudeType(f).compare(0, 2, "RA") == 0; }

// Whether the longitude axis is a solar longitude that runs from -180 to
// 180 degrees: helioprojective (HPLN) and Stonyhurst heliographic (HGLN).
bool halfTurnLongitude(const Fits &f) {
    const txString ctype = longitudeType(f);
    return ctype.compare(0, 4, "HPLN") == 0 || ctype.compare(0, 4, "HGLN") == 0;
}

// One world value in an angle unit other than the degree, with the digits
// that resolve a thousandth of an arcsecond and the unit's sign or name.
QString angleText(double value, double degreesPerUnit, const txString &unit) {
    int digits = 0;
    for (double resolution = degreesPerUnit * 3600.0 * 1000.0; resolution > 1.0 && digits < 12;
         resolution /= 10.0)
        ++digits;
    const txString u = unit.stripWhiteSpace();
    const char *label = u == "arcsec" ? "\"" : u == "arcmin" ? "'" : nullptr;
    if (label) return printed("%.*f%s", digits, value, label);
    return printed("%.*f %s", digits, value, u.c_str());
}

// The world text of the pixel whose world values pixelToWorld gave (in the
// units of CUNIT1 and CUNIT2) with `status`. A sky position reads
// longitude first, also on a map whose first axis is its latitude.
QString worldText(const Fits &f, int status, double w1, double w2) {
    const bool celestial = f.projectionCode[0] == '-';
    const int first = celestial ? f.longitudeAxis() : 1, second = 3 - first;
    if (first == 2) std::swap(w1, w2);
    const double u1 = f.angleUnitDegrees(first), u2 = f.angleUnitDegrees(second);
    // Angles in arcseconds, arcminutes ... are shown in that unit.
    const bool otherAngles = u1 > 0 && u2 > 0 && (u1 != 1.0 || u2 != 1.0);
    txString unit1, unit2;
    f.getStringKey(("CUNIT" + std::to_string(first)).c_str(), unit1);
    f.getStringKey(("CUNIT" + std::to_string(second)).c_str(), unit2);
    if (!celestial) {
        // A linear system: the values as they are, never wrapped.
        if (otherAngles)
            return angleText(w1, u1, unit1) + QLatin1Char(' ') + angleText(w2, u2, unit2);
        return printed("%f %f", w1, w2);
    }
    // A position outside its projection has no sky coordinates.
    if (status != 0) return QString();
    if (equatorial(f) && u1 > 0 && u2 > 0) return equatorialText(w1 * u1, w2 * u2);
    if (halfTurnLongitude(f) && u1 > 0) w1 = std::remainder(w1 * u1, 360.0) / u1;
    if (otherAngles)
        return angleText(w1, u1, unit1) + QLatin1Char(' ') + angleText(w2, u2, unit2);
    if (halfTurnLongitude(f)) return printed("%.6f %+.6f", w1, w2);
    return degreesText(w1, w2);
}

} // namespace

int ZenViewingTools::chooseFontSize(int width) {
    const QString sample = QStringLiteral("00:00:00.000 -00") + QChar(0xFFFD) +
                           QStringLiteral("00'00.00") + QLatin1Char('"');
    for (int n = 20; n >= 9; --n) {
        const QFont font(QStringLiteral("Helvetica"), n);
        if (QFontMetrics(font).horizontalAdvance(sample) < width) return n;
    }
    return 8;
}

ZenViewingTools::ZenViewingTools(QWidget *window, int w, Qt::WindowFlags flags)
    : QWidget(window, flags), mainWindow(window) {
    setFixedWidth(w);
    fontSize = chooseFontSize(w);
    const QFont font(QStringLiteral("Helvetica"), fontSize);

    closeButton = new QToolButton(this);
    closeButton->setAutoRaise(true);
    closeButton->setIcon(QIcon(closeIcon()));
    closeButton->setIconSize(QSize(10, 10));
    closeButton->setGeometry(QRect(QPoint(w - 12, 2), QPoint(w - 1, 13)));
    closeButton->setToolTip(QStringLiteral("Close"));
    connect(closeButton, &QToolButton::clicked, this, &QWidget::hide);

    auto label = [&](const QRect &r) {
        auto *l = new QLabel(this);
        l->setGeometry(r);
        l->setAlignment(Qt::AlignCenter);
        l->setFont(font);
        return l;
    };
    const int half = (w - 12) / 2;
    positionLabel = label(QRect(QPoint(0, 0), QPoint(w / 2 - 1, 19)));
    valueLabel = label(QRect(QPoint(half, 0), QPoint(2 * half - 1, 19)));
    worldLabel = label(QRect(QPoint(0, 20), QPoint(w - 1, 39)));
    closeButton->raise();

    auto frame = [&]() {
        auto *f = new QFrame(this);
        f->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        return f;
    };
    magnifierFrame = frame();
    overviewFrame = frame();
    cutsFrame = frame();
    magnifier = new ZenMag(magnifierFrame, this);
    overview = new ZenTotal(overviewFrame, this);
    cutsPlot = new ZenCutsPlot(cutsFrame, this);
    fitToHeight(2 * w + 120);
}

void ZenViewingTools::fitToHeight(int available) {
    // The readout and the cuts plot keep their heights; the magnifier and
    // the overview are squares as wide as the panel while the readout and
    // both of them fit, and shrink otherwise: one above the other, or side
    // by side when that gives the larger squares (a low column, as beside
    // a cube with its spectrum panel).
    const int w = width(), readout = 40, cutsHeight = 80, smallest = 40;
    int side = w;
    bool besides = false;
    if (available < readout + 2 * w) {
        const int stacked = (available - readout) / 2;
        const int beside = std::min(w / 2, available - readout);
        besides = beside > stacked;
        side = std::max(smallest, besides ? beside : stacked);
    }
    QRect mag, over;
    if (besides) {
        mag = QRect(0, readout, side, side);
        over = QRect(w - side, readout, side, side);
    } else {
        const int left = (w - side) / 2;
        mag = QRect(left, readout, side, side);
        over = QRect(left, readout + side, side, side);
    }
    const QRect cuts(0, over.bottom() + 1, w, cutsHeight);
    auto place = [](QFrame *f, QWidget *view, const QRect &r) {
        if (f->geometry() != r) f->setGeometry(r);
        if (view->geometry() != f->contentsRect()) view->setGeometry(f->contentsRect());
    };
    place(magnifierFrame, magnifier, mag);
    place(overviewFrame, overview, over);
    place(cutsFrame, cutsPlot, cuts);
    if (size() != QSize(w, cuts.bottom() + 1)) resize(w, cuts.bottom() + 1);
}

ZenSingleBuffer *ZenViewingTools::currentDataBuffer() {
    if (!zenMainWindow) return nullptr;
    auto *b = qobject_cast<ZenSingleBuffer *>(zenMainWindow->currentDataBuffer);
    // A table has no image for the tools: its display image is a strip of
    // one pixel per row, no picture of the data.
    if (b && b->getViewMode() == 3) return nullptr;
    return b;
}

bool ZenViewingTools::paintClear(QWidget *widget, bool &clearFlag) {
    if (!clearFlag) return false;
    clearFlag = false;
    fillBackground(widget);
    return true;
}

void ZenViewingTools::fillBackground(QWidget *widget) {
    QPainter p(widget);
    const QColor c = widget->palette().color(widget->backgroundRole());
    p.setPen(c);
    p.setBrush(c);
    p.drawRect(QRect(0, 0, widget->width() - 1, widget->height() - 1));
}

void ZenViewingTools::updatePositionInfo(int x, int y) {
    if (!zenMainWindow || !zenMainWindow->currentDataBuffer) return;
    ZenBaseBuffer *buffer = zenMainWindow->currentDataBuffer;
    auto *single = qobject_cast<ZenSingleBuffer *>(buffer);
    CNumericLocaleScope cLocale;
    QString position, value, world;
    davaveType *v = buffer->getValue();
    const Fits *f = v && v->type == typeFits ? v->fvalue : nullptr;
    if (buffer->getViewMode() == 3) {
        position = printed("(%*i, %*i)", 2, x, 2, y);
    } else if (x >= 1 && y >= 1 && f && x <= f->axisLength(1) && y <= f->axisLength(2)) {
        // Cubes show the value of the image the buffer displays for them.
        const Fits *source = f;
        if (f->axisLength(3) > 1 && single && single->cubeImage) source = single->cubeImage;
        const txint64 index =
            (static_cast<txint64>(x) - 1) + (static_cast<txint64>(y) - 1) * f->axisLength(1);
        int xDigits = 1, yDigits = 1;
        if (single && single->image) {
            xDigits = digitWidth(single->image->width());
            yDigits = digitWidth(single->image->height());
        }
        position = printed("(%*i, %*i)", xDigits, x, yDigits, y);
        if (f->bitpix == Fits::C16) {
            txComplex z(0, 0);
            if (index >= 0 && index < source->elementCount) {
                if (source->bitpix == Fits::C16) z = source->cdata[index];
                else z = txComplex(source->valueAt(index), 0);
            }
            value = QString::fromStdString(formatComplexShort(z));
        } else {
            value = printed("%4g", printableValue(source->valueAt(index)));
        }
        if (f->hasWcs()) {
            double w1 = 0, w2 = 0;
            const int status = f->pixelToWorld(x, y, w1, w2);
            world = worldText(*f, status, w1, w2);
            if (!world.isEmpty() && f->skyPositionIsLinear()) {
                world += QStringLiteral(" (linear)");
                if (single) noteLinearProjection(single, *f);
            }
        }
    }
    positionLabel->setText(position);
    valueLabel->setText(value);
    // A longer text (a position with its mark) takes a smaller font, so
    // that all of it shows.
    QFont font = worldLabel->font();
    int size = fontSize;
    for (; size > 6; --size) {
        font.setPointSize(size);
        if (QFontMetrics(font).horizontalAdvance(world) < worldLabel->width()) break;
    }
    font.setPointSize(size);
    if (worldLabel->font() != font) worldLabel->setFont(font);
    worldLabel->setText(world);
    cutsPlot->setPosition(x, y);
}

void ZenViewingTools::noteLinearProjection(ZenSingleBuffer *buffer, const Fits &f) {
    const QString code = QString::fromLatin1(f.projectionCode + 1).trimmed();
    const bool plateCarree = code == QLatin1String("CAR");
    const QString noted =
        plateCarree ? code + QStringLiteral(" with CRVAL%1 = ").arg(3 - f.longitudeAxis()) +
                          QString::number(f.getCRVAL(3 - f.longitudeAxis()), 'g', 10)
                    : code;
    if (buffer->linearProjectionNoted == noted) return;
    buffer->linearProjectionNoted = noted;
    QString name = ZenTableModel::commandTarget(buffer);
    if (name.isEmpty()) name = QStringLiteral("this buffer");
    const QString line =
        plateCarree
            ? QStringLiteral("%1: projection %2 is taken as linear (CRVAL plus offset, not the "
                             "standard's rotation); positions read \"(linear)\" are estimates")
                  .arg(name, noted)
            : QStringLiteral("%1: projection %2 is not converted but taken as linear (CRVAL plus "
                             "offset); positions read \"(linear)\" are estimates")
                  .arg(name, noted);
    tx_output("%s\n", line.toUtf8().constData());
}

void ZenViewingTools::refreshViews() {
    magnifier->update();
    overview->update();
    cutsPlot->update();
}

void ZenViewingTools::clearViews() {
    magnifier->clear();
    overview->clear();
    cutsPlot->clear();
}

void ZenViewingTools::showCutsPlot(bool on) { cutsFrame->setVisible(on); }

namespace {

// Fits the panel to the scroll area's height and keeps the area as wide as
// the panel, plus the vertical scroll bar while the panel is higher than
// the area.
class scrollHolderWidth : public QObject {
public:
    scrollHolderWidth(QScrollArea *a, ZenViewingTools *p) : QObject(a), area(a), panel(p) {}
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
            event->type() == QEvent::LayoutRequest)
            fit();
        return false;
    }
    void fit() {
        panel->fitToHeight(area->height());
        const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        const bool scrolls = area->height() < panel->height();
        area->setFixedWidth(panel->width() + (scrolls ? bar : 0));
    }
private:
    QScrollArea *area;
    ZenViewingTools *panel;
};

} // namespace

QScrollArea *ZenViewingTools::placeInScrollArea(QWidget *parent) {
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidgetResizable(false);
    area->setWidget(this);
    area->setMinimumHeight(40);
    auto *width = new scrollHolderWidth(area, this);
    area->installEventFilter(width);
    width->fit();
    scrollHolder = area;
    return area;
}

void ZenViewingTools::setVisible(bool visible) {
    QWidget::setVisible(visible);
    if (scrollHolder) scrollHolder->setVisible(visible);
}

void ZenViewingTools::enterEvent(QEvent *event) {
    QWidget::enterEvent(event);
    if (davaveConsole && davaveConsole->inputLine() && davaveConsole->inputLine()->hasFocus())
        setFocus(Qt::OtherFocusReason);
    if (zenMainWindow)
        if (ZenBaseBuffer *b = zenMainWindow->getCurrentBuffer()) b->grabFocus();
}
