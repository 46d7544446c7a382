// Pixel to sky conversion for the classic projections (CRPIX, CRVAL, CDELT
// with CROTA2, or a CD matrix) and its inverse.
//
// The numeric constants are deliberately those of the classic conversion
// routines: pixelToWorld converts degrees with 3.141592653589793 / 180,
// worldToPixel and pixelToWorldStatus with 0.01745329252, and the longitude
// wrap uses 6.28318530717959 and 3.141592653589795. Changing any of them
// moves results in the last digits that the viewer and scripts show.
#include "Fits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

const double kPi = 3.141592653589793;
const double kDegToRad = kPi / 180.0;
const double kRadToDeg = 180.0 / kPi;
const double kClassicFactor = 0.01745329252; // degrees to radians, classic value
const double kTwoPiWrap = 6.28318530717959;
const double kPiWrap = 3.141592653589795;
const double kHalfPi = 1.5707963267948974;

// Projection indices, in the order of the code table.
enum Projection {
    ProjCAR,
    ProjSIN,
    ProjTAN,
    ProjTNX,
    ProjARC,
    ProjNCP,
    ProjGLS,
    ProjSFL,
    ProjMER,
    ProjAIT,
    ProjSTG,
    ProjCOE,
    ProjUnknown
};

// The code is compared on its first four characters only.
Projection findProjection(const char *code) {
    static const char *const names[] = {"-CAR", "-SIN", "-TAN", "-TNX", "-ARC", "-NCP",
                                        "-GLS", "-SFL", "-MER", "-AIT", "-STG", "-COE"};
    if (!code) return ProjUnknown;
    for (int i = 0; i < 12; ++i)
        if (std::strncmp(code, names[i], 4) == 0) return static_cast<Projection>(i);
    return ProjUnknown;
}

// Settings of one conversion direction: the degree factor and the cosine
// and sine of half a degree that -AIT uses for a zero increment.
struct AngleSet {
    double factor;
    double halfDegCos;
    double halfDegSin;
};

const AngleSet kExactAngles = {kDegToRad, 0.9999619230641713, 0.008726535498373935};
const AngleSet kClassicAngles = {kClassicFactor, 0.9999619230641711, 0.008726535498402285};

// Quantities of -MER shared by both directions.
struct MercatorTerms {
    double g, L1, L2;
};

MercatorTerms mercatorTerms(double crval2, double cdelt1, double cdelt2, double rho,
                            double factor) {
    MercatorTerms t;
    t.g = std::cos(rho) * cdelt2 + std::sin(rho) * cdelt1;
    double h;
    if (t.g == 0.0) {
        h = 0.00872664626;
        t.g = 1.0;
    } else {
        h = t.g * 0.5 * 0.01745329252;
    }
    double t0 = (crval2 * 0.5 + 45.0) * factor;
    t.L1 = std::log(std::tan(t0));
    t.L2 = std::log(std::tan(t0 + h));
    return t;
}

// Quantities of -AIT shared by both directions.
struct AitoffTerms {
    double A, B, G1, G2;
};

AitoffTerms aitoffTerms(double s0, double c0, double d0, double cdelt1, double cdelt2, double rho,
                        const AngleSet &as) {
    AitoffTerms t;
    double g = std::cos(rho) * cdelt2 + std::sin(rho) * cdelt1;
    double dy = g != 0.0 ? g * as.factor : 0.017453292519943295;
    t.A = std::sin(dy + d0) / std::sqrt((std::cos(dy + d0) + 1.0) / 2.0) -
          s0 / std::sqrt((c0 + 1.0) / 2.0);
    if (t.A == 0.0) t.A = 1.0;
    double f = std::cos(rho) * cdelt1 - std::sin(rho) * cdelt2;
    double dx, cosHalf, sinHalf;
    if (f != 0.0) {
        dx = f * as.factor;
        cosHalf = std::cos(dx / 2.0);
        sinHalf = std::sin(dx / 2.0);
    } else {
        dx = as.factor; // one degree
        cosHalf = as.halfDegCos;
        sinHalf = as.halfDegSin;
    }
    t.B = 2.0 * c0 * sinHalf;
    if (t.B == 0.0) t.B = 1.0;
    t.G2 = dy / t.A;
    t.G1 = std::sqrt((cosHalf * c0 + 1.0) / 2.0) * dx / t.B;
    return t;
}

// The sky position of the intermediate coordinates (l, m) in radians.
// Returns false when the position lies outside the projection.
//
// -TAN, -ARC and -STG take the longitude offset and the latitude from the
// two components of the direction that the classic formulas divide or
// take the arc sine of (cos(delta) sin(dalpha) and cos(delta) cos(dalpha)),
// with atan2: the same angles, without the loss of every digit that those
// formulas suffer near the celestial pole (a map centred on the pole, or
// a longitude offset of 90 degrees), where they answer with a wrong
// position or none.
bool deproject(Projection p, double l, double m, double a0, double d0, double crval2, double cdelt1,
               double cdelt2, double rho, const AngleSet &as, double &alpha, double &delta) {
    double r2 = l * l + m * m;
    double s0 = std::sin(d0), c0 = std::cos(d0);
    switch (p) {
    case ProjCAR:
        alpha = a0 + l;
        delta = d0 + m;
        return true;
    case ProjSIN: {
        if (r2 > 1.0) return false;
        double d = std::sqrt(1.0 - r2);
        double z = s0 * d + m * c0;
        if (z < -1.0 || z > 1.0) return false;
        delta = std::asin(z);
        double u = c0 * d - m * s0;
        if (u == 0.0 && l == 0.0) return false;
        alpha = a0 + std::atan2(l, u);
        return true;
    }
    case ProjTAN:
    case ProjTNX: {
        // Every point of the plane, however far from the tangent point, is
        // the image of a point of the sky.
        double u = c0 - m * s0;
        alpha = a0 + std::atan2(l, u);
        delta = std::atan2(m * c0 + s0, std::hypot(l, u));
        return true;
    }
    case ProjARC: {
        if (r2 >= 9.869604401089369) return false;
        double theta = std::sqrt(r2);
        double k = theta != 0.0 ? std::sin(theta) / theta : 1.0;
        double z = m * c0 * k + s0 * std::cos(theta);
        double u = c0 * std::cos(theta) - m * k * s0;
        double v = l * k;
        if (u == 0.0 && v == 0.0) return false;
        alpha = a0 + std::atan2(v, u);
        delta = std::atan2(z, std::hypot(u, v));
        return true;
    }
    case ProjNCP: {
        double u = c0 - m * s0;
        if (u == 0.0) return false;
        alpha = a0 + std::atan2(l, u);
        double c = std::cos(alpha - a0);
        if (c == 0.0) return false;
        double q = u / c;
        if (q < -1.0 || q > 1.0) return false;
        delta = std::acos(q);
        if (d0 < 0.0) delta = -delta;
        return true;
    }
    case ProjGLS:
    case ProjSFL: {
        delta = d0 + m;
        if (std::fabs(delta) > kHalfPi) return false;
        double c = std::cos(delta);
        if (std::fabs(l) > kTwoPiWrap * c * 0.5) return false;
        alpha = c > 0.00001 ? a0 + l / c : a0;
        return true;
    }
    case ProjMER: {
        MercatorTerms t = mercatorTerms(crval2, cdelt1, cdelt2, rho, as.factor);
        alpha = c0 > 0.0 ? a0 + l / c0 : a0 + l;
        if (std::fabs(alpha - a0) > kTwoPiWrap) return false;
        double G = t.g * as.factor / (t.L2 - t.L1);
        double e = G != 0.0 ? (t.L1 * G + m) / G : 0.0;
        delta = 2.0 * std::atan(std::exp(e)) - kHalfPi;
        return true;
    }
    case ProjAIT: {
        AitoffTerms t = aitoffTerms(s0, c0, d0, cdelt1, cdelt2, rho, as);
        if (l == 0.0 && m == 0.0) {
            alpha = a0;
            delta = d0;
            return true;
        }
        double mp = m + s0 * t.G2 / std::sqrt((c0 + 1.0) / 2.0);
        double w = 4.0 - l * l / (4.0 * t.G1 * t.G1) - (mp / t.G2) * (mp / t.G2);
        if (w > 4.0 || w < 2.0) return false;
        w = std::sqrt(w);
        double z = mp * w / (2.0 * t.G2);
        if (std::fabs(z) > 1.0) return false;
        delta = std::asin(z);
        if (std::fabs(std::cos(delta)) < 0.00001) return false;
        double q = l * w / (2.0 * 2.0 * t.G1 * std::cos(delta));
        if (std::fabs(q) > 1.0) return false;
        alpha = a0 + 2.0 * std::asin(q);
        return true;
    }
    case ProjSTG: {
        // z is the cosine of the distance from the reference point and
        // (1 + z) / 2 its sine over the radius 2 tan(distance / 2).
        double z = (4.0 - r2) / (4.0 + r2);
        double h = (1.0 + z) / 2.0;
        double y = z * s0 + m * c0 * h;
        double u = z * c0 - m * s0 * h;
        double v = l * h;
        alpha = a0 + std::atan2(v, u);
        delta = std::atan2(y, std::hypot(u, v));
        return true;
    }
    case ProjCOE: {
        double u = 1.0 / std::tan(d0) - m;
        double a = d0 < 0.0 ? std::atan2(l, -u) : std::atan2(l, u);
        alpha = a0 - a / s0;
        delta = std::asin((s0 * s0 * (1.0 - (u * u + l * l)) + 1.0) / (2.0 * s0));
        return true;
    }
    case ProjUnknown:
        break;
    }
    return false;
}

// The nine codes that worldToPixel and pixelToWorldStatus know.
bool classicCode(Projection p) {
    switch (p) {
    case ProjCAR:
    case ProjSIN:
    case ProjTAN:
    case ProjARC:
    case ProjNCP:
    case ProjGLS:
    case ProjMER:
    case ProjAIT:
    case ProjSTG:
        return true;
    default:
        return false;
    }
}

// The zenithal projections: the reference point is the native pole
// (theta0 = 90 degrees), so the native longitude of the celestial pole
// (LONPOLE) only turns the plane about it.
bool zenithal(Projection p) {
    return p == ProjSIN || p == ProjTAN || p == ProjTNX || p == ProjARC || p == ProjNCP ||
           p == ProjSTG;
}

// The turn (radians) of the intermediate plane that gives a zenithal
// projection the native longitude `lonpole` (degrees) of the celestial
// pole: the classic formulas take it as 180 degrees. A NaN lonpole is
// FITS's default for these projections, 0 when the reference point is the
// north pole (delta0 >= theta0 = 90 degrees), else 180. Other projections
// are not turned.
double poleTurn(Projection p, double crval2, double lonpole) {
    if (!zenithal(p)) return 0.0;
    if (std::isnan(lonpole)) lonpole = crval2 >= 90.0 ? 0.0 : 180.0;
    return (180.0 - lonpole) * kDegToRad;
}

// Turns (l, m) by t radians counterclockwise: the native longitude of
// every point grows by t. A half turn is exact.
void turnPlane(double &l, double &m, double t) {
    if (t == 0.0) return;
    const double c = std::cos(t), s = std::sin(t);
    if (c == -1.0) {
        l = -l;
        m = -m;
        return;
    }
    const double lt = l * c - m * s;
    m = m * c + l * s;
    l = lt;
}

// Turns the linear offsets (X, Y) by the rotation rho (radians).
void rotate(double &X, double &Y, double rho) {
    if (rho == 0.0) return;
    const double cr = std::cos(rho), sr = std::sin(rho);
    const double Xr = X * cr - Y * sr;
    const double Yr = Y * cr + X * sr;
    X = Xr;
    Y = Yr;
}

// Brings alpha within half a turn of alpha0, then into [0, 2 pi).
double wrapLongitude(double alpha, double a0) {
    if (alpha - a0 > kPiWrap) alpha -= kTwoPiWrap;
    if (alpha - a0 < -kPiWrap) alpha += kTwoPiWrap;
    if (alpha < 0.0) alpha += kTwoPiWrap;
    return alpha;
}

} // namespace

int pixelToWorld(double x, double y, double crval1, double crval2, double crpix1, double crpix2,
                 double cdelt1, double cdelt2, double rotation, double cd1_1, double cd2_1,
                 double cd1_2, double cd2_2, const char *code, double &lon, double &lat) {
    return pixelToWorld(x, y, crval1, crval2, crpix1, crpix2, cdelt1, cdelt2, rotation, cd1_1,
                        cd2_1, cd1_2, cd2_2, code, std::nan(""), lon, lat);
}

int pixelToWorld(double x, double y, double crval1, double crval2, double crpix1, double crpix2,
                 double cdelt1, double cdelt2, double rotation, double cd1_1, double cd2_1,
                 double cd1_2, double cd2_2, const char *code, double lonpole, double &lon,
                 double &lat) {
    Projection p = findProjection(code);
    if (p == ProjUnknown) p = ProjCAR;
    double dx = x - crpix1, dy = y - crpix2;
    double X, Y;
    double rho = rotation * kDegToRad;
    // Any non-zero term selects the CD matrix: one turned by 90 degrees has
    // CD1_1 = CD2_2 = 0, and the increments then are no part of the header.
    if (cd1_1 != 0.0 || cd2_1 != 0.0 || cd1_2 != 0.0 || cd2_2 != 0.0) {
        X = cd1_1 * dx + cd1_2 * dy;
        Y = cd2_1 * dx + cd2_2 * dy;
    } else {
        if (cdelt1 == 0.0 || cdelt2 == 0.0) {
            lon = 0.0;
            lat = 0.0;
            return 2;
        }
        X = cdelt1 * dx;
        Y = cdelt2 * dy;
        rotate(X, Y, rho);
    }
    lon = X + crval1;
    lat = Y + crval2;
    if (p == ProjCAR) return 0;

    double a0 = crval1 * kDegToRad, d0 = crval2 * kDegToRad;
    double alpha = 0.0, delta = 0.0;
    double l = X * kDegToRad, m = Y * kDegToRad;
    turnPlane(l, m, poleTurn(p, crval2, lonpole));
    if (!deproject(p, l, m, a0, d0, crval2, cdelt1, cdelt2, rho, kExactAngles, alpha, delta))
        return 1;
    alpha = wrapLongitude(alpha, a0);
    lon = alpha * kRadToDeg;
    lat = delta * kRadToDeg;
    return 0;
}

int worldToPixel(double lon, double lat, double crval1, double crval2, double crpix1, double crpix2,
                 double cdelt1, double cdelt2, double rotation, const char *code, double &x,
                 double &y, int &status) {
    return worldToPixel(lon, lat, crval1, crval2, crpix1, crpix2, cdelt1, cdelt2, rotation, code,
                        std::nan(""), x, y, status);
}

int worldToPixel(double lon, double lat, double crval1, double crval2, double crpix1, double crpix2,
                 double cdelt1, double cdelt2, double rotation, const char *code, double lonpole,
                 double &x, double &y, int &status) {
    const double F = kClassicFactor;
    double diff = lon - crval1;
    if (diff > 180.0) lon -= 360.0;
    if (diff < -180.0) lon += 360.0;

    if (cdelt1 == 0.0 || cdelt2 == 0.0) {
        x = 0.0;
        y = 0.0;
        status = 502;
        return status;
    }
    double rho = rotation * F;
    double cr = std::cos(rho), sr = std::sin(rho);
    x = ((lon - crval1) * cr + (lat - crval2) * sr) / cdelt1 + crpix1;
    y = ((lat - crval2) * cr - (lon - crval1) * sr) / cdelt2 + crpix2;

    Projection p = findProjection(code);
    if (!classicCode(p)) {
        status = 504;
        return status;
    }
    if (p == ProjCAR) return status;

    double delta = lat * F, d0 = crval2 * F;
    double alpha = lon * F, a0 = crval1 * F;
    double da = alpha - a0;
    double s = std::sin(delta), c = std::cos(delta);
    double s0 = std::sin(d0), c0 = std::cos(d0);
    double cda = std::cos(da), sda = std::sin(da);
    double t = s * s0 + c * c0 * cda;
    double l = c * sda, m = 0.0;
    int fail = 0;

    switch (p) {
    case ProjSIN:
        if (t < 0.0) fail = 501;
        m = s * c0 - c * s0 * cda;
        break;
    case ProjTAN:
        if (t <= 0.0) {
            fail = 501;
            break;
        }
        if (c0 < 0.001) {
            double q = cda * c / (s * s0);
            m = ((q * q + 1.0) * c0 - q) / s0;
        } else {
            m = (s / t - s0) / c0;
        }
        if (std::fabs(std::sin(a0)) < 0.3)
            l = (c * std::sin(alpha) / t - c0 * std::sin(a0) + m * s0 * std::sin(a0)) /
                std::cos(a0);
        else
            l = (std::cos(alpha) * c / t - c0 * std::cos(a0) + std::cos(a0) * m * s0) /
                (-std::sin(a0));
        break;
    case ProjARC: {
        double k;
        if (t > 1.0) {
            k = 1.0;
        } else {
            double theta = t < -1.0 ? kPi : std::acos(t);
            k = theta == 0.0 ? 1.0 : theta / std::sin(theta);
        }
        m = (s * c0 - c * s0 * cda) * k;
        l = c * sda * k;
        break;
    }
    case ProjNCP:
        if (d0 == 0.0) {
            fail = 501;
            break;
        }
        m = (c0 - c * cda) / s0;
        break;
    case ProjGLS:
        if (std::fabs(delta) > kHalfPi || std::fabs(d0) > kHalfPi) {
            fail = 501;
            break;
        }
        m = delta - d0;
        l = da * c;
        break;
    case ProjMER: {
        MercatorTerms mt = mercatorTerms(crval2, cdelt1, cdelt2, rho, F);
        double tau = std::tan(delta / 2.0 + 0.7853981633974487);
        if (tau < 0.00001) {
            fail = 502;
            break;
        }
        l = c0 > 0.0 ? da * c0 : da;
        double G = mt.g * F / (mt.L2 - mt.L1);
        m = G * std::log(tau) - G * mt.L1;
        break;
    }
    case ProjAIT: {
        if (std::fabs(da / 2.0) > kHalfPi) {
            fail = 501;
            break;
        }
        AitoffTerms at = aitoffTerms(s0, c0, d0, cdelt1, cdelt2, rho, kClassicAngles);
        double d = std::sqrt((std::cos(da / 2.0) * c + 1.0) / 2.0);
        if (std::fabs(d) < 0.00001) {
            fail = 503;
            break;
        }
        l = 2.0 * at.G1 * c * std::sin(da / 2.0) / d;
        m = s * at.G2 / d - s0 * at.G2 / std::sqrt((c0 + 1.0) / 2.0);
        break;
    }
    case ProjSTG: {
        if (std::fabs(delta) > kHalfPi) {
            fail = 501;
            break;
        }
        double n = 1.0 + s * s0 + c * c0 * cda;
        if (std::fabs(n) < 0.00001) {
            fail = 501;
            break;
        }
        double k = 2.0 / n;
        m = (s * c0 - c * s0 * cda) * k;
        l = c * sda * k;
        break;
    }
    default:
        break;
    }
    if (fail) {
        status = fail;
        return status;
    }
    turnPlane(l, m, -poleTurn(p, crval2, lonpole));
    l /= F;
    m /= F;
    x = (l * cr + m * sr) / cdelt1 + crpix1;
    y = (m * cr - l * sr) / cdelt2 + crpix2;
    return status;
}

int pixelToWorldStatus(double x, double y, double crval1, double crval2, double crpix1,
                       double crpix2, double cdelt1, double cdelt2, double rotation,
                       const char *code, double &lon, double &lat, int &status) {
    if (status >= 1) return status;
    const double F = kClassicFactor;
    double dx = x - crpix1, dy = y - crpix2;
    double rho = rotation * F;
    double X = cdelt1 * dx, Y = cdelt2 * dy;
    rotate(X, Y, rho);
    lon = X + crval1;
    lat = Y + crval2;

    Projection p = findProjection(code);
    if (!classicCode(p)) {
        status = 504;
        return status;
    }
    double a0 = crval1 * F, d0 = crval2 * F;
    double alpha = 0.0, delta = 0.0;
    double l = X * F, m = Y * F;
    turnPlane(l, m, poleTurn(p, crval2, std::nan("")));
    if (!deproject(p, l, m, a0, d0, crval2, cdelt1, cdelt2, rho, kClassicAngles, alpha, delta)) {
        status = 501;
        return status;
    }
    alpha = wrapLongitude(alpha, a0);
    lon = alpha / F;
    lat = delta / F;
    return status;
}

double Fits::angleUnitDegrees(int axis) const {
    txString unit;
    if (!getStringKey(("CUNIT" + std::to_string(axis)).c_str(), unit)) return 1.0;
    const std::string u = unit.stripWhiteSpace().lower();
    if (u.empty() || u == "deg" || u == "degree" || u == "degrees") return 1.0;
    if (u == "arcmin") return 1.0 / 60.0;
    if (u == "arcsec") return 1.0 / 3600.0;
    if (u == "mas") return 1.0 / 3600000.0;
    if (u == "rad") return kRadToDeg;
    return 0.0;
}

int Fits::linearMatrix(double m[2][2]) const {
    double cd[2][2] = {{0, 0}, {0, 0}};
    getFloatKey("CD1_1", cd[0][0]);
    getFloatKey("CD1_2", cd[0][1]);
    getFloatKey("CD2_1", cd[1][0]);
    getFloatKey("CD2_2", cd[1][1]);
    if (cd[0][0] != 0.0 || cd[0][1] != 0.0 || cd[1][0] != 0.0 || cd[1][1] != 0.0) {
        std::memcpy(m, cd, sizeof cd);
        return 1;
    }
    const double cdelt[2] = {getCDELT(1), getCDELT(2)};
    double pc[2][2] = {{1, 0}, {0, 1}};
    const char *const pcNames[2][4] = {{"PC1_1", "PC1_2", "PC2_1", "PC2_2"},
                                       {"PC001001", "PC001002", "PC002001", "PC002002"}};
    int form = -1;
    for (int k = 0; k < 2 && form < 0; ++k)
        for (const char *name : pcNames[k])
            if (findCard(name)) form = k;
    if (form >= 0)
        for (int k = 0; k < 4; ++k) getFloatKey(pcNames[form][k], pc[k / 2][k % 2]);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) m[i][j] = cdelt[i] * pc[i][j];
    return form >= 0 ? 2 : 0;
}

void Fits::takeProjectionCode() {
    txString ctype;
    projectionCode[0] = '\0';
    if (getStringKey("CTYPE1", ctype) && ctype.size() > 4) {
        const size_t n = std::min<size_t>(ctype.size() - 4, 8);
        std::memcpy(projectionCode, ctype.data() + 4, n);
        projectionCode[n] = '\0';
    }
}

int Fits::celestialAxisKind(const char *ctype, std::string &system) {
    system.clear();
    if (!ctype) return 0;
    std::string text(ctype);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // The coordinate name: the first 4 characters, without the "-" that
    // pad it; a longer text must go on with the "-" of a projection code.
    size_t n = 0;
    while (n < 4 && n < text.size() && text[n] != '-') ++n;
    for (size_t i = n; i < 4 && i < text.size(); ++i)
        if (text[i] != '-') return 0;
    if (text.size() > 4 && text[4] != '-') return 0;
    const std::string name = text.substr(0, n);
    if (name == "RA" || name == "DEC") {
        system = "RA/DEC";
        return name == "RA" ? 1 : 2;
    }
    if (n == 4 && (name.compare(1, 3, "LON") == 0 || name.compare(1, 3, "LAT") == 0)) {
        system = name.substr(0, 1);
        return name[2] == 'O' ? 1 : 2;
    }
    if (n == 4 && (name.compare(2, 2, "LN") == 0 || name.compare(2, 2, "LT") == 0)) {
        system = name.substr(0, 2);
        return name[3] == 'N' ? 1 : 2;
    }
    return 0;
}

int Fits::longitudeAxis() const {
    txString ctype1, ctype2;
    if (!getStringKey("CTYPE1", ctype1) || !getStringKey("CTYPE2", ctype2)) return 1;
    std::string system1, system2;
    return celestialAxisKind(ctype1.c_str(), system1) == 2 &&
                   celestialAxisKind(ctype2.c_str(), system2) == 1 && system1 == system2
               ? 2
               : 1;
}

int Fits::pixelToWorld(double x, double y, double &w1, double &w2) const {
    // The conversion works with the longitude axis first: a map whose
    // first axis is its latitude has its axes, reference values and matrix
    // taken in the other order, and its results given back in its own.
    const bool swapped = longitudeAxis() == 2;
    const int lonAxis = swapped ? 2 : 1, latAxis = swapped ? 1 : 2;
    double rotation = 0.0;
    // The rotation is the latitude axis's, as FITS readers take it.
    if (!getFloatKey(swapped ? "CROTA1" : "CROTA2", rotation)) rotation = 0.0;
    double lonpole = std::nan("");
    if (!getFloatKey("LONPOLE", lonpole) || !std::isfinite(lonpole)) lonpole = std::nan("");
    double crval1 = getCRVAL(lonAxis), crval2 = getCRVAL(latAxis);
    double cdelt1 = getCDELT(lonAxis), cdelt2 = getCDELT(latAxis);
    // The CD matrix, or a PC matrix scaled by the increments; without
    // either the increments and CROTA below.
    double m[2][2];
    const bool matrix = linearMatrix(m) != 0;
    const int i = lonAxis - 1, j = latAxis - 1;
    double cd11 = matrix ? m[i][i] : 0.0, cd12 = matrix ? m[i][j] : 0.0;
    double cd21 = matrix ? m[j][i] : 0.0, cd22 = matrix ? m[j][j] : 0.0;
    const Projection p = findProjection(projectionCode);
    const bool projected = p != ProjUnknown && p != ProjCAR;
    // The projections work in degrees: rows of the matrix, increments and
    // reference values of an axis in another angle unit are converted.
    double u1 = projected ? angleUnitDegrees(lonAxis) : 1.0;
    double u2 = projected ? angleUnitDegrees(latAxis) : 1.0;
    if (u1 <= 0.0 || u2 <= 0.0) u1 = u2 = 1.0;
    crval1 *= u1;
    cdelt1 *= u1;
    cd11 *= u1;
    cd12 *= u1;
    crval2 *= u2;
    cdelt2 *= u2;
    cd21 *= u2;
    cd22 *= u2;
    const double px = swapped ? y : x, py = swapped ? x : y;
    double lon = 0.0, lat = 0.0;
    const int status =
        ::pixelToWorld(px, py, crval1, crval2, getCRPIX(lonAxis), getCRPIX(latAxis), cdelt1,
                       cdelt2, rotation, cd11, cd21, cd12, cd22, projectionCode, lonpole, lon, lat);
    lon /= u1;
    lat /= u2;
    w1 = swapped ? lat : lon;
    w2 = swapped ? lon : lat;
    return status;
}

bool Fits::skyPositionIsLinear() const {
    if (projectionCode[0] != '-') return false;
    const Projection p = findProjection(projectionCode);
    return p == ProjUnknown || (p == ProjCAR && getCRVAL(longitudeAxis() == 2 ? 1 : 2) != 0.0);
}

int Fits::worldToPixel(double w1, double w2, double &x, double &y) const {
    const bool swapped = longitudeAxis() == 2;
    const int lonAxis = swapped ? 2 : 1, latAxis = swapped ? 1 : 2;
    double rotation = 0.0;
    if (!getFloatKey(swapped ? "CROTA1" : "CROTA2", rotation)) rotation = 0.0;
    double lonpole = std::nan("");
    if (!getFloatKey("LONPOLE", lonpole) || !std::isfinite(lonpole)) lonpole = std::nan("");
    int status = 0;
    double px = 0.0, py = 0.0;
    ::worldToPixel(swapped ? w2 : w1, swapped ? w1 : w2, getCRVAL(lonAxis), getCRVAL(latAxis),
                   getCRPIX(lonAxis), getCRPIX(latAxis), getCDELT(lonAxis), getCDELT(latAxis),
                   rotation, projectionCode, lonpole, px, py, status);
    x = swapped ? py : px;
    y = swapped ? px : py;
    return status;
}
