// The star-list transforms (transcoords, transmatrix, transform, transpoly),
// ten and precess as a user meets them at the console: position lists
// written by astropy at test time, results written back with writefits and
// checked with numpy.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "console_runner.h"
#include "fixture_console.h"

namespace {

using Lines = std::vector<std::string>;

// Position lists as 2 x n arrays (numpy shape (n, 2)):
//   r1, r2     8 pairs, r2 = r1 + (5, -3); pos 20 positions
//   m1, m2     r1 and r2 with a ninth pair holding -1 inserted at row 4
//   a1, a2     3 pairs of a linear map; c1, c2 12 pairs of a cubic map
//   n1, n2     4 pairs, each with a -1
//   o1, o2     10 pairs rotated by 120 degrees and scaled 1.5 about (3, 4)
//   p1, p2, pe 10 noisy pairs of a quadratic map and their errors
//   f1, f2, fe 5 stars; s1, s2, se 7 stars of which 2 hold -1
const char *fixtureProgram = R"(import sys
import numpy as np
from astropy.io import fits
d = sys.argv[1]
rng = np.random.default_rng(7)
def w(name, a):
    fits.PrimaryHDU(np.asarray(a, dtype=np.float64)).writeto(d + '/' + name + '.fits')
r1 = rng.uniform(1, 100, (8, 2))
w('r1', r1); w('r2', r1 + [5, -3])
w('pos', rng.uniform(1, 100, (20, 2)))
w('m1', np.insert(r1, 4, [-1, 30], axis=0)); w('m2', np.insert(r1 + [5, -3], 4, [70, 20], axis=0))
a = rng.uniform(1, 50, (3, 2))
w('a1', a); w('a2', np.c_[2 * a[:, 0] + a[:, 1] + 1, a[:, 0] - a[:, 1]])
c = rng.uniform(1, 20, (12, 2))
x, y = c[:, 0], c[:, 1]
w('c1', c); w('c2', np.c_[1 + x + 0.01 * x**3 - 0.002 * x * y * y, y + 0.003 * x * x * y])
n = rng.uniform(1, 50, (4, 2)); n[:, 0] = -1
w('n1', n); w('n2', n + 1)
t = np.radians(120.0)
o = rng.uniform(1, 50, (10, 2))
rot = lambda p: np.c_[3 + 1.5 * (np.cos(t) * (p[:, 0] - 3) - np.sin(t) * (p[:, 1] - 4)),
                      4 + 1.5 * (np.sin(t) * (p[:, 0] - 3) + np.cos(t) * (p[:, 1] - 4))]
w('o1', o); w('o2', rot(o))
p = rng.uniform(1, 100, (10, 2))
x, y = p[:, 0], p[:, 1]
q = np.c_[2 + 1.01 * x + 0.02 * y + 1e-4 * x * y + 2e-4 * x * x - 1e-4 * y * y,
          -1 + 0.03 * x + 0.99 * y + 3e-4 * x * y - 2e-4 * x * x + 1e-4 * y * y]
w('p1', p); w('p2', q + rng.normal(0, 0.05, q.shape)); w('pe', rng.uniform(0.03, 0.08, (10, 2)))
w('f1', p[:5]); w('f2', q[:5]); w('fe', np.full((5, 2), 0.05))
s1 = p[:7].copy(); s1[2, 0] = -1
s2 = q[:7].copy(); s2[5, 1] = -1
w('s1', s1); w('s2', s2); w('se', np.full((7, 2), 0.05))
w('re', np.linspace(0.05, 0.12, 16).reshape(8, 2))
)";

const std::string &directory() {
    static const std::string made = makeFixtureDirectory("zz_transform", fixtureProgram);
    return made;
}

// The console lines after the fixtures are loaded; "@" stands for the
// fixture directory.
Lines console(const std::string &script) {
    std::string prelude;
    for (const char *v : {"r1", "r2", "pos", "m1", "m2", "a1", "a2", "c1", "c2", "n1", "n2", "o1",
                          "o2", "p1", "p2", "pe", "f1", "f2", "fe", "s1", "s2", "se", "re"})
        prelude += std::string(v) + " = readfits(\"@/" + v + ".fits\")\n";
    return fixtureConsole(directory(), prelude, script);
}

// Runs a numpy check on the fixture directory; returns what it printed.
std::string numpyCheck(const std::string &program) {
    return runFixturePython(directory(),
                            "import sys\nimport numpy as np\nfrom astropy.io import fits\n"
                            "d = sys.argv[1]\n"
                            "r = lambda n: fits.getdata(d + '/' + n + '.fits').astype(float)\n" +
                                program);
}

bool startsWith(const std::string &s, const std::string &prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

TEST(TransformConsole, TranscoordsModelsAndPrints) {
    const Lines out = console(R"(t = transcoords(pos, r1, r2)
writefits "@/t.fits", t
print "--silent--"
t = transcoords(pos, r1, r2, /silent)
print "--missing--"
tm = transcoords(pos, m1, m2, /silent)
writefits "@/tm.fits", tm
print "--three--"
ta = transcoords(pos, a1, a2)
writefits "@/ta.fits", ta
print "--cubic--"
tc = transcoords(c1, c1, c2, /cubic)
writefits "@/tc.fits", tc
print "--cubic8--"
tq = transcoords(pos, r1, r2, /cubic)
print "--none--"
tn = transcoords(pos, n1, n2)
print "--round--"
t2 = transform(pos, transmatrix(r1, r2, /silent))
writefits "@/t2.fits", t2
m = transmatrix(c1, c2, /cubic, /silent)
writefits "@/mc.fits", m
print "--end--"
)");
    auto section = [&](const std::string &from, const std::string &to) {
        Lines s;
        bool in = false;
        for (const std::string &l : out) {
            if (l == to && in) break;
            if (in) s.push_back(l);
            if (l == from) in = true;
        }
        return s;
    };
    // The quadratic print of the shift.
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out[0], "transformation matrix is:");
    EXPECT_TRUE(startsWith(out[1], "x' =     5 +     1x + ")) << out[1];
    EXPECT_TRUE(out[1].find("x^2y") == std::string::npos);
    EXPECT_TRUE(startsWith(out[2], "y' =    -3 + ")) << out[2];
    EXPECT_TRUE(section("--silent--", "--missing--").empty());
    EXPECT_TRUE(section("--missing--", "--three--").empty());
    const Lines three = section("--three--", "--cubic--");
    ASSERT_EQ(three.size(), 3u);
    EXPECT_TRUE(startsWith(three[1], "x' =     1 +     2x +     1y + ")) << three[1];
    const Lines cubic = section("--cubic--", "--cubic8--");
    ASSERT_EQ(cubic.size(), 3u);
    EXPECT_NE(cubic[1].find("x^2y + "), std::string::npos) << cubic[1];
    EXPECT_TRUE(startsWith(cubic[1], "x' =     1 +     1x + ")) << cubic[1];
    // With 8 pairs /cubic falls back to the quadratic print.
    const Lines cubic8 = section("--cubic8--", "--none--");
    ASSERT_EQ(cubic8.size(), 3u);
    EXPECT_EQ(cubic8[1].find("x^2y"), std::string::npos);
    EXPECT_EQ(section("--none--", "--round--"),
              (Lines{"Must have at least 3 reference sources", "transcoords: ",
                     "Error processing function."}));
    EXPECT_TRUE(section("--round--", "--end--").empty());

    EXPECT_EQ(numpyCheck(R"(p = r('pos')
ok = lambda a, b, tol: bool(np.allclose(a, b, atol=tol, rtol=0))
print(fits.getheader(d + '/t.fits')['BITPIX'], r('t').shape)
print(ok(r('t'), p + [5, -3], 1e-9), ok(r('tm'), p + [5, -3], 1e-9))
a = p
print(ok(r('ta'), np.c_[2 * a[:, 0] + a[:, 1] + 1, a[:, 0] - a[:, 1]], 1e-9))
c = r('c1'); print(ok(r('tc'), r('c2'), 1e-9))
print(ok(r('t2'), r('t'), 1e-9))
m = r('mc')
print(m.shape, ok(m.ravel()[:10], [1, 1, 0, 0, 0, 0, 0, -0.002, 0.01, 0], 1e-9),
      ok(m.ravel()[10:], [0, 0, 1, 0, 0, 0, 0.003, 0, 0, 0], 1e-9))
)"),
              "-64 (20, 2)\nTrue True\nTrue\nTrue\nTrue\n(10, 2) True True\n");
}

TEST(TransformConsole, RotationAndErrorOutputs) {
    const Lines out = console(R"(m = transmatrix(o1, o2, /rotation)
writefits "@/mr.fits", m
t = transcoords(o1, o1, o2, ex, ey, /rotation)
writefits "@/tr.fits", t
print naxis1(ex)
print naxis2(ey)
print max(ex) < 1e-6
t = transcoords(pos, r1, r2, rx, ry, /silent)
print rx < 1e-9
print "--lin--"
m1 = transmatrix(p1, p2, /linear, /silent)
m2 = transmatrix(p1, p2, /linear)
writefits "@/m1.fits", m1
writefits "@/m2.fits", m2
print "--guard--"
x = transform(pos, [[1, 2, 3]])
x = transform(pos, fits(2, 10))
x = transform([1, 2, 3], fits(2, 6))
)");
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0], "transformation is:");
    EXPECT_TRUE(startsWith(out[1], "x0 = ")) << out[1];
    const std::string tail = "f  = 1.5, a  = 2.0944";
    EXPECT_EQ(out[1].substr(out[1].size() - tail.size()), tail) << out[1];
    // The printed sizes and tests, past the scanner's notes on the new
    // output variables.
    Lines printed;
    for (size_t k = 2; k < out.size() && out[k] != "--lin--"; ++k)
        if (out[k].find("no such variable") == std::string::npos) printed.push_back(out[k]);
    EXPECT_EQ(printed, (Lines{"1", "10", "1", "1"}));
    Lines guard;
    bool in = false;
    for (const std::string &l : out) {
        if (in) guard.push_back(l);
        if (l == "--guard--") in = true;
    }
    EXPECT_EQ(guard, (Lines{"Transformation matrix must be 2x6", "transform: ",
                            "Error processing function.", "Transformation matrix must be 2x6",
                            "transform: ", "Error processing function.",
                            "The master coordinate list does not contain 2 coordinates per star",
                            "transform: ", "Error processing function."}));

    EXPECT_EQ(numpyCheck(R"(m = r('mr').ravel()
print(m.shape, abs(m[2] - 1.5) < 1e-9, abs(m[3] - np.radians(120)) < 1e-9)
print(bool(np.allclose(r('tr'), r('o2'), atol=1e-9, rtol=0)))
m1, m2 = r('m1').ravel(), r('m2').ravel()
print(m1[4] != 0, m2[3] == 0 and m2[4] == 0 and m2[5] == 0 and m2[9] == 0)
)"),
              "(4,) True True\nTrue\nTrue True\n");
}

TEST(TransformConsole, TranspolyErrorsMatchNumericalHessian) {
    const Lines out = console(R"(e = transpoly(p1, p2, pe)
writefits "@/tp.fits", e
print "--five--"
e = transpoly(f1, f2, fe)
print "--seven--"
e = transpoly(s1, s2, se)
)");
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out[0], "transformation matrix is:");
    EXPECT_TRUE(startsWith(out[1], "x = ")) << out[1];
    EXPECT_TRUE(startsWith(out[2], "y = ")) << out[2];
    const Lines refused{"Must have at least 6 reference sources", "transpoly: ",
                        "Error processing function."};
    ASSERT_EQ(out.size(), 3u + 1 + 3 + 1 + 3);
    EXPECT_EQ(Lines(out.begin() + 4, out.begin() + 7), refused);
    EXPECT_EQ(Lines(out.begin() + 8, out.end()), refused);

    // An independent numerical Hessian of the weighted chi-square at the
    // unweighted least-squares coefficients.
    EXPECT_EQ(numpyCheck(R"(res = r('tp')
p, q, e = r('p1'), r('p2'), r('pe')
x, y = p[:, 0], p[:, 1]
A = np.c_[np.ones_like(x), x, y, x * y, x * x, y * y]
ok = True
for axis in range(2):
    c = np.linalg.lstsq(A, q[:, axis], rcond=None)[0]
    chi = lambda c: np.sum(((q[:, axis] - A @ c) / e[:, axis]) ** 2)
    h = 1e-3 * c
    H = np.empty((6, 6))
    for k in range(6):
        for l in range(6):
            ek, el = np.eye(6)[k] * h[k], np.eye(6)[l] * h[l]
            H[k, l] = (chi(c + ek + el) - chi(c + ek - el) - chi(c - ek + el) + chi(c - ek - el)) / (4 * h[k] * h[l])
    err = np.sqrt(np.abs(np.diag(np.linalg.inv(H / 2))))
    ok &= bool(np.allclose(res[:, axis], c, rtol=1e-9, atol=1e-12))
    ok &= bool(np.allclose(res[:, 2 + axis], err, rtol=1e-3, atol=0))
print(res.shape, ok)
)"),
              "(6, 4) True\n");
}

TEST(TransformConsole, TranspolyOfAnExactMatchHasTheFormalErrors) {
    // r2 is r1 shifted: every residual is 0 and the higher coefficients are
    // 0 to rounding, yet the errors that the per-star errors give are
    // well defined, and the normal matrix is not singular.
    const Lines out = console(R"(e = transpoly(r1, r2, re)
writefits "@/tpx.fits", e
)");
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], "transformation matrix is:");
    EXPECT_TRUE(startsWith(out[1], "x =     5 +     1x + ")) << out[1];
    EXPECT_TRUE(startsWith(out[2], "y =    -3 + ")) << out[2];
    EXPECT_EQ(numpyCheck(R"(res = r('tpx')
p, q, e = r('r1'), r('r2'), r('re')
x, y = p[:, 0], p[:, 1]
A = np.c_[np.ones_like(x), x, y, x * y, x * x, y * y]
ok = True
for axis in range(2):
    c = np.linalg.lstsq(A, q[:, axis], rcond=None)[0]
    W = A / e[:, axis, None]
    err = np.sqrt(np.diag(np.linalg.inv(W.T @ W)))
    ok &= bool(np.allclose(res[:, axis], c, rtol=0, atol=1e-9))
    ok &= bool(np.allclose(res[:, 2 + axis], err, rtol=1e-6, atol=0))
print(res.shape, ok)
)"),
              "(6, 4) True\n");
}

TEST(TransformConsole, TenAndPrecess) {
    EXPECT_EQ(console(R"(print ten(1, 29, 60)
print ten(-1, 30, 0)
print ten(0, -30, 0)
precess 0, 40, 0, 41, 0, 0, 1950, 2000
precess 0, 0, 59.996, 0, 0, 0, 2000, 2000
)"),
              (Lines{"   1.5", "  -1.5", "  -0.5",
                     "Precessed coords are: RA =  0h 42m 44.20s, DEC = +41d 16' 26.0\"",
                     "Precessed coords are: RA =  0h  1m  0.00s, DEC = + 0d  0'  0.0\""}));
}

} // namespace
