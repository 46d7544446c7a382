// Pixel/world conversion: reference pixel and linear cases, agreement with
// astropy.wcs, round trips through worldToPixel, and the status codes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Fits.h"
#include "python_runner.h"
#include "test_dir.h"

namespace {

// One set of map parameters, filled by position. The CD terms have defaults, so a list may stop
// after rot and then describes a map by CDELT and rotation.
struct Wcs {
    const char *code;
    double crval1, crval2, crpix1, crpix2, cdelt1, cdelt2, rot;
    // Column order, CD2_1 before CD1_2, as pixelToWorld takes them. Swapping the middle two would
    // transpose the matrix without an error from the compiler.
    double cd11 = 0, cd21 = 0, cd12 = 0, cd22 = 0;
};

// Returns the status of pixelToWorld. The tests below expect 0 for success, 1 for a point outside
// the projection and 2 for a zero increment.
int toWorld(const Wcs &w, double x, double y, double &lon, double &lat) {
    return pixelToWorld(x, y, w.crval1, w.crval2, w.crpix1, w.crpix2, w.cdelt1, w.cdelt2, w.rot,
                        w.cd11, w.cd21, w.cd12, w.cd22, w.code, lon, lat);
}

// The CD terms of w are not passed on, since worldToPixel takes none; use it with maps given by
// CDELT and rot. status goes in by value, and the result is the incoming status on success or a
// 50x code on failure.
int toPixel(const Wcs &w, double lon, double lat, double &x, double &y, int status = 0) {
    return worldToPixel(lon, lat, w.crval1, w.crval2, w.crpix1, w.crpix2, w.cdelt1, w.cdelt2, w.rot,
                        w.code, x, y, status);
}

// The linear answer of worldToPixel, written out independently.
void linearPixel(const Wcs &w, double lon, double lat, double &x, double &y) {
    // A rounded degree, not pi / 180. Its results are compared with those of worldToPixel to a few
    // units in the last place, where a more exact constant would already show.
    double r = w.rot * 0.01745329252;
    // Turns the world offset back by rot, then divides by the increment and adds the reference
    // pixel. Both increments must be non-zero.
    x = ((lon - w.crval1) * std::cos(r) + (lat - w.crval2) * std::sin(r)) / w.cdelt1 + w.crpix1;
    y = ((lat - w.crval2) * std::cos(r) - (lon - w.crval1) * std::sin(r)) / w.cdelt2 + w.crpix2;
}

const char *const kAllCodes[] = {"-CAR", "-SIN", "-TAN", "-TNX", "-ARC", "-NCP",
                                 "-GLS", "-SFL", "-MER", "-AIT", "-STG", "-COE"};

} // namespace

TEST(FitsWcs, ReferencePixelAndLinearCases) {
    // Start values that no case below expects, so outputs left unwritten are noticed.
    double lon = -1, lat = -1;

    Wcs tan{"-TAN", 10, 20, 1024.5, 1000, -2.7e-4, 2.7e-4, 0};
    // At the reference pixel both offsets are exactly 0, and -TAN must then return CRVAL
    // unchanged, to the last bit.
    EXPECT_EQ(toWorld(tan, 1024.5, 1000, lon, lat), 0);
    EXPECT_EQ(lon, 10.0);
    EXPECT_EQ(lat, 20.0);

    for (const char *code : kAllCodes) {
        SCOPED_TRACE(code);
        // The reference latitude is 30 because some of these projections treat the equator and the
        // poles as special cases.
        Wcs w{code, 10, 30, 100, 200, -2.7e-4, 2.7e-4, 0};
        EXPECT_EQ(toWorld(w, 100, 200, lon, lat), 0);
        EXPECT_NEAR(lon, 10.0, 1e-12);
        EXPECT_NEAR(lat, 30.0, 1e-12);
    }

    Wcs west{"-TAN", -10, 20, 50, 60, -2.7e-4, 2.7e-4, 0};
    // With a known projection the longitude comes back in the range from 0 to 360, so -10 reads as
    // 350.
    EXPECT_EQ(toWorld(west, 50, 60, lon, lat), 0);
    EXPECT_NEAR(lon, 350.0, 1e-12);

    Wcs flat{"-TAN", 10, 20, 50, 60, 0, 2.7e-4, 0};
    // With neither a CD matrix nor a CDELT1 there is no scale. The status is 2 and the outputs are
    // set to 0 rather than left alone.
    EXPECT_EQ(toWorld(flat, 70, 80, lon, lat), 2);
    EXPECT_EQ(lon, 0.0);
    EXPECT_EQ(lat, 0.0);

    // A non-zero CD1_1 selects the CD matrix and the zero CDELT1 is ignored.
    Wcs cd{"-CAR", 10, 20, 50, 60, 0, 0, 0, -2e-4, 0, 0, 2e-4};
    EXPECT_EQ(toWorld(cd, 51, 60, lon, lat), 0);
    // One pixel along x adds CD1_1 to the longitude as it is. -CAR is linear here, with no
    // division by the cosine of the latitude.
    EXPECT_NEAR(lon, 10 - 2e-4, 1e-12);
    EXPECT_NEAR(lat, 20.0, 1e-12);
    // CD2_1 and CD1_2 come in that order.
    Wcs skew{"-CAR", 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
    // A step of one pixel along x picks out the first column of the matrix: longitude CD1_1 = 1
    // and latitude CD2_1 = 2. With the middle terms swapped the latitude would be 3.
    EXPECT_EQ(toWorld(skew, 1, 0, lon, lat), 0);
    EXPECT_DOUBLE_EQ(lon, 1.0);
    EXPECT_DOUBLE_EQ(lat, 2.0);

    Wcs unknown{"-XYZ", 359, 0, 10, 10, 0.5, 0.5, 0};
    // An unknown code counts as linear and is no error for this function. 359 + 4 * 0.5 = 361 is
    // also left unwrapped.
    EXPECT_EQ(toWorld(unknown, 14, 10, lon, lat), 0);
    EXPECT_DOUBLE_EQ(lon, 361.0);

    // l^2 + m^2 just above 1 (in radians): outside the sphere, linear outputs.
    double deg = 180.0 / 3.141592653589793;
    // deg is one radian in degrees, so x = 1 gives l = 1.000001, just past the edge of the -SIN
    // hemisphere.
    Wcs sin{"-SIN", 10, 20, 0, 0, deg * 1.000001, deg, 0};
    EXPECT_EQ(toWorld(sin, 1, 0, lon, lat), 1);
    EXPECT_DOUBLE_EQ(lon, 10 + deg * 1.000001);
    EXPECT_DOUBLE_EQ(lat, 20.0);
}

TEST(FitsWcs, MemberReadsTheHeader) {
    Fits f;
    ASSERT_TRUE(f.create(100, 100, Fits::R4));
    ASSERT_TRUE(f.setFloatKey("CRVAL1", 150.0));
    ASSERT_TRUE(f.setFloatKey("CRVAL2", 60.0));
    ASSERT_TRUE(f.setFloatKey("CRPIX1", 50.0));
    ASSERT_TRUE(f.setFloatKey("CRPIX2", 40.0));
    ASSERT_TRUE(f.setFloatKey("CDELT1", -1e-3));
    ASSERT_TRUE(f.setFloatKey("CDELT2", 1e-3));
    ASSERT_TRUE(f.setFloatKey("CROTA2", 30.0));
    // No CTYPE card is set in this test, so the projection code is written straight into the field
    // that the member functions read.
    std::snprintf(f.projectionCode, sizeof f.projectionCode, "-TAN");
    double lon, lat, elon, elat;
    EXPECT_EQ(f.pixelToWorld(70.0, 10.0, lon, lat), 0);
    ASSERT_EQ(
        pixelToWorld(70, 10, 150, 60, 50, 40, -1e-3, 1e-3, 30, 0, 0, 0, 0, "-TAN", elon, elat), 0);
    // Compared exactly: the member must hand over the same numbers that are passed here by hand,
    // and then the results agree to the last bit.
    EXPECT_EQ(lon, elon);
    EXPECT_EQ(lat, elat);
    double x, y;
    EXPECT_EQ(f.worldToPixel(lon, lat, x, y), 0);
    EXPECT_NEAR(x, 70.0, 1e-5);
    EXPECT_NEAR(y, 10.0, 1e-5);

    // With a CD matrix CDELT and CROTA2 play no part.
    ASSERT_TRUE(f.setFloatKey("CD1_1", -2e-4));
    ASSERT_TRUE(f.setFloatKey("CD2_1", 0.5e-4));
    ASSERT_TRUE(f.setFloatKey("CD1_2", 0.7e-4));
    ASSERT_TRUE(f.setFloatKey("CD2_2", 2.1e-4));
    EXPECT_EQ(f.pixelToWorld(70.0, 10.0, lon, lat), 0);
    // The free function still receives increments and a rotation of 30 degrees. Equal results show
    // that it drops them in favour of the matrix, as the member does.
    ASSERT_EQ(pixelToWorld(70, 10, 150, 60, 50, 40, f.getCDELT(1), f.getCDELT(2), 30, -2e-4, 0.5e-4,
                           0.7e-4, 2.1e-4, "-TAN", elon, elat),
              0);
    EXPECT_EQ(lon, elon);
    EXPECT_EQ(lat, elat);

    // A CD matrix turned by 90 degrees (CD1_1 = CD2_2 = 0) maps the
    // offsets, with no CDELT cards behind it.
    Fits turned;
    ASSERT_TRUE(turned.create(100, 100, Fits::R4));
    for (const auto &kv : std::vector<std::pair<const char *, double>>{
             {"CRVAL1", 150}, {"CRVAL2", 0}, {"CRPIX1", 50}, {"CRPIX2", 40}, {"CD1_1", 0},
             {"CD1_2", -1e-3}, {"CD2_1", 1e-3}, {"CD2_2", 0}})
        ASSERT_TRUE(turned.setFloatKey(kv.first, kv.second));
    // An offset of 10 pixels in x changes the latitude alone, by CD2_1 * 10 = 0.01. Looking at
    // CD1_1 alone to detect a matrix would miss this one.
    EXPECT_EQ(turned.pixelToWorld(60.0, 40.0, lon, lat), 0);
    EXPECT_DOUBLE_EQ(lon, 150.0);
    EXPECT_DOUBLE_EQ(lat, 0.01);
    // An offset of 5 pixels in y changes the longitude alone, by CD1_2 * 5 = -0.005.
    EXPECT_EQ(turned.pixelToWorld(50.0, 45.0, lon, lat), 0);
    EXPECT_DOUBLE_EQ(lon, 150.0 - 0.005);
    EXPECT_DOUBLE_EQ(lat, 0.0);

    // No keys: CRVAL, CRPIX and CDELT are 1, the code empty (linear).
    Fits bare;
    ASSERT_TRUE(bare.create(10, 10, Fits::R4));
    // With the defaults the longitude is 1 + (3 - 1) * 1 = 3 and the latitude 1 + (5 - 1) * 1 = 5,
    // so the pixel position comes back.
    EXPECT_EQ(bare.pixelToWorld(3.0, 5.0, lon, lat), 0);
    EXPECT_DOUBLE_EQ(lon, 3.0);
    EXPECT_DOUBLE_EQ(lat, 5.0);
}

namespace {

// Runs astropy on the cases and returns its (lon, lat) per point.
bool astropyWorld(const std::vector<Wcs> &cases, const std::vector<std::pair<double, double>> &pts,
                  std::vector<std::pair<double, double>> &out) {
    // The cases go to a text file, a Python script reads them and writes one position per line,
    // and the lines are read back in the same order. The result at index i therefore belongs to
    // cases[i] and pts[i].
    std::string dir = testing::TempDir();
    std::string in = dir + "zz_wcs_cases.txt", res = dir + "zz_wcs_astropy.txt",
                script = dir + "zz_wcs_astropy.py";
    {
        // The inner block closes the file, which flushes it before Python opens it.
        std::ofstream f(in);
        // 17 significant digits bring a double back unchanged from its text.
        f.precision(17);
        for (size_t i = 0; i < cases.size(); ++i) {
            const Wcs &w = cases[i];
            // The column order is a contract with the script: the code without its dash, then v[0]
            // to v[12] as CRVAL, CRPIX, CDELT, rotation, the four CD terms and the pixel. A new
            // column here moves the indices there.
            f << (w.code + 1) << ' ' << w.crval1 << ' ' << w.crval2 << ' ' << w.crpix1 << ' '
              << w.crpix2 << ' ' << w.cdelt1 << ' ' << w.cdelt2 << ' ' << w.rot << ' ' << w.cd11
              << ' ' << w.cd21 << ' ' << w.cd12 << ' ' << w.cd22 << ' ' << pts[i].first << ' '
              << pts[i].second << '\n';
        }
    }
    {
        std::ofstream f(script);
        // The script writes the CD cards when one of the four terms is non-zero and CDELT with
        // CROTA2 otherwise, so a header never holds both. The last argument of all_pix2world is 1
        // because FITS counts pixels from 1.
        f << R"(import sys, warnings
warnings.simplefilter("ignore")
from astropy.io import fits
from astropy.wcs import WCS
out = open(sys.argv[2], "w")
for line in open(sys.argv[1]):
    p = line.split()
    code = p[0]
    v = [float(t) for t in p[1:]]
    h = fits.Header()
    h["NAXIS"] = 2
    h["NAXIS1"] = 2048
    h["NAXIS2"] = 2048
    code = "SFL" if code == "GLS" else code
    h["CTYPE1"] = "RA---" + code
    h["CTYPE2"] = "DEC--" + code
    h["CRVAL1"], h["CRVAL2"], h["CRPIX1"], h["CRPIX2"] = v[0], v[1], v[2], v[3]
    if any(t != 0.0 for t in v[7:11]):
        h["CD1_1"], h["CD2_1"], h["CD1_2"], h["CD2_2"] = v[7], v[8], v[9], v[10]
    else:
        h["CDELT1"], h["CDELT2"], h["CROTA2"] = v[4], v[5], v[6]
    w = WCS(h)
    lon, lat = w.all_pix2world(v[11], v[12], 1)
    out.write("%.17g %.17g\n" % (float(lon), float(lat)))
out.close()
)";
    }
    std::string cmd = ZZ_PYTHON3 " " + script + " " + in + " " + res;
    // A non-zero exit, for instance when astropy cannot be imported, is reported to the caller
    // before the result file is read.
    if (std::system(cmd.c_str()) != 0) return false;
    std::ifstream f(res);
    double a, b;
    out.clear();
    while (f >> a >> b) out.emplace_back(a, b);
    // A short result would leave cases without a reference, and the caller indexes both lists
    // together.
    return out.size() == cases.size();
}

} // namespace

TEST(FitsWcs, AgreesWithAstropy) {
    // Reference points at a plain position, next to the 0/360 seam in the south, close to the
    // pole, and at the origin.
    const double crvals[][2] = {{10, 20}, {359.9, -45}, {150, 85}, {0, 0}};
    // The corners of a 2048 by 2048 map, the reference pixel and one fractional position.
    const std::vector<std::pair<double, double>> points = {
        {1, 1}, {2048, 1}, {1, 2048}, {2048, 2048}, {1024.5, 1000}, {700.25, 1500.75}};
    std::vector<Wcs> cases;
    std::vector<std::pair<double, double>> pts;
    // Repeats the map for its six points, so cases and pts stay parallel and have the same length.
    auto add = [&](const Wcs &w) {
        for (auto &p : points) {
            cases.push_back(w);
            pts.push_back(p);
        }
    };
    for (const char *code : {"-TAN", "-SIN", "-ARC", "-STG"}) {
        // True for -ARC and -STG, which are tested on maps about 20 degrees across (2048 * 0.01).
        // -TAN and -SIN get 2.7e-4 degrees per pixel, about half a degree across.
        bool zenithalWide = code[1] == 'A' || (code[1] == 'S' && code[2] == 'T');
        double step = zenithalWide ? 1e-2 : 2.7e-4;
        for (auto &cv : crvals) {
            for (double rot : {0.0, 30.0})
                add({code, cv[0], cv[1], 1024.5, 1000, -step, step, rot});
            if (!zenithalWide) {
                // A skewed matrix with unequal terms, so an exchange of CD1_2 and CD2_1 changes
                // the result.
                add({code, cv[0], cv[1], 1024.5, 1000, 0, 0, 0, -2e-4, 0.5e-4, 0.7e-4, 2.1e-4});
                // Turned by 90 degrees: CD1_1 and CD2_2 are 0.
                add({code, cv[0], cv[1], 1024.5, 1000, 0, 0, 0, 0, 2e-4, 2e-4, 0});
            }
        }
    }
    // -NCP away from the equator; the cylindrical and pseudo-cylindrical
    // codes with the reference point on the equator, as their classic
    // formulas put it (-GLS is astropy's -SFL).
    for (auto &cv : crvals)
        if (cv[1] != 0)
            for (double rot : {0.0, 30.0})
                add({"-NCP", cv[0], cv[1], 1024.5, 1000, -2.7e-4, 2.7e-4, rot});
    for (const char *code : {"-CAR", "-SFL", "-GLS", "-MER", "-AIT"})
        for (double lon0 : {10.0, 359.9})
            for (double step : {2.7e-4, 1e-2})
                add({code, lon0, 0, 1024.5, 1000, -step, step, 0});
    std::vector<std::pair<double, double>> ref;
    // Stops the test here, because the loop below indexes ref.
    ASSERT_TRUE(astropyWorld(cases, pts, ref)) << "astropy fixture failed";
    for (size_t i = 0; i < cases.size(); ++i) {
        const Wcs &w = cases[i];
        double lon, lat;
        ASSERT_EQ(toWorld(w, pts[i].first, pts[i].second, lon, lat), 0);
        // Brings the difference into the range from -180 to 180. For 359.9999 against 0.0001 it is
        // 359.9998; adding 540, taking the remainder by 360 and subtracting 180 gives -0.0002.
        // Adding 540 keeps the argument of fmod positive.
        double dl = std::fmod(lon - ref[i].first + 540.0, 360.0) - 180.0;
        // Converts the longitude difference to an angle on the sky. Near latitude 85 a degree of
        // longitude is less than a tenth of a degree of arc.
        dl *= std::cos(ref[i].second * 3.141592653589793 / 180.0);
        // The classic -MER and -AIT take the map's scale from a difference
        // over one increment: a ten-thousandth of a pixel.
        const std::string code = w.code;
        // With an increment of 2.7e-4 the looser limit is 2.7e-8 degrees, and with 1e-2 it is
        // 1e-6.
        const double tolerance =
            code == "-MER" || code == "-AIT" ? 1e-4 * std::fabs(w.cdelt2) : 1e-9;
        EXPECT_LT(std::fabs(dl), tolerance)
            << w.code << " crval " << w.crval1 << "," << w.crval2 << " rot " << w.rot << " cd "
            << w.cd11 << " at " << pts[i].first << "," << pts[i].second;
        EXPECT_LT(std::fabs(lat - ref[i].second), tolerance)
            << w.code << " crval " << w.crval1 << "," << w.crval2 << " rot " << w.rot << " cd "
            << w.cd11 << " at " << pts[i].first << "," << pts[i].second;
    }
}

TEST(FitsWcs, RoundTrip) {
    std::vector<std::vector<double>> base = {{10, 20}, {359.9, -45}, {150, 60}, {90, 30}};
    // Takes pixels to the sky and back. The other codes of kAllCodes, -CAR, -TNX, -SFL and -COE,
    // are not part of this test.
    for (const char *code : {"-SIN", "-TAN", "-ARC", "-NCP", "-GLS", "-MER", "-AIT", "-STG"}) {
        std::vector<std::vector<double>> crvals = base;
        if (std::string(code) == "-TAN" || std::string(code) == "-SIN") {
            // Reference points near the poles, where longitudes change fast from pixel to pixel,
            // are added for these two projections.
            crvals.push_back({150, 85});
            crvals.push_back({250, -89});
        }
        for (auto &cv : crvals)
            for (double rot : {0.0, 30.0}) {
                Wcs w{code, cv[0], cv[1], 1024.5, 1000, -2.7e-4, 2.7e-4, rot};
                double worst = 0;
                // Steps of 97 and 89 give 22 by 24 points spread over the map, without a common
                // stride in the two axes.
                for (int x = 1; x <= 2048; x += 97)
                    for (int y = 1; y <= 2048; y += 89) {
                        double lon, lat, px, py;
                        ASSERT_EQ(toWorld(w, x, y, lon, lat), 0)
                            << code << " " << cv[0] << "," << cv[1] << " rot " << rot;
                        // The incoming 3 must come back, which shows that success hands the
                        // caller's status on instead of setting it to 0.
                        ASSERT_EQ(toPixel(w, lon, lat, px, py, 3), 3)
                            << code << " " << cv[0] << "," << cv[1] << " rot " << rot;
                        // Keeping the largest error over both axes gives one check per map instead
                        // of one per point.
                        worst = std::max(worst, std::max(std::fabs(px - x), std::fabs(py - y)));
                    }
                EXPECT_LT(worst, 1e-5) << code << " " << cv[0] << "," << cv[1] << " rot " << rot;
            }
    }
}

TEST(FitsWcs, WorldToPixelFailures) {
    // One failing conversion: the map, the world position and the status that must come back.
    struct Case {
        const char *what;
        Wcs w;
        double lon, lat;
        int status;
        bool zero; // outputs 0 instead of the linear answer
    };
    // 502 stands for a zero increment, 504 for an unknown code and 501 for a position the
    // projection cannot show. -SIN and -TAN reach less than 90 degrees from the reference point,
    // and -NCP divides by the sine of the reference latitude, which is 0 on the equator.
    const Case cases[] = {
        {"CDELT2 = 0", {"-TAN", 10, 20, 5, 6, -1e-3, 0, 0}, 10.1, 20.1, 502, true},
        {"unknown code", {"-XYZ", 10, 20, 5, 6, -1e-3, 1e-3, 30}, 10.1, 20.1, 504, false},
        {"-SIN 100 degrees away", {"-SIN", 10, 0, 5, 6, -1e-3, 1e-3, 0}, 110, 0, 501, false},
        {"-TAN 95 degrees away", {"-TAN", 10, 0, 5, 6, -1e-3, 1e-3, 0}, 105, 0, 501, false},
        {"-NCP on the equator", {"-NCP", 10, 0, 5, 6, -1e-3, 1e-3, 0}, 10.1, 0.1, 501, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The outputs start at -7, so a failure that leaves them untouched is noticed. ex and ey
        // start at 0, which is already the answer for the zero flag.
        double x = -7, y = -7, ex = 0, ey = 0;
        int status = 0;
        EXPECT_EQ(worldToPixel(c.lon, c.lat, c.w.crval1, c.w.crval2, c.w.crpix1, c.w.crpix2,
                               c.w.cdelt1, c.w.cdelt2, c.w.rot, c.w.code, x, y, status),
                  c.status);
        // The status is both returned and written through the reference, and the two must agree.
        EXPECT_EQ(status, c.status);
        // Skipped for the zero increment, where the linear formula would divide by CDELT2 = 0.
        if (!c.zero) linearPixel(c.w, c.lon, c.lat, ex, ey);
        EXPECT_DOUBLE_EQ(x, ex);
        EXPECT_DOUBLE_EQ(y, ey);
    }

    // Success keeps an incoming status.
    Wcs tan{"-TAN", 10, 20, 5, 6, -1e-3, 1e-3, 0};
    double lon, lat, x, y;
    ASSERT_EQ(toWorld(tan, 8, 9, lon, lat), 0);
    EXPECT_EQ(toPixel(tan, lon, lat, x, y, 7), 7);
    EXPECT_NEAR(x, 8, 1e-5);
    EXPECT_NEAR(y, 9, 1e-5);

    // Longitudes are taken within 180 degrees of CRVAL1.
    Wcs wrap{"-TAN", 359.9, 20, 5, 6, -1e-3, 1e-3, 0};
    double wx, wy;
    // Both longitudes lie 0.2 degrees east of 359.9, so they must give the same pixel. Without the
    // reduction 0.1 would count as 359.8 degrees to the west.
    EXPECT_EQ(toPixel(wrap, 0.1, 20.05, x, y), 0);
    EXPECT_EQ(toPixel(wrap, 360.1, 20.05, wx, wy), 0);
    EXPECT_DOUBLE_EQ(x, wx);
    EXPECT_DOUBLE_EQ(y, wy);
    // 0.2 degrees along the parallel at latitude 20.05 is about 0.188 degrees, or some 188 pixels
    // to the left of the reference pixel.
    EXPECT_LT(x, 5.0); // east is to the left with CDELT1 < 0
}

TEST(FitsWcs, PixelToWorldStatus) {
    double lon = -99, lat = -99;
    int status = 1;
    // A non-zero incoming status makes the call do nothing: it is returned as it is and the
    // outputs keep their -99. Calls can thus be chained and checked once at the end.
    EXPECT_EQ(pixelToWorldStatus(1, 1, 10, 20, 1, 1, 1e-3, 1e-3, 0, "-TAN", lon, lat, status), 1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(lon, -99);
    EXPECT_EQ(lat, -99);

    // -CAR goes through the wrap; pixelToWorld leaves it linear.
    status = 0;
    EXPECT_EQ(pixelToWorldStatus(50, 100, 0, 10, 100, 100, 0.01, 0.01, 0, "-CAR", lon, lat, status),
              0);
    // The linear longitude is (50 - 100) * 0.01 = -0.5, which this function turns into 359.5.
    EXPECT_NEAR(lon, 359.5, 1e-8);
    EXPECT_NEAR(lat, 10, 1e-8);
    double plon, plat;
    EXPECT_EQ(pixelToWorld(50, 100, 0, 10, 100, 100, 0.01, 0.01, 0, 0, 0, 0, 0, "-CAR", plon, plat),
              0);
    EXPECT_DOUBLE_EQ(plon, -0.5);

    status = 0;
    // The unknown code is an error here, while pixelToWorld returns 0 for it. The outputs still
    // hold the linear answer, and its longitude stays at -0.5 without the wrap.
    EXPECT_EQ(pixelToWorldStatus(50, 100, 0, 10, 100, 100, 0.01, 0.01, 0, "-XYZ", lon, lat, status),
              504);
    EXPECT_EQ(status, 504);
    EXPECT_DOUBLE_EQ(lon, -0.5);

    status = 0;
    double deg = 180.0 / 3.141592653589793;
    // One pixel is 1.0001 radians, outside the -SIN hemisphere. The same condition that gives
    // status 1 in pixelToWorld gives 501 here.
    EXPECT_EQ(
        pixelToWorldStatus(1, 0, 10, 20, 0, 0, deg * 1.0001, deg, 0, "-SIN", lon, lat, status),
        501);

    for (const char *code : {"-TAN", "-SIN", "-ARC", "-STG"})
        for (double rot : {0.0, 30.0}) {
            Wcs w{code, 150, 60, 1024.5, 1000, -2.7e-4, 2.7e-4, rot};
            for (auto p :
                 std::vector<std::pair<double, double>>{{1, 1}, {2048, 2048}, {700.25, 1500.75}}) {
                double a, b;
                ASSERT_EQ(toWorld(w, p.first, p.second, a, b), 0);
                // The status is read as well as written, so it has to be 0 before each call or the
                // conversion would be skipped.
                status = 0;
                ASSERT_EQ(pixelToWorldStatus(p.first, p.second, w.crval1, w.crval2, w.crpix1,
                                             w.crpix2, w.cdelt1, w.cdelt2, rot, code, lon, lat,
                                             status),
                          0);
                // The two functions need not agree to the last bit; 1e-8 degrees is a small
                // fraction of the 2.7e-4 degree pixel.
                EXPECT_NEAR(lon, a, 1e-8) << code;
                EXPECT_NEAR(lat, b, 1e-8) << code;
            }
        }
}

// Positions the classic formulas lose: -TAN beyond one radian from the
// reference point and on the line through the pole where their divisor is
// 0, and maps centred on the celestial pole (the reference pixel itself,
// and offsets of 90 degrees in longitude). The free function and the
// member give the same answer, the exact one (from the direction cosines
// of the gnomonic, zenithal equidistant and stereographic projections).
TEST(FitsWcs, FarAndPolarPositions) {
    // One degree in radians. Dividing by r turns a plane distance in radians into pixels of one
    // degree.
    const double r = 3.141592653589793 / 180.0;
    struct Case {
        const char *what, *code;
        double crval2, x, y; // pixels of 1 degree, reference pixel (0, 0)
        double lon, lat;     // expected, degrees (CRVAL1 = 10)
    };
    // TAN: a point at distance t along the line of the offset lies at
    // tan(t) in the plane.
    const double t60 = std::tan(60 * r) / r, t80 = std::tan(80 * r) / r;
    // -ARC keeps distances from the reference point, so 45 pixels of one degree are 45 degrees.
    const double polarLat = 90.0 - 45.0; // ARC: 45 pixels from the pole
    // -STG places a point at angle t from the centre at 2 * tan(t / 2), here 2 * tan(15 degrees),
    // or about 30.7 pixels.
    const double stg = 2 * std::tan(15 * r) / r; // STG: 30 degrees from the pole
    // In the zero-line case both offsets are one radian and the reference latitude is 45, so
    // cos(45) - 1 * sin(45) = 0. The longitude is then a quarter turn from CRVAL1, 10 + 90 = 100,
    // and the tangent of the latitude is the square root of 2.
    const Case cases[] = {
        {"TAN 60 degrees north", "-TAN", 0, 0, t60, 10, 60},
        {"TAN 80 degrees west", "-TAN", 0, t80, 0, 90, 0},
        {"TAN 80 degrees south of 30 north", "-TAN", 30, 0, -t80, 10, -50},
        {"TAN on the divisor's zero line", "-TAN", 45, 1 / r, 1 / r, 100,
         std::atan(std::sqrt(2.0)) / r},
        {"TAN centred on the south pole", "-TAN", -90, 0, 0, 10, -90},
        {"ARC centred on the pole, reference pixel", "-ARC", -90, 0, 0, 10, -90},
        // At the north pole itself FITS puts the native longitude of the
        // pole at 0 (LONPOLE's default), half a turn from the classic
        // formulas' 180: the offset along +x lies at longitude 10 - 90.
        {"ARC centred on the pole, 90 degrees of longitude", "-ARC", 90, 45, 0, 280, polarLat},
        {"STG centred on the pole, reference pixel", "-STG", -90, 0, 0, 10, -90},
        {"STG centred on the pole, 90 degrees of longitude", "-STG", -90, stg, 0, 100, -60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        double lon = 0, lat = 0;
        // The four zeros after the rotation are the CD terms, so the increments of 1 degree apply.
        ASSERT_EQ(pixelToWorld(c.x, c.y, 10, c.crval2, 0, 0, 1, 1, 0, 0, 0, 0, 0, c.code, lon, lat),
                  0);
        EXPECT_NEAR(lat, c.lat, 1e-9);
        // At a pole the longitude has no meaning, so the latitude alone is compared with the
        // expected value.
        if (std::fabs(c.lat) < 90) {
            EXPECT_NEAR(lon, c.lon, 1e-9);
        }
        Fits f;
        ASSERT_TRUE(f.create(4, 4, Fits::R4));
        ASSERT_TRUE(f.setFloatKey("CRVAL1", 10));
        ASSERT_TRUE(f.setFloatKey("CRVAL2", c.crval2));
        // The reference pixel must be written out as 0, because a missing CRPIX counts as 1. CDELT
        // can stay out, as its default of 1 is the increment used above.
        ASSERT_TRUE(f.setFloatKey("CRPIX1", 0));
        ASSERT_TRUE(f.setFloatKey("CRPIX2", 0));
        std::snprintf(f.projectionCode, sizeof f.projectionCode, "%s", c.code);
        double mlon = 0, mlat = 0;
        ASSERT_EQ(f.pixelToWorld(c.x, c.y, mlon, mlat), 0);
        EXPECT_EQ(mlon, lon);
        EXPECT_EQ(mlat, lat);
    }
}

// Maps whose first axis is the latitude (as ds9 saves them), maps centred
// on a pole and maps with LONPOLE given, read from files astropy wrote:
// Fits::pixelToWorld gives each axis its world value as astropy's
// all_pix2world does (within 1e-6 degrees) at the corners and the centre,
// and Fits::worldToPixel takes it back (without a CD matrix).
TEST(FitsWcs, AxisOrderAndPoleAgreeWithAstropy) {
    struct Map {
        const char *name, *ctype1, *ctype2;
        // The values belong to axis 1 and axis 2 in that order, so crval1 is a latitude where the
        // first axis is DEC, GLAT or HPLT.
        double crval1, crval2;
        const char *extra; // further cards, as Python
    };
    // Besides plain CDELT maps the list has a rotation given on axis 1, CD and PC matrices, units
    // of arcseconds, reference points on both poles and LONPOLE values with and without a pole at
    // the centre.
    const std::vector<Map> maps = {
        {"tan", "DEC--TAN", "RA---TAN", 21.99, 83.59, "h['CDELT1'] = 0.01; h['CDELT2'] = -0.01"},
        {"tanrot", "DEC--TAN", "RA---TAN", -30.5, 200.0,
         "h['CDELT1'] = 0.02; h['CDELT2'] = -0.02; h['CROTA1'] = 25.0"},
        {"tancd", "DEC--TAN", "RA---TAN", 45.0, 10.0,
         "h['CD1_1'] = 2e-3; h['CD1_2'] = -5e-4; h['CD2_1'] = -6e-4; h['CD2_2'] = -1.9e-3"},
        {"sin", "DEC--SIN", "RA---SIN", 21.99, 83.59, "h['CDELT1'] = 0.001; h['CDELT2'] = -0.001"},
        {"sinpc", "DEC--SIN", "RA---SIN", -60.0, 300.0,
         "h['CDELT1'] = 0.05; h['CDELT2'] = -0.05; h['PC1_1'] = 0.8; h['PC1_2'] = 0.6; "
         "h['PC2_1'] = -0.6; h['PC2_2'] = 0.8"},
        {"arc", "DEC--ARC", "RA---ARC", 10.0, 150.0, "h['CDELT1'] = 0.5; h['CDELT2'] = -0.5"},
        {"car", "GLAT-CAR", "GLON-CAR", 0.0, 359.0, "h['CDELT1'] = 0.1; h['CDELT2'] = -0.1"},
        {"galactic", "GLAT-TAN", "GLON-TAN", -5.0, 0.5, "h['CDELT1'] = 0.01; h['CDELT2'] = -0.01"},
        {"arcsec", "HPLT-TAN", "HPLN-TAN", 100.0, -200.0,
         "h['CDELT1'] = 2.0; h['CDELT2'] = 2.0; h['CUNIT1'] = 'arcsec'; h['CUNIT2'] = 'arcsec'"},
        {"north", "RA---TAN", "DEC--TAN", 30.0, 90.0, "h['CDELT1'] = -0.05; h['CDELT2'] = 0.05"},
        {"northsin", "RA---SIN", "DEC--SIN", 120.0, 90.0, "h['CDELT1'] = -0.05; h['CDELT2'] = 0.05"},
        {"south", "RA---TAN", "DEC--TAN", 30.0, -90.0, "h['CDELT1'] = -0.05; h['CDELT2'] = 0.05"},
        {"northfirst", "DEC--TAN", "RA---TAN", 90.0, 30.0, "h['CDELT1'] = 0.05; h['CDELT2'] = -0.05"},
        {"northcd", "RA---TAN", "DEC--TAN", 0.0, 90.0,
         "h['CD1_1'] = -0.04; h['CD1_2'] = 0.01; h['CD2_1'] = 0.01; h['CD2_2'] = 0.04"},
        {"lonpole", "RA---TAN", "DEC--TAN", 150.0, 40.0,
         "h['CDELT1'] = -0.1; h['CDELT2'] = 0.1; h['LONPOLE'] = 150.0"},
        {"lonpolefirst", "DEC--ARC", "RA---ARC", 40.0, 150.0,
         "h['CDELT1'] = 0.1; h['CDELT2'] = -0.1; h['LONPOLE'] = 200.0"},
        {"polelonpole", "RA---TAN", "DEC--TAN", 30.0, 90.0,
         "h['CDELT1'] = -0.05; h['CDELT2'] = 0.05; h['LONPOLE'] = 180.0"},
    };
    // Unequal axis lengths, together with an off-centre reference pixel, make exchanged axes
    // visible. The last point is the centre, (21, 16).
    const int n1 = 41, n2 = 31;
    const std::vector<std::pair<double, double>> points = {
        {1, 1}, {n1, 1}, {1, n2}, {n1, n2}, {(n1 + 1) / 2.0, (n2 + 1) / 2.0}};
    // The directory must not already hold these files, since writeto refuses to overwrite an
    // existing one.
    const std::string dir = zz::newTestDir("axisorder");
    // A single program handles all the maps, so Python and astropy start once.
    std::string program = "import warnings\nwarnings.simplefilter('ignore')\n"
                          "import numpy as np\nfrom astropy.io import fits\n"
                          "from astropy.wcs import WCS\n";
    for (const Map &m : maps) {
        // std::to_string prints six decimals, which is enough for the reference values in the
        // table. The numpy shape is (n2, n1) because its last index runs fastest, as the first
        // FITS axis does. WCS is built from the header read back from the file, the same one that
        // ReadFits sees.
        program += "h = fits.Header()\nh['CTYPE1'] = '" + std::string(m.ctype1) +
                   "'; h['CTYPE2'] = '" + m.ctype2 + "'\nh['CRVAL1'] = " +
                   std::to_string(m.crval1) + "; h['CRVAL2'] = " + std::to_string(m.crval2) +
                   "\nh['CRPIX1'] = 18.5; h['CRPIX2'] = 12.25\n" + m.extra +
                   "\nfits.PrimaryHDU(np.zeros((" + std::to_string(n2) + ", " + std::to_string(n1) +
                   "), dtype=np.float32), header=h).writeto('" + dir + "/" + m.name +
                   ".fits')\nw = WCS(fits.getheader('" + dir + "/" + m.name + ".fits'))\n";
        // Prints one line per point, map after map. The loops that read the output below must keep
        // this order.
        for (const auto &p : points)
            program += "print('%.17g %.17g' % tuple(float(v) for v in w.all_pix2world(" +
                       std::to_string(p.first) + ", " + std::to_string(p.second) + ", 1)))\n";
    }
    std::istringstream peer(runPython(program));
    const double r = 3.141592653589793 / 180.0;
    for (const Map &m : maps) {
        SCOPED_TRACE(m.name);
        Fits f;
        ASSERT_TRUE(f.ReadFits((dir + "/" + m.name + ".fits").c_str()));
        // Testing for RA is enough, because the maps in the table with the longitude first are all
        // RA maps.
        const bool latitudeFirst = std::string(m.ctype1).rfind("RA", 0) != 0;
        EXPECT_EQ(f.longitudeAxis(), latitudeFirst ? 2 : 1);
        // Degrees per unit of axis 1, used for both axes. This holds because the arcsecond map
        // gives the same CUNIT on its two axes.
        const double unit = f.angleUnitDegrees(1);
        for (const auto &p : points) {
            double a1 = 0, a2 = 0;
            // Must stop the test on failure, since a missing line would shift the later
            // comparisons to the wrong points.
            ASSERT_TRUE(peer >> a1 >> a2) << "astropy gave no position";
            double w1 = 0, w2 = 0;
            ASSERT_EQ(f.pixelToWorld(p.first, p.second, w1, w2), 0);
            // Longitudes compared modulo a turn, along the parallel; ours
            // are in the unit of CUNIT, astropy's in degrees.
            double lon = latitudeFirst ? w2 : w1, lat = latitudeFirst ? w1 : w2;
            // Both results are in axis order and are sorted into longitude and latitude the same
            // way before they are compared.
            double plon = latitudeFirst ? a2 : a1, plat = latitudeFirst ? a1 : a2;
            // remainder picks the nearest whole turn, so 359.9 against 0.1 is -0.2. The cosine
            // makes longitude differences vanish at a pole, where they mean nothing.
            double dl = std::remainder(lon * unit - plon, 360.0) * std::cos(plat * r);
            EXPECT_LT(std::fabs(dl), 1e-6) << "at " << p.first << ", " << p.second << ": " << w1
                                           << ", " << w2 << " astropy " << a1 << ", " << a2;
            EXPECT_LT(std::fabs(lat * unit - plat), 1e-6)
                << "at " << p.first << ", " << p.second << ": " << w1 << ", " << w2 << " astropy "
                << a1 << ", " << a2;
            // worldToPixel is tried on maps given by CDELT and rotation in degrees. The astropy
            // values for this point have been read by now, so skipping the rest keeps the stream
            // in step.
            if (f.findCard("CD1_1") || f.findCard("PC1_1") || f.findCard("CUNIT1")) continue;
            double x = 0, y = 0;
            EXPECT_EQ(f.worldToPixel(w1, w2, x, y), 0);
            EXPECT_NEAR(x, p.first, 1e-6);
            EXPECT_NEAR(y, p.second, 1e-6);
        }
    }
    std::string rest;
    // Output left over would mean that the two sides went through a different number of points.
    EXPECT_FALSE(peer >> rest) << rest;
}

// The kinds of CTYPE texts: a longitude or latitude of a system, bare or
// with a projection code; anything else is no celestial axis.
TEST(FitsWcs, CelestialAxisKinds) {
    struct Case {
        const char *ctype;
        // 1 for a longitude, 2 for a latitude and 0 for neither.
        int kind;
        const char *system;
    };
    // RAD, DECL-TAN and GLONG begin with an axis name but go on with another letter, so matching
    // the beginning is not enough: the name must be followed by a dash, a blank or the end of the
    // text.
    const Case cases[] = {{"RA---TAN", 1, "RA/DEC"}, {"DEC--TAN", 2, "RA/DEC"}, {"RA", 1, "RA/DEC"},
                          {"DEC", 2, "RA/DEC"},      {"GLON-CAR", 1, "G"},      {"GLAT", 2, "G"},
                          {"ELAT-SIN", 2, "E"},      {"SLON-AIT", 1, "S"},      {"HPLN-TAN", 1, "HP"},
                          {"HPLT-TAN", 2, "HP"},     {"HGLN-CAR", 1, "HG"},     {"CRLT-CAR", 2, "CR"},
                          {"RA---TAN-SIP", 1, "RA/DEC"}, {"FREQ", 0, ""},       {"VELO-LSR", 0, ""},
                          {"WAVE", 0, ""},           {"STOKES", 0, ""},         {"RAD", 0, ""},
                          {"DECL-TAN", 0, ""},       {"GLONG", 0, ""},          {"", 0, ""},
                          {"RA      ", 1, "RA/DEC"},  {"GLAT    ", 2, "G"}};
    for (const Case &c : cases) {
        // The start value shows that the output is also written for kind 0, where it must become
        // empty.
        std::string system = "unchanged";
        EXPECT_EQ(Fits::celestialAxisKind(c.ctype, system), c.kind) << c.ctype;
        EXPECT_EQ(system, c.system) << c.ctype;
    }
}
