// FITS files, pictures and text tables from the language, typed as lines of
// the console tool: reading images, extensions and whole files, header text
// and keys, import of text tables, and the writers (writefits, export,
// writebmp, cubemerge). Fixtures are made at test time with astropy; the
// files written are checked with fitsverify and astropy.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>

#include "console_runner.h"

namespace {

using Lines = std::vector<std::string>;

// The script runs once per test with the fixture directory as its only argument. Expected values
// elsewhere in the tests are worked out from these arrays, so changing a fixture means recomputing
// them. short.fits is cube.fits without its last 2880-byte block: the header still promises 5
// planes, but the 160 bytes of data are gone. In the Stokes files the first cube holds 0.5 to
// 59.5, which adds up to 1770 + 30 = 1800.
const char *const fixtureScript = R"PY(
import os, struct, sys, zlib
import numpy as np
from astropy.io import fits
d = sys.argv[1]
def p(n): return os.path.join(d, n)
a = np.array([[1, 2, 3], [4, 5, 6]], dtype=np.float32)
t = fits.PrimaryHDU(a)
t.header['EXPTIME'] = 3.0
t.header['GAIN'] = 2.5
t.writeto(p('t.fits'))
fits.HDUList([fits.PrimaryHDU(a, header=t.header),
              fits.ImageHDU(np.array([[1.5, 2.5], [3.5, 4.5]])),
              fits.ImageHDU(np.array([[7, 8], [9, 10]], dtype=np.int16), name='SCI')]).writeto(p('mef.fits'))
cols = [fits.Column(name='flux', format='E', array=np.array([1.5, 2.5, 4.0]))]
fits.HDUList([fits.PrimaryHDU(), fits.BinTableHDU.from_columns(cols, name='EVENTS')]).writeto(p('tab.fits'))
fits.PrimaryHDU(np.arange(16, dtype=np.int16).reshape(4, 4) * 3 - 7).writeto(p('img.fits'))
fits.PrimaryHDU(np.arange(80, dtype=np.int16).reshape(5, 4, 4) * 5 - 100).writeto(p('cube.fits'))
fits.PrimaryHDU(np.arange(16, dtype=np.uint16).reshape(4, 4) + 40000).writeto(p('u16.fits'))
open(p('short.fits'), 'wb').write(open(p('cube.fits'), 'rb').read()[:-2880])
fits.PrimaryHDU(np.zeros((2, 2), dtype=np.float32)).writeto(p('old.fits'))
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
def png(name, w, h, rgb):
    raw = b''.join(b'\0' + bytes(v for x in range(w) for v in rgb(x, y)) for y in range(h))
    open(p(name), 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
                              + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
png('pic.png', 4, 3, lambda x, y: (255, 255, 255) if (x, y) == (0, 0) else (0, 0, 0))
def stokes(planes):
    h = fits.Header()
    for i, (t, v, r, c, u) in enumerate((('RA---SIN', 83.6, 3.0, -1e-3, 'deg'),
                                         ('DEC--SIN', 22.0, 2.0, 1e-3, 'deg'),
                                         ('FREQ', 1.4e9, 1.0, 1e6, 'Hz'),
                                         ('STOKES', 1.0, 1.0, 1.0, '')), 1):
        h['CTYPE%d' % i] = t; h['CRVAL%d' % i] = v; h['CRPIX%d' % i] = r; h['CDELT%d' % i] = c
        if u:
            h['CUNIT%d' % i] = u
    return fits.PrimaryHDU((np.arange(planes * 60, dtype=np.float32).reshape(planes, 3, 4, 5) + 0.5),
                           header=h)
stokes(1).writeto(p('stokes1.fits'))
stokes(2).writeto(p('stokes2.fits'))
fits.HDUList([fits.PrimaryHDU(), fits.ImageHDU(stokes(2).data, header=stokes(2).header)]).writeto(p('stokes2x.fits'))
png('rgb.png', 2, 1, lambda x, y: (255, 0, 0) if x == 0 else (10, 20, 30))
)PY";

// Returns what the command writes to standard output. The exit status is dropped, so callers that
// care about success look for a text in the result, and those that want error messages add 2>&1 to
// the command. If popen fails, the result is an empty string.
std::string runCommand(const std::string &command) {
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        std::array<char, 4096> buf;
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
        pclose(p);
    }
    return out;
}

// Binary mode keeps every byte, which the size and content checks of the writers depend on. A file
// that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string &path, const std::string &text) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a console or Python process started next can open it. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

// A set makes two listings comparable whatever order readdir delivers them in. The entries "." and
// ".." are included, which does no harm as long as listings are compared only with each other.
std::set<std::string> directoryEntries(const std::string &dir) {
    std::set<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// Gives each test a fresh directory with all fixtures. The scripts and snippets of one test share
// files through that directory: typically console() has the program write a file, and python(),
// verified() or readFile() then inspects it from outside the program.
class FitsLanguage : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so it needs a writable,
        // null-terminated buffer and not a literal. dir_ is set only after it has succeeded.
        std::string tmplText = zz::testPath("zzfitslangXXXXXX");
        char *tmpl = &tmplText[0];
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        writeFile(dir_ + "/make.py", fixtureScript);
        // The shell echoes the word only if Python exits with success, which makes up for
        // runCommand dropping the exit status. With 2>&1 a traceback ends up in the same text and
        // is shown by the assertion below.
        const std::string out = runCommand(ZZ_PYTHON3 " " + dir_ + "/make.py " + dir_ +
                                           " 2>&1 && echo fixtures-ok");
        ASSERT_NE(out.find("fixtures-ok"), std::string::npos) << out;
        std::remove((dir_ + "/make.py").c_str());
    }
    void TearDown() override {
        // gtest calls TearDown even after a fatal failure in SetUp. dir_ is still empty if the
        // directory was never made, and then there is nothing to remove.
        if (!dir_.empty()) runCommand("rm -rf '" + dir_ + "'");
    }

    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    // Replaces every "@" of a script by the fixture directory.
    std::string expand(const std::string &text) const {
        // Replacement goes character by character, with no escape, so a script passed to console()
        // cannot contain a literal "@". Files written with writeFile are not expanded; they have
        // to spell out their paths.
        std::string s;
        for (char c : text) {
            if (c == '@')
                s += dir_;
            else
                s += c;
        }
        return s;
    }
    // The console lines after a marker, so that the banner is left out.
    Lines console(const std::string &script, const std::string &env = "") const {
        // The marker is printed by the script's first statement, so whatever follows it comes from
        // the statements under test. A caller's extra environment settings stand in front of the
        // env command and are inherited through it, while DAVAVE is unset and HOME points nowhere,
        // so that neither is taken over from the person running the tests.
        const ConsoleRun run = runConsole("print \"--start--\"\n" + expand(script),
                                          env + " env -u DAVAVE HOME=/nonexistent-home");
        bool seen;
        Lines out = linesAfterStart(run, &seen);
        // A missing marker is reported with the whole output but does not end the test here:
        // gtest's fatal assertions need a function returning void. Callers that index into the
        // result therefore check its size first.
        EXPECT_TRUE(seen) << run.output;
        return out;
    }
    // The last line a script prints.
    std::string lastLine(const std::string &script) const {
        const Lines out = console(script);
        return out.empty() ? std::string("<nothing>") : out.back();
    }
    // What a Python snippet prints; `d` is the fixture directory in it.
    std::string python(const std::string &code) const {
        // The snippet lives in the fixture directory only while it runs and is deleted before the
        // result is returned, so it does not show up in later directory listings. Standard error
        // is merged into the result: a Python exception or warning makes the comparison with the
        // expected text fail and is visible in the failure message.
        const std::string file = path("check.py");
        writeFile(file,
                  "import numpy as np\nfrom astropy.io import fits\nd = '" + dir_ + "'\n" + code);
        std::string out = runCommand(ZZ_PYTHON3 " " + file + " 2>&1");
        std::remove(file.c_str());
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    // The statistics lines of print that start with `label`, their values
    // without the label ("total   value     :" gives "12").
    Lines statistic(const std::string &script, const std::string &label) const {
        // One entry is collected per matching line, in print order, so a script with six print
        // statements gives six totals. A line that has only blanks after the label gives an empty
        // string and still keeps its place in the list.
        Lines values;
        for (const std::string &line : console(script)) {
            // rfind with position 0 can match only at the start of the line, which makes this a
            // prefix test.
            if (line.rfind(label, 0) != 0) continue;
            const size_t start = line.find_first_not_of(' ', label.size());
            values.push_back(start == std::string::npos ? "" : line.substr(start));
        }
        return values;
    }
    // With -q fitsverify sums up its result in one line, and only a line that begins with
    // "verification OK" counts. A missing file or a tool that cannot be started therefore gives
    // false as well.
    bool verified(const std::string &name) const {
        const std::string out = runCommand(ZZ_FITSVERIFY " -q " + path(name) + " 2>&1");
        return out.rfind("verification OK", 0) == 0;
    }

    std::string dir_;
};

// ---- Reading -----------------------------------------------------------------

TEST_F(FitsLanguage, ReadsImagesExtensionsAndWholeFiles) {
    const std::string total = "total   value     :";
    // The numbers after the file name are first and last pixel per axis, counted from 1. Columns 1
    // to 2 of the 3 x 2 image leave 2 x 2 pixels: 1, 2, 4 and 5, whose total is the 12 expected
    // first below.
    EXPECT_EQ(statistic("b = readfits(\"@/t.fits\", 1, 2)\nprint b\n", "array size        :"),
              (Lines{"2 x 2"}));
    // The other totals, in order: SCI is 7 + 8 + 9 + 10 = 34; extension 1 is 1.5 + 2.5 + 3.5 + 4.5
    // = 12; its column 2 over rows 1 to 2 is 2.5 + 4.5 = 7; img.fits is 3 * 120 - 16 * 7 = 248;
    // the flux column is 1.5 + 2.5 + 4 = 8. The table is asked for as "events" though it is named
    // EVENTS, so case must not matter.
    EXPECT_EQ(statistic("b = readfits(\"@/t.fits\", 1, 2)\nprint b\n"
                        "e = readfitsextension(\"@/mef.fits\", \"SCI\")\nprint e\n"
                        "e = readfitsextension(\"@/mef.fits\", 1)\nprint e\n"
                        "e = readfitsextension(\"@/mef.fits\", 1, 2, 2, 1, 2)\nprint e\n"
                        "s = readfitsall(\"@/img.fits\")\nprint s\n"
                        "t = readfitsextension(\"@/tab.fits\", \"events\")\nprint t\n",
                        total),
              (Lines{"12", "34", "12", "7", "248", "8"}));
    // A file with several HDUs comes back as a list, whereas the single-HDU img.fits above came
    // back as a plain array with statistics of its own.
    EXPECT_EQ(console("l = readfitsall(\"@/mef.fits\")\nprint l\n"),
              (Lines{"List with 3 elements"}));
}

// A unit of two Stokes cubes reads as its first cube, and the console says
// so once per read; a cube read from a unit whose fourth axis has length 1
// says nothing. Copies of both are valid files without warnings or blank
// cards whose world coordinates are the original's at Stokes pixel 1.
TEST_F(FitsLanguage, ReadingTheFirstOfSeveralCubesIsSaidOnce) {
    // Both totals must be 1800, the sum of the first cube alone; a second cube would add 60 to
    // each pixel. Comparing the complete output also shows that stokes1.fits and the two writes
    // print nothing, and that readfitsall speaks only of HDU 1, not of the empty primary.
    const Lines out = console("a = readfits(\"@/stokes2.fits\")\nprint total(a)\n"
                              "b = readfits(\"@/stokes1.fits\")\nprint total(b)\n"
                              "writefits \"@/copy1.fits\", b\nwritefits \"@/copy2.fits\", a\n"
                              "e = readfitsextension(\"@/stokes2x.fits\", 1)\n"
                              "l = readfitsall(\"@/stokes2x.fits\")\n");
    const std::string said = " holds 2 cubes of 5 x 4 x 3 (NAXIS4 = 2): ";
    EXPECT_EQ(out, (Lines{"HDU 0 of " + path("stokes2.fits") + said + "readfits gives the first of them",
                          "  1800", "  1800",
                          "HDU 1 of " + path("stokes2x.fits") + said +
                              "readfitsextension gives the first of them",
                          "HDU 1 of " + path("stokes2x.fits") + said +
                              "readfitsall gives the first of them"}));
    for (const char *name : {"copy1.fits", "copy2.fits"}) {
        EXPECT_TRUE(verified(name)) << name;
        // This run leaves out -q because the full report ends with the counts of warnings and
        // errors, and the copies have to be free of both.
        const std::string report = runCommand(ZZ_FITSVERIFY " " + path(name) + " 2>&1");
        EXPECT_NE(report.find("0 warning(s) and 0 error(s)"), std::string::npos) << report;
    }
    // astropy notes that the copy's world axes outnumber its pixel axes,
    // which FITS allows (WCSAXES): that note is no disagreement.
    EXPECT_EQ(python("import warnings\nfrom astropy.wcs import WCS, FITSFixedWarning\n"
                     "warnings.simplefilter('ignore', FITSFixedWarning)\n"
                     "for copy, source in (('copy1', 'stokes1'), ('copy2', 'stokes2')):\n"
                     "    h = fits.getheader(d + '/' + copy + '.fits')\n"
                     "    w, v = WCS(h), WCS(fits.getheader(d + '/' + source + '.fits'))\n"
                     "    a = w.all_pix2world([[2, 3, 3, 1]], 1)[0]\n"
                     "    b = v.all_pix2world([[2, 3, 3, 1]], 1)[0]\n"
                     "    print(h['NAXIS'], h['WCSAXES'], np.allclose(a, b, rtol=1e-12),\n"
                     "          sum(1 for c in h.cards if c.keyword == ''))"),
              "3 4 True 0\n3 4 True 0");
}

TEST_F(FitsLanguage, UnreadableFilesFailWithTheReadersMessage) {
    const std::string none =
        "Could not open file for reading: " + path("none.fits") + " (no such file)";
    // The reader prints the cause on a line of its own, so the line with the function's name has
    // nothing after the colon. The entries for import, for a wrong extension and for a directory
    // keep this shape with another cause; readfitsall puts one more line in between.
    struct Case {
        const char *statement;
        Lines expected;
    } cases[] = {
        {"c = readfits(\"@/none.fits\")", {none, "readfits: ", "Error processing function."}},
        {"c = readfitsall(\"@/none.fits\")",
         {none, "Unable to open file!", "readfitsall: ", "Error processing function."}},
        {"print header(\"@/none.fits\")", {none, "header: ", "Error processing function."}},
        {"print getfitskey(\"@/none.fits\", \"NAXIS\")",
         {none, "getfitskey: ", "Error processing function."}},
        // The message names the file and why it cannot be read.
        {"c = readfits(\"@\")",
         {"Could not open file for reading: " + dir_ + " (a directory)",
          "readfits: ", "Error processing function."}},
        {"c = readfitsextension(\"@/none.fits\", 1)",
         {none, "readfitsextension: ", "Error processing function."}},
        {"c = readfitsextension(\"@/none.fits\", \"SCI\")",
         {none, "readfitsextension: ", "Error processing function."}},
        {"c = readfitsextension(\"@/mef.fits\", \"NOSUCH\")",
         {"No extension named 'NOSUCH' in " + path("mef.fits"),
          "readfitsextension: ", "Error processing function."}},
        // As a file named spectrum.fits[0] on the command line asks.
        {"c = readfitsextension(\"@/mef.fits\", 0)",
         {"No extension 0 in " + path("mef.fits") +
              ": extensions are counted from 1, readfits reads the primary HDU",
          "readfitsextension: ", "Error processing function."}},
        {"c = import(\"@/none.txt\")",
         {"Could not open file " + path("none.txt") + " for reading",
          "import: ", "Error processing function."}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(console(std::string(c.statement) + "\n"), c.expected) << c.statement;
}

TEST_F(FitsLanguage, PicturesAreReadUprightAsGreyValues) {
    // pic.png is black except for a white pixel at its top left. White stays 255, since the
    // weights 11 + 16 + 5 add up to 32 and the shift by 5 divides by 32.
    const Lines out = console("p = readfits(\"@/pic.png\")\nwritefits \"@/p.fits\", p\n"
                              "q = readfits(\"@/rgb.png\")\nprint q, /values\n");
    // The assertion has to be fatal, because out[0] is read next.
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0], "Specified file is not in valid fits format!");
    // (11 R + 16 G + 5 B) >> 5: pure red 87, (10, 20, 30) 18.
    EXPECT_NE(std::find(out.begin(), out.end(), "    87\t    18\t"), out.end());
    EXPECT_TRUE(verified("p.fits"));
    // FITS counts rows from the bottom, so the top row of the 4 x 3 picture is the last of the
    // array and the white pixel must be at x[2, 0]. A total of 255 shows that all other pixels are
    // 0, and the type shows that grey values are stored as bytes.
    EXPECT_EQ(python("x = fits.getdata(d + '/p.fits')\n"
                     "print(x.shape, x.dtype, x[2, 0], int(x.sum()))"),
              "(3, 4) uint8 255 255");
}

// ---- Header text and keys --------------------------------------------------------

TEST_F(FitsLanguage, HeaderKeysComeAsIntegerRealOrText) {
    // EXPTIME is stored as 3.0: as a number it prints as 3, and only /text gives the characters of
    // the card. A missing key gives a message and an empty value, which print turns into the empty
    // second line. The length 2880 is one FITS header block, 36 cards of 80 characters.
    struct Case {
        const char *expression;
        Lines expected;
    } cases[] = {
        {"getfitskey(a, \"NAXIS1\")", {"3"}},
        {"getfitskey(\"@/t.fits\", \"EXPTIME\")", {"3"}},
        {"getfitskey(\"@/t.fits\", \"EXPTIME\", /text)", {"3.0"}},
        {"getfitskey(a, \"GAIN\")", {"   2.5"}},
        {"getfitskey(a, \"NOSUCH\")", {"getfitskey: No such Fits key: NOSUCH", ""}},
        {"strlen(header(\"@/t.fits\"))", {"2880"}},
        {"strlen(header(a))", {"2880"}},
        {"strlen(header(\"@/mef.fits\", 2)) > 0", {"1"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(console("a = readfits(\"@/t.fits\")\nprint " + std::string(c.expression) + "\n"),
                  c.expected)
            << c.expression;
    }
}

// ---- FITS output -----------------------------------------------------------------

TEST_F(FitsLanguage, WritesPrimaryArraysExtensionsAndLists) {
    // The four successful writes must be silent, as the only line expected is the error for the
    // missing directory. The order for o.fits matters: the first write creates the file, and /ext
    // then appends to it.
    const Lines out = console("a = readfits(\"@/t.fits\")\nl = readfitsall(\"@/mef.fits\")\n"
                              "writefits \"@/o.fits\", a\nwritefits \"@/o.fits\", a, /ext\n"
                              "writefits \"@/n.fits\", a, /ext\nwritefits \"@/l.fits\", l\n"
                              "writefits \"/nonexistent/o.fits\", a, /ext\n");
    EXPECT_EQ(out, (Lines{"writefits: Could not append an IMAGE extension to /nonexistent/o.fits: "
                          "No such file or directory"}));
    for (const char *name : {"o.fits", "n.fits", "l.fits"}) EXPECT_TRUE(verified(name)) << name;
    EXPECT_EQ(python("o = fits.open(d + '/o.fits')\n"
                     "print(len(o), o[1].header['XTENSION'], o[0].header['GAIN'],\n"
                     "      np.array_equal(o[0].data, fits.getdata(d + '/t.fits')))"),
              "2 IMAGE 2.5 True");
    // With /ext on a file that does not exist yet, an empty primary HDU has to come first. It
    // holds only the four cards listed, with BITPIX 8 and NAXIS 0, and none of the array's own
    // keys such as GAIN.
    EXPECT_EQ(python("h = fits.open(d + '/n.fits')[0].header\n"
                     "print(list(h.keys()), h['BITPIX'], h['NAXIS'])"),
              "['SIMPLE', 'BITPIX', 'NAXIS', 'EXTEND'] 8 0");
    // The number of HDUs is printed too, because zip stops at the shorter file and would not
    // notice a missing one.
    EXPECT_EQ(python("a, b = fits.open(d + '/l.fits'), fits.open(d + '/mef.fits')\n"
                     "print(len(a), all(np.array_equal(x.data, y.data) for x, y in zip(a, b)))"),
              "3 True");
}

// Complex arrays are written with BITPIX -128, which only this program
// reads back: each write says so once (a list once for all its complex
// elements), and the file still reads back the same.
TEST_F(FitsLanguage, ComplexArraysAreNotedAsThisProgramsOwnForm) {
    const std::string note = " holds complex data as BITPIX -128, Zizuziv's own form, which other "
                             "FITS readers do not read";
    // Three ways of writing are covered: a new file, an appended extension and an assignment to a
    // file name. Writing the real array a must add no note. The last print compares the array read
    // back with c, giving 1 for each of its two elements.
    const Lines out = console("c = complex([1.5, 2], [3, -4])\nwritefits \"@/c.fits\", c\n"
                              "writefits \"@/c.fits\", c, /ext\n'@/v.fits' = c\n"
                              "a = readfits(\"@/t.fits\")\nwritefits \"@/a.fits\", a\n"
                              "b = readfits(\"@/c.fits\")\nprint getbitpix(b)\nprint b == c, /values\n");
    EXPECT_EQ(out, (Lines{"Note: " + path("c.fits") + note, "Note: " + path("c.fits") + note,
                          "Note: " + path("v.fits") + note, "-128", "     1\t     1\t", ""}));
}

TEST_F(FitsLanguage, AFailedWriteStopsTheScript) {
    // The path inside the script is literal, since writeFile does not expand "@". The variable a
    // is set by the console line that runs before the script.
    writeFile(path("s.dav"), "writefits \"/nonexistent/o.fits\", a\nprint 1\n");
    const Lines out = console("a = readfits(\"@/t.fits\")\nrun \"@/s.dav\"\n");
    EXPECT_NE(std::find(out.begin(), out.end(),
                        "writefits: Could not open file for writing: /nonexistent/o.fits: No "
                        "such file or directory"),
              out.end());
    // An integer prints without padding, so a line consisting of "1" would mean that the statement
    // after the failed write was still carried out.
    EXPECT_EQ(std::find(out.begin(), out.end(), "1"), out.end());
}

// ---- Text and pictures -------------------------------------------------------------

TEST_F(FitsLanguage, ExportAndWritebmp) {
    // A file that already exists under the name given to the refused two-image call shows whether
    // that call opens its output before it checks its arguments.
    writeFile(path("g.bmp"), "untouched");
    // c takes columns 1 to 2, row 1 and planes 1 to 2 of cube.fits, whose pixel number i holds 5 i
    // - 100. Pixels 0 and 1 give -100 and -95; the second plane starts at pixel 16 and gives -20
    // and -15.
    const Lines out =
        console("a = readfits(\"@/t.fits\")\nc = readfits(\"@/cube.fits\", 1, 2, 1, 1, 1, 2)\n"
                "export \"@/e1.txt\", a, 1\nexport \"@/e0.txt\", a, 0\n"
                "export \"@/en.txt\", a, -3\nexport \"@/e2.txt\", a\n"
                "export \"@/ec.txt\", c, 0\n"
                "export \"@/es.txt\", import(\"@/e0.txt\", /text)\n"
                "export \"/nonexistent/e.txt\", a\n"
                "writebmp \"@/g.bmp\", a, a\nwritebmp \"@/h.bmp\", a\n"
                "writebmp \"@/i.bmp\", a, a, a\n");
    EXPECT_EQ(out, (Lines{"export: Could not open file /nonexistent/e.txt for writing: No such file "
                          "or directory",
                          "writebmp: must be either one or three fits"}));
    // Every value is followed by a blank, the last one of a row included. A negative number of
    // decimals, as in en.txt, acts like 0.
    EXPECT_EQ(readFile(path("e1.txt")), "1.0 2.0 3.0 \n4.0 5.0 6.0 \n");
    EXPECT_EQ(readFile(path("e0.txt")), "1 2 3 \n4 5 6 \n");
    EXPECT_EQ(readFile(path("en.txt")), "1 2 3 \n4 5 6 \n");
    // Without decimals: the shortest form of each value.
    EXPECT_EQ(readFile(path("e2.txt")), "1 2 3 \n4 5 6 \n");
    // Planes follow each other without a blank line (rows 1 of planes 1, 2).
    EXPECT_EQ(readFile(path("ec.txt")), "-100 -95 \n-20 -15 \n");
    EXPECT_EQ(readFile(path("es.txt")), "1 2 3 \n4 5 6 \n");
    EXPECT_EQ(readFile(path("g.bmp")), "untouched");
    for (const char *name : {"h.bmp", "i.bmp"}) {
        const std::string bmp = readFile(path(name));
        // 54 bytes of header and two rows of 12 bytes: three pixels of 3 bytes make 9, and BMP
        // pads each row to a multiple of 4. Rows start at the bottom, as in FITS, so the first one
        // holds 1, 2, 3. The three padding bytes are expected to be 3 as well. One image and three
        // equal ones must give the same grey picture.
        ASSERT_EQ(bmp.size(), 78u) << name;
        EXPECT_EQ(bmp.substr(54, 12), std::string("\1\1\1\2\2\2\3\3\3\3\3\3")) << name;
    }
}

// Without decimals export writes each value in the fewest digits that read
// back to it: import and numpy.loadtxt give every value of R4 and R8
// arrays back bit for bit (NaN as NaN), small fluxes and the extremes
// included, and random values of every magnitude.
TEST_F(FitsLanguage, ExportKeepsEveryValue) {
    // Random bit patterns, unlike random numbers from a range, spread over all exponents and both
    // signs. The top bit is drawn separately because the first draw stops below 2**63. Patterns
    // that mean infinity or NaN are replaced by 1.25, and the fixed seed gives the same values in
    // every run.
    ASSERT_EQ(python("rng = np.random.default_rng(7)\n"
                     "bits = rng.integers(0, 2**63, 4000, dtype=np.uint64) | "
                     "(rng.integers(0, 2, 4000, dtype=np.uint64) << np.uint64(63))\n"
                     "r8 = bits.view(np.float64)\n"
                     "r8 = np.where(np.isfinite(r8), r8, 1.25).reshape(40, 100)\n"
                     "fits.PrimaryHDU(r8).writeto(d + '/r8.fits')\n"
                     "r4 = rng.integers(0, 2**32, 4000, dtype=np.uint64).astype(np.uint32)"
                     ".view(np.float32)\n"
                     "r4 = np.where(np.isfinite(r4), r4, 1.25).reshape(40, 100)\n"
                     "fits.PrimaryHDU(r4).writeto(d + '/r4.fits')\n"
                     "print('ok')"),
              "ok");
    // Each array goes out twice, as text and as FITS, and the text is imported and saved under a
    // name ending in i, so that Python can compare original and result. f and r4 are turned back
    // into 32-bit reals after import, since their digits are only meant to identify a 32-bit
    // value. Indices count from 1, so l[3] is the last element.
    const Lines out = console(
        "v = [1.5e-17, 2.25e-5, 1.0 / 3, -0.0, 1e308, 0.0 / 0, 1.0 / 0, -1.0 / 0, 4.9e-324, "
        "-2.2250738585072014e-308]\n"
        "f = setbitpix(v, -32)\n"
        "r8 = readfits(\"@/r8.fits\")\nr4 = readfits(\"@/r4.fits\")\n"
        "l = longarray(3) - 2147483647\nl[3] = 2147483647\n"
        "export \"@/v.txt\", v\nexport \"@/f.txt\", f\nexport \"@/r8.txt\", r8\n"
        "export \"@/r4.txt\", r4\nexport \"@/l.txt\", l\n"
        "writefits \"@/v.fits\", v\nwritefits \"@/f.fits\", f\nwritefits \"@/l.fits\", l\n"
        "writefits \"@/vi.fits\", import(\"@/v.txt\")\n"
        "writefits \"@/fi.fits\", setbitpix(import(\"@/f.txt\"), -32)\n"
        "writefits \"@/r8i.fits\", import(\"@/r8.txt\")\n"
        "writefits \"@/r4i.fits\", setbitpix(import(\"@/r4.txt\"), -32)\n"
        "writefits \"@/li.fits\", import(\"@/l.txt\")\n");
    // One line per import of numbers, columns before rows: 4000 values in 40 rows of 100 are "100
    // x 40".
    EXPECT_EQ(out, (Lines{"File is 10 x 1", "File is 10 x 1", "File is 100 x 40", "File is 100 x 40",
                          "File is 3 x 1"}));
    EXPECT_EQ(readFile(path("v.txt")),
              "1.5e-17 2.25e-05 0.3333333333333333 -0 1e+308 nan inf -inf 5e-324 "
              "-2.2250738585072014e-308 \n");
    // In 32 bits 1e308 overflows to inf, and the two values nearest to zero underflow to 0 and -0,
    // keeping their sign. One third needs only eight digits here against sixteen in v.txt.
    EXPECT_EQ(readFile(path("f.txt")), "1.5e-17 2.25e-05 0.33333334 -0 inf nan inf -inf 0 -0 \n");
    EXPECT_EQ(readFile(path("l.txt")), "-2147483647 -2147483647 2147483647 \n");
    // Equal bits, NaN where NaN: the value import reads back and the one
    // numpy.loadtxt reads.
    EXPECT_EQ(python("def same(a, b):\n"
                     "    a, b = np.ravel(a), np.ravel(b)\n"
                     "    nan = np.isnan(a)\n"
                     "    return a.shape == b.shape and (nan == np.isnan(b)).all() and "
                     "(a[~nan].tobytes() == b[~nan].tobytes())\n"
                     "for n, t in (('v', np.float64), ('f', np.float32), ('r8', np.float64), "
                     "('r4', np.float32), ('l', np.float64)):\n"
                     "    a = fits.getdata(d + '/' + n + '.fits').astype(t)\n"
                     "    back = fits.getdata(d + '/' + n + 'i.fits').astype(t)\n"
                     "    peer = np.loadtxt(d + '/' + n + '.txt', dtype=t)\n"
                     "    print(n, same(a, back), same(a, peer))"),
              "v True True\nf True True\nr8 True True\nr4 True True\nl True True");
}

// ---- Import --------------------------------------------------------------------------

TEST_F(FitsLanguage, ImportReadsNumbersOrText) {
    // The four files are a clean table, one with words in it, one with a comment line, and one
    // with mixed difficulties. From k.txt, with four columns forced, "1,2.5,x" gives 1, 2.5, nan,
    // nan, and the next line gives 3, nan, 4, nan: blanks and tabs around a field are dropped, and
    // empty or absent fields become nan without being counted in the message, which names only
    // 'x'. Its line number includes the skipped line.
    writeFile(path("m.txt"), "1 2\n3 4\n5 6\n");
    writeFile(path("w.txt"), "name x\nab 1\n");
    writeFile(path("c.txt"), "1 2\n# c\n3 4\n");
    writeFile(path("k.txt"), "head\r\n1,2.5,x\r\n\t3 ,  ,4\r\n");
    EXPECT_EQ(statistic("m = import(\"@/m.txt\")\nprint m\n", "array size        :"),
              (Lines{"2 x 3"}));
    EXPECT_EQ(statistic("m = import(\"@/m.txt\")\nprint m\n", "total   value     :"),
              (Lines{"21"}));
    // Without /number or /text the content decides: a field that is not a number makes the whole
    // file come back as text lines, and no size is printed.
    EXPECT_EQ(console("w = import(\"@/w.txt\")\nprint w\n"), (Lines{"name x", "ab 1"}));
    EXPECT_EQ(console("w = import(\"@/m.txt\", /text)\nprint w\n"), (Lines{"1 2", "3 4", "5 6"}));
    // /number forces a table even here. Of the four fields only the 1 is a number, so three become
    // nan and the message gives their count and the first one's place.
    EXPECT_EQ(console("w = import(\"@/w.txt\", /number)\nwritefits \"@/w.fits\", w\n"),
              (Lines{"File is 2 x 2",
                     "import: 3 fields are not numbers, the first at line 1, column 1: 'name'"}));
    EXPECT_EQ(python("print(fits.getdata(d + '/w.fits').tolist())"), "[[nan, nan], [nan, 1.0]]");
    // The comment line keeps its place as a row of nan, so the size is 2 x 3 and not 2 x 2. It is
    // not reported as a field that is not a number.
    EXPECT_EQ(
        console("c = import(\"@/c.txt\", 0, \" \", \"#\")\nprint c, /values\n"),
        (Lines{"File is 2 x 3", "     1\t     2\t", "   nan\t   nan\t", "     3\t     4\t", ""}));
    // A separator, CR LF line ends, a skipped header line and a forced
    // column count: the table holds the lines after the skipped one.
    EXPECT_EQ(console("k = import(\"@/k.txt\", 4, \",\", \"#\", 1, /number)\nprint k, /values\n"),
              (Lines{"File is 4 x 2", "import: 1 field is not a number, at line 2, column 3: 'x'",
                     "     1\t   2.5\t   nan\t   nan\t",
                     "     3\t   nan\t     4\t   nan\t", ""}));
    // Everything skipped: an empty string array.
    EXPECT_EQ(console("k = import(\"@/m.txt\", 0, \" \", \"#\", 7)\nprint k\nprint \"end\"\n"),
              (Lines{"end"}));
}

TEST_F(FitsLanguage, ImportReadsNumbersInTheCLocale) {
    writeFile(path("de.txt"), "1.5 2.5\n");
    // German uses a decimal comma. If reading followed the locale, 1.5 would end at the point, and
    // the total would not be 1.5 + 2.5 = 4.
    const Lines out = console("x = import(\"@/de.txt\")\nprint x\n", "LC_ALL=de_DE.UTF-8");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], "File is 2 x 1");
    EXPECT_NE(std::find(out.begin(), out.end(), "total   value     :               4"), out.end());
}

// ---- Cube merge ----------------------------------------------------------------------

TEST_F(FitsLanguage, CubeMergeStacksFilesOnDisk) {
    // Inputs are stacked in the order given: the 4 x 4 image becomes the first plane and the five
    // planes of the cube follow, six in all. An image and a cube may be mixed as long as the
    // planes agree in size and type.
    EXPECT_EQ(console("cubemerge \"@/mc.fits\", [\"@/img.fits\", \"@/cube.fits\"]\n"),
              (Lines{"adding " + path("img.fits") + " to " + path("mc.fits") + "...",
                     "adding " + path("cube.fits") + " to " + path("mc.fits") + "..."}));
    EXPECT_TRUE(verified("mc.fits"));
    EXPECT_EQ(python("m = fits.getdata(d + '/mc.fits')\n"
                     "print(m.shape, np.array_equal(m[0], fits.getdata(d + '/img.fits')),\n"
                     "      np.array_equal(m[1:], fits.getdata(d + '/cube.fits')))"),
              "(6, 4, 4) True True");
}

// The cube keeps the first input's BLANK: inputs with the same BLANK merge
// (and read back with NaN at the blanks, as astropy reads them), an input
// with another BLANK or none is refused, since its values would change.
TEST_F(FitsLanguage, CubeMergeKeepsBlankPixelsBlank) {
    // The stored values run from -5 to 6, so neither -32768 nor 7 occurs outside the hole.
    // nob.fits has -32768 in its hole but no BLANK key, which makes it an ordinary value there;
    // merged under the BLANK of b1.fits it would turn into NaN.
    ASSERT_EQ(python("def w(name, blank, hole):\n"
                     "    a = np.arange(12, dtype=np.int16).reshape(3, 4) - 5\n"
                     "    a[hole] = -32768 if blank is None else blank\n"
                     "    h = fits.PrimaryHDU(a)\n"
                     "    h.header['BSCALE'] = 0.5\n"
                     "    h.header['BZERO'] = 10.0\n"
                     "    if blank is not None: h.header['BLANK'] = blank\n"
                     "    h.writeto(d + '/' + name)\n"
                     "w('b1.fits', -32768, (0, 1))\n"
                     "w('b2.fits', -32768, (2, 3))\n"
                     "w('nob.fits', None, (1, 1))\n"
                     "w('b7.fits', 7, (1, 2))\n"
                     "print('ok')"),
              "ok");
    // Array indices in numpy run the other way and from 0: hole (0, 1) of the first file is m[2,
    // 1, 1], hole (2, 3) of the second is m[4, 3, 2]. The first pixel of plane 2 is stored as -5
    // and reads as -5 * 0.5 + 10 = 7.5, so the scaling is kept as well.
    EXPECT_EQ(console("cubemerge \"@/bm.fits\", [\"@/b1.fits\", \"@/b2.fits\"]\n"
                      "m = readfits(\"@/bm.fits\")\nprint isnan(m[2, 1, 1])\n"
                      "print isnan(m[4, 3, 2])\nprint m[1, 1, 2]\n"),
              (Lines{"adding " + path("b1.fits") + " to " + path("bm.fits") + "...",
                     "adding " + path("b2.fits") + " to " + path("bm.fits") + "...", "1", "1",
                     "   7.5"}));
    EXPECT_TRUE(verified("bm.fits"));
    EXPECT_EQ(python("m = fits.getdata(d + '/bm.fits')\n"
                     "w = np.stack([fits.getdata(d + '/b1.fits'), fits.getdata(d + '/b2.fits')])\n"
                     "print(np.array_equal(m, w, equal_nan=True), int(np.isnan(m).sum()))"),
              "True 2");
    // Both orders are tried, because the first input sets the BLANK that the others are held
    // against. No "adding" line is expected, so the refusal has to come before any input is
    // announced.
    const Lines refused{"cubemerge: The input arrays do not match in size or type."};
    for (const char *other : {"nob.fits", "b7.fits"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(
            console(std::string("cubemerge \"@/bx.fits\", [\"@/b1.fits\", \"@/") + other + "\"]\n"),
            refused);
        EXPECT_EQ(
            console(std::string("cubemerge \"@/bx.fits\", [\"@/") + other + "\", \"@/b1.fits\"]\n"),
            refused);
    }
    EXPECT_FALSE(std::ifstream(path("bx.fits")));
}

TEST_F(FitsLanguage, CubeMergeRefusesAndLeavesFilesAlone) {
    // The link's target is relative and is resolved in the fixture directory. The link is made
    // before the listing below is taken, so it belongs to the expected state.
    ASSERT_EQ(symlink("img.fits", path("link.fits").c_str()), 0);
    const std::string image = readFile(path("img.fits"));
    const std::string old = readFile(path("old.fits"));
    const std::set<std::string> before = directoryEntries(dir_);

    // The output is another spelling of the input's path in one case and a symbolic link to it in
    // the other, so comparing the names as text would miss both. Going on would overwrite the
    // input while it is being read.
    const std::string same = "cubemerge: One of the input names equals the output name.";
    EXPECT_EQ(console("cd \"@\"\ncubemerge \"./img.fits\", [\"@/img.fits\"]\n"), (Lines{same}));
    EXPECT_EQ(console("cubemerge \"@/link.fits\", [\"@/img.fits\"]\n"), (Lines{same}));
    // Both files have BITPIX 16, because FITS stores unsigned 16-bit values as signed ones with
    // BZERO 32768. The type check must therefore look at the scaling as well.
    EXPECT_EQ(console("cubemerge \"@/m2.fits\", [\"@/img.fits\", \"@/u16.fits\"]\n"),
              (Lines{"cubemerge: The input arrays do not match in size or type."}));
    // short.fits has an intact header that matches the image, so the failure comes only when its
    // data are read. Lines about progress may stand before the message, hence only the last line
    // is compared.
    const Lines failed = console("cubemerge \"@/old.fits\", [\"@/img.fits\", \"@/short.fits\"]\n");
    ASSERT_FALSE(failed.empty());
    EXPECT_EQ(failed.back(), "cubemerge: Could not read data.");
    EXPECT_EQ(console("cubemerge \"@/m3.fits\", [\"@/img.fits\", \"@/none.fits\"]\n"),
              (Lines{"Could not open file for reading: " + path("none.fits") + " (no such file)"}));

    // old.fits must keep its bytes although the merge into it failed halfway, and the unchanged
    // listing shows that neither m2.fits, m3.fits nor a temporary file is left behind.
    EXPECT_EQ(readFile(path("img.fits")), image);
    EXPECT_EQ(readFile(path("old.fits")), old);
    EXPECT_EQ(directoryEntries(dir_), before);
}

} // namespace
