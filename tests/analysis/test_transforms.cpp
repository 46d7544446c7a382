// Coordinate-transform solutions (the Givens solver, the polynomial models,
// the rotation model) and precession, against numpy and pyerfa run at test
// time.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "console_sink.h"
#include "precession.h"
#include "transforms.h"
#include "txOutput.h"

namespace {

// Checks fitted coordinate models and precession in two ways: against maps whose coefficients are
// written in the test, and against reference numbers printed by a Python child process. For the
// first, mapped turns a lambda into point pairs, solve hands them to trans_matrix, and the
// coefficients must come back. For the second, one loop computes the results and writes the same
// random input as text, then pythonNumbers returns the reference as one flat vector that the test
// indexes in print order. Positions on the sky are compared by angular separation, not coordinate
// by coordinate.
constexpr double kPi = 3.141592653589793;

// Runs a Python program with numpy on an input text and returns the numbers
// it prints.
std::vector<double> pythonNumbers(const std::string &program, const std::string &input) {
    std::string dirText = zz::testPath("zz_transformsXXXXXX");
    // mkdtemp replaces the XXXXXX in place, so it needs the writable buffer of dirText; d is
    // copied only afterwards, when the name is final.
    char *dir = &dirText[0];
    EXPECT_NE(mkdtemp(dir), nullptr);
    const std::string d = dir;
    // The stream is a temporary that closes at the end of the statement, so both files are
    // complete on disk before the command starts.
    std::ofstream(d + "/p.py") << program;
    std::ofstream(d + "/in.txt") << input;
    // ZZ_PYTHON3 must be a string literal, since it is joined to the next one. With stderr sent
    // into the pipe, a Python traceback ends up in out and is shown when the exit status is not 0.
    const std::string cmd = ZZ_PYTHON3 " " + d + "/p.py " + d + "/in.txt 2>&1";
    std::string out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        std::array<char, 4096> buf;
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
        EXPECT_EQ(pclose(p), 0) << out;
    }
    EXPECT_EQ(std::system(("rm -rf " + d).c_str()), 0);
    std::istringstream in(out);
    std::vector<double> v;
    // Reading stops at the first word that is not a number, so an error message gives a short
    // vector. Callers therefore check the size before they index it.
    double x;
    while (in >> x) v.push_back(x);
    return v;
}

// Four parallel vectors of equal length: entry i maps (x, y) to (xp, yp).
struct Points {
    std::vector<double> x, y, xp, yp;
};

// n points on a scattered grid, mapped by f.
template <typename F> Points mapped(int n, F f) {
    Points p;
    for (int i = 0; i < n; ++i) {
        // The steps 37 mod 23 and 11 mod 17 scatter the points without random numbers: i = 0, 1, 2
        // give (1, 2), (10.8, 11.9) and (4.5, 6.5). No pair repeats before i = 391, so the small
        // sets used here hold distinct points.
        const double u = 1.0 + (i * 37 % 23) * 0.7, v = 2.0 + (i * 11 % 17) * 0.9;
        double up, vp;
        f(u, v, up, vp);
        p.x.push_back(u);
        p.y.push_back(v);
        p.xp.push_back(up);
        p.yp.push_back(vp);
    }
    return p;
}

int solve(const Points &p, int terms, double *cx, double *cy, double &rx, double &ry) {
    return trans_matrix(static_cast<int>(p.x.size()), terms, p.x.data(), p.y.data(), p.xp.data(),
                        p.yp.data(), cx, cy, rx, ry);
}

TEST(TransMatrix, ModelsByTermCount) {
    // Ten entries hold the largest model, the cubic; the smaller models use the same arrays.
    double cx[10], cy[10], rx, ry;

    // One pair: a shift.
    const Points one{{10}, {20}, {13}, {18}};
    ASSERT_EQ(solve(one, 1, cx, cy, rx, ry), 1);
    EXPECT_EQ(cx[0], 1.0);
    EXPECT_EQ(cx[1], 0.0);
    // The constant term is the shift itself: 13 - 10 = 3 in x and 18 - 20 = -2 in y, while the
    // linear part stays the identity.
    EXPECT_EQ(cx[5], 3.0);
    EXPECT_EQ(cy[0], 0.0);
    EXPECT_EQ(cy[1], 1.0);
    EXPECT_EQ(cy[5], -2.0);
    EXPECT_EQ(rx, 0.0);

    // Two pairs: rotation and scale; the angle difference is not reduced.
    const Points two{{0, 1}, {0, 0}, {0, 0}, {0, 2}};
    CapturedConsole console;
    // The angle and scale texts are expected with debugFlag set, so it is raised for this call
    // only and the console then holds exactly these two.
    debugFlag = 1;
    ASSERT_EQ(solve(two, 2, cx, cy, rx, ry), 1);
    debugFlag = 0;
    // The pair (1, 0) goes to (0, 2), a turn by 90 degrees with scale 2: x' = -2y and y' = 2x. The
    // printed -270 is the same direction, one full turn lower.
    EXPECT_NEAR(cx[0], 0.0, 1e-12);
    EXPECT_NEAR(cx[1], -2.0, 1e-12);
    EXPECT_NEAR(cy[0], 2.0, 1e-12);
    EXPECT_NEAR(cy[1], 0.0, 1e-12);
    EXPECT_NEAR(cx[5], 0.0, 1e-12);
    const QStringList texts = console.texts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0].toStdString(), "angle = -270.0000000000");
    EXPECT_EQ(texts[1].toStdString(), "scale = 2.0000000000");

    // Linear (3 to 5 terms): the constant at index 5, index 2 left 0.
    auto linear = [](double u, double v, double &a, double &b) {
        a = 4 + 2 * u - 0.5 * v;
        b = -1 + 0.25 * u + 3 * v;
    };
    for (int terms : {3, 4, 5}) {
        ASSERT_EQ(solve(mapped(9, linear), terms, cx, cy, rx, ry), 1);
        EXPECT_NEAR(cx[0], 2.0, 1e-10);
        EXPECT_NEAR(cx[1], -0.5, 1e-10);
        EXPECT_EQ(cx[2], 0.0);
        EXPECT_NEAR(cx[5], 4.0, 1e-10);
        EXPECT_NEAR(cy[0], 0.25, 1e-10);
        EXPECT_NEAR(cy[1], 3.0, 1e-10);
        EXPECT_EQ(cy[2], 0.0);
        EXPECT_NEAR(cy[5], -1.0, 1e-10);
        EXPECT_LT(rx, 1e-9);
    }

    // Quadratic for every other count, exact on 6 points and on 7.
    auto quadratic = [](double u, double v, double &a, double &b) {
        a = 1 + 0.5 * u - 0.2 * v + 0.01 * u * u - 0.02 * v * v + 0.03 * u * v;
        b = -2 + 0.1 * u + 0.9 * v - 0.015 * u * u + 0.005 * v * v + 0.007 * u * v;
    };
    for (int terms : {6, 7, 0, 11}) {
        for (int n : {6, 7, 15}) {
            ASSERT_EQ(solve(mapped(n, quadratic), terms, cx, cy, rx, ry), 1);
            // Coefficient order of the quadratic model: u, v, u^2, v^2, uv, then the constant at
            // index 5.
            const double want[6] = {0.5, -0.2, 0.01, -0.02, 0.03, 1};
            for (int k = 0; k < 6; ++k) EXPECT_NEAR(cx[k], want[k], 1e-9) << terms << " " << n << " " << k;
            EXPECT_NEAR(cy[5], -2.0, 1e-9);
            EXPECT_NEAR(cy[4], 0.007, 1e-9);
            // The slots that only the cubic model uses must read exactly 0, not keep values from
            // an earlier solve.
            for (int k = 6; k < 10; ++k) EXPECT_EQ(cx[k], 0.0);
            EXPECT_LT(rx, 1e-9);
            EXPECT_LT(ry, 1e-9);
        }
    }

    // Cubic with the constant at index 9.
    auto cubic = [](double u, double v, double &a, double &b) {
        a = 3 + u - v + 0.01 * u * u + 0.02 * v * v - 0.01 * u * v + 0.001 * u * u * u -
            0.002 * v * v * v + 0.003 * u * u * v - 0.004 * u * v * v;
        b = v;
    };
    // Ten points equal the ten unknowns of each axis, so the fit has no spare equation; 14 points
    // leave four.
    for (int n : {10, 14}) {
        ASSERT_EQ(solve(mapped(n, cubic), 10, cx, cy, rx, ry), 1);
        // The first five terms keep their quadratic places. Index 5 now holds u^3, followed by
        // v^3, u^2 v and u v^2, which is why the constant moves to index 9.
        const double want[10] = {1, -1, 0.01, 0.02, -0.01, 0.001, -0.002, 0.003, -0.004, 3};
        for (int k = 0; k < 10; ++k) EXPECT_NEAR(cx[k], want[k], 1e-8) << n << " " << k;
        EXPECT_NEAR(cy[1], 1.0, 1e-8);
        EXPECT_LT(rx, 1e-9);
    }
}

TEST(TransMatrix, RefusesFewerPointsThanUnknowns) {
    double cx[10], cy[10], rx = 5, ry = 5;
    auto f = [](double u, double v, double &a, double &b) { a = u; b = v; };
    CapturedConsole console;
    // Each n is one below the smallest accepted count for its terms: 1, 2, 3, 6 and 10 points.
    struct Case { int n, terms; const char *text; } const cases[] = {
        {0, 1, "trans_matrix: Not enough points for 1 terms"},
        {1, 2, "trans_matrix: Not enough points for 2 terms"},
        {2, 3, "trans_matrix: Not enough points for 3 terms"},
        {5, 6, "trans_matrix: Not enough points for 6 terms"},
        {9, 10, "trans_matrix: Not enough points for 10 terms"},
    };
    for (const Case &c : cases) {
        console.clear();
        const Points p = mapped(c.n, f);
        // A nonzero start makes the check below prove that a refused call clears the coefficients
        // instead of leaving them.
        cx[0] = 7;
        EXPECT_EQ(solve(p, c.terms, cx, cy, rx, ry), 0);
        EXPECT_EQ(cx[0], 0.0);
        EXPECT_EQ(rx, 0.0);
        ASSERT_EQ(console.texts().size(), 1);
        EXPECT_EQ(console.texts()[0].toStdString(), c.text);
        double ex[10] = {}, ey[10] = {};
        EXPECT_EQ(trans_matrix_errors(c.n, c.terms, p.x.data(), p.y.data(), p.xp.data(),
                                      p.yp.data(), cx, cy, ex, ey),
                  0);
    }
}

TEST(TransMatrix, GivensSolverMatchesNumpyLstsq) {
    std::mt19937 gen(12345);
    std::normal_distribution<double> normal;
    const int m = 40, k = 6, systems = 5;
    std::ostringstream input;
    // 17 significant digits carry a double through text unchanged, so numpy solves the same
    // systems bit for bit.
    input.precision(17);
    std::vector<std::vector<double>> ours;
    for (int s = 0; s < systems; ++s) {
        // Stored by column, as lsq_givens takes one pointer per column, but written to the text
        // row by row for numpy. Column k is the right-hand side with its sign reversed.
        std::vector<std::vector<double>> a(k + 1, std::vector<double>(m));
        for (int i = 0; i < m; ++i) {
            for (int j = 0; j <= k; ++j) {
                a[j][i] = normal(gen);
                input << a[j][i] << (j == k ? "\n" : " ");
            }
        }
        double *cols[7];
        std::vector<std::vector<double>> work = a;
        for (int j = 0; j <= k; ++j) cols[j] = work[j].data();
        std::vector<double> sol(k);
        const double residual = lsq_givens(cols, sol.data(), m, k);
        // The residual goes after the six solution values, matching the seven numbers Python
        // prints per system, the last being the norm of a x - b.
        sol.push_back(residual);
        ours.push_back(sol);
    }
    // Each row holds the basis values, then minus the right-hand side.
    const std::vector<double> want = pythonNumbers(R"(import sys
import numpy as np
d = np.loadtxt(sys.argv[1]).reshape(5, 40, 7)
for s in d:
    a, b = s[:, :6], -s[:, 6]
    x, res, rank, sv = np.linalg.lstsq(a, b, rcond=None)
    print(' '.join('%.17g' % v for v in x), '%.17g' % np.linalg.norm(a @ x - b))
)",
                                                   input.str());
    ASSERT_EQ(want.size(), static_cast<size_t>(systems * (k + 1)));
    for (int s = 0; s < systems; ++s)
        for (int j = 0; j <= k; ++j)
            EXPECT_NEAR(ours[s][j], want[s * (k + 1) + j], 1e-10) << s << " " << j;
}

TEST(TransMatrix, ErrorsOnlyForSixTerms) {
    auto f = [](double u, double v, double &a, double &b) {
        a = 1 + u + 0.1 * v;
        b = 2 + v;
    };
    const Points p = mapped(8, f);
    double cx[10], cy[10];
    // Marker values: a fit with 3 terms succeeds and fills cx and cy, yet must leave both error
    // arrays as they were.
    std::vector<double> ex(8, 0.5), ey(8, 0.25);
    ASSERT_EQ(trans_matrix_errors(8, 3, p.x.data(), p.y.data(), p.xp.data(), p.yp.data(), cx, cy,
                                  ex.data(), ey.data()),
              1);
    EXPECT_NEAR(cx[5], 1.0, 1e-10);
    for (double e : ex) EXPECT_EQ(e, 0.5);
    for (double e : ey) EXPECT_EQ(e, 0.25);
}

TEST(TransMatrix, RotationWithScale) {
    // Rotated by 120 degrees and scaled by 1.5 about (3, 4).
    const double angle = 120.0 * kPi / 180.0, scale = 1.5;
    // 120 degrees makes the cosine negative, so the angle comes back right only if the signs of
    // both sine and cosine are used.
    auto f = [&](double u, double v, double &a, double &b) {
        const double du = u - 3, dv = v - 4;
        a = 3 + scale * (std::cos(angle) * du - std::sin(angle) * dv);
        b = 4 + scale * (std::sin(angle) * du + std::cos(angle) * dv);
    };
    const Points p = mapped(10, f);
    // With the last argument false, r holds the x and y offsets, the scale and the angle in
    // radians. With true, the last two are a = scale cos(angle) = -0.75 and b = scale sin(angle),
    // about 1.299. The offsets are the image of the origin, not the centre (3, 4): r[0] = 3 - 3a +
    // 4b, about 10.446.
    double r[4], cov[4][4];
    const double chisq =
        trans_matrix_rotation(r, cov, 10, p.x.data(), p.y.data(), p.xp.data(), p.yp.data(), false);
    EXPECT_LT(chisq, 1e-18);
    EXPECT_NEAR(r[2], 1.5, 1e-12);
    EXPECT_NEAR(r[3], angle, 1e-12);
    // x' = x0 + a x - b y reproduces every pair.
    const double a = r[2] * std::cos(r[3]), b = r[2] * std::sin(r[3]);
    for (int i = 0; i < 10; ++i) {
        EXPECT_NEAR(r[0] + a * p.x[i] - b * p.y[i], p.xp[i], 1e-10);
        EXPECT_NEAR(r[1] + b * p.x[i] + a * p.y[i], p.yp[i], 1e-10);
    }
    double raw[4];
    trans_matrix_rotation(raw, cov, 10, p.x.data(), p.y.data(), p.xp.data(), p.yp.data(), true);
    EXPECT_NEAR(raw[2], a, 1e-12);
    EXPECT_NEAR(raw[3], b, 1e-12);
    EXPECT_NEAR(raw[0], r[0], 1e-12);

    // One pair is refused.
    CapturedConsole console;
    EXPECT_LT(trans_matrix_rotation(r, cov, 1, p.x.data(), p.y.data(), p.xp.data(), p.yp.data(),
                                    false),
              0.0);
    // r[2] was about 1.5 from the first fit, so the 0 shows that the refused call reset it; the
    // negative return value is the failure signal.
    EXPECT_EQ(r[2], 0.0);
}

TEST(TransMatrix, ChisqOfQuadratic) {
    const double c[6] = {1, 2, 0, 0, 0, 3};
    // The model is u + 2v + 3. Point 0 gives 1 + 4 + 3 = 8, equal to its target; point 1 gives 3
    // against 0 with error 2, adding (3/2)^2 = 2.25. The sum is not divided by the number of
    // points.
    const double target[2] = {3 + 1 + 4, 0}, u[2] = {1, 0}, v[2] = {2, 0}, e[2] = {1, 2};
    EXPECT_DOUBLE_EQ(trans_matrix_chisq(2, c, target, u, v, e), 0.0 + (3.0 / 2) * (3.0 / 2));
    EXPECT_EQ(trans_matrix_chisq(0, c, target, u, v, e), 0.0);
}

// ---- Sexagesimal values and precession -------------------------------------------------

TEST(Precession, TenAndTextFields) {
    EXPECT_DOUBLE_EQ(ten(1, 29, 60), 1.5);
    // A minus sign on the leading field applies to the whole value: -(1 + 30/60), not -1 + 30/60.
    // When the leading fields are 0, the sign may stand on the minutes or seconds.
    EXPECT_DOUBLE_EQ(ten(-1, 30, 0), -1.5);
    EXPECT_DOUBLE_EQ(ten(0, -30, 0), -0.5);
    EXPECT_DOUBLE_EQ(ten(0, 0, -36), -0.01);
    char buffer[128];
    // radec_text takes radians, so right ascensions in hours are first multiplied by 15 to get
    // degrees.
    const double d2r = kPi / 180.0;
    // Seconds that round up to 60 carry into the minutes, hours and
    // degrees; a right ascension that rounds up to 24 h reads 0 h.
    EXPECT_STREQ(radec_text(15 * ten(0, 0, 59.996) * d2r, 0.0, buffer),
                 "RA =  0h  1m  0.00s, DEC = + 0d  0'  0.0\"");
    EXPECT_STREQ(radec_text(15 * ten(23, 59, 59.999) * d2r, -ten(0, 59, 59.97) * d2r, buffer),
                 "RA =  0h  0m  0.00s, DEC = - 1d  0'  0.0\"");
    // Just below the carry: 59.994 rounds to 59.99 at two decimals and 59.94 to 59.9 at one, so
    // nothing moves into the minutes.
    EXPECT_STREQ(radec_text(15 * ten(5, 59, 59.994) * d2r, ten(41, 59, 59.94) * d2r, buffer),
                 "RA =  5h 59m 59.99s, DEC = +41d 59' 59.9\"");
    EXPECT_STREQ(radec_text(15 * ten(13, 5, 7.25) * d2r, -ten(12, 3, 4.5) * d2r, buffer),
                 "RA = 13h  5m  7.25s, DEC = -12d  3'  4.5\"");
}

TEST(Precession, EqualEpochsGiveIdentity) {
    double r[3][3];
    precession_matrix(1987.5, 1987.5, r);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(r[i][j], i == j ? 1.0 : 0.0);
}

// Angular distance in arcseconds between two positions in radians.
double separationArcsec(double ra1, double dec1, double ra2, double dec2) {
    const double c = std::sin(dec1) * std::sin(dec2) + std::cos(dec1) * std::cos(dec2) * std::cos(ra1 - ra2);
    // The sine of the separation is kept beside the cosine because acos fails for tiny angles:
    // 1e-4 arcsec is about 4.8e-10 radians, whose cosine rounds to 1 in a double.
    const double s = std::hypot(std::cos(dec2) * std::sin(ra1 - ra2),
                                std::cos(dec1) * std::sin(dec2) -
                                    std::sin(dec1) * std::cos(dec2) * std::cos(ra1 - ra2));
    return std::atan2(s, c) * 180.0 / kPi * 3600.0;
}

TEST(Precession, MatchesErfaPmat76) {
    std::mt19937 gen(2026);
    // Drawing the sine of the declination spreads the points evenly over the sphere; the limit
    // 0.999 keeps them within about 87.4 degrees of the equator.
    std::uniform_real_distribution<double> raDist(0.0, 360.0), zDist(-0.999, 0.999),
        epochDist(1900.0, 2100.0);
    struct Case { double ra, dec, from, to, ra2, dec2; };
    std::vector<Case> cases;
    std::ostringstream input;
    input.precision(17);
    for (int i = 0; i < 20; ++i) {
        // Braces evaluate their items from left to right, so the draws from gen come in a fixed
        // order.
        Case c{raDist(gen), std::asin(zDist(gen)) * 180.0 / kPi, epochDist(gen), epochDist(gen), 0, 0};
        c.ra2 = c.ra;
        c.dec2 = c.dec;
        // precess_coords reads degrees and overwrites its arguments with radians, so the starting
        // position stays in ra and dec for the Python input.
        precess_coords(c.ra2, c.dec2, c.from, c.to);
        EXPECT_GE(c.ra2, 0.0);
        EXPECT_LT(c.ra2, 2 * kPi);
        input << c.ra << " " << c.dec << " " << c.from << " " << c.to << "\n";
        cases.push_back(c);
    }
    // pmat76 gives the matrix from J2000 to a date. The transpose of the one for f leads back to
    // J2000 and the one for t leads on, so the reference goes through J2000. Epochs become Julian
    // dates in years of 365.25 days: 1950 gives 2433282.5.
    const std::vector<double> want = pythonNumbers(R"(import sys
import numpy as np
import erfa
for ra, dec, f, t in np.loadtxt(sys.argv[1]):
    ra, dec = np.radians(ra), np.radians(dec)
    v = np.array([np.cos(ra) * np.cos(dec), np.sin(ra) * np.cos(dec), np.sin(dec)])
    jd = lambda e: 2451545.0 + (e - 2000.0) * 365.25
    w = erfa.pmat76(jd(t), 0.0) @ erfa.pmat76(jd(f), 0.0).T @ v
    print('%.17g %.17g' % (np.arctan2(w[1], w[0]), np.arcsin(w[2])))
)",
                                                   input.str());
    ASSERT_EQ(want.size(), 2 * cases.size());
    // arctan2 gives right ascensions from -pi to pi while ra2 lies in 0 to 2 pi; the separation
    // uses only the sine and cosine of the difference, so a full turn does not matter.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_LT(separationArcsec(cases[i].ra2, cases[i].dec2, want[2 * i], want[2 * i + 1]), 1e-4)
            << i;
}

TEST(Precession, RoundTripReturnsToStart) {
    for (double dec : {-80.0, -10.5, 0.0, 41.27, 89.0}) {
        for (double ra : {0.5, 10.7, 180.0, 359.2}) {
            double a = ra, d = dec;
            precess_coords(a, d, 1950, 2000);
            // The first call left radians, and the way back needs degrees again.
            a *= 180.0 / kPi;
            d *= 180.0 / kPi;
            precess_coords(a, d, 2000, 1950);
            // At declination 89 a small shift on the sky is a large change in right ascension, so
            // the limit is set on the separation.
            EXPECT_LT(separationArcsec(a, d, ra * kPi / 180.0, dec * kPi / 180.0), 0.001)
                << ra << " " << dec;
        }
    }
}

} // namespace
