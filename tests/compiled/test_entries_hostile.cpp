// The entry points that compiled code calls refuse what the language's
// built-ins refuse: PGPLOT and surface-kit routines while no device is
// open, reals that give no integer, an estimate without a whole line, a
// format wider than the output.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "Fits.h"
#include "console_sink.h"
#include "davaveType.h"
#include "entryPoints.h"
#include "entry_values.h"

namespace {

class HostileEntries : public EntryPointTest {
protected:
    static void SetUpTestSuite() {
        EntryPointTest::SetUpTestSuite();
        if (procedureRegistry.empty()) registerProcedures();
    }
};

std::string thrown(const std::function<void()> &call) {
    try {
        call();
    } catch (const davaveTypeException &e) {
        return e.reason();
    }
    return "";
}

// f becomes the R8 vector of the values.
void fill(Fits &f, std::initializer_list<double> values) {
    f.create(static_cast<txint64>(values.size()), 1, Fits::R8);
    txint64 k = 0;
    for (double v : values) f.r8data[k++] = v;
}

TEST_F(HostileEntries, DrawingWithoutADeviceIsRefusedBeforeGiza) {
    CapturedConsole console;
    davaveProcedure_pgend();
    static Fits xs, grid;
    fill(xs, {1, 2});
    grid.create(3, 3, Fits::R4);
    EXPECT_EQ(thrown([] { davaveProcedure_pgcirc(davaveType(1), davaveType(2), davaveType(3)); }),
              "pgcirc: No PGPLOT device open");
    EXPECT_EQ(thrown([] { davaveProcedure_pgline(davaveType(2), arrayValue(xs), arrayValue(xs)); }),
              "pgline: No PGPLOT device open");
    EXPECT_EQ(thrown([] { davaveProcedure_pgeras(); }), "pgeras: No PGPLOT device open");
    EXPECT_EQ(thrown([] {
                  davaveType ci(7);
                  davaveProcedure_pgqci(ci);
              }),
              "pgqci: No PGPLOT device open");
    EXPECT_EQ(thrown([] {
                  davaveProcedure_brisko(arrayValue(grid), davaveType(3), davaveType(3), davaveType(1.0),
                                         davaveType(30.0));
              }),
              "brisko: No PGPLOT device open");
    EXPECT_EQ(thrown([] { davaveProcedure_sbfcls(davaveType(1)); }), "sbfcls: No PGPLOT device open");
    // Routines that need no device still answer.
    EXPECT_EQ(thrown([] {
                  davaveType id(-1);
                  davaveProcedure_pgqid(id);
              }),
              "");
}

TEST_F(HostileEntries, RealsThatGiveNoIntegerAreRefusedNamingTheArgument) {
    CapturedConsole console;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    static Fits image, eye, vert, symbols, xs;
    image.create(5, 5, Fits::R4);
    fill(eye, {1, 2, 3});
    fill(vert, {1, 1, 1, 1, 1, 1, 1, 1, 1});
    fill(symbols, {1, nan});
    fill(xs, {1, 2});
    EXPECT_EQ(thrown([] {
                  davaveFunction_gauss2dsimplefit(arrayValue(image), davaveType(1e10), davaveType(2), davaveType(2));
              }),
              "gauss2dsimplefit: Argument 2 is out of range");
    EXPECT_EQ(thrown([nan] {
                  davaveType chisq(0.0);
                  davaveFunction_sersic2dsimplefit(arrayValue(image), davaveType(2), davaveType(nan), davaveType(2),
                                                   chisq, davaveType(-1.0));
              }),
              "sersic2dsimplefit: Argument 3 is not a finite number");
    davaveFunction_pgopen(davaveType("/NULL"));
    EXPECT_EQ(thrown([inf] {
                  davaveProcedure_sbplan(arrayValue(eye), davaveType(inf), arrayValue(vert), davaveType(1),
                                         davaveType(1), arrayValue(eye));
              }),
              "sbplan: Argument 2 is not a finite number");
    EXPECT_EQ(thrown([] {
                  davaveProcedure_pgpnts(davaveType(2), arrayValue(xs), arrayValue(xs), arrayValue(symbols),
                                         davaveType(2));
              }),
              "pgpnts: Argument 4: element 2 is not a finite number");
    davaveProcedure_pgend();
}

TEST_F(HostileEntries, ShortEstimatesAndWideFormatsAreRefused) {
    CapturedConsole console;
    static Fits x, estimate;
    x.create(10, 1, Fits::R4);
    fill(estimate, {0});
    EXPECT_EQ(thrown([] {
                  davaveType chisq(0.0);
                  davaveFunction_multigaussfit(arrayValue(x), arrayValue(x), arrayValue(x), arrayValue(estimate),
                                               chisq);
              }),
              "multigaussfit: estimate must have at least 5 elements");
    EXPECT_EQ(thrown([] { davaveFunction_sprintf(davaveType("%2147483647d"), davaveType(1)); }),
              "sprintf: Field width or precision above 1023");
    EXPECT_EQ(thrown([] { davaveProcedure_printf(davaveType("%.5000f"), davaveType(1.5)); }),
              "printf: Field width or precision above 1023");
}

} // namespace
