/*
 * Paints the dialog's two images with QPainter and places the widgets by hand, without a layout.
 * The constructor works downwards: a label's height is known once its text is set and adjustSize
 * has run, and the widgets below take their positions from it. The order of those steps therefore
 * matters. At the end the dialog is fitted to its children and its size is fixed.
 */
#include "About.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QtGlobal>

#include <cmath>

#include "ZenSimplestButton.h"
#include "interpreterMain.h"
#include "interpreterRevision.h"

const char *const programVersion = davaveVersionText;

namespace {

constexpr int pictureWidth = 273, pictureHeight = 203;
constexpr int logoWidth = 115, logoHeight = 109;

// The picture: a two-armed spiral galaxy in a field of stars, drawn from a
// fixed seed so that it looks the same every time.
QPixmap galaxyPicture() {
    QPixmap pixmap(pictureWidth, pictureHeight);
    pixmap.fill(QColor(4, 6, 18));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Stars and arms draw from this one generator in turn, so an extra or dropped call changes the
    // positions of what is drawn after it.
    QRandomGenerator random(1118);
    for (int i = 0; i < 260; ++i) {
        const double x = random.bounded(double(pictureWidth)), y = random.bounded(double(pictureHeight));
        const int level = 90 + int(random.bounded(166));
        const double r = random.bounded(100) < 6 ? 1.3 : 0.6;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(level, level, qMin(255, level + 25)));
        p.drawEllipse(QPointF(x, y), r, r);
    }
    const QPointF centre(pictureWidth / 2.0, pictureHeight / 2.0);
    // Painter transforms act on a point in reverse order: it is flattened to 0.55 of its height,
    // then turned, then moved to the centre. The arms can therefore be computed as round spirals
    // about (0, 0).
    p.translate(centre);
    p.rotate(-25);
    p.scale(1.0, 0.55);
    for (int arm = 0; arm < 2; ++arm)
        for (int i = 0; i < 900; ++i) {
            // The angle runs from 0 to almost 3.4 pi, or 1.7 turns. The radius grows with it from
            // about 6 to about 123, which even with 3.5 of scatter stays below half the picture's
            // width, 136.5.
            const double t = i / 900.0 * 3.4 * M_PI;
            const double radius = 6 + 11 * t + random.bounded(7.0) - 3.5;
            const double a = t + arm * M_PI + random.bounded(0.35);
            // Fades the arms outwards, from 190 at the centre to 190 - 149 = 41 at the last dot.
            const int alpha = qMax(20, 190 - int(t * 14));
            p.setBrush(QColor(150, 180, 255, alpha));
            p.drawEllipse(QPointF(radius * std::cos(a), radius * std::sin(a)), 1.4, 1.4);
        }
    // Painted last so that the glow covers the inner ends of the arms; its alpha falls to 0 at the
    // rim, which leaves no hard edge.
    QRadialGradient core(QPointF(0, 0), 34);
    core.setColorAt(0, QColor(255, 244, 210, 255));
    core.setColorAt(0.35, QColor(255, 214, 150, 170));
    core.setColorAt(1, QColor(255, 200, 140, 0));
    p.setBrush(core);
    p.drawEllipse(QPointF(0, 0), 34, 34);
    return pixmap;
}

// The logo: a white "Z" over an orbit on a dark blue disc.
QPixmap logoPicture() {
    QPixmap pixmap(logoWidth, logoHeight);
    // A new pixmap has undefined content, so the corners outside the disc must be cleared first.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient disc(0, 0, 0, logoHeight);
    disc.setColorAt(0, QColor(20, 40, 110));
    disc.setColorAt(1, QColor(0, 0, 50));
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(QRectF(4, 2, logoWidth - 8, logoHeight - 4));
    p.setPen(QPen(QColor(250, 200, 80), 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(12, 38, logoWidth - 24, 32));
    p.setPen(QPen(Qt::white, 11, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    const QPointF z[] = {{34, 28}, {81, 28}, {34, 81}, {81, 81}};
    p.drawPolyline(z, 4);
    return pixmap;
}

} // namespace

About::About(QWidget *parent) : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint) {
    setWindowTitle(QStringLiteral("About Zizuziv"));

    const QPixmap photo = galaxyPicture();
    picture = new ZenSimplestButton(photo, this);
    picture->setGeometry(20, 20, photo.width(), photo.height());

    auto *logo = new QLabel(this);
    const QPixmap logoPixmap = logoPicture();
    logo->setPixmap(logoPixmap);
    logo->setGeometry(410, 10, logoPixmap.width(), logoPixmap.height());

    versionLabel = new QLabel(this);
    versionLabel->setTextFormat(Qt::RichText);
    versionLabel->setWordWrap(true);
    versionLabel->setMinimumSize(310, 10);
    // The label is rich text, so the revision is escaped to keep special characters in it from
    // being read as markup.
    versionLabel->setText(
        QStringLiteral("<b><font size=\"+1\">Version ") + QString::fromLatin1(programVersion) +
        QLatin1Char(' ') + QString::fromLatin1(interpreterRevision()).toHtmlEscaped() +
        QStringLiteral("</font></b><br><br>The picture is a spiral galaxy seen at an angle, with its "
                       "bright core and two arms of young blue stars, in a field of foreground stars "
                       "of our own Milky Way."));
    versionLabel->adjustSize();
    versionLabel->move(photo.width() + 40, logoPixmap.height() + 20);

    // Replaces the provisional y now that the text height is known. With the label at y 129 and
    // 200 high, this gives (329 - 203) / 2 + 10 = 73.
    picture->move(20, (versionLabel->y() + versionLabel->height() - photo.height()) / 2 + 10);

    descriptionLabel = new QLabel(this);
    descriptionLabel->setTextFormat(Qt::RichText);
    descriptionLabel->setWordWrap(true);
    descriptionLabel->setMinimumWidth(photo.width() + versionLabel->width());
    descriptionLabel->setMinimumHeight(10);
    descriptionLabel->setText(
        QStringLiteral("Zizuziv is a viewer and array-processing program for astronomical FITS data, "
                       "written with Qt (") +
        QString::fromLatin1(qVersion()) +
        QStringLiteral("), and developed as free software by the Zizuziv developers."));
    descriptionLabel->adjustSize();
    descriptionLabel->move(10, versionLabel->y() + versionLabel->height() + 10);

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setGeometry(descriptionLabel->x() + descriptionLabel->width() / 2 - 75,
                          descriptionLabel->y() + descriptionLabel->height() + 10, 150, 30);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    adjustSize();
    setFixedSize(size());
}
