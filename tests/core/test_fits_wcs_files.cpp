// Sky positions of pixels of FITS files written by other programs (the
// installed astropy, sunpy and photutils test data, header files among
// them): each unit read with ReadFits, each pixel of a grid over and
// beyond the array, and pixels up to 80 degrees from the reference point,
// converted with Fits::pixelToWorld and compared with astropy.wcs
// (wcs_files_peer.py lists the units and astropy's answers).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Fits.h"
#include "test_dir.h"
#include "test_paths.h"

namespace {

struct Point {
    double x, y, lon, lat;
};

struct Unit {
    std::string path, code;
    int hdu = 0;
    double unit1 = 1, unit2 = 1, pixel = 1;
    std::vector<Point> points;
};

// Runs the peer and reads its cases; false with a reason when it could not
// be run, true with no units when astropy is absent (the reason then says so).
bool astropyCases(std::vector<Unit> &units, std::string &reason) {
    const std::string dir = zz::newTestDir("wcsfiles");
    const std::string cmd = std::string(ZZ_PYTHON3 " " + ZZ_SOURCE_DIR +
                                        "/tests/core/wcs_files_peer.py ") +
                            dir + " > " + dir + "/peer.txt 2>&1";
    const int status = std::system(cmd.c_str());
    std::ifstream said(dir + "/peer.txt");
    std::getline(said, reason);
    if (status != 0) return false;
    std::ifstream in(dir + "/cases.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        if (tag == "CASE") {
            Unit u;
            s >> u.path >> u.hdu >> u.code >> u.unit1 >> u.unit2 >> u.pixel;
            units.push_back(u);
        } else if (tag == "P" && !units.empty()) {
            Point p{};
            std::string lon, lat;
            s >> p.x >> p.y >> lon >> lat;
            p.lon = std::strtod(lon.c_str(), nullptr); // "nan" included
            p.lat = std::strtod(lat.c_str(), nullptr);
            units.back().points.push_back(p);
        }
    }
    return true;
}

// The angle between two sky positions, in degrees.
double separation(double lon1, double lat1, double lon2, double lat2) {
    const double r = 3.141592653589793 / 180.0;
    const double dl = (lon1 - lon2) * r;
    const double a = std::sin((lat1 - lat2) * r / 2), b = std::sin(dl / 2);
    const double h = a * a + std::cos(lat1 * r) * std::cos(lat2 * r) * b * b;
    return 2 * std::asin(std::sqrt(std::min(1.0, h))) / r;
}

} // namespace

TEST(FitsWcsFiles, ArchiveFilesAgreeWithAstropy) {
    std::vector<Unit> units;
    std::string reason;
    ASSERT_TRUE(astropyCases(units, reason)) << reason;
    if (units.empty()) GTEST_SKIP() << "no units to compare: " << reason;
    int compared = 0;
    for (const Unit &u : units) {
        SCOPED_TRACE(u.path + " unit " + std::to_string(u.hdu) + " " + u.code);
        Fits f;
        const bool read = u.hdu == 0 ? f.ReadFits(u.path.c_str())
                                     : f.ReadFits(u.path.c_str(), u.hdu, 0, 0, 0, 0, 0, 0);
        EXPECT_TRUE(read);
        if (!read) continue;
        for (const Point &p : u.points) {
            double lon = 0, lat = 0;
            const int status = f.pixelToWorld(p.x, p.y, lon, lat);
            const std::string at = "pixel " + std::to_string(p.x) + ", " + std::to_string(p.y);
            if (std::isnan(p.lon) || std::isnan(p.lat)) {
                // Off the projection for astropy: no position here either.
                EXPECT_EQ(status, 1) << at << ": " << lon << ", " << lat;
                continue;
            }
            EXPECT_EQ(status, 0) << at << " astropy " << p.lon << ", " << p.lat;
            const double d = separation(lon * u.unit1, lat * u.unit2, p.lon, p.lat);
            // A millionth of a pixel; a ten-thousandth for -MER and -AIT,
            // whose classic formulas take the scale of the map from a
            // difference over one increment rather than the derivative.
            const bool scaled = u.code == "MER" || u.code == "AIT";
            EXPECT_LT(d, (scaled ? 1e-4 : 1e-6) * u.pixel + 1e-12) << at << ": ours " << lon << ", " << lat
                                                 << ", astropy " << p.lon << ", " << p.lat;
            ++compared;
        }
    }
    EXPECT_GT(compared, 100);
}
