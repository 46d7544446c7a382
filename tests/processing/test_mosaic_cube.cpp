// Mosaics of cubes from a list file, against numpy: every plane placed at
// the same offsets, zeros as no data, and the first plane of the weights
// also cleared where an image's planes sum to 0.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "Fits.h"
#include "console_sink.h"
#include "numpy_peer.h"

namespace {

TEST(MosaicCube, PlanesAveragedAsNumpyDoes) {
    std::string dText = zz::testPath("zzmosaiccubeXXXXXX");
    char *d = &dText[0];
    ASSERT_TRUE(mkdtemp(d));
    const std::string dir = d;
    // The script both writes the input files and computes the expected cube, so it has to run
    // before mosaic() is called. In the raw string, \n reaches Python as an escape. At b[:, 3, 4]
    // the first plane keeps its value but loses its weight: a covers that pixel too, so the mosaic
    // there is (a + 2 * 2) / 1 and not (a + 4) / 2.
    const std::string setup = "import os\nfrom astropy.io import fits\nos.chdir('" + dir + R"(')
r = np.random.default_rng(3)
a = (1 + r.random((4, 20, 24))).astype(np.float32)
b = (1 + r.random((4, 20, 24))).astype(np.float32)
a[2, 5, 7] = 0                    # one plane without data
b[:, 3, 4] = [2, -2, 1, -1]       # planes summing to 0: the first plane's weight is 0 there
b[1, 10:12, 10:14] = 0
fits.writeto('a.fits', a); fits.writeto('b.fits', b)
open('list.txt', 'w').write('a.fits 0 0\nb.fits 10.6 -3 2\n')
ents = [('a.fits', 0.0, 0.0, 1.0), ('b.fits', 10.6, -3.0, 2.0)]
U = min(0.0, min(e[1] for e in ents)); V = min(0.0, min(e[2] for e in ents))
n3, h0, w0 = a.shape
n1 = int(abs(max(e[1] for e in ents))) + int(abs(U)) + w0
n2 = int(abs(max(e[2] for e in ents))) + int(abs(V)) + h0
R = np.zeros((n3, n2, n1)); W = np.zeros((n3, n2, n1))
for name, x, y, s in ents:
    img = fits.getdata(name).astype(float)
    I = np.zeros((n3, n2, n1)); h = min(n2, img.shape[1]); w = min(n1, img.shape[2])
    I[:, :h, :w] = img[:, :h, :w]
    M = (I != 0).astype(float)
    M[0][I.sum(0) == 0] = 0
    dx = int(x - U); dy = int(y - V)
    I2 = np.zeros_like(I); M2 = np.zeros_like(M)
    I2[:, dy:, dx:] = I[:, :n2 - dy, :n1 - dx]; M2[:, dy:, dx:] = M[:, :n2 - dy, :n1 - dx]
    R += I2 * s; W += M2
W[W == 0] = 1
np.ascontiguousarray(R / W).tofile(OUT)
)";
    const std::vector<double> want = numpyValues(setup);
    CapturedConsole console;
    Fits m;
    ASSERT_EQ(0, chdir(dir.c_str()));
    const bool built = m.mosaic("list.txt");
    // The result is held in built while the directory is left and removed, so a failed mosaic does
    // not leave the files behind.
    ASSERT_EQ(0, chdir("/"));
    std::system(("rm -rf " + dir).c_str());
    ASSERT_TRUE(built);
    ASSERT_EQ(m.naxis[0], 3);
    // Width is int(10.6) + 0 + 24 = 34. Height is 0 + 3 + 20 = 23, because the largest y offset is
    // 0 and the smallest is -3.
    EXPECT_EQ(m.axisLength(1), 34);
    EXPECT_EQ(m.axisLength(2), 23);
    EXPECT_EQ(m.axisLength(3), 4);
    // The loop below indexes want by the element numbers of m, so the sizes must agree first.
    ASSERT_EQ(static_cast<txint64>(want.size()), m.elementCount);
    double worst = 0;
    for (txint64 i = 0; i < m.elementCount; ++i) worst = std::max(worst, std::fabs(m.valueAt(i) - want[i]));
    EXPECT_LT(worst, 1e-5);
}

} // namespace
