// Shift-and-add as a user meets it at the console: ssa of a cube file, a
// cube in memory and file lists; the statistics table, its selection and
// the selected sums; the weighted shift-and-add of speckle frames. Results
// are written out and compared with numpy re-implementations of the same
// steps; written files are checked with fitsverify and astropy.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cube_console.h"
#include "python_runner.h"

namespace {

using namespace cubeConsole;

// fr.fits R4 64 x 64 x 5: Gaussian stars (sigma 1.5, peak 100) at
// (30, 30), (33, 30), (28, 34), (31, 27), (30, 31), CRPIX 32 and a linear
// WCS; fs.fits the same with star 1 at (30.4, 30.0); f1.fits R4 100 x 100
// with its peak at (48, 53); g3.fits R4 100 x 100 x 3. sp.fits I16
// 64 x 64 x 8, a speckle of 100 and one of 60 three pixels to its right
// near (33, 33); mk.fits R4, 1 on the central 40 x 40.
const char *const fixtureScript = R"(import sys
import numpy as np
from astropy.io import fits
d = sys.argv[1]
def star(n, cx, cy, s=1.5, peak=100.0):
    y, x = np.mgrid[1:n + 1, 1:n + 1]
    return (peak * np.exp(-((x - cx)**2 + (y - cy)**2) / (2 * s * s))).astype(np.float32)
pos = [(30, 30), (33, 30), (28, 34), (31, 27), (30, 31)]
cube = np.array([star(64, *p) for p in pos])
h = fits.Header()
for k, v in (('CRPIX1', 32.0), ('CRPIX2', 32.0), ('CRVAL1', 10.0), ('CRVAL2', 20.0),
             ('CDELT1', 0.1), ('CDELT2', 0.1), ('CTYPE1', 'LINEAR'), ('CTYPE2', 'LINEAR')):
    h[k] = v
fits.PrimaryHDU(cube, header=h).writeto(d + '/fr.fits')
c2 = cube.copy()
c2[0] = star(64, 30.4, 30.0)
fits.PrimaryHDU(c2, header=h).writeto(d + '/fs.fits')
raw = open(d + '/fr.fits', 'rb').read()
open(d + '/cut.fits', 'wb').write(raw[:2880 + 64 * 64 * 4 * 2 + 100])
f1 = np.zeros((100, 100), np.float32)
f1[52, 47] = 10
fits.PrimaryHDU(f1).writeto(d + '/f1.fits')
g3 = np.zeros((3, 100, 100), np.float32)
for k in range(3):
    g3[k, 50 + k, 45 + k] = 5
fits.PrimaryHDU(g3).writeto(d + '/g3.fits')
rng = np.random.default_rng(5)
sp = np.zeros((8, 64, 64), np.int16)
for k in range(8):
    while True:
        px, py = rng.integers(25, 42, 2)
        if (px - 33)**2 + (py - 33)**2 <= 64:
            break
    sp[k, py - 1, px - 1] = 100
    sp[k, py - 1, px + 2] = 60
fits.PrimaryHDU(sp).writeto(d + '/sp.fits')
fits.PrimaryHDU(sp[[0, 2]]).writeto(d + '/sp13.fits')
mk = np.zeros((64, 64), np.float32)
mk[12:52, 12:52] = 1
fits.PrimaryHDU(mk).writeto(d + '/mk.fits')
)";

// The fixtures are built on the first call and kept in a function-local static, so the tests here
// share one directory and Python runs once for the set. Files that the scripts write land there
// too: s.fits is written by two tests, each making it with the same ssa call before reading it
// back.
const std::string &directory() {
    static const std::string made = makeFixtures("zz_ssa_console", fixtureScript);
    return made;
}

// Scripts name files as "@/name", where @ stands for the fixture directory; the expected error for
// cut.fits relies on this, because it spells out the full path through at().
Lines consoleLines(const std::string &script) { return consoleLinesIn(directory(), {}, script); }

// Gives the C++ side the full path that a script writes as "@/name", for messages that quote a
// file name and for fitsverify.
std::string at(const std::string &name) { return directory() + "/" + name; }

// The numpy program's last line, after the fixture directory is bound to d.
std::string python(const std::string &body) {
    // The body is pasted after this prelude at top level, so it must start at column zero and can
    // use np, fits and d without defining them. The numpy helper texts are put in front of a body
    // in the same way.
    std::string out = runPython("import numpy as np\nfrom astropy.io import fits\nd = '" +
                                directory() + "'\n" + body);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    // Everything printed is returned, less the trailing newlines. A check therefore has to print
    // exactly one "ok" and nothing else to compare equal.
    return out;
}

// The first line of fitsverify -q on a file.
std::string fitsverify(const std::string &path) {
    std::string out;
    // ZZ_FITSVERIFY has to be a string literal, since it is joined to " -q " at compile time.
    // Error output is merged in so that a complaint shows up in the failed comparison; if popen
    // fails the result is empty, which cannot match the expected text either.
    if (FILE *p = popen((ZZ_FITSVERIFY " -q " + path + " 2>&1").c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, p)) out += line;
        pclose(p);
    }
    // Keeps the text before the first colon, which drops the file name and counts that follow the
    // verdict and leaves "verification OK". Output without a colon is returned whole.
    return out.substr(0, out.find(':') == std::string::npos ? out.size() : out.find(':'));
}

// Builds the progress lines of ssa from the expected shifts. The numbers run on from first, so one
// call covers a list of files as well as a single cube. Widths matter because lines are compared
// exactly: {2, -3} as image 1 gives "Reading image no.     1...    dx =    2, dy =   -3".
Lines readingLines(const std::vector<std::pair<int, int>> &shifts, int first = 1) {
    Lines out;
    for (const auto &s : shifts) {
        char text[80];
        std::snprintf(text, sizeof text, "Reading image no. %5i...    dx = %4i, dy = %4i",
                      first++, s.first, s.second);
        out.push_back(text);
    }
    return out;
}

// Each pair is the target (32, 32) minus the star position in that frame of fr.fits: (33, 30)
// gives (-1, 2) and (28, 34) gives (4, -2). Changing a position in the fixture script means
// changing the pair here.
const std::vector<std::pair<int, int>> frShifts = {{2, 2}, {-1, 2}, {4, -2}, {1, 5}, {2, 1}};

// numpy: shift-and-add by whole pixels with zero fill and coverage counts.
const char *const numpySsa = R"(
def shifted(a, dx, dy):
    out = np.zeros_like(a)
    n2, n1 = a.shape
    out[max(0, dy):min(n2, n2 + dy), max(0, dx):min(n1, n1 + dx)] = \
        a[max(0, -dy):min(n2, n2 - dy), max(0, -dx):min(n1, n1 - dx)]
    return out
def ssa(cube, xc, yc):
    res = np.zeros(cube.shape[1:]); cov = np.zeros(cube.shape[1:])
    for f in cube.astype(np.float64):
        iy, ix = np.unravel_index(np.argmax(f), f.shape)
        dx, dy = xc - (ix + 1), yc - (iy + 1)
        res += shifted(f, dx, dy); cov += shifted(np.ones_like(f), dx, dy)
    return res, cov
)";

TEST(SsaConsole, CubeFileAndCubeInMemory) {
    // The same sum is made from the file and from memory and must agree exactly, so total(abs(c -
    // s)) is 0. No shifted frame reaches pixel (1, 1), since that would need dx and dy both at or
    // below zero; ssa leaves 0 there, whereas sssa leaves NaN.
    const Lines got = consoleLines(
        "s = ssa(\"@/fr.fits\", 32, 32, 0, 0, 0, 0)\nprint xmax(s)\nprint ymax(s)\n"
        "print s[32, 32]\nprint s[1, 1]\nprint getfitskey(s, \"CRPIX1\")\n"
        "writefits \"@/s.fits\", s\n"
        "c = ssa(readfits(\"@/fr.fits\"), 32, 32, 0, 0, 0, 0)\nprint total(abs(c - s))\n"
        "x = ssa(\"@/cut.fits\", 32, 32, 0, 0, 0, 0)\n");
    // CRPIX1 becomes 34, the 32 of the header moved by the first frame's dx of 2. The cut file
    // holds two whole frames of 16384 bytes and 100 bytes more, so two progress lines come out
    // before the third frame fails: 81920 bytes promised, 32868 held.
    const Lines want = readingLines(frShifts) + Lines{"32", "32", "   100", "     0", "34"} +
                       readingLines(frShifts) + Lines{"     0"} +
                       readingLines({{2, 2}, {-1, 2}}) +
                       Lines{"file " + at("cut.fits") + ", HDU 0: the header promises " +
                             std::to_string(64 * 64 * 4 * 5) +
                             " bytes of data, the file holds " + std::to_string(64 * 64 * 4 * 2 + 100)} +
                       failed("ssa");
    EXPECT_EQ(got, want);
    EXPECT_EQ(fitsverify(at("s.fits")), "verification OK");
    // Dividing by the coverage turns the numpy sum into a mean. Coverage 0 is set to 1 first,
    // which gives 0 rather than NaN and so matches ssa. On a mismatch the largest difference is
    // printed instead of "ok", so the failure shows its size.
    EXPECT_EQ(python(std::string(numpySsa) + R"(
res, cov = ssa(fits.getdata(d + '/fr.fits'), 32, 32)
s = fits.getdata(d + '/s.fits')
cov[cov == 0] = 1
print('%.2e' % np.abs(s - res / cov).max() if np.abs(s - res / cov).max() > 1e-6 else 'ok')
)"),
              "ok");
}

TEST(SsaConsole, FileLists) {
    // The peak of f1 is at (48, 53), hence the shift (2, -3) to (50, 50). With /resize the result
    // grows to 200 x 200 while the peak still lands on (50, 50). In the last call two sky images
    // match neither the three files nor their five frames.
    const Lines got = consoleLines("s = ssa([\"@/f1.fits\"], 50, 50, 0, 0, 0, 0, 0)\nprint xmax(s)\n"
                           "print ymax(s)\n"
                           "s = ssa([\"@/g3.fits\", \"@/f1.fits\"], 50, 50, 0, 0, 0, 0, /resize)\n"
                           "print naxis1(s)\nprint naxis2(s)\nprint xmax(s)\nprint ymax(s)\n"
                           "sk = fits(100, 100, 2)\n"
                           "s = ssa([\"@/g3.fits\", \"@/f1.fits\", \"@/f1.fits\"], 50, 50, sk, 0, "
                           "0, 0)\n");
    // Numbering continues across the files of a list: the three planes of g3 are images 1 to 3 and
    // f1 is image 4. The sky error has no progress line before it, so the count is checked before
    // any frame is added.
    const Lines want = readingLines({{2, -3}}) + Lines{"50", "50"} +
                  readingLines({{4, -1}, {3, -2}, {2, -3}, {2, -3}}) +
                  Lines{"200", "200", "50", "50",
                        "ssa: sky must have either one or the exact number of images."} +
                  failed("ssa");
    EXPECT_EQ(got, want);
}

TEST(SsaConsole, StatisticsSelectionAndSelectedSums) {
    // A table row holds dx, dy, minimum, maximum, flux, width and flag, one row per frame. Flags
    // of 0.5 and 2 both reject in sssa; only 1 was set for the frames that are summed. The limits
    // of ssaselect follow the column order, with the shift taken as a length: limit 3 keeps frame
    // 1 (2.83) and drops frame 3 (4.47). Printing t[7, 3] afterwards shows that the input table is
    // unchanged.
    const Lines got = consoleLines(
        "f = \"@/fr.fits\"\nt = ssastat(f, 32, 32, 0, 0, 0, 0)\nprint naxis1(t)\n"
        "print naxis2(t)\nprint t[1, 2]\nprint t[2, 2]\nprint t[7, 5]\n"
        "writefits \"@/t.fits\", t\n"
        "s2 = sssa(f, t, 0, 0, 0, 0)\nprint isnan(s2[1, 1])\nwritefits \"@/s2.fits\", s2\n"
        "s = ssa(f, 32, 32, 0, 0, 0, 0)\nwritefits \"@/s.fits\", s\n"
        "t[7, 2] = 0.5\nt[7, 3] = 2\ns3 = sssa(f, t, 0, 0, 0, 0)\nwritefits \"@/s3.fits\", s3\n"
        "t = ssastat(f, 32, 32, 0, 0, 0, 0)\nu = ssaselect(t, 3, -1, 0, 0, 10)\n"
        "print u[7, 1]\nprint u[7, 3]\nprint u[7, 4]\nprint t[7, 3]\n"
        "u = ssaselect(t, 0, -1, 0, 0, 10)\nprint total(u[7:7, 1:5])\n"
        "u = ssaselect(t, 10, -1, 0, 2000, 10)\nprint total(u[7:7, 1:5])\n"
        "t4 = t[1:7, 1:4]\nx = sssa(f, t4, 0, 0, 0, 0)\n");
    // The flux is that of the fixture's Gaussian, 2 * pi * 1.5 * 1.5 * 100 = 1413.7, and the width
    // is 2.355 * 1.5 = 3.53, printed as 3.5. The stars lie far enough from the borders for the
    // five rows to differ only in their shifts.
    Lines frames = {"Frame    1: sx=2.0 sy=2.0 min=0.0 max=100.0 flux=1413.7 fwhm=3.5",
                    "Frame    2: sx=-1.0 sy=2.0 min=0.0 max=100.0 flux=1413.7 fwhm=3.5",
                    "Frame    3: sx=4.0 sy=-2.0 min=0.0 max=100.0 flux=1413.7 fwhm=3.5",
                    "Frame    4: sx=1.0 sy=5.0 min=0.0 max=100.0 flux=1413.7 fwhm=3.5",
                    "Frame    5: sx=2.0 sy=1.0 min=0.0 max=100.0 flux=1413.7 fwhm=3.5"};
    // Printed ahead of the other output of each sssa call, including the one that fails on its
    // table. It is compared character for character, so the spelling has to stay as sssa prints
    // it.
    const std::string warning = "WARNING --- Dangerous contructor for class Fits";
    // Expected output of one sssa run, given the 1-based numbers of the rejected frames. Unlike
    // ssa, it takes two lines per frame and does not pad the image number; a rejected frame still
    // gets its first line, then "rejected" in place of the shift.
    auto selected = [&](const std::vector<int> &rejected) {
        Lines out = {warning};
        for (int k = 1; k <= 5; ++k) {
            out.push_back("Reading image no. " + std::to_string(k) + "...");
            bool r = false;
            for (int j : rejected) r = r || j == k;
            char text[64];
            std::snprintf(text, sizeof text, "    dx = %4i, dy = %4i", frShifts[k - 1].first,
                          frShifts[k - 1].second);
            out.push_back(r ? "rejected" : text);
        }
        return out;
    };
    // Follows the script's order, with progress lines mixed among the printed values. The two
    // single zeros near the end are flag sums: a shift limit of 0 rejects all five frames, and so
    // does a minimum flux of 2000 against 1413.7. The last call offers a table of four rows for
    // five frames.
    const Lines want = frames + Lines{"7", "5", "    -1", "     2", "     1"} + selected({}) +
                       Lines{"1"} + readingLines(frShifts) + selected({2, 3}) + frames +
                       Lines{"     1", "     0", "     0", "     1", "     0", "     0", warning,
                             "Statistics don't fit given Fits cube."} +
                       failed("sssa");
    EXPECT_EQ(got, want);
    // ssa and sssa are compared only where s2 is not NaN, because they fill uncovered pixels
    // differently. The indices 0, 3 and 4 are frames 1, 4 and 5, the ones left after rejecting 2
    // and 3; s3 must also be NaN exactly where none of these three reaches.
    EXPECT_EQ(python(std::string(numpySsa) + R"(
cube = fits.getdata(d + '/fr.fits').astype(np.float64)
t = fits.getdata(d + '/t.fits')
ok = np.allclose(t[:, 2], cube.min(axis=(1, 2)), atol=1e-4) and \
     np.allclose(t[:, 3], cube.max(axis=(1, 2)), atol=1e-4) and \
     np.allclose(t[:, 4], cube.sum(axis=(1, 2)), rtol=1e-6)
s = fits.getdata(d + '/s.fits'); s2 = fits.getdata(d + '/s2.fits')
cov = ~np.isnan(s2)
ok = ok and np.abs(s[cov] - s2[cov]).max() < 1e-6 and 'CRPIX1' not in fits.getheader(d + '/s2.fits')
res, cov3 = ssa(cube[[0, 3, 4]], 32, 32)
s3 = fits.getdata(d + '/s3.fits')
m = cov3 > 0
ok = ok and np.abs(s3[m] - res[m] / cov3[m]).max() < 1e-6 and np.isnan(s3[~m]).all()
print('ok' if ok else 'differ')
)"),
              "ok");
}

// The speckle search and the Fourier-domain sums in numpy.
const char *const numpyWsa = R"(
def speckles(f, mask, thr):
    w = f * mask
    W = w[np.isfinite(w)].max()
    ys, xs = np.nonzero(mask)
    x1, x2, y1, y2 = xs.min(), xs.max(), ys.min(), ys.max()
    m = np.zeros_like(w)
    for x in range(x1 + 1, x2):
        for y in range(y1 + 1, y2):
            v = w[y, x]
            if v > thr * W and v >= w[y - 1:y + 2, x - 1:x + 2].max():
                m[y, x] = v / W
    return m
def wsa(cube, mask, thr, xc, yc, frames):
    num = 0; den = 0
    n2, n1 = cube.shape[1:]
    for k in frames:
        f = cube[k].astype(np.float64)
        m = np.roll(speckles(f, mask, thr), (n2 // 2 + 1 - yc, n1 // 2 + 1 - xc), (0, 1))
        M = np.fft.fft2(m)
        num = num + np.fft.fft2(f) * np.conj(M); den = den + np.abs(M)
    img = np.fft.ifft2(num / den).real
    return np.roll(img, (n2 // 2 + n2 % 2, n1 // 2 + n1 % 2), (0, 1))
cube = fits.getdata(d + '/sp.fits'); mask = fits.getdata(d + '/mk.fits')
def same(name, frames, xc=33, yc=33):
    w = fits.getdata(d + '/' + name)
    ref = wsa(cube, mask, np.float32(0.5), xc, yc, frames)
    return np.abs(w - ref).max() < 1e-5 * np.abs(ref).max()
)";

TEST(SsaConsole, WeightedShiftAndAdd) {
    const std::string setup = "f = \"@/sp.fits\"\nz = fits(64, 64)\no = z + 1\n"
                              "mk = readfits(\"@/mk.fits\")\n";
    // A sky of zeros, a flat of ones and an empty dead-pixel list leave the frames as they are, so
    // numpy can work on the raw cube. In swsa a flag of 2 selects a frame just as 1 does, without
    // doubling its weight: the result must match wsa on sp13.fits, which holds only frames 1 and
    // 3.
    const Lines got = consoleLines(
        setup + "w = wsa(f, 33, 33, 0.5, 5, 0, z, o, z, mk)\nprint xmax(w)\nprint ymax(w)\n"
                "print getbitpix(w)\nwritefits \"@/w.fits\", w\n"
                "w = wsa(f, 30, 36, 0.5, 5, 0, z, o, z, mk)\nprint xmax(w)\nprint ymax(w)\n"
                "writefits \"@/w2.fits\", w\n"
                "s = swsa(f, [1, 0, 2, 0, 0, 0, 0, 0], 33, 33, 0.5, 5, 0, z, o, z, mk)\n"
                "writefits \"@/sw.fits\", s\n"
                "s13 = wsa(\"@/sp13.fits\", 33, 33, 0.5, 5, 0, z, o, z, mk)\n"
                "print total(abs(s13 - s)) < 1e-3 * max(s)\n"
                "s = swsa(f, [1, 0], 33, 33, 0.5, 5, 0, z, o, z, mk)\n"
                "n = wsastat(f, 33, 33, 0.5, 5, 0, z, o, z, mk)\nprint total(n)\n"
                "print getbitpix(n)\n"
                "n = wsastat(f, 33, 33, 0.5, 0, 0, z, o, z, mk)\nprint total(n)\n"
                "w = wsa(f, 33, 33, 0.5, 5, 0, z, o, z, z)\n");
    // The frame numbers are those printed, counted within the file that is read: {1, 3} for swsa
    // on the full cube, but {1, 2} for the same two frames in sp13.fits. One count serves all
    // frames of a run.
    auto reading = [](const char *label, std::vector<int> frames, int count) {
        Lines out;
        for (int k : frames) {
            char text[96];
            std::snprintf(text, sizeof text, "%s: Reading image no. %5i... number of speckles = %i",
                          label, k, count);
            out.push_back(text);
        }
        return out;
    };
    const std::vector<int> all = {1, 2, 3, 4, 5, 6, 7, 8};
    // Each frame has speckles of 100 and 60, both above the threshold of 0.5 * 100, so eight
    // frames total 16. A speckle limit of 0 makes wsastat report zeros and still succeed, while
    // wsa with an all-zero mask fails, having nothing to combine. The lines of swsa carry the
    // label "wsa"; only its own error says "swsa".
    const Lines want = reading("wsa", all, 2) + Lines{"33", "33", "-32"} + reading("wsa", all, 2) +
                       Lines{"30", "36"} + reading("wsa", {1, 3}, 2) + reading("wsa", {1, 2}, 2) +
                       Lines{"1", "swsa: flags does not match in size"} + failed("swsa") +
                       reading("wsastat", all, 2) + Lines{"    16", "16"} +
                       reading("wsastat", all, 0) + Lines{"     0"} + reading("wsa", all, 0) +
                       Lines{"wsa: no frame contributed."} + failed("wsa");
    EXPECT_EQ(got, want);
    // Python counts frames from 0, so [0, 2] stands for the flags set on frames 1 and 3. The
    // second image is checked with its own centre (30, 36), which numpy applies by rolling the
    // speckle map before the transform.
    EXPECT_EQ(python(std::string(numpyWsa) + R"(
print('ok' if same('w.fits', range(8)) and same('w2.fits', range(8), 30, 36)
      and same('sw.fits', [0, 2]) else 'differ')
)"),
              "ok");
}

TEST(SsaConsole, WeightedShiftAndAddNamesAnInputThatDoesNotFitTheFrames) {
    // Vectors of another length combine with no 64 x 64 frame; a smaller
    // image combines over the overlap, but a dead-pixel list must match.
    const std::string setup = "f = \"@/sp.fits\"\nz = fits(64, 64)\no = z + 1\n"
                              "mk = readfits(\"@/mk.fits\")\nv = fits(10)\n";
    // One unfitting input at a time takes the place of sky, flat, dead-pixel list, mask and
    // finally the optional bigmask, with the other arguments valid, so each message can only come
    // from the input it names.
    const Lines got = consoleLines(
        setup + "w = wsa(f, 33, 33, 0.5, 5, 0, v, o, z, mk)\n"
                "w = wsa(f, 33, 33, 0.5, 5, 0, z, v, z, mk)\n"
                "w = wsastat(f, 33, 33, 0.5, 5, 0, z, o, fits(32, 64), mk)\n"
                "w = wsastat(f, 33, 33, 0.5, 5, 0, z, o, z, v)\n"
                "w = wsa(f, 33, 33, 0.5, 5, 0, z, o, z, mk, v)\n");
    // No progress line comes before a message, so sizes are checked before the first frame is
    // reported. A vector is described by its single length, "10", and an image as "32 x 64".
    const Lines want = Lines{"wsa: sky is 10, the frames are 64 x 64"} + failed("wsa") +
                       Lines{"wsa: flat is 10, the frames are 64 x 64"} + failed("wsa") +
                       Lines{"wsastat: dpl is 32 x 64, the frames are 64 x 64"} +
                       failed("wsastat") +
                       Lines{"wsastat: mask is 10, the frames are 64 x 64"} + failed("wsastat") +
                       Lines{"wsa: bigmask is 10, the frames are 64 x 64"} + failed("wsa");
    EXPECT_EQ(got, want);
}

} // namespace
