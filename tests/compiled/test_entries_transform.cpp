// Entry points of the star-list transforms (transcoords, transmatrix,
// transform, transpoly), called as generated code calls them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Fits.h"
#include "builtinRegistry.h"
#include "console_sink.h"
#include "davaveType.h"
#include "entryPoints.h"
#include "temporaries.h"

namespace {

// Fits polynomial transforms to small synthetic star lists whose true mapping is known, then
// checks coefficients, transformed positions, printed text and error texts. The usual path is
// sources for reference positions, mapped for their images under a chosen formula, then the entry
// point under test. Rows are (x, y), and -1 in a coordinate marks a star to leave out.
class TransformEntries : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The empty checks leave a registry alone when it is already filled, so registration is
        // not repeated in one process.
        if (functionRegistry.empty()) registerFunctions();
        if (procedureRegistry.empty()) registerProcedures();
    }
    // The tests delete nothing themselves: lists from newTempFits stay usable until this call, so
    // no Fits pointer may outlive its test.
    void TearDown() override { collectTemporaries(); }

    // A new temporary 2 x n R8 list of (x, y) rows.
    static davaveType list(const std::vector<std::pair<double, double>> &rows, int type = Fits::R8) {
        davaveType v;
        v.type = typeFits;
        v.fvalue = newTempFits();
        // The first axis is the coordinate and the second the star, so star i sits at r8data[2 *
        // i] and r8data[2 * i + 1].
        EXPECT_TRUE(v.fvalue->create(2, static_cast<txint64>(rows.size()), Fits::R8));
        for (size_t i = 0; i < rows.size(); ++i) {
            v.fvalue->r8data[2 * i] = rows[i].first;
            v.fvalue->r8data[2 * i + 1] = rows[i].second;
        }
        // Values are written as R8 first and converted afterwards, because r8data is only the
        // right view while bitpix is R8.
        if (type != Fits::R8) {
            EXPECT_TRUE(v.fvalue->setType(type));
        }
        return v;
    }
    // The callback must set both outputs, as up and vp start uninitialised. Reading through
    // valueAt lets the input have another pixel type.
    template <typename F> static davaveType mapped(const davaveType &from, F f) {
        std::vector<std::pair<double, double>> rows;
        const Fits &a = *from.fvalue;
        for (txint64 i = 0; i < a.axisLength(2); ++i) {
            double u = a.valueAt(2 * i), v = a.valueAt(2 * i + 1), up, vp;
            f(u, v, up, vp);
            rows.emplace_back(up, vp);
        }
        return list(rows);
    }
    static davaveType sources(int n) {
        std::vector<std::pair<double, double>> rows;
        // Deterministic scatter: i = 0 gives (1, 2), i = 1 gives (13.6, 7.5). Coordinates are
        // never negative, so no star carries the -1 mark by accident, and a shorter list is a
        // prefix of a longer one.
        for (int i = 0; i < n; ++i) rows.emplace_back(1 + (i * 37 % 23) * 0.9, 2 + (i * i * 5 % 19) * 1.1);
        return list(rows);
    }
    // Other exception types pass through and fail the test. The returned reason is compared whole,
    // including a trailing newline where the entry point writes one.
    static std::string thrown(const std::function<void()> &f) {
        try {
            f();
        } catch (const davaveTypeException &e) {
            return e.reason();
        }
        return "(nothing thrown)";
    }
};

TEST_F(TransformEntries, TransformInPlace) {
    davaveType coords = list({{2, 3}, {1, 1}}, Fits::I2);
    davaveType trans;
    trans.type = typeFits;
    trans.fvalue = newTempFits();
    ASSERT_TRUE(trans.fvalue->create(2, 6, Fits::R8));
    // Six x coefficients, then six y coefficients, here x' = 1 + 2x and y' = y. Star (2, 3)
    // becomes (5, 3) and (1, 1) becomes (3, 1).
    const double m[12] = {1, 2, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    for (int k = 0; k < 12; ++k) trans.fvalue->r8data[k] = m[k];
    // Kept to prove that the result is the caller's own Fits, converted from I2 to R8, and not a
    // copy.
    Fits *caller = coords.fvalue;
    davaveType r = davaveFunction_transform(coords, trans);
    EXPECT_EQ(r.fvalue, caller);
    EXPECT_EQ(caller->bitpix, Fits::R8);
    EXPECT_EQ(caller->r8data[0], 5.0);
    EXPECT_EQ(caller->r8data[1], 3.0);
    EXPECT_EQ(caller->r8data[2], 3.0);
    EXPECT_EQ(caller->r8data[3], 1.0);

    davaveType wrong;
    wrong.type = typeFits;
    wrong.fvalue = newTempFits();
    ASSERT_TRUE(wrong.fvalue->create(2, 10, Fits::R8));
    EXPECT_EQ(thrown([&] { davaveFunction_transform(coords, wrong); }),
              "transform: Transformation matrix must be 2x6\n");
    davaveType row;
    row.type = typeFits;
    row.fvalue = newTempFits();
    ASSERT_TRUE(row.fvalue->create(3, 1, Fits::R8));
    EXPECT_EQ(thrown([&] { davaveFunction_transform(row, trans); }),
              "transform: The master coordinate list does not contain 2 coordinates per star\n");
}

TEST_F(TransformEntries, TranscoordsCubicPrintAndInPlaceResult) {
    davaveType ref = sources(12);
    davaveType im = mapped(ref, [](double u, double v, double &a, double &b) {
        a = 2 + u + 0.001 * u * u * u;
        b = v - 0.002 * u * v * v;
    });
    davaveType master = sources(12);
    // R4 input rounds the coordinates, which is why the comparison below allows 1e-4 although the
    // cubic describes the data exactly.
    master.fvalue->setType(Fits::R4);
    Fits *caller = master.fvalue;
    CapturedConsole console;
    davaveType r = davaveFunction_transcoords(master, ref, im, "cubic");
    EXPECT_EQ(r.fvalue, caller);
    ASSERT_EQ(caller->bitpix, Fits::R8);
    for (txint64 i = 0; i < 12; ++i) {
        EXPECT_NEAR(caller->r8data[2 * i], im.fvalue->r8data[2 * i], 1e-4);
        EXPECT_NEAR(caller->r8data[2 * i + 1], im.fvalue->r8data[2 * i + 1], 1e-4);
    }
    const QStringList texts = console.texts();
    ASSERT_EQ(texts.size(), 1);
    const QStringList lines = texts[0].split('\n');
    // Three parts mean a heading, an x line and a y line with no newline at the end, which would
    // add an empty fourth part.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "transformation matrix is:");
    EXPECT_TRUE(lines[1].startsWith("x =     2 +     1x + ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(" + 0.001x^3 + ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains("-0.002xy^2")) << lines[2].toStdString();

    // With 8 sources "cubic" gives the quadratic model.
    console.clear();
    davaveType ref8 = sources(8), im8 = mapped(ref8, [](double u, double v, double &a, double &b) {
        a = u + 1;
        b = v;
    });
    davaveType xerr, yerr;
    // The error variables go in empty and come back as typeDbl. The mapping is a plain shift, so
    // the lower-order model still leaves practically no error.
    davaveFunction_transcoords(sources(8), ref8, im8, xerr, yerr, "cubic", "silent");
    EXPECT_TRUE(console.texts().isEmpty());
    EXPECT_EQ(xerr.type, typeDbl);
    EXPECT_LT(xerr.dvalue, 1e-9);
    EXPECT_EQ(yerr.type, typeDbl);
}

TEST_F(TransformEntries, TranscoordsChecksAndMissingSources) {
    // Two rows are below the minimum of three whether or not the -1 marks are counted.
    davaveType ref = list({{-1, 2}, {3, -1}});
    davaveType im = list({{1, 2}, {3, 4}});
    EXPECT_EQ(thrown([&] { davaveFunction_transcoords(sources(3), ref, im); }),
              "transcoords: Must have at least 3 reference sources\n");
    EXPECT_EQ(thrown([&] { davaveFunction_transcoords(sources(3), sources(3), sources(4)); }),
              "transcoords: The two reference lists do not contain the same number of sources\n");

    // A source with x = -1 is left out of the fit.
    davaveType ref7 = sources(7);
    davaveType im7 = mapped(ref7, [](double u, double v, double &a, double &b) {
        a = u + 10;
        b = v - 1;
    });
    // Element 6 is the x of row 3. Its image was computed from the old x, 18.1, so the pair now
    // reads -1 to 28.1 and would spoil the shift of 10 if it were fitted.
    ref7.fvalue->r8data[6] = -1.0;
    davaveType master = list({{0, 0}});
    CapturedConsole console;
    davaveFunction_transcoords(master, ref7, im7, "silent");
    EXPECT_NEAR(master.fvalue->r8data[0], 10.0, 1e-9);
    EXPECT_NEAR(master.fvalue->r8data[1], -1.0, 1e-9);
}

TEST_F(TransformEntries, TransmatrixStoresQuadraticInPrintedOrder) {
    davaveType ref = sources(10);
    const double cx[6] = {1.5, 0.9, 0.1, 0.002, 0.003, -0.001}; // 1, x, y, xy, x^2, y^2
    const double cy[6] = {-2, 0.05, 1.1, -0.004, 0.001, 0.002};
    davaveType im = mapped(ref, [&](double u, double v, double &a, double &b) {
        a = cx[0] + cx[1] * u + cx[2] * v + cx[3] * u * v + cx[4] * u * u + cx[5] * v * v;
        b = cy[0] + cy[1] * u + cy[2] * v + cy[3] * u * v + cy[4] * u * u + cy[5] * v * v;
    });
    CapturedConsole console;
    davaveType xe, ye;
    // No degree is named, and ten stars yield all six quadratic terms.
    davaveType m = davaveFunction_transmatrix(ref, im, xe, ye);
    ASSERT_EQ(m.fvalue->axisLength(1), 2);
    ASSERT_EQ(m.fvalue->axisLength(2), 6);
    ASSERT_EQ(m.fvalue->bitpix, Fits::R8);
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(m.fvalue->r8data[k], cx[k], 1e-9) << k;
        EXPECT_NEAR(m.fvalue->r8data[6 + k], cy[k], 1e-9) << k;
    }
    EXPECT_EQ(xe.type, typeDbl);
    EXPECT_LT(xe.dvalue, 1e-9);
    ASSERT_EQ(console.texts().size(), 1);
    EXPECT_TRUE(console.texts()[0].startsWith("transformation matrix is:\nx =   1.5 +   0.9x"))
        << console.texts()[0].toStdString();

    // "linear" takes 3 terms: the quadratic entries stay 0.
    davaveType lin = davaveFunction_transmatrix(ref, im, "linear");
    // The data are truly quadratic, so the linear coefficients are not exact and only the unused
    // slots, 3 to 5 for x and 9 to 11 for y, are checked.
    for (int k : {3, 4, 5, 9, 10, 11}) EXPECT_EQ(lin.fvalue->r8data[k], 0.0);
    EXPECT_EQ(thrown([&] { davaveFunction_transmatrix(list({{-1, -1}}), list({{1, 1}})); }),
              "transmatrix: Must have at least 3 reference sources\n");
}

TEST_F(TransformEntries, TranspolyLayoutAndChecks) {
    davaveType ref = sources(7);
    davaveType im = mapped(ref, [](double u, double v, double &a, double &b) {
        // The sine and cosine are no polynomials, so agreement below comes from having as many
        // points as terms, not from the formula.
        a = 1 + u + 0.01 * u * u + 0.001 * std::sin(7 * v);
        b = 2 + v + 0.02 * u * v + 0.001 * std::cos(5 * u);
    });
    std::vector<std::pair<double, double>> e(7, {0.1, 0.2});
    ref.fvalue->r8data[0] = -1.0; // the fit uses six
    CapturedConsole console;
    davaveType r = davaveFunction_transpoly(ref, im, list(e));
    ASSERT_EQ(r.fvalue->axisLength(1), 4);
    ASSERT_EQ(r.fvalue->axisLength(2), 6);
    // Six points fit the quadratic exactly.
    const double *m = r.fvalue->r8data;
    // Starts at 1 because row 0 carries the mark and did not take part in the fit.
    for (txint64 i = 1; i < 7; ++i) {
        const double u = ref.fvalue->r8data[2 * i], v = ref.fvalue->r8data[2 * i + 1];
        // Each term owns four consecutive values, and the first of them is its x coefficient,
        // hence the step of 4.
        const double model = m[0] + m[4] * u + m[8] * v + m[12] * u * v + m[16] * u * u + m[20] * v * v;
        EXPECT_NEAR(model, im.fvalue->r8data[2 * i], 1e-8);
    }
    // Only the sign of the third value is fixed here, for each of the six terms.
    for (int k = 0; k < 6; ++k) EXPECT_GT(m[4 * k + 2], 0.0);
    ASSERT_EQ(console.texts().size(), 1);
    EXPECT_TRUE(console.texts()[0].startsWith("transformation matrix is:\nx = "));

    EXPECT_EQ(thrown([&] { davaveFunction_transpoly(sources(5), sources(5), list(e)); }),
              "transpoly: Must have at least 6 reference sources.");
    EXPECT_EQ(thrown([&] { davaveFunction_transpoly(sources(7), sources(8), list(e)); }),
              "transpoly: The two reference lists do not contain the same number of sources.");
    davaveType two = sources(7);
    two.fvalue->r8data[0] = -1.0;
    // Element 5 is the y of row 2, so a mark in either coordinate drops the star: 7 - 2 = 5, one
    // short of six.
    two.fvalue->r8data[5] = -1.0;
    EXPECT_EQ(thrown([&] { davaveFunction_transpoly(two, sources(7), list(e)); }),
              "transpoly: Must have at least 6 reference sources.");
}

} // namespace
