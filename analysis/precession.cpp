// Sexagesimal values and precession of equatorial coordinates.
#include "precession.h"

#include <cmath>
#include <cstdio>

#include "txNumeric.h"
#include "txOutput.h"

namespace {

constexpr double radiansPerDegree = 0.017453292519943295;
constexpr double degreesPerRadian = 57.29577951308232;
constexpr double twoPi = 6.283185307179586;

double radiansPerArcsecond() {
    static const double s = 4.84813681109536e-06;
    return s;
}

} // namespace

double ten(double a, double b, double c) {
    const double value = std::fabs(a) + std::fabs(b) / 60.0 + std::fabs(c) / 3600.0;
    return (a < 0.0 || b < 0.0 || c < 0.0) ? -value : value;
}

void precession_matrix(double from, double to, double r[3][3]) {
    const double s = radiansPerArcsecond();
    const double t = 0.001 * (from - 2000.0);
    const double st = 0.001 * (to - from);
    // IAU 1976 (Lieske 1977) zeta, z and theta with the epoch and the span
    // in millennia. The t^2 coefficient of zeta is -0.000139" per century^2,
    // that is -0.139" per millennium^2.
    const double A = s * st *
                     (23062.181 + t * (139.656 - 0.139 * t) +
                      st * (30.188 - 0.344 * t + 17.998 * st));
    const double B = s * st * st * (79.28 + 0.41 * t + 0.205 * st) + A;
    const double C = s * st *
                     (20043.109 - t * (85.33 + 0.217 * t) +
                      st * (-42.665 - 0.217 * t - 41.833 * st));
    const double sa = std::sin(A), ca = std::cos(A);
    const double sb = std::sin(B), cb = std::cos(B);
    const double sc = std::sin(C), cc = std::cos(C);
    r[0][0] = ca * cb * cc - sa * sb;
    r[0][1] = ca * sb * cc + sa * cb;
    r[0][2] = ca * sc;
    r[1][0] = -sa * cb * cc - ca * sb;
    r[1][1] = ca * cb - sa * sb * cc;
    r[1][2] = -sa * sc;
    r[2][0] = -cb * sc;
    r[2][1] = -sb * sc;
    r[2][2] = cc;
}

void precess_coords(double &ra, double &dec, double from, double to) {
    const double a = ra * radiansPerDegree, d = dec * radiansPerDegree;
    const double v[3] = {std::cos(a) * std::cos(d), std::sin(a) * std::cos(d), std::sin(d)};
    double r[3][3];
    precession_matrix(from, to, r);
    double w[3];
    for (int j = 0; j < 3; ++j) w[j] = r[0][j] * v[0] + r[1][j] * v[1] + r[2][j] * v[2];
    ra = std::atan2(w[1], w[0]);
    if (ra < 0.0) ra += twoPi;
    // Rounding may carry the z component a hair past 1.
    dec = std::asin(w[2] > 1.0 ? 1.0 : (w[2] < -1.0 ? -1.0 : w[2]));
    // Finite inputs far out of any sensible range (an epoch of 1e300) leave
    // no position.
    if (!std::isfinite(ra) || !std::isfinite(dec)) {
        tx_output("precess: The precessed position is not finite\n");
        return;
    }
    char buffer[128];
    tx_output("Precessed coords are: %s\n", radec_text(ra, dec, buffer));
}

char *radec_text(double ra, double dec, char *buffer) {
    // The fields come from the angles rounded to the printed hundredth of a
    // second of time and tenth of a second of arc, so that a carry reaches
    // the minutes, hours and degrees and no field reads 60 (nor the hours
    // 24). A non-finite angle shows as 0.
    const double h = ra * degreesPerRadian / 15.0;
    long long t = std::isfinite(h) ? std::llround(std::fmod(h, 24.0) * 360000.0) : 0;
    if (t < 0) t += 24LL * 360000;
    if (t >= 24LL * 360000) t -= 24LL * 360000;
    const int hours = static_cast<int>(t / 360000);
    const int minutes = static_cast<int>(t / 6000 % 60);
    const double seconds = static_cast<double>(t % 6000) / 100.0;
    const double dd = std::fabs(dec) * degreesPerRadian;
    const long long a = std::isfinite(dd) && dd < 1e9 ? std::llround(dd * 36000.0) : 0;
    const int degrees = static_cast<int>(a / 36000);
    const int arcmin = static_cast<int>(a / 600 % 60);
    const double arcsec = static_cast<double>(a % 600) / 10.0;
    const char sign = dec < 0.0 ? '-' : '+';
    std::snprintf(buffer, 128, "RA = %2ih %2im %5.2fs, DEC = %c%2id %2i' %4.1f\"", hours, minutes,
                  seconds, sign, degrees, arcmin, arcsec);
    return buffer;
}

bool precess(double raH, double raM, double raS, double decD, double decM, double decS,
             double fromEpoch, double toEpoch) {
    const double given[8] = {raH, raM, raS, decD, decM, decS, fromEpoch, toEpoch};
    for (int k = 0; k < 8; ++k)
        if (!std::isfinite(given[k])) {
            tx_output("precess: Argument %i is not a finite number\n", k + 1);
            return false;
        }
    double ra = 15.0 * ten(raH, raM, raS);
    double dec = ten(decD, decM, decS);
    precess_coords(ra, dec, fromEpoch, toEpoch);
    return true;
}
