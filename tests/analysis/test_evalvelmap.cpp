// Model cubes of velocity maps (evalvelmap) and world coordinates along an
// axis (wcs_axis_vector): values against the formula, progress reports,
// and the parameters taken from the cube itself.
#include <gtest/gtest.h>

#include <QObject>

#include <cmath>
#include <vector>

#include "Fits.h"
#include "correlation.h"
#include "console_sink.h"
#include "davave_thread.h"
#include "evalvelmap.h"

namespace {

// A 4 x 3 x 50 R8 cube with lambda = 6500 + 2 (k - 10) along axis 3 and a
// 4 x 3 x 9 parameter array (A, B, centre, FWHM, then noise) per spaxel.
void makeInputs(Fits &cube, Fits &params) {
    ASSERT_TRUE(cube.create(4, 3, 50, Fits::R8));
    cube.setFloatKey("CRPIX3", 10.0);
    cube.setFloatKey("CRVAL3", 6500.0);
    cube.setFloatKey("CDELT3", 2.0);
    ASSERT_TRUE(params.create(4, 3, 9, Fits::R8));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const double p[9] = {50.0, 10.0 + x + 3 * y, 6480.0 + 5 * x + 7 * y, 6.0 + x, 1, 2, 3, 4, 5};
            for (int k = 0; k < 9; ++k) params.r8data[x + 4 * y + 12 * k] = p[k];
        }
}

TEST(Evalvelmap, SpectraFollowTheGaussianWithoutOffset) {
    Fits cube, params, model;
    makeInputs(cube, params);
    std::vector<int> progress;
    const QMetaObject::Connection connection = QObject::connect(
        &davave_thread::instance(), &davave_thread::davaveProgress,
        [&progress](int value, const QString &text) {
            EXPECT_EQ(text, "evalvelmap");
            progress.push_back(value);
        });
    ASSERT_TRUE(evalvelmap(model, params, cube));
    QObject::disconnect(connection);
    EXPECT_EQ(progress, (std::vector<int>{-4, 1, 2, 3, 4}));
    ASSERT_EQ(model.bitpix, Fits::R8);
    ASSERT_EQ(model.axisLength(3), 50);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 1; k <= 50; ++k) {
                const double lambda = 6500.0 + 2.0 * (k - 10);
                const double b = 10.0 + x + 3 * y, c = 6480.0 + 5 * x + 7 * y, w = 6.0 + x;
                const double want = b * std::exp(-4 * std::log(2.0) * (lambda - c) * (lambda - c) / (w * w));
                EXPECT_NEAR(model.r8data[x + 4 * y + 12 * (k - 1)], want, 1e-12);
            }

    // The parameters may be the cube itself: they are read before the
    // model is written.
    Fits self, model2;
    ASSERT_TRUE(self.copy(params));
    self.setFloatKey("CRPIX3", 1.0);
    self.setFloatKey("CRVAL3", 6480.0);
    self.setFloatKey("CDELT3", 5.0);
    ASSERT_TRUE(evalvelmap(model2, self, self));
    const double b = 10.0, c = 6480.0, w = 6.0;
    for (int k = 1; k <= 9; ++k) {
        const double lambda = 6480.0 + 5.0 * (k - 1);
        EXPECT_NEAR(model2.r8data[12 * (k - 1)],
                    b * std::exp(-4 * std::log(2.0) * (lambda - c) * (lambda - c) / (w * w)), 1e-12);
    }
}

TEST(Evalvelmap, RefusesMismatchedParameters) {
    Fits cube, params, model;
    ASSERT_TRUE(cube.create(4, 3, 5, Fits::R8));
    ASSERT_TRUE(params.create(3, 3, 4, Fits::R8));
    CapturedConsole console;
    EXPECT_FALSE(evalvelmap(model, params, cube));
    ASSERT_EQ(console.texts().size(), 1);
    EXPECT_EQ(console.texts()[0], "evalvelmap: the parameters and the cube differ in their first two axes");
    // Fewer than the four values of a Gaussian per spaxel.
    for (const int planes : {1, 3}) {
        console.clear();
        ASSERT_TRUE(params.create(4, 3, planes, Fits::R8));
        EXPECT_FALSE(evalvelmap(model, params, cube)) << planes;
        EXPECT_EQ(console.texts(),
                  QStringList{"evalvelmap: the parameters need 4 planes (offset, height, centre, FWHM)"})
            << planes;
    }
}

TEST(WcsAxisVector, LinearAxisFromTheHeader) {
    Fits a, v;
    ASSERT_TRUE(a.create(5, 7, Fits::R4));
    a.setFloatKey("CRPIX2", 3.0);
    a.setFloatKey("CRVAL2", 100.0);
    a.setFloatKey("CDELT2", -0.5);
    ASSERT_TRUE(wcs_axis_vector(v, a, 2));
    ASSERT_EQ(v.elementCount, 7);
    EXPECT_EQ(v.bitpix, Fits::R8);
    for (int i = 1; i <= 7; ++i) EXPECT_DOUBLE_EQ(v.r8data[i - 1], (i - 3.0) * -0.5 + 100.0);
    a.setFloatKey("CD2_2", 0.25);
    ASSERT_TRUE(wcs_axis_vector(v, a, 2));
    EXPECT_DOUBLE_EQ(v.r8data[0], (1 - 3.0) * 0.25 + 100.0);
    EXPECT_FALSE(wcs_axis_vector(v, a, 4));
}

} // namespace
