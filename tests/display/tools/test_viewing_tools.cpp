// The viewing tools panel in the real main window: the position readout
// against astropy, the font choice, the overview's picture, frame and drag,
// the magnifier's region and frames, and the cuts plot's samples and points.
#include <QApplication>
#include "test_dir.h"
#include <QDir>
#include <QFont>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Fits.h"
#include "ZenBaseBuffer.h"
#include "ZenMainView.h"
#include "ZenViewingTools.h"
#include "davaveType.h"
#include "buffer_lookup.h"
#include "davave_thread.h"
#include "gui_harness.h"
#include "python_runner.h"
#include "qtdavave.h"
#include "artifacts.h"

namespace {

std::string indented(const std::string &body) {
    std::string out, line;
    std::istringstream in(body);
    while (std::getline(in, line)) out += "    " + line + "\n";
    return out;
}

std::string fixturePath(const char *name) { return zz::testPath("zztools_") + name + ".fits"; }

// Writes FITS files with astropy in one run: each program builds `hdu`.
void writeFixtures(const std::vector<std::pair<const char *, std::string>> &files) {
    std::string program = "import numpy as np\nfrom astropy.io import fits\n";
    for (const auto &[name, body] : files)
        program += "def make():\n" + indented(body) + "    return hdu\nmake().writeto('" +
                   fixturePath(name) + "', overwrite=True)\n";
    const std::string out = runPython(program + "print('ok')\n");
    ASSERT_NE(out.find("ok"), std::string::npos) << out;
}

// Reads the fixture into the variable `name` and returns its buffer, which
// becomes the current data buffer.
ZenSingleBuffer *load(gui::windowHarness &h, const char *name) {
    EXPECT_TRUE(h.run(QString::fromLatin1(name) + " = readfits(\"" +
                      QString::fromStdString(fixturePath(name)) + "\")"));
    ZenSingleBuffer *b = gui::singleBuffer(h, name);
    EXPECT_NE(b, nullptr) << name;
    if (b) {
        EXPECT_EQ(h.window->currentDataBuffer, b);
    }
    return b;
}

ZenViewingTools *panel(gui::windowHarness &h) { return h.window->viewingTools; }

struct Readout {
    QString position, value, world;
};

Readout readAt(gui::windowHarness &h, int x, int y) {
    ZenViewingTools *t = panel(h);
    DataReadLocker lock(&dataLock());
    t->updatePositionInfo(x, y);
    return {t->positionLabel->text(), t->valueLabel->text(), t->worldLabel->text()};
}

QString g4(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%4g", v);
    return QString::fromLatin1(text);
}

// A widget's picture after a paint with data (the first paint of each view
// only clears it).
QImage picture(QWidget *w) {
    w->grab();
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void sendMouse(QWidget *w, QEvent::Type type, QPoint p, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(p), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

const char *const tanHeader = R"(
hdu = fits.PrimaryHDU(np.zeros((400, 200), dtype=np.float32))
hd = hdu.header
hd['CTYPE1'] = 'RA---TAN'; hd['CTYPE2'] = 'DEC--TAN'
hd['CRPIX1'] = 50.0; hd['CRPIX2'] = 60.0
hd['CRVAL1'] = 150.0; hd['CRVAL2'] = DEC
)";

std::string withDec(const char *dec, const char *increments) {
    std::string s = tanHeader;
    s.replace(s.find("DEC\n"), 3, dec);
    return s + increments;
}

} // namespace

TEST(ViewingTools, PanelLayoutFontAndCloseButton) {
    gui::windowHarness h({}, false);
    ZenViewingTools *t = panel(h);
    ASSERT_NE(t, nullptr);
    // A window high enough for the whole panel lays it out at full size.
    h.window->resize(1600, 1000);
    ASSERT_TRUE(gui::waitFor([&] { return t->scrollHolder->height() >= 2 * 154 + 120; }));
    QApplication::processEvents();
    EXPECT_EQ(t->magnifierFrame->geometry(), QRect(QPoint(0, 40), QPoint(153, 193)));
    EXPECT_EQ(t->overviewFrame->geometry(), QRect(QPoint(0, 194), QPoint(153, 347)));
    EXPECT_EQ(t->overview->geometry(), t->overviewFrame->contentsRect());
    EXPECT_EQ(t->height(), 428);
    EXPECT_FALSE(t->scrollHolder->verticalScrollBar()->isVisible());
    EXPECT_EQ(t->width(), 154);
    EXPECT_EQ(t->minimumWidth(), 154);
    EXPECT_EQ(t->maximumWidth(), 154);
    EXPECT_EQ(t->valueLabel->geometry(), QRect(QPoint(71, 0), QPoint(141, 19)));
    EXPECT_EQ(t->positionLabel->geometry(), QRect(QPoint(0, 0), QPoint(76, 19)));
    EXPECT_EQ(t->worldLabel->geometry(), QRect(QPoint(0, 20), QPoint(153, 39)));
    EXPECT_EQ(t->cutsFrame->geometry(), QRect(QPoint(0, 348), QPoint(153, 427)));
    EXPECT_EQ(t->cutsPlot->geometry(), t->cutsFrame->contentsRect());
    EXPECT_EQ(t->magnifier->geometry(), t->magnifierFrame->contentsRect());

    // The chosen size is the largest whose sample fits; a narrow panel
    // falls back to 8.
    const QString sample = QStringLiteral("00:00:00.000 -00") + QChar(0xFFFD) +
                           QStringLiteral("00'00.00") + QLatin1Char('"');
    ASSERT_EQ(sample.size(), 26);
    auto advance = [&](int n) {
        return QFontMetrics(QFont(QStringLiteral("Helvetica"), n)).horizontalAdvance(sample);
    };
    const int n = t->fontSize;
    ASSERT_GE(n, 8);
    ASSERT_LE(n, 20);
    if (n >= 9) {
        EXPECT_LT(advance(n), 154);
    }
    if (n < 20) {
        EXPECT_GE(advance(n + 1), 154);
    }
    EXPECT_EQ(t->positionLabel->font().pointSize(), n);
    EXPECT_EQ(ZenViewingTools::chooseFontSize(60), 8);
    ZenViewingTools narrow(nullptr, 60);
    EXPECT_EQ(narrow.fontSize, 8);
    EXPECT_EQ(narrow.height(), 240);

    EXPECT_EQ(t->closeButton->toolTip(), QStringLiteral("Close"));
    EXPECT_EQ(t->closeButton->geometry(), QRect(QPoint(142, 2), QPoint(153, 13)));
    const QImage icon = t->closeButton->icon().pixmap(10, 10).toImage();
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 255);  // a blank: black
    EXPECT_EQ(qAlpha(icon.pixel(2, 0)), 0);    // a dot: transparent
    EXPECT_EQ(qAlpha(icon.pixel(0, 9)), 255);  // the last row mirrors the first
    EXPECT_EQ(qAlpha(icon.pixel(4, 9)), 0);
    ASSERT_TRUE(t->isVisible());
    QTest::mouseClick(t->closeButton, Qt::LeftButton);
    EXPECT_FALSE(t->isVisible());
}

TEST(ViewingTools, ReadoutTable) {
    gui::windowHarness h;
    writeFixtures({
        {"ramp", std::string(R"(
y, x = np.mgrid[1:513, 1:513]
hdu = fits.PrimaryHDU((x * 0.25 + y).astype(np.float32)))")},
        {"scaled", std::string(R"(
raw = np.arange(20 * 10, dtype=np.int16).reshape(10, 20) - 100
hdu = fits.PrimaryHDU(raw)
hdu.header['BSCALE'] = 2.0
hdu.header['BZERO'] = 32768.0
hdu._bscale, hdu._bzero = 1, 0
hdu._orig_bscale, hdu._orig_bzero = 1, 0)")},
        {"linear", std::string(R"(
hdu = fits.PrimaryHDU(np.zeros((8, 8), dtype=np.float32))
hd = hdu.header
hd['CTYPE1'] = 'PIXEL'; hd['CTYPE2'] = 'PIXEL'
hd['CRPIX1'] = 1.0; hd['CRPIX2'] = 1.0; hd['CRVAL1'] = 10.0; hd['CRVAL2'] = 20.0
hd['CDELT1'] = 2.0; hd['CDELT2'] = 2.0)")},
        {"sky", withDec("-2.5", "hd['CDELT1'] = -1e-4; hd['CDELT2'] = 1e-4")},
        {"sky2", withDec("-0.5", "hd['CDELT1'] = -1e-4; hd['CDELT2'] = 1e-4")}});
    ZenSingleBuffer *a = load(h, "ramp");
    ASSERT_NE(a, nullptr);
    Readout r = readAt(h, 7, 300);
    EXPECT_EQ(r.position, QStringLiteral("(  7, 300)"));
    EXPECT_EQ(r.value, g4(7 * 0.25 + 300));
    EXPECT_EQ(r.world, QString());

    // Outside: every field empty, and the cuts plot follows anyway.
    for (auto [x, y] : {std::pair<int, int>{0, 5}, {513, 5}, {5, 513}}) {
        r = readAt(h, x, y);
        EXPECT_EQ(r.position + r.value + r.world, QString()) << x << "," << y;
        EXPECT_EQ(panel(h)->cutsPlot->positionX, x);
        EXPECT_EQ(panel(h)->cutsPlot->positionY, y);
    }

    // Table mode: widths 2 and no value.
    a->setViewMode(3);
    ASSERT_EQ(a->getViewMode(), 3);
    r = readAt(h, 7, 300);
    EXPECT_EQ(r.position, QStringLiteral("( 7, 300)"));
    EXPECT_EQ(r.value + r.world, QString());
    a->setViewMode(0);

    // Scaled 16-bit integers show raw x BSCALE + BZERO.
    load(h, "scaled");
    // Element (3, 4): raw (4 - 1) * 20 + (3 - 1) - 100 = -38.
    r = readAt(h, 3, 4);
    EXPECT_EQ(r.position, QStringLiteral("( 3,  4)")); // a 20 x 10 image
    EXPECT_EQ(r.value, g4(-38 * 2.0 + 32768));

    // A linear world system: "%f %f".
    load(h, "linear");
    EXPECT_EQ(readAt(h, 3, 4).world, QStringLiteral("14.000000 26.000000"));

    // Celestial: sexagesimal, the sign before 00 degrees too.
    load(h, "sky");
    EXPECT_EQ(readAt(h, 50, 60).world, QStringLiteral("10:00:00.000 -02:30:00.00"));
    load(h, "sky2");
    EXPECT_TRUE(readAt(h, 50, 60).world.endsWith(QStringLiteral(" -00:30:00.00")))
        << readAt(h, 50, 60).world.toStdString();
    panel(h)->magnifier->setCenter(50, 60);
    QApplication::processEvents();
    const QImage shot = picture(panel(h));
    gui::saveArtifact(shot, QStringLiteral("panel.png"));
    // The world text is drawn in the label band.
    int dark = 0;
    for (int y = 20; y < 40; ++y)
        for (int x = 0; x < shot.width(); ++x) dark += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(dark, 20);

    // Without a current data buffer nothing changes.
    ZenBaseBuffer *keep = h.window->currentDataBuffer;
    h.window->currentDataBuffer = nullptr;
    const QString before = panel(h)->worldLabel->text();
    readAt(h, 1, 1);
    EXPECT_EQ(panel(h)->worldLabel->text(), before);
    EXPECT_EQ(panel(h)->cutsPlot->positionX, 50);
    h.window->currentDataBuffer = keep;
}

TEST(ViewingTools, SkyPositionAgreesWithAstropy) {
    gui::windowHarness h;
    const std::string header =
        withDec("-2.5", "hd['CD1_1'] = -1e-4; hd['CD2_2'] = 1e-4; hd['CD1_2'] = 0.0; "
                        "hd['CD2_1'] = 0.0");
    // One run writes the file and converts the pixel.
    const std::string out = runPython("from astropy.wcs import WCS\nfrom astropy.io import fits\n"
                                      "import numpy as np\n" + header + "\nhdu.writeto('" +
                                      fixturePath("cd") + "', overwrite=True)\n"
                                      "ra, dec = WCS(hd).all_pix2world(100, 300, 1)\n"
                                      "print(repr(float(ra)), repr(float(dec)))\n");
    load(h, "cd");
    const QString text = readAt(h, 100, 300).world;
    int hh, mm, dd, dm;
    double ss, ds;
    char sign;
    ASSERT_EQ(std::sscanf(text.toLatin1().constData(), "%d:%d:%lf %c%d:%d:%lf", &hh, &mm, &ss,
                          &sign, &dd, &dm, &ds),
              7)
        << text.toStdString();
    const double ra = (hh + mm / 60.0 + ss / 3600.0) * 15;
    const double dec = (sign == '-' ? -1 : 1) * (dd + dm / 60.0 + ds / 3600.0);
    std::istringstream in(out);
    double pra = 0, pdec = 0;
    ASSERT_TRUE(in >> pra >> pdec) << out;
    // The text keeps 0.001 s of time and 0.01 arcseconds.
    EXPECT_NEAR(ra, pra, 0.0006 * 15 / 3600) << text.toStdString();
    EXPECT_NEAR(dec, pdec, 0.006 / 3600) << text.toStdString();
}

// Galactic and ecliptic maps read in degrees, longitudes wrapped into
// [0, 360), and equal astropy's pixel_to_world at the corners and around
// l = 0 (where the linear longitude of a plate carree map goes negative);
// an equatorial map still reads in hours and degrees, right ascension
// wrapped into 0 ... 24 h, no field negative.
TEST(ViewingTools, NonEquatorialSystemsReadInDegreesAsAstropy) {
    gui::windowHarness h;
    struct Map {
        const char *name;
        const char *header;
        int n1, n2;
        std::vector<std::pair<int, int>> pixels;
    };
    std::vector<Map> maps = {
        // As photutils' fermi_counts: GLON-CAR / GLAT-CAR about l = 0.
        {"galactic",
         R"(
hdu = fits.PrimaryHDU(np.zeros((201, 401), dtype=np.float32))
hd = hdu.header
hd['CTYPE1'] = 'GLON-CAR'; hd['CTYPE2'] = 'GLAT-CAR'
hd['CRPIX1'] = 201.5; hd['CRPIX2'] = 101.5; hd['CRVAL1'] = 0.0; hd['CRVAL2'] = 0.0
hd['CDELT1'] = -0.1; hd['CDELT2'] = 0.1)",
         401,
         201,
         {{200, 100}, {201, 101}, {202, 102}, {203, 100}, {203, 102}, {300, 150}}},
        {"ecliptic",
         R"(
hdu = fits.PrimaryHDU(np.zeros((150, 200), dtype=np.float32))
hd = hdu.header
hd['CTYPE1'] = 'ELON-TAN'; hd['CTYPE2'] = 'ELAT-TAN'
hd['CRPIX1'] = 100.0; hd['CRPIX2'] = 75.0; hd['CRVAL1'] = 0.0; hd['CRVAL2'] = 30.0
hd['CD1_1'] = -0.05; hd['CD2_2'] = 0.05; hd['CD1_2'] = 0.0; hd['CD2_1'] = 0.0)",
         200,
         150,
         {{98, 75}, {99, 75}, {100, 75}, {101, 75}, {102, 75}, {102, 10}}},
    };
    std::vector<std::pair<const char *, std::string>> files;
    for (const Map &m : maps) files.push_back({m.name, m.header});
    files.push_back({"radec", R"(
hdu = fits.PrimaryHDU(np.zeros((20, 20), dtype=np.float32))
hd = hdu.header
hd['CTYPE1'] = 'RA---TAN'; hd['CTYPE2'] = 'DEC--TAN'
hd['CRPIX1'] = 10.0; hd['CRPIX2'] = 10.0; hd['CRVAL1'] = 0.0; hd['CRVAL2'] = -0.001
hd['CDELT1'] = -0.001; hd['CDELT2'] = 0.001)"});
    writeFixtures(files);

    // astropy's positions of every pixel asked for, 1-based.
    std::string program = "from astropy.wcs import WCS\nfrom astropy.io import fits\n";
    for (Map &m : maps) {
        for (auto corner : {std::pair<int, int>{1, 1}, {m.n1, 1}, {1, m.n2}, {m.n1, m.n2}})
            m.pixels.push_back(corner);
        for (auto [x, y] : m.pixels)
            program += "c = WCS(fits.getheader('" + fixturePath(m.name) + "')).pixel_to_world(" +
                       std::to_string(x - 1) + ", " + std::to_string(y - 1) +
                       ")\nprint(repr(float(c.spherical.lon.deg)), " +
                       "repr(float(c.spherical.lat.deg)))\n";
    }
    program += "c = WCS(fits.getheader('" + fixturePath("radec") +
               "')).pixel_to_world(10, 0)\nprint(repr(float(c.ra.deg)), repr(float(c.dec.deg)))\n";
    std::istringstream peer(runPython(program));

    for (const Map &m : maps) {
        load(h, m.name);
        for (auto [x, y] : m.pixels) {
            double lon = 0, lat = 0, plon = 0, plat = 0;
            const QString text = readAt(h, x, y).world;
            ASSERT_TRUE(peer >> plon >> plat) << m.name;
            ASSERT_EQ(std::sscanf(text.toLatin1().constData(), "%lf %lf", &lon, &lat), 2)
                << m.name << " " << text.toStdString();
            EXPECT_TRUE(lon >= 0 && lon < 360) << text.toStdString();
            double d = std::fmod(lon - plon + 540.0, 360.0) - 180.0;
            // 0.01 arcsecond.
            EXPECT_NEAR(d, 0.0, 0.01 / 3600) << m.name << " (" << x << ", " << y
                                             << "): " << text.toStdString() << " astropy " << plon;
            EXPECT_NEAR(lat, plat, 0.01 / 3600)
                << m.name << " (" << x << ", " << y << "): " << text.toStdString() << " astropy "
                << plat;
        }
    }
    // The pixel the issue reader pointed at: l = 359.85, b = -0.15.
    load(h, "galactic");
    EXPECT_EQ(readAt(h, 203, 100).world, QStringLiteral("359.850000 -0.150000"));

    // Equatorial: right ascension just below 0 h wraps to 23 h 59 min.
    load(h, "radec");
    const QString text = readAt(h, 11, 1).world;
    int hh, mm, dd, dm;
    double ss, ds, pra = 0, pdec = 0;
    char sign;
    ASSERT_EQ(std::sscanf(text.toLatin1().constData(), "%d:%d:%lf %c%d:%d:%lf", &hh, &mm, &ss,
                          &sign, &dd, &dm, &ds),
              7)
        << text.toStdString();
    EXPECT_EQ(hh, 23) << text.toStdString();
    EXPECT_TRUE(mm >= 0 && mm < 60 && ss >= 0 && ss < 60 && dm >= 0 && dm < 60 && ds >= 0 &&
                ds < 60)
        << text.toStdString();
    ASSERT_TRUE(peer >> pra >> pdec);
    EXPECT_NEAR((hh + mm / 60.0 + ss / 3600.0) * 15, pra, 0.0006 * 15 / 3600) << text.toStdString();
    EXPECT_NEAR((sign == '-' ? -1 : 1) * (dd + dm / 60.0 + ds / 3600.0), pdec, 0.006 / 3600)
        << text.toStdString();
}

// Maps whose angles are in arcseconds or arcminutes read in that unit,
// labelled, never wrapped as if they were degrees: helioprojective maps
// (sunpy's AIA test map, a PC-matrix map of the whole disc), a galactic map
// in arcminutes, a linear system in arcseconds; an equatorial map in
// arcminutes still reads in hours and degrees. Every value equals astropy's
// pixel_to_world at the corners and the centre within 0.01".
TEST(ViewingTools, ArcsecondAndArcminuteMapsReadInTheirUnitAsAstropy) {
    gui::windowHarness h;
    struct Map {
        const char *name;
        const char *header;
        int n1, n2;
        char unit;       // '"' arcseconds, '\'' arcminutes, 'd' degrees, 'h' hours and degrees
        bool halfTurn;   // longitude from -180 to 180 degrees
        bool projected;  // astropy converts it (else the linear values)
    };
    const std::vector<Map> maps = {
        {"aia",
         R"(
hdu = fits.PrimaryHDU(np.zeros((128, 128), dtype=np.float32))
hd = hdu.header
hd['CTYPE1'] = 'HPLN-TAN'; hd['CTYPE2'] = 'HPLT-TAN'; hd['CUNIT1'] = 'arcsec'; hd['CUNIT2'] = 'arcsec'
hd['CRPIX1'] = 64.5; hd['CRPIX2'] = 64.5; hd['CRVAL1'] = -4.532172209851069; hd['CRVAL2'] = 2.865574805180813
hd['CDELT1'] = 19.183648; hd['CDELT2'] = 19.183648; hd['CROTA2'] = 0.019413)",
         128, 128, '"', true, true},
        {"disc",
         R"(
hdu = fits.PrimaryHDU(np.zeros((300, 400), dtype=np.float32))
hd = hdu.header
hd['CTYPE1'] = 'HPLN-TAN'; hd['CTYPE2'] = 'HPLT-TAN'; hd['CUNIT1'] = 'arcsec'; hd['CUNIT2'] = 'arcsec'
hd['CRPIX1'] = 200.5; hd['CRPIX2'] = 150.5; hd['CRVAL1'] = 0.0; hd['CRVAL2'] = 0.0
hd['CDELT1'] = 6.0; hd['CDELT2'] = 6.0
c, s = np.cos(np.radians(2.5)), np.sin(np.radians(2.5))
hd['PC1_1'] = c; hd['PC1_2'] = -s; hd['PC2_1'] = s; hd['PC2_2'] = c)",
         400, 300, '"', true, true},
        {"galarcmin",
         R"(
hdu = fits.PrimaryHDU(np.zeros((60, 80), dtype=np.float32))
hd = hdu.header
hd['CTYPE1'] = 'GLON-TAN'; hd['CTYPE2'] = 'GLAT-TAN'; hd['CUNIT1'] = 'arcmin'; hd['CUNIT2'] = 'arcmin'
hd['CRPIX1'] = 40.0; hd['CRPIX2'] = 30.0; hd['CRVAL1'] = 6.0; hd['CRVAL2'] = -30.0
hd['CDELT1'] = -0.5; hd['CDELT2'] = 0.5)",
         80, 60, '\'', false, true},
        {"raarcmin",
         R"(
hdu = fits.PrimaryHDU(np.zeros((50, 40), dtype=np.float32))
hd = hdu.header
hd['CTYPE1'] = 'RA---TAN'; hd['CTYPE2'] = 'DEC--TAN'; hd['CUNIT1'] = 'arcmin'; hd['CUNIT2'] = 'arcmin'
hd['CRPIX1'] = 20.0; hd['CRPIX2'] = 25.0; hd['CRVAL1'] = 9000.0; hd['CRVAL2'] = 1200.0
hd['CD1_1'] = -0.2; hd['CD2_2'] = 0.2; hd['CD1_2'] = 0.01; hd['CD2_1'] = 0.0)",
         40, 50, 'h', false, true},
        // A wide gnomonic map: its corners lie more than a radian from the
        // reference point, where the projection still holds.
        {"widetan",
         R"(
hdu = fits.PrimaryHDU(np.zeros((300, 300), dtype=np.float32))
hd = hdu.header
hd['CTYPE1'] = 'GLON-TAN'; hd['CTYPE2'] = 'GLAT-TAN'
hd['CRPIX1'] = 150.5; hd['CRPIX2'] = 150.5; hd['CRVAL1'] = 30.0; hd['CRVAL2'] = 20.0
hd['CDELT1'] = -0.5; hd['CDELT2'] = 0.5)",
         300, 300, 'd', false, true},
        {"solarx",
         R"(
hdu = fits.PrimaryHDU(np.zeros((30, 20), dtype=np.float32))
hd = hdu.header
hd['CTYPE1'] = 'SOLARX'; hd['CTYPE2'] = 'SOLARY'; hd['CUNIT1'] = 'arcsec'; hd['CUNIT2'] = 'arcsec'
hd['CRPIX1'] = 10.0; hd['CRPIX2'] = 15.0; hd['CRVAL1'] = -850.0; hd['CRVAL2'] = 400.0
hd['CDELT1'] = 2.5; hd['CDELT2'] = 2.5)",
         20, 30, '"', false, false},
    };
    std::vector<std::pair<const char *, std::string>> files;
    for (const Map &m : maps) files.push_back({m.name, m.header});
    writeFixtures(files);

    // astropy's world values in degrees (the file's units for the linear
    // system) of every pixel asked for, 1-based.
    std::string program = "import warnings\nwarnings.simplefilter('ignore')\n"
                          "from astropy.wcs import WCS\nfrom astropy.io import fits\n";
    auto pixels = [](const Map &m) {
        return std::vector<std::pair<int, int>>{
            {1, 1}, {m.n1, 1}, {1, m.n2}, {m.n1, m.n2}, {(m.n1 + 1) / 2, (m.n2 + 1) / 2}, {2, 2}};
    };
    for (const Map &m : maps)
        for (auto [x, y] : pixels(m))
            program += "w = WCS(fits.getheader('" + fixturePath(m.name) + "'))\n" +
                       "v = w.pixel_to_world_values(" + std::to_string(x - 1) + ", " +
                       std::to_string(y - 1) + ")\nprint(repr(float(v[0])), repr(float(v[1])))\n";
    std::istringstream peer(runPython(program));

    for (const Map &m : maps) {
        load(h, m.name);
        for (auto [x, y] : pixels(m)) {
            double plon = 0, plat = 0;
            ASSERT_TRUE(peer >> plon >> plat) << m.name;
            const std::string text = readAt(h, x, y).world.toStdString();
            const std::string where = std::string(m.name) + " (" + std::to_string(x) + ", " +
                                      std::to_string(y) + "): " + text;
            double lon = 0, lat = 0;
            if (m.unit == 'h') {
                int hh, mm, dd, dm;
                double ss, ds;
                char sign;
                ASSERT_EQ(std::sscanf(text.c_str(), "%d:%d:%lf %c%d:%d:%lf", &hh, &mm, &ss, &sign,
                                      &dd, &dm, &ds),
                          7)
                    << where;
                // Hours and degrees to arcseconds, and astropy's degrees.
                lon = (hh + mm / 60.0 + ss / 3600.0) * 15 * 3600;
                lat = (sign == '-' ? -1 : 1) * (dd + dm / 60.0 + ds / 3600.0) * 3600;
                plon *= 3600;
                plat *= 3600;
            } else if (m.unit == 'd') {
                ASSERT_EQ(std::sscanf(text.c_str(), "%lf %lf", &lon, &lat), 2) << where;
                EXPECT_TRUE(lon >= 0 && lon < 360) << where;
                lon = (std::remainder(lon - plon, 360.0) + plon) * 3600;
                lat *= 3600;
                plon *= 3600;
                plat *= 3600;
            } else {
                const std::string format = std::string("%lf") + m.unit + " %lf" + m.unit;
                char rest = 0;
                ASSERT_EQ(std::sscanf(text.c_str(), (format + "%c").c_str(), &lon, &lat, &rest), 2)
                    << where;
                const double toArcsec = m.unit == '"' ? 1.0 : 60.0;
                lon *= toArcsec;
                lat *= toArcsec;
                if (m.projected) {
                    if (m.halfTurn) plon = std::remainder(plon, 360.0);
                    plon *= 3600;
                    plat *= 3600;
                    if (m.halfTurn) EXPECT_LE(std::fabs(lon), 180 * 3600.0) << where;
                    else EXPECT_TRUE(lon >= 0 && lon < 360 * 3600.0) << where;
                }
            }
            EXPECT_NEAR(lon, plon, 0.01) << where;
            EXPECT_NEAR(lat, plat, 0.01) << where;
        }
    }
    // The pixel of sunpy's AIA test map that read 236.896135 -1196.518595.
    load(h, "aia");
    EXPECT_EQ(readAt(h, 2, 2).world, QStringLiteral("-1203.090\" -1196.485\""));
    QApplication::processEvents();
    gui::saveArtifact(picture(panel(h)), QStringLiteral("panel_arcsec.png"));
}

TEST(ViewingTools, OverviewPictureFrameAndDrag) {
    gui::windowHarness h;
    writeFixtures({
        {"wide", std::string("hdu = fits.PrimaryHDU(np.tile(np.arange(1000, "
                                         "dtype=np.float32), (500, 1)))")},
        {"square", std::string("hdu = fits.PrimaryHDU(np.ones((300, 300), "
                                           "dtype=np.float32))")}});
    ZenSingleBuffer *b = load(h, "wide");
    ASSERT_NE(b, nullptr);
    ZenTotal *o = panel(h)->overview;
    o->resize(150, 150);
    b->visibleWidth = 1000;
    b->visibleHeight = 500;
    b->imageCenterX = 500;
    b->imageCenterY = 250;

    // The whole image visible: no frame (no white below the label at the
    // top), the arrow while hovering.
    QImage im = picture(o);
    EXPECT_DOUBLE_EQ(o->scale, 0.15);
    EXPECT_EQ(o->overviewImage.size(), QSize(150, 75));
    for (int y = 30; y < 150; ++y)
        for (int x = 0; x < 150; ++x) ASSERT_NE(im.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
    sendMouse(o, QEvent::MouseMove, QPoint(75, 75), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(o->cursor().shape(), Qt::ArrowCursor);

    // The picture at (0, 37): grey above it, the image's own colours in it,
    // the size label in the band at the top: white on a dark band, readable
    // on the grey and on any image.
    EXPECT_EQ(im.pixel(5, 30), qRgb(128, 128, 128));
    EXPECT_EQ(im.pixel(5, 36), qRgb(128, 128, 128));
    const QImage scaled = o->overviewImage.convertToFormat(QImage::Format_RGB32);
    for (QPoint p : {QPoint(5, 0), QPoint(5, 3), QPoint(145, 73), QPoint(149, 74)})
        EXPECT_EQ(im.pixel(p + QPoint(0, 37)), scaled.pixel(p)) << p.x() << "," << p.y();
    // Fast scaling picks image pixels: the ramp rises from left to right.
    EXPECT_LT(qRed(scaled.pixel(5, 3)), qRed(scaled.pixel(100, 3)));
    EXPECT_EQ(im.pixel(5, 113), qRgb(128, 128, 128));
    int white = 0, dark = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 150; ++x) {
            const QRgb c = im.pixel(x, y);
            if (c == qRgb(255, 255, 255)) ++white;
            if (qGray(c) < 70) ++dark;
        }
    EXPECT_GT(white, 10);
    EXPECT_GT(dark, 200);
    // The band ends beside the text: grey at the far left and right.
    EXPECT_EQ(im.pixel(2, 5), qRgb(128, 128, 128));
    EXPECT_EQ(im.pixel(147, 5), qRgb(128, 128, 128));

    // A part visible: the frame, white inside black.
    b->visibleWidth = 200;
    b->visibleHeight = 100;
    im = picture(o);
    gui::saveArtifact(im, QStringLiteral("overview.png"));
    // The visible part x 400 ... 600, y 200 ... 300 of the image: columns
    // 60 ... 89 and, below the picture's 37 rows of margin, rows 67 ... 81.
    EXPECT_EQ(o->x1, 60);
    EXPECT_EQ(o->y1, 67);
    EXPECT_EQ(o->x2, 89);
    EXPECT_EQ(o->y2, 81);
    EXPECT_EQ(im.pixel(59, 75), qRgb(255, 255, 255));
    EXPECT_EQ(im.pixel(58, 75), qRgb(0, 0, 0));
    EXPECT_EQ(im.pixel(89, 75), qRgb(255, 255, 255));
    EXPECT_EQ(im.pixel(90, 75), qRgb(0, 0, 0));

    // Hover: the hand inside, the arrow outside.
    sendMouse(o, QEvent::MouseMove, QPoint(120, 75), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(o->cursor().shape(), Qt::ArrowCursor);
    sendMouse(o, QEvent::MouseMove, QPoint(75, 75), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(o->cursor().shape(), Qt::PointingHandCursor);

    // Dragging past the left edge stops the frame on the image's edge.
    QSignalSpy quick(o, &ZenTotal::setQuickAndDirty), nice(o, &ZenTotal::setSlowAndNice);
    sendMouse(o, QEvent::MouseButtonPress, QPoint(75, 75), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(quick.count(), 1);
    EXPECT_EQ(nice.count(), 0);
    // The centre then lies half the visible width from the left edge.
    sendMouse(o, QEvent::MouseMove, QPoint(-40, 75), Qt::NoButton, Qt::LeftButton);
    EXPECT_NEAR(b->imageCenterX, 100, 1e-9);
    EXPECT_NEAR(b->imageCenterY, 250, 1);
    im = picture(o);
    EXPECT_EQ(o->x1, 0);
    EXPECT_EQ(o->x2, 29);
    sendMouse(o, QEvent::MouseMove, QPoint(-40, -300), Qt::NoButton, Qt::LeftButton);
    EXPECT_NEAR(b->imageCenterY, 450, 1e-9);
    im = picture(o);
    EXPECT_EQ(o->y1, 37); // the first row of the picture
    sendMouse(o, QEvent::MouseMove, QPoint(500, 300), Qt::NoButton, Qt::LeftButton);
    im = picture(o);
    EXPECT_EQ(o->x2, 149);
    EXPECT_EQ(o->y2, 111); // the last row of the picture (37 + 75 - 1)
    sendMouse(o, QEvent::MouseButtonRelease, QPoint(500, 300), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(nice.count(), 1);
    EXPECT_EQ(o->dragOffsetX, 0);

    // A drag that begins outside the frame does not move the view.
    sendMouse(o, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::NoButton);
    const double cx = b->imageCenterX;
    sendMouse(o, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    sendMouse(o, QEvent::MouseMove, QPoint(40, 40), Qt::NoButton, Qt::LeftButton);
    sendMouse(o, QEvent::MouseButtonRelease, QPoint(40, 40), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(b->imageCenterX, cx);

    // A square image is scaled by its height.
    ZenSingleBuffer *s = load(h, "square");
    ASSERT_NE(s, nullptr);
    o->resize(150, 100);
    picture(o);
    EXPECT_EQ(o->overviewImage.size(), QSize(100, 100));
    EXPECT_DOUBLE_EQ(o->scale, 100.0 / 300);
}

TEST(ViewingTools, MagnifierRegionFramesAndClear) {
    gui::windowHarness h;
    writeFixtures({
        {"grid", std::string(R"(
y, x = np.mgrid[1:65, 1:65]
hdu = fits.PrimaryHDU((x * 64 + y).astype(np.float32)))")}});
    ZenSingleBuffer *b = load(h, "grid");
    ASSERT_NE(b, nullptr);
    ZenMag *m = panel(h)->magnifier;
    m->resize(150, 150);
    const QColor window = QApplication::palette().color(QPalette::Window);
    const QRgb outside = window.rgb() == qRgb(255, 255, 255) ? qRgb(237, 237, 237) : window.rgb();

    m->setCenter(1, 1);
    const QImage r = m->region();
    ASSERT_EQ(r.size(), QSize(25, 25));
    const QRgb corner = b->image->pixel(0, 63); // pixel (1, 1): bottom left
    EXPECT_EQ(r.pixel(12, 12), corner);
    for (int i = 0; i < 25; ++i)
        for (int j = 0; j < 12; ++j) {
            ASSERT_EQ(r.pixel(j, i), outside) << j << "," << i;      // left 12 columns
            ASSERT_EQ(r.pixel(i, 13 + j), outside) << i << "," << j; // bottom 12 rows
        }
    EXPECT_EQ(r.pixel(13, 11), b->image->pixel(1, 62));

    QImage im = picture(m);
    gui::saveArtifact(im, QStringLiteral("magnifier.png"));
    EXPECT_EQ(im.pixel(72, 72), qRgb(255, 255, 255));
    EXPECT_EQ(im.pixel(78, 78), qRgb(255, 255, 255));
    EXPECT_EQ(im.pixel(71, 71), qRgb(0, 0, 0));
    EXPECT_EQ(im.pixel(79, 79), qRgb(0, 0, 0));
    EXPECT_EQ(im.pixel(75, 75), corner);
    EXPECT_EQ(im.pixel(10, 75), outside);
    EXPECT_EQ(im.pixel(100, 120), outside);

    // A half-size magnifier (a low window) frames its centre pixel too.
    m->resize(75, 75);
    im = picture(m);
    EXPECT_EQ(im.pixel(36, 36), qRgb(255, 255, 255));
    EXPECT_EQ(im.pixel(39, 39), qRgb(255, 255, 255));
    EXPECT_EQ(im.pixel(35, 35), qRgb(0, 0, 0));
    EXPECT_EQ(im.pixel(40, 40), qRgb(0, 0, 0));
    EXPECT_EQ(im.pixel(37, 37), corner);
    EXPECT_EQ(im.pixel(5, 37), outside);
    // A full-size one (152 pixels in its frame) keeps the fixed frame.
    m->resize(152, 152);
    im = picture(m);
    EXPECT_EQ(im.pixel(72, 72), qRgb(255, 255, 255));
    EXPECT_EQ(im.pixel(78, 78), qRgb(255, 255, 255));
    EXPECT_EQ(im.pixel(79, 79), qRgb(0, 0, 0));
    m->resize(150, 150);

    // A wholly outside region is all background.
    m->setCenter(500, 500);
    const QImage far = m->region();
    EXPECT_EQ(far.pixel(12, 12), outside);
    EXPECT_EQ(far.pixel(0, 0), outside);

    // Cleared: only the background until the next position.
    m->setCenter(1, 1);
    m->clear();
    im = m->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb bg = m->palette().color(m->backgroundRole()).rgb();
    EXPECT_EQ(im.pixel(75, 75), bg);
    EXPECT_EQ(im.pixel(72, 72), bg);
    m->setCenter(1, 1);
    im = m->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(im.pixel(75, 75), corner);

    // Wire-grid and volume displays show the picture they send.
    QPixmap sent(50, 50);
    sent.fill(QColor(10, 20, 30));
    m->setDirectPixmap(sent);
    b->viewMode = 1;
    im = m->grab().toImage().convertToFormat(QImage::Format_RGB32);
    b->viewMode = 0;
    EXPECT_EQ(im.pixel(20, 20), qRgb(10, 20, 30));
    EXPECT_EQ(im.pixel(72, 72), qRgb(255, 255, 255));
}

TEST(ViewingTools, CutsPlotSamplesAndPoints) {
    gui::windowHarness h;
    writeFixtures({
        {"xramp", std::string(R"(
y, x = np.mgrid[1:101, 1:101]
hdu = fits.PrimaryHDU(x.astype(np.float32)))")}});
    ZenSingleBuffer *b = load(h, "xramp");
    ASSERT_NE(b, nullptr);
    ZenCutsPlot *c = panel(h)->cutsPlot;
    const int W = c->width(), H = c->height();
    ASSERT_GT(W, 100);
    ASSERT_GT(H, 50);
    DataReadLocker lock(&dataLock());
    Fits values, distances;
    QVector<QPoint> points;

    // Width 30 at x 50: columns 35 .. 64.
    c->setPosition(50, 50);
    ASSERT_TRUE(c->cutSamples(values, distances));
    ASSERT_EQ(values.elementCount, 30);
    for (int k = 0; k < 30; ++k) ASSERT_EQ(values.valueAt(k), 35 + k) << k;
    ASSERT_TRUE(c->cutPoints(W, H, points));
    ASSERT_EQ(points.size(), 30);
    EXPECT_EQ(points.first(), QPoint(0, H - 2));
    EXPECT_EQ(points.last(), QPoint(int(29.0f * float(W) / 30.0f), 3));

    // The vertical cut of a ramp in x is flat: row 3.
    c->setCutsStyle(1);
    ASSERT_TRUE(c->cutPoints(W, H, points));
    for (const QPoint &p : points) ASSERT_EQ(p.y(), 3);
    c->setCutsStyle(0);

    // Width 1: its one sample at row 3.
    c->setCutsWidth(1);
    ASSERT_TRUE(c->cutPoints(W, H, points));
    ASSERT_EQ(points.size(), 1);
    EXPECT_EQ(points[0], QPoint(0, 3));
    c->setCutsWidth(30);

    // Wholly outside: all samples 0, a line on row 3.
    c->setPosition(500, 50);
    ASSERT_TRUE(c->cutPoints(W, H, points));
    for (const QPoint &p : points) ASSERT_EQ(p.y(), 3);

    // Partly outside: the outside samples stay 0 and take part.
    c->setPosition(5, 50);
    ASSERT_TRUE(c->cutSamples(values, distances));
    for (int k = 0; k <= 10; ++k) ASSERT_EQ(values.valueAt(k), 0) << k;
    EXPECT_EQ(values.valueAt(11), 1);
    EXPECT_EQ(values.valueAt(29), 19);
    ASSERT_TRUE(c->cutPoints(W, H, points));
    EXPECT_EQ(points[0].y(), H - 2);
    EXPECT_EQ(points[29].y(), 3);

    // Take-limits with limits bracketing all values: the same points; tight
    // limits clamp.
    c->setPosition(50, 50);
    QVector<QPoint> plain, limited;
    c->cutPoints(W, H, plain);
    c->setScaleLimits(-1000, 1000);
    c->setTakeLimits(true);
    c->cutPoints(W, H, limited);
    EXPECT_EQ(limited, plain);
    c->setScaleLimits(40, 45);
    c->cutPoints(W, H, limited);
    EXPECT_EQ(limited[0].y(), H - 2);
    EXPECT_EQ(limited[5].y(), H - 2);
    EXPECT_EQ(limited[10].y(), 3);
    EXPECT_EQ(limited[29].y(), 3);
    c->setTakeLimits(false);

    // (-1, -1): a flat line on the bottom row but one.
    c->setPosition(-1, -1);
    ASSERT_TRUE(c->cutPoints(W, H, points));
    for (const QPoint &p : points) ASSERT_EQ(p.y(), H - 2);

    // Radial, width 30: 61 x 61 points.
    c->setCutsStyle(2);
    c->setPosition(50, 50);
    ASSERT_TRUE(c->cutPoints(W, H, points));
    EXPECT_EQ(points.size(), 3721);
    int farthest = 0;
    for (const QPoint &p : points) farthest = std::max(farthest, p.x());
    EXPECT_EQ(farthest, W);
    c->setCutsStyle(0);
    lock.unlock();

    // The plot as painted: the line from the bottom left to row 3.
    c->setPosition(50, 50);
    const QImage im = picture(c);
    gui::saveArtifact(im, QStringLiteral("cutsplot.png"));
    EXPECT_EQ(im.pixel(0, H - 2), qRgb(0, 0, 0));
    EXPECT_EQ(im.pixel(points.isEmpty() ? 0 : int(29.0f * float(W) / 30.0f), 3), qRgb(0, 0, 0));
    EXPECT_NE(im.pixel(0, 3), qRgb(0, 0, 0));
}

TEST(ViewingTools, CutsPlotNonFiniteCubeAndScalingLimits) {
    gui::windowHarness h;
    writeFixtures({
        {"holes", std::string(R"(
d = np.full((5, 40), 2.0, dtype=np.float32)
d[2, 20] = np.nan
d[2, 21] = np.inf
d[2, 22] = 7.0
hdu = fits.PrimaryHDU(d))")},
        {"cube", std::string(R"(
z, y, x = np.mgrid[1:4, 1:11, 1:13]
hdu = fits.PrimaryHDU((z * 100 + x).astype(np.float32)))")}});
    load(h, "holes");
    ZenCutsPlot *c = panel(h)->cutsPlot;
    Fits values, distances;
    {
        DataReadLocker lock(&dataLock());
        c->setPosition(20, 3);
        ASSERT_TRUE(c->cutSamples(values, distances));
    }
    // Sample k is column 5 + k; column 21 holds NaN, 22 infinity: both 0.
    EXPECT_EQ(values.valueAt(15), 2);
    EXPECT_EQ(values.valueAt(16), 0);
    EXPECT_EQ(values.valueAt(17), 0);
    EXPECT_EQ(values.valueAt(18), 7);

    // A cube takes its values from the image the buffer shows.
    ZenSingleBuffer *cube = load(h, "cube");
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(cube->cubeImage->naxis[0], 2);
    const double shown = cube->cubeImage->valueAt(4);
    const Readout r = readAt(h, 5, 1);
    EXPECT_EQ(r.value, g4(shown));
    {
        DataReadLocker lock(&dataLock());
        c->setPosition(5, 1);
        ASSERT_TRUE(c->cutSamples(values, distances));
    }
    EXPECT_EQ(values.valueAt(15), shown);

    // The scaling update hands the buffer's display limits to the plot.
    h.window->updateScaling();
    EXPECT_EQ(c->scaleMinimum, cube->getImageScaleMin());
    EXPECT_EQ(c->scaleMaximum, cube->getImageScaleMax());
    EXPECT_LT(c->scaleMinimum, c->scaleMaximum);
}

TEST(ViewingTools, EnteringThePanelHandsTheKeyboardBack) {
    gui::windowHarness h;
    writeFixtures({
        {"img", std::string("hdu = fits.PrimaryHDU(np.ones((20, 20), dtype=np.float32))")}});
    load(h, "img");
    QApplication::setActiveWindow(h.window);
    qtdavaveInput *input = h.console()->inputLine();
    input->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(gui::waitFor([&] { return input->hasFocus(); }, 30000));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(panel(h), &enter);
    QApplication::processEvents();
    EXPECT_FALSE(input->hasFocus());

    // The views clear together and repaint with data afterwards.
    ZenViewingTools *t = panel(h);
    t->clearViews();
    EXPECT_TRUE(t->magnifier->clearFlag);
    EXPECT_TRUE(t->overview->clearFlag);
    EXPECT_TRUE(t->cutsPlot->clearFlag);
}

TEST(ViewingTools, ALowColumnShrinksTheMagnifierAndTheOverview) {
    gui::application();
    ZenViewingTools t(nullptr, 154);
    struct Case {
        int available;
        QRect magnifier, overview; // frames
    };
    const Case cases[] = {
        // Room for the readout and two full squares: the full layout.
        {1000, QRect(0, 40, 154, 154), QRect(0, 194, 154, 154)},
        {348, QRect(0, 40, 154, 154), QRect(0, 194, 154, 154)},
        // Lower: smaller squares one above the other, centred.
        {347, QRect(0, 40, 153, 153), QRect(0, 193, 153, 153)},
        {283, QRect(16, 40, 121, 121), QRect(16, 161, 121, 121)},
        {194, QRect(38, 40, 77, 77), QRect(38, 117, 77, 77)},
        // Lower still: side by side gives the larger squares.
        {193, QRect(0, 40, 77, 77), QRect(77, 40, 77, 77)},
        {130, QRect(0, 40, 77, 77), QRect(77, 40, 77, 77)},
        {100, QRect(0, 40, 60, 60), QRect(94, 40, 60, 60)},
        // Never below 40 pixels.
        {50, QRect(0, 40, 40, 40), QRect(114, 40, 40, 40)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.available);
        t.fitToHeight(c.available);
        EXPECT_EQ(t.magnifierFrame->geometry(), c.magnifier);
        EXPECT_EQ(t.overviewFrame->geometry(), c.overview);
        EXPECT_EQ(t.magnifier->geometry(), t.magnifierFrame->contentsRect());
        EXPECT_EQ(t.overview->geometry(), t.overviewFrame->contentsRect());
        // The cuts plot follows below, the panel ends with it.
        const int below = std::max(c.magnifier.bottom(), c.overview.bottom()) + 1;
        EXPECT_EQ(t.cutsFrame->geometry(), QRect(0, below, 154, 80));
        EXPECT_EQ(t.height(), below + 80);
        EXPECT_EQ(t.width(), 154);
        // The readout, the magnifier and the overview fit the column.
        if (c.available >= 80) {
            EXPECT_LE(below, c.available);
        }
    }
}

// A sky position that is only CRVAL plus the offset (a projection the
// readout does not convert, a plate carree map away from the equator) reads
// with the mark "(linear)", and the console says once per buffer which
// projection was taken as linear; converted projections read unmarked.
TEST(ViewingTools, LinearSkyPositionsAreMarked) {
    gui::windowHarness h;
    struct Map {
        const char *name, *ctype1, *ctype2;
        double crval2;
        const char *consoleWord; // null: not marked
    };
    const std::vector<Map> maps = {
        {"azp", "RA---AZP", "DEC--AZP", -66.0, "AZP"},
        {"carnorth", "RA---CAR", "DEC--CAR", 30.0, "CAR with CRVAL2 = 30"},
        {"tan", "RA---TAN", "DEC--TAN", -66.0, nullptr},
        {"sin", "RA---SIN", "DEC--SIN", 45.0, nullptr},
        {"galactic", "GLON-CAR", "GLAT-CAR", 0.0, nullptr},
        {"galactictan", "GLON-TAN", "GLAT-TAN", 20.0, nullptr},
    };
    std::vector<std::pair<const char *, std::string>> files;
    for (const Map &m : maps)
        files.push_back({m.name, std::string("hdu = fits.PrimaryHDU(np.zeros((40, 60), dtype=np.float32))\n"
                                             "hd = hdu.header\nhd['CTYPE1'] = '") +
                                     m.ctype1 + "'; hd['CTYPE2'] = '" + m.ctype2 +
                                     "'\nhd['CRPIX1'] = 30.0; hd['CRPIX2'] = 20.0\n"
                                     "hd['CRVAL1'] = 280.0; hd['CRVAL2'] = " +
                                     std::to_string(m.crval2) +
                                     "\nhd['CDELT1'] = -0.05; hd['CDELT2'] = 0.05\n"});
    writeFixtures(files);
    for (const Map &m : maps) {
        load(h, m.name);
        const int before = h.consoleLines().size();
        const QString first = readAt(h, 5, 7).world;
        const QString second = readAt(h, 50, 30).world;
        const QStringList said = h.consoleLines().mid(before);
        EXPECT_FALSE(first.isEmpty()) << m.name;
        if (m.consoleWord) {
            EXPECT_TRUE(first.endsWith(" (linear)")) << m.name << ": " << first.toStdString();
            EXPECT_TRUE(second.endsWith(" (linear)")) << m.name << ": " << second.toStdString();
            // The whole text fits the label.
            QLabel *l = panel(h)->worldLabel;
            EXPECT_LT(QFontMetrics(l->font()).horizontalAdvance(second), l->width()) << m.name;
            ASSERT_EQ(said.size(), 1) << m.name << ": " << said.join('|').toStdString();
            EXPECT_TRUE(said[0].startsWith(QString(m.name) + ": projection " + m.consoleWord + " "))
                << said[0].toStdString();
            EXPECT_TRUE(said[0].contains("linear")) << said[0].toStdString();
        } else {
            EXPECT_FALSE(first.contains("linear")) << m.name << ": " << first.toStdString();
            EXPECT_FALSE(second.contains("linear")) << m.name;
            EXPECT_TRUE(said.isEmpty()) << m.name << ": " << said.join('|').toStdString();
        }
    }
    // Once per buffer: the AZP map made current again says nothing new.
    ZenSingleBuffer *azp = gui::singleBuffer(h, "azp");
    ASSERT_NE(azp, nullptr);
    h.window->mainView->makeBufferCurrent(azp);
    ASSERT_EQ(h.window->currentDataBuffer, azp);
    const int before = h.consoleLines().size();
    readAt(h, 10, 10);
    readAt(h, 11, 12);
    EXPECT_EQ(h.consoleLines().size(), before);
    // The panel at the window's default size, mark and all.
    ASSERT_EQ(h.window->size(), QSize(800, 500));
    gui::saveArtifact(panel(h)->grab().toImage(), QStringLiteral("tools_readout_linear.png"));
}

// A map whose first axis is its latitude (as ds9 saves one) reads its sky
// position longitude first, as astropy gives it; a position-velocity image
// cut from a cube (its lone sky axis now linear) reads the right ascension
// and the frequency along its axes.
TEST(ViewingTools, LatitudeFirstMapsAndPositionVelocityImagesRead) {
    gui::windowHarness h;
    writeFixtures({{"latfirst", R"(
hdu = fits.PrimaryHDU(np.zeros((10, 10), dtype=np.float32))
hd = hdu.header
hd['CTYPE1'] = 'DEC--SIN'; hd['CTYPE2'] = 'RA---SIN'
hd['CRPIX1'] = 5.0; hd['CRPIX2'] = 6.0; hd['CRVAL1'] = 22.0145; hd['CRVAL2'] = 83.633
hd['CDELT1'] = 0.0035; hd['CDELT2'] = -0.0035)"},
                   {"galfirst", R"(
hdu = fits.PrimaryHDU(np.zeros((30, 40), dtype=np.float32))
hd = hdu.header
hd['CTYPE1'] = 'GLAT-TAN'; hd['CTYPE2'] = 'GLON-TAN'
hd['CRPIX1'] = 20.0; hd['CRPIX2'] = 15.0; hd['CRVAL1'] = -3.0; hd['CRVAL2'] = 120.0
hd['CDELT1'] = 0.02; hd['CDELT2'] = -0.02)"},
                   {"pvcube", R"(
hdu = fits.PrimaryHDU(np.ones((6, 5, 4), dtype=np.float32))
hd = hdu.header
hd['CTYPE1'] = 'RA---SIN'; hd['CTYPE2'] = 'DEC--SIN'; hd['CTYPE3'] = 'FREQ'
hd['CRPIX1'] = 2.0; hd['CRPIX2'] = 3.0; hd['CRPIX3'] = 1.0
hd['CRVAL1'] = 83.633; hd['CRVAL2'] = 22.0145; hd['CRVAL3'] = 1.4204e9
hd['CDELT1'] = -3e-4; hd['CDELT2'] = 3e-4; hd['CDELT3'] = 2.5e4
hd['CUNIT1'] = 'deg'; hd['CUNIT2'] = 'deg'; hd['CUNIT3'] = 'Hz')"}});
    const std::string program =
        "from astropy.wcs import WCS\nfrom astropy.io import fits\n"
        "for name, pixels in (('latfirst', ((1, 1), (10, 10), (5, 6))), ('galfirst', ((1, 1), (40, 30)))):\n"
        "    w = WCS(fits.getheader('" + fixturePath("NAME") + "'.replace('NAME', name)))\n"
        "    for x, y in pixels:\n"
        "        lat, lon = w.all_pix2world(x, y, 1)\n"
        "        print(repr(float(lon)), repr(float(lat)))\n";
    std::istringstream peer(runPython(program));
    load(h, "latfirst");
    for (auto [x, y] : {std::pair<int, int>{1, 1}, {10, 10}, {5, 6}}) {
        const QString text = readAt(h, x, y).world;
        int hh, mm, dd, dm;
        double ss, ds, pra = 0, pdec = 0;
        char sign;
        ASSERT_EQ(std::sscanf(text.toLatin1().constData(), "%d:%d:%lf %c%d:%d:%lf", &hh, &mm, &ss,
                              &sign, &dd, &dm, &ds),
                  7)
            << text.toStdString();
        ASSERT_TRUE(peer >> pra >> pdec);
        EXPECT_NEAR((hh + mm / 60.0 + ss / 3600.0) * 15, pra, 0.0006 * 15 / 3600)
            << x << ", " << y << ": " << text.toStdString();
        EXPECT_NEAR((sign == '-' ? -1 : 1) * (dd + dm / 60.0 + ds / 3600.0), pdec, 0.006 / 3600)
            << x << ", " << y << ": " << text.toStdString();
    }
    gui::saveArtifact(panel(h)->grab().toImage(), QStringLiteral("tools_readout_latitude_first.png"));
    load(h, "galfirst");
    for (auto [x, y] : {std::pair<int, int>{1, 1}, {40, 30}}) {
        double l = 0, b = 0, pl = 0, pb = 0;
        const QString text = readAt(h, x, y).world;
        ASSERT_EQ(std::sscanf(text.toLatin1().constData(), "%lf %lf", &l, &b), 2) << text.toStdString();
        ASSERT_TRUE(peer >> pl >> pb);
        EXPECT_NEAR(l, pl, 1e-6) << text.toStdString();
        EXPECT_NEAR(b, pb, 1e-6) << text.toStdString();
    }
    load(h, "pvcube");
    ASSERT_TRUE(h.run("pv = total(pvcube, /y)"));
    ZenSingleBuffer *pv = gui::singleBuffer(h, "pv");
    ASSERT_NE(pv, nullptr);
    h.window->mainView->makeBufferCurrent(pv);
    const QString text = readAt(h, 3, 4).world;
    double ra = 0, frequency = 0;
    ASSERT_EQ(std::sscanf(text.toLatin1().constData(), "%lf %lf", &ra, &frequency), 2)
        << text.toStdString();
    EXPECT_NEAR(ra, 83.633 - 3e-4, 1e-6) << text.toStdString();
    EXPECT_NEAR(frequency, 1.4204e9 + 3 * 2.5e4, 1e-3) << text.toStdString();
}

// NaN pixels of either sign (0/0 gives the one with the sign bit set, a
// FITS file's NaN usually the other) read "nan" in the readout, as in the
// table display.
TEST(ViewingTools, NanPixelsReadTheSameText) {
    gui::windowHarness h;
    ASSERT_TRUE(h.run("m = fits(4, 4)"));
    ZenSingleBuffer *b = gui::singleBuffer(h, "m");
    ASSERT_NE(b, nullptr);
    {
        DataWriteLocker lock(&dataLock());
        Fits *f = b->getValue()->fvalue;
        ASSERT_EQ(f->bitpix, Fits::R4);
        f->r4data[0] = std::copysign(std::numeric_limits<float>::quiet_NaN(), -1.0f);
        f->r4data[1] = std::copysign(std::numeric_limits<float>::quiet_NaN(), 1.0f);
    }
    EXPECT_EQ(readAt(h, 1, 1).value, QStringLiteral(" nan"));
    EXPECT_EQ(readAt(h, 2, 1).value, QStringLiteral(" nan"));
    // The text Qt gives such a number, as the table display shows it.
    EXPECT_EQ(QVariant(static_cast<double>(std::copysign(std::numeric_limits<float>::quiet_NaN(), -1.0f)))
                  .toString(),
              QStringLiteral("nan"));
}
