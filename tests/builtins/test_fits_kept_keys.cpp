// Files of other programs read and written back through the console: the
// world-coordinate keys of axes beyond NAXIS stay as they were read (a
// radio cut-out's frequency and Stokes axes, the second axis of an IRAF
// spectrum), binary-table columns of kinds that are not read are refused
// with one line naming them, and a header whose data the file does not
// hold is refused naming the file, the HDU and both sizes. The fixtures are
// written by astropy at test time; the copies are checked with fitsverify
// and astropy.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "console_runner.h"
#include "fits_verify.h"
#include "python_runner.h"
#include "test_dir.h"

namespace {

using Lines = std::vector<std::string>;

const char *const fixtures = R"PY(
import numpy as np
from astropy.io import fits
d = '{tmp}/keys'
import os
os.makedirs(d, exist_ok=True)
# A FIRST-like cut-out: two axes, world keys of four.
h = fits.Header()
for k, v in [('CTYPE1', 'RA---SIN'), ('CRVAL1', 150.1), ('CRPIX1', 3.0), ('CDELT1', -0.0005),
             ('CTYPE2', 'DEC--SIN'), ('CRVAL2', 2.2), ('CRPIX2', 4.0), ('CDELT2', 0.0005),
             ('CTYPE3', 'FREQ'), ('CRVAL3', 1364900000.0), ('CRPIX3', 1.0),
             ('CDELT3', 22000000.0), ('CUNIT3', 'Hz'), ('CTYPE4', 'STOKES'), ('CRVAL4', 1.0),
             ('CRPIX4', 1.0), ('CDELT4', 1.0), ('PC3_3', 1.0)]:
    h[k] = v
fits.PrimaryHDU(np.arange(30, dtype=np.float32).reshape(5, 6), header=h).writeto(d + '/cutout.fits')
# An IRAF 1-D spectrum: one axis, keys of a second.
h = fits.Header()
for k, v in [('CTYPE1', 'LINEAR'), ('CRVAL1', 4000.0), ('CRPIX1', 1.0), ('CDELT1', 2.5),
             ('CD1_1', 2.5), ('CTYPE2', 'LINEAR'), ('CRPIX2', 1.0), ('CRVAL2', 1.0),
             ('CDELT2', 1.0), ('CD2_2', 1.0), ('WCSDIM', 2), ('LTM1_1', 1.0)]:
    h[k] = v
fits.PrimaryHDU(np.linspace(1, 2, 50).astype(np.float32), header=h).writeto(d + '/spectrum.fits')
# One column of every kind that is not read, between readable ones.
n = 3
cols = [fits.Column(name='J', format='J', array=np.array([1, 2, 3])),
        fits.Column(name='K', format='K', array=np.array([10, 20, 30])),
        fits.Column(name='X', format='3X', array=np.array([[1, 0, 1]] * n, dtype=bool)),
        fits.Column(name='P', format='PJ()', array=np.array([[1], [2, 3], [4, 5, 6]], dtype=object)),
        fits.Column(name='C', format='C', array=np.array([1 + 2j, 3, 4j])),
        fits.Column(name='M', format='M', array=np.array([1 + 2j, 3, 4j])),
        fits.Column(name='E', format='E', array=np.array([1.5, 2.5, 3.5]))]
fits.HDUList([fits.PrimaryHDU(), fits.BinTableHDU.from_columns(cols)]).writeto(d + '/kinds.fits')
# A header alone whose axes promise 20 x 10 x 4 bytes, and one whose data
# stop half-way.
h = fits.PrimaryHDU(np.zeros((10, 20), dtype=np.float32)).header
open(d + '/alone.hdr', 'wb').write(h.tostring().encode('ascii'))
whole = open(d + '/cutout.fits', 'rb').read()
open(d + '/half.fits', 'wb').write(whole[:2880 + 60])
# An IRAF spectrum with the increments of two axes and no reference pixel
# or value: FITS takes CRPIXn and CRVALn as 0.
h = fits.Header()
for k, v in [('CTYPE1', 'LINEAR'), ('CDELT1', 2.0), ('CTYPE2', 'LINEAR'), ('CDELT2', 1.0),
             ('WCSDIM', 2)]:
    h[k] = v
fits.PrimaryHDU(np.linspace(1, 2, 50).astype(np.float32), header=h).writeto(d + '/iraf.fits')
# A tile-compressed image, and a valid file of two extensions.
fits.HDUList([fits.PrimaryHDU(),
              fits.CompImageHDU(np.arange(100, dtype=np.float32).reshape(10, 10))]).writeto(d + '/tiles.fits')
fits.HDUList([fits.PrimaryHDU(), fits.ImageHDU(np.ones((3, 3))),
              fits.ImageHDU(np.ones((2, 2)))]).writeto(d + '/two.fits')
# Its last data block lost, 2880 zero bytes after it, its last padding cut
# short (the data whole), and gzip-compressed.
import gzip
two = open(d + '/two.fits', 'rb').read()
assert len(two) == 5 * 2880
open(d + '/lost_block.fits', 'wb').write(two[:-2880])
open(d + '/extra_block.fits', 'wb').write(two + bytes(2880))
open(d + '/short_pad.fits', 'wb').write(two[:-1000])
open(d + '/two_gz.fits', 'wb').write(gzip.compress(two))
print('ok')
)PY";

class KeptKeys : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(runPython(fixtures), "ok\n");
        dir_ = zz::inTestDir("{tmp}/keys");
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    // The console lines of a script, the banner left out; "@" stands for
    // the fixture directory.
    Lines console(const std::string &text) const {
        std::string script;
        for (char c : text) script += c == '@' ? dir_ : std::string(1, c);
        const ConsoleRun run = runConsole("print \"--start--\"\n" + script,
                                          "env -u DAVAVE HOME=/nonexistent-home");
        bool seen = false;
        Lines out = linesAfterStart(run, &seen);
        EXPECT_TRUE(seen) << run.output;
        return out;
    }
    std::string dir_;
};

// Every world-coordinate key of the original file, compared by astropy
// with the copy's, and the copy's data.
TEST_F(KeptKeys, WrittenCopiesCarryEveryWorldKeyOfTheOriginal) {
    for (const char *name : {"cutout", "spectrum"}) {
        const std::string original = path(std::string(name) + ".fits");
        const std::string copy = path(std::string(name) + "_copy.fits");
        const std::string ext = path(std::string(name) + "_ext.fits");
        // A list of two arrays is written as a primary HDU and an IMAGE
        // extension.
        EXPECT_EQ(console("f = readfits(\"" + original + "\")\nwritefits \"" + copy +
                          "\", f\nl = list(f, f)\nwritefits \"" + ext + "\", l\n"),
                  Lines{})
            << name;
        for (const std::string &written : {copy, ext}) {
            EXPECT_EQ(verify(written).rfind("verification OK", 0), 0u) << verify(written);
            const std::string check = "from astropy.io import fits\nimport numpy as np\n"
                                      "a = fits.open('" + original + "')[0]\n"
                                      "b = fits.open('" + written + "')[-1]\n" + R"PY(
import re
world = re.compile(r'^(CTYPE|CRVAL|CRPIX|CDELT|CUNIT|CROTA)\d+$|^(CD|PC)\d+_\d+$|^WCSAXES$')
keys = [k for k in a.header if world.match(k)]
bad = [k for k in keys if k not in b.header or b.header[k] != a.header[k]]
if bad: print('lost or changed', bad)
if not np.array_equal(a.data, b.data): print('data differ')
if b.header.get('WCSAXES') != max(int(re.findall(r'\d+', k)[-1]) for k in keys): print('WCSAXES', b.header.get('WCSAXES'))
print('ok')
)PY";
            EXPECT_EQ(runPython(check), "ok\n") << written;
        }
    }
}

TEST_F(KeptKeys, ColumnsOfKindsNotReadAreRefusedByName) {
    struct Case {
        int column;
        const char *line;
    } cases[] = {
        {2, "bintablecol: column 2 (K) of type K is not read"},
        {3, "bintablecol: column 3 (X) of type 3X is not read"},
        {4, "bintablecol: column 4 (P) of type PJ(3) is not read"},
        {5, "bintablecol: column 5 (C) of type C is not read"},
        {6, "bintablecol: column 6 (M) of type M is not read"},
        // Columns the table does not have.
        {0, "bintablecol: no column 0: the table's columns are numbered 1 to 7"},
        {8, "bintablecol: no column 8: the table's columns are numbered 1 to 7"},
    };
    for (const Case &c : cases) {
        const Lines out = console("newbuffer \"@/kinds.fits\", 1\nc = bintablecol(buffer1, " +
                                  std::to_string(c.column) + ")\nprint \"after\"\n");
        EXPECT_EQ(out, (Lines{c.line, "bintablecol: ", "Error processing function.", "after"}))
            << c.line;
    }
    // By name too; the readable columns around them read as before. (The
    // table array itself is what newbuffer reads from a table extension.)
    EXPECT_EQ(console("newbuffer \"@/kinds.fits\", 1\nc = bintablecol(buffer1, \"K\")\n"),
              (Lines{"bintablecol: column 2 (K) of type K is not read", "bintablecol: ",
                     "Error processing function."}));
    EXPECT_EQ(console("newbuffer \"@/kinds.fits\", 1\nc = bintablecol(buffer1, \"Q\")\n"),
              (Lines{"bintablecol: the table has no column named 'Q'", "bintablecol: ",
                     "Error processing function."}));
    EXPECT_EQ(console("a = [1, 2]\nc = bintablecol(a, 1)\n"),
              (Lines{"bintablecol: the array is not a binary table (it has no TFIELDS card)",
                     "bintablecol: ", "Error processing function."}));
    EXPECT_EQ(console("newbuffer \"@/kinds.fits\", 1\nj = bintablecol(buffer1, 1)\n"
                      "e = bintablecol(buffer1, \"E\")\nprint total(j)\nprint total(e)\n"),
              (Lines{"     6", "   7.5"}));
}

TEST_F(KeptKeys, DataTheFileDoesNotHoldAreRefusedWithBothSizes) {
    const std::string alone = "file " + path("alone.hdr") +
                              ", HDU 0: the header promises 800 bytes of data, the file holds 0";
    const std::string half = "file " + path("half.fits") +
                             ", HDU 0: the header promises 120 bytes of data, the file holds 60";
    struct Case {
        std::string statement;
        Lines expected;
    } cases[] = {
        {"a = readfits(\"@/alone.hdr\")", {alone, "readfits: ", "Error processing function."}},
        {"a = readfitsall(\"@/alone.hdr\")",
         {alone, "readfitsall: ", "Error processing function."}},
        {"a = readfits(\"@/half.fits\")", {half, "readfits: ", "Error processing function."}},
        {"a = readfits(\"@/half.fits\", 1, 6, 5, 5)",
         {half, "readfits: ", "Error processing function."}},
        {"a = readfitsall(\"@/half.fits\")",
         {half, "readfitsall: ", "Error processing function."}},
    };
    for (const Case &c : cases) EXPECT_EQ(console(c.statement + "\n"), c.expected) << c.statement;
    // What the file holds is still read.
    EXPECT_EQ(console("a = readfits(\"@/half.fits\", 1, 6, 1, 2)\nprint total(a[1:6, 2])\n"),
              (Lines{"    51"}));
}

// The copy of a spectrum that lacks CRPIXn and CRVALn gets none: a FITS
// reader gives it the world coordinates of the original.
TEST_F(KeptKeys, ASpectrumWithoutReferenceKeysMeansTheSameInItsCopy) {
    const std::string copy = path("iraf_copy.fits");
    EXPECT_EQ(console("f = readfits(\"@/iraf.fits\")\nwritefits \"" + copy + "\", f\n"), Lines{});
    const std::string check = "from astropy.io import fits\nfrom astropy.wcs import WCS\n"
                              "import numpy as np, warnings\nwarnings.simplefilter('ignore')\n"
                              "a = fits.getheader('" +
                              path("iraf.fits") +
                              "')\n"
                              "b = fits.getheader('" +
                              copy + "')\n" + R"PY(
made = [k for k in b if k[:5] in ('CRPIX', 'CRVAL', 'CUNIT') or (k[:5] == 'CTYPE' and k not in a)]
p = [[1, 1], [2, 1], [50, 1]]
wa, wb = WCS(a).wcs_pix2world(p, 1), WCS(b).wcs_pix2world(p, 1)
print(made, np.array_equal(wa, wb), wa[:, 0].tolist())
)PY";
    EXPECT_EQ(runPython(check), "[] True [2.0, 4.0, 100.0]\n");
}

// Lines that say what went wrong: the built-in called, the extension
// missing from a valid file, the file that could not be written and why.
TEST_F(KeptKeys, RefusalsAndFailuresNameTheirCause) {
    const std::string lockedDir = path("locked");
    ASSERT_EQ(mkdir(lockedDir.c_str(), 0555), 0);
    // A folder that refuses new files also to a process that may write
    // everywhere else.
    const std::string locked = access(lockedDir.c_str(), W_OK) == 0 ? "/sys" : lockedDir;
    std::ofstream(path("notes.txt")) << "no FITS file\n";
    struct Case {
        std::string statement;
        Lines expected;
    } cases[] = {
        {"a = readfitsextension(\"@/tiles.fits\", 1)",
         {"ReadFits: tile-compressed images (ZIMAGE = T) are not read",
          "readfitsextension: Could not read extension",
          "readfitsextension: ", "Error processing function."}},
        {"a = readfitsextension(\"@/two.fits\", 5)",
         {"No extension 5 in " + path("two.fits") + ": the file has 2 extensions",
          "readfitsextension: ", "Error processing function."}},
        {"a = [1, 2]\nwritefits \"@/missing/o.fits\", a",
         {"writefits: Could not open file for writing: " + path("missing/o.fits") +
          ": No such file or directory"}},
        {"a = [1, 2]\nwritefits \"" + locked + "/o.fits\", a",
         {"writefits: Could not open file for writing: " + locked + "/o.fits: Permission denied"}},
        {"a = [1, 2]\nwritefits \"" + locked + "/o.fits\", a, /ext",
         {"writefits: Could not append an IMAGE extension to " + locked +
          "/o.fits: Permission denied"}},
        {"a = [1, 2]\nwritefits \"@/notes.txt\", a, /ext",
         {"writefits: Could not append an IMAGE extension to " + path("notes.txt") +
          ": not a FITS file; the file is unchanged"}},
    };
    for (const Case &c : cases) EXPECT_EQ(console(c.statement + "\n"), c.expected) << c.statement;
    chmod(lockedDir.c_str(), 0755);
}

// An extension is appended only where the file's headers say its last unit
// ends: a file whose last data are cut short or that holds more after them
// is refused with the reason and left as it was; a file short only of its
// last padding takes the new unit after the padding is made up.
TEST_F(KeptKeys, ExtensionsAreAppendedOnlyWhereTheLastUnitEnds) {
    struct Case {
        const char *file;
        long long sizeBefore;
        std::string line;
    } cases[] = {
        {"lost_block.fits", 4 * 2880,
         "the file is cut short (the data of its last HDU end at byte 11552, the file holds "
         "11520 bytes)"},
        {"extra_block.fits", 6 * 2880, "2880 bytes follow its last HDU, which ends at byte 14400"},
        {"two_gz.fits", -1,
         "the file is gzip-compressed (extensions are appended to uncompressed files only)"},
    };
    for (const Case &c : cases) {
        struct stat before, after;
        ASSERT_EQ(stat(path(c.file).c_str(), &before), 0);
        if (c.sizeBefore >= 0) {
            EXPECT_EQ(before.st_size, c.sizeBefore) << c.file;
        }
        EXPECT_EQ(console(std::string("a = [1, 2]\nwritefits \"@/") + c.file + "\", a, /ext\n"),
                  (Lines{"writefits: Could not append an IMAGE extension to " + path(c.file) +
                         ": " + c.line + "; the file is unchanged"}))
            << c.file;
        ASSERT_EQ(stat(path(c.file).c_str(), &after), 0);
        EXPECT_EQ(after.st_size, before.st_size) << c.file;
    }
    EXPECT_EQ(console("a = [1, 2]\nwritefits \"@/short_pad.fits\", a, /ext\n"
                      "print listfitsextensions(\"@/short_pad.fits\")\n"
                      "b = readfitsextension(\"@/short_pad.fits\", 3)\nprint b, /values\n"),
              (Lines{"1", "2", "3", "     1\t     2\t", ""}));
    const std::string check = "from astropy.io import fits\n"
                              "h = fits.open('" + path("short_pad.fits") + "')\n"
                              "print(len(h), h[3].data.tolist())\n";
    EXPECT_EQ(runPython(check), "4 [1.0, 2.0]\n");
}

} // namespace
