// Procedures that change a variable in place or store measurements into
// variables, run as a user types them; written files are checked with
// fitsverify and astropy. Fixtures are made with astropy at test time.
#include "python_runner.h"
#include "test_dir.h"
#include "test_procedures_harness.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace {

// Judges by the exit status alone and throws the output away. With -e fitsverify reports errors
// and leaves warnings aside, so a file that merely draws a warning passes.
bool fitsverifyAccepts(const std::string &file) {
    return std::system((ZZ_FITSVERIFY " -e -q " + file + " > /dev/null 2>&1").c_str()) == 0;
}

// Lets expected output be written as plain literals and compared directly with the QStringList
// that a run returns.
QStringList linesOf(std::initializer_list<const char *> texts) {
    QStringList out;
    for (const char *t : texts) out << QString::fromUtf8(t);
    return out;
}

// The directory and its FITS fixtures are made once for the whole suite. Tests read the fixtures
// into variables, change those and write the result under a file name of their own, so no test
// depends on another having run. A new test should keep to this and not write over t, h, p or q.
class InPlaceProcedures : public ::testing::Test {
protected:
    // Static because the suite set-up has no fixture object to work on, and googletest builds a
    // new object for each test.
    static std::string dir;

    static void SetUpTestSuite() {
        std::string patternText = zz::testPath("zzinplaceXXXXXX");
        char *pattern = &patternText[0];
        dir = mkdtemp(pattern) ? pattern : "";
        ASSERT_FALSE(dir.empty());
        // The four files share one image of 3 columns and 2 rows with the values 1 to 6, which
        // many expected numbers below rest on. h.fits adds a CD matrix and CROTA2. p.fits and
        // q.fits hold the same rotation, of about 37 degrees (cosine 0.8), as a PC matrix in two
        // spellings: PC1_1 and the older PC001001.
        const std::string made = runPython("import numpy as np\n"
                                           "from astropy.io import fits\n"
                                           "d = '" +
                                           dir +
                                           "'\n"
                                           "F = np.array([[1, 2, 3], [4, 5, 6]], dtype='>f4')\n"
                                           "fits.PrimaryHDU(F).writeto(d + '/t.fits')\n"
                                           "h = fits.PrimaryHDU(F)\n"
                                           "for k, v in [('CRPIX1', 1.0), ('CD1_1', 0.1),\n"
                                           "             ('CD1_2', 0.01), ('CD2_1', 0.02),\n"
                                           "             ('CD2_2', 0.1), ('CROTA2', 30.0)]:\n"
                                           "    h.header[k] = v\n"
                                           "h.writeto(d + '/h.fits')\n"
                                           "for n, pc in [('p', 'PC%d_%d'), ('q', 'PC00%d00%d')]:\n"
                                           "    h = fits.PrimaryHDU(F)\n"
                                           "    h.header['CTYPE1'] = 'RA---TAN'\n"
                                           "    h.header['CTYPE2'] = 'DEC--TAN'\n"
                                           "    for k, v in [('CDELT1', -0.001), ('CDELT2', 0.001),\n"
                                           "                 ((1, 1), 0.8), ((1, 2), -0.6),\n"
                                           "                 ((2, 1), 0.6), ((2, 2), 0.8)]:\n"
                                           "        h.header[k if isinstance(k, str) else pc % k] = v\n"
                                           "    h.writeto(d + '/' + n + '.fits')\n"
                                           "print('ok')\n");
        // The script prints ok as its last step, so this also fails when Python stopped half-way
        // and left some of the fixtures unwritten.
        ASSERT_EQ(made, "ok\n");
    }

    static void TearDownTestSuite() {
        // Without a directory there is nothing to remove, and the command would be built with an
        // empty path.
        if (dir.empty()) return;
        EXPECT_EQ(std::system(("rm -rf " + dir).c_str()), 0);
    }

    static std::string path(const char *name) { return dir + "/" + name; }
    // Returns one console line without a newline, because run() takes its lines as separate
    // elements.
    static std::string readT(const char *variable) {
        return std::string(variable) + " = readfits(\"" + path("t.fits") + "\")";
    }
    static std::string writeTo(const char *name, const char *variable) {
        return "writefits \"" + path(name) + "\", " + variable;
    }
    // The lines and the console without echoes.
    static QStringList run(std::vector<std::string> lines) {
        // Echo is switched off first, so the returned lines hold output and messages but not the
        // typed commands.
        lines.insert(lines.begin(), "echo 0");
        return runProcedureLines(lines);
    }
};

std::string InPlaceProcedures::dir;

// The kind of the console value decides the kind of the card: 30 comes back as an int, 2.5 as a
// float and the text as a string with its comment. The array is refused in two console lines and
// leaves no NOTHING card, while the lines after it still run.
TEST_F(InPlaceProcedures, HeaderKeysKeepTheirKindInTheFile) {
    EXPECT_EQ(run({readT("a"), "setfitskey a, \"OBJECT\", \"M31\", \"target\"",
                   "setfitskey a, \"EXPTIME\", 30", "setfitskey a, \"SCALE\", 2.5",
                   "setfitskey a, \"NOTHING\", [1, 2]", writeTo("k.fits", "a")}),
              linesOf({"setfitskey: Argument 3", " is of wrong type"}));
    ASSERT_TRUE(fitsverifyAccepts(path("k.fits")));
    EXPECT_EQ(runPython("from astropy.io import fits\n"
                        "h = fits.getheader('" +
                        path("k.fits") +
                        "')\n"
                        "print(repr(h['OBJECT']), h.comments['OBJECT'])\n"
                        "print(type(h['EXPTIME']).__name__, h['EXPTIME'])\n"
                        "print(type(h['SCALE']).__name__, h['SCALE'])\n"
                        "print('NOTHING' in h)\n"),
              "'M31' target\nint 30\nfloat 2.5\nFalse\n");
}

// A key or value FITS cannot hold is refused with the key and the rule,
// the header as it was; valid keys (with - and _) are set as before, and
// the file written passes fitsverify.
TEST_F(InPlaceProcedures, SetfitskeyRefusesWhatAFitsCardCannotHold) {
    // These endings are shared by several expected messages; the start of each names the offending
    // key or the part of the card.
    const char *key = "holds characters other than the A-Z, 0-9, - and _ of FITS keys";
    const char *ascii = "holds characters outside printable ASCII, which a FITS card cannot hold";
    struct Case {
        const char *line;
        std::string message;
    };
    // Each line breaks a single rule. The lower-case key is refused and not raised to upper case,
    // and the last text has 19 characters, one more than allowed. The doubled backslashes pass \n
    // and \t on to the console, whose own strings turn them into control characters.
    const std::vector<Case> cases = {
        {"setfitskey a, \"OBJ'ECT\", \"M31\"", std::string("the key name \"OBJ'ECT\" ") + key},
        {"setfitskey a, \"A=B\", 1", std::string("the key name \"A=B\" ") + key},
        {"setfitskey a, \"exptime\", 1.5", std::string("the key name \"exptime\" ") + key},
        {"setfitskey a, \"TOOLONGKEY\", 1", "the key name \"TOOLONGKEY\" is longer than 8 characters"},
        {"setfitskey a, \"OBJECT\", \"two\\nlines\"", std::string("the text of OBJECT ") + ascii},
        {"setfitskey a, \"OBJECT\", \"fine\", \"tab\\there\"", std::string("the comment of OBJECT ") + ascii},
        {"setfitskey a, \"OBJECT\", \"0123456789012345678\"", "the text of OBJECT is longer than 18 characters"},
    };
    // Two valid keys are set before the refused lines, so the written file shows that later
    // refusals do not disturb cards already there.
    std::vector<std::string> lines = {readT("a"), "setfitskey a, \"DATE-OBS\", \"2024-01-02\"",
                                      "setfitskey a, \"A_B\", 3, \"a ~ comment\""};
    QStringList expected;
    for (const Case &c : cases) {
        lines.push_back(c.line);
        // One message is expected per refused line, in the same order, so a line that printed
        // nothing or printed twice would shift the list and fail.
        expected << QString::fromStdString("setfitskey: " + c.message);
    }
    lines.push_back(writeTo("refused.fits", "a"));
    EXPECT_EQ(run(lines), expected);
    ASSERT_TRUE(fitsverifyAccepts(path("refused.fits")));
    // The second print lists cards beyond the structural ones and the two valid keys. It must be
    // empty, which also proves that no refused line left an OBJECT card behind.
    EXPECT_EQ(runPython("from astropy.io import fits\n"
                        "h = fits.getheader('" + path("refused.fits") + "')\n"
                        "print(h['DATE-OBS'], h['A_B'], h.comments['A_B'])\n"
                        "print(sorted(k for k in h if k not in ('SIMPLE', 'BITPIX', 'NAXIS', "
                        "'NAXIS1', 'NAXIS2', 'EXTEND', 'DATE-OBS', 'A_B')))\n"),
              "2024-01-02 3 a ~ comment\n[]\n");
}

// The invalid 12 changes neither type nor values, so a still has -32 and a total of 21. With scale
// 0.5 and zero 100 the stored integer is (value - 100) / 0.5, which takes 1 to -198 and 6 to -188.
// In the byte case 300 wraps to 300 - 256 = 44, and -2.5 is cut to -2 and wraps to 254.
TEST_F(InPlaceProcedures, SetbitpixConvertsOrRefuses) {
    EXPECT_EQ(
        run({readT("a"), "setbitpix a, 12", "print getbitpix(a)", "print total(a)",
             "setbitpix a, 16, 0.5, 100", writeTo("b16.fits", "a"),
             // Truncated toward zero, then wrapped into the 8 unsigned bits.
             "b = [300.0, -2.5]", "setbitpix b, 8", "print b, /values", "setbitpix b, -128",
             "print getbitpix(b)"}),
        linesOf({"setbitpix: Invalid bitpix.", "-32", "    21", "    44\t   254\t", "", "-128"}));
    ASSERT_TRUE(fitsverifyAccepts(path("b16.fits")));
    // The file is read twice: once with scaling off, to see the stored integers and both scaling
    // cards, and once as a normal reader would, which must give back 1 to 6.
    EXPECT_EQ(runPython("from astropy.io import fits\n"
                        "f = fits.open('" +
                        path("b16.fits") +
                        "', do_not_scale_image_data=True)\n"
                        "h = f[0].header\n"
                        "print(h['BITPIX'], h['BSCALE'], h['BZERO'], f[0].data.tolist())\n"
                        "print(fits.getdata('" +
                        path("b16.fits") + "').tolist())\n"),
              "16 0.5 100 [[-198, -196, -194], [-192, -190, -188]]\n"
              "[[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]\n");
}

// With six arguments the one increment serves both axes; a seventh sets CDELT2 by itself. The file
// is read again before the second call, so that call also meets the CD matrix and CROTA2 and has
// to remove them.
TEST_F(InPlaceProcedures, SetwcsReplacesTheCdMatrix) {
    const std::string w = "w = readfits(\"" + path("h.fits") + "\")";
    EXPECT_EQ(run({w, "setwcs w, 10, 20, 150.0, 2.0, 0.5", writeTo("w6.fits", "w"), w,
                   "setwcs w, 10, 20, 150.0, 2.0, 0.5, 0.25", writeTo("w7.fits", "w")}),
              QStringList());
    for (const char *name : {"w6.fits", "w7.fits"}) ASSERT_TRUE(fitsverifyAccepts(path(name)));
    EXPECT_EQ(runPython("from astropy.io import fits\n"
                        "for n in ('w6.fits', 'w7.fits'):\n"
                        "    h = fits.getheader('" +
                        dir +
                        "/' + n)\n"
                        "    print([float(h[k]) for k in ('CRPIX1', 'CRPIX2', 'CRVAL1', 'CRVAL2',\n"
                        "                                'CDELT1', 'CDELT2')],\n"
                        "          [k in h for k in ('CD1_1', 'CD1_2', 'CD2_1', 'CD2_2',\n"
                        "                            'CROTA1', 'CROTA2')])\n"),
              "[10.0, 20.0, 150.0, 2.0, 0.5, 0.5] [False, False, False, False, False, False]\n"
              "[10.0, 20.0, 150.0, 2.0, 0.5, 0.25] [False, False, False, False, False, False]\n");
}

TEST_F(InPlaceProcedures, SetwcsDropsAPcMatrix) {
    // The increments alone map the pixels afterwards: a PC matrix left
    // behind would turn every position about the reference pixel.
    std::vector<std::string> lines;
    // Runs the same setwcs on both PC spellings, so dropping just one of them would fail for the
    // other file.
    for (const char *n : {"p", "q"}) {
        lines.push_back(std::string("w = readfits(\"") + path(n) + ".fits\")");
        lines.push_back("setwcs w, 2, 1, 150.0, -30.0, -0.002, 0.001");
        lines.push_back(writeTo((std::string(n) + "_out.fits").c_str(), "w"));
    }
    EXPECT_EQ(run(lines), QStringList());
    for (const char *name : {"p_out.fits", "q_out.fits"}) ASSERT_TRUE(fitsverifyAccepts(path(name)));
    // The reference header c is built with the same numbers and no matrix. Its sky positions at
    // the four corner pixels of the 3 x 2 image must agree with those of the written files to
    // 1e-12 degrees. The printed list names leftover matrix or rotation cards; the prefix PC
    // catches both spellings.
    EXPECT_EQ(runPython("import warnings\n"
                        "warnings.simplefilter('ignore')\n"
                        "import numpy as np\n"
                        "from astropy.io import fits\n"
                        "from astropy.wcs import WCS\n"
                        "c = fits.Header()\n"
                        "for k, v in [('NAXIS', 2), ('NAXIS1', 3), ('NAXIS2', 2),\n"
                        "             ('CTYPE1', 'RA---TAN'), ('CTYPE2', 'DEC--TAN'),\n"
                        "             ('CRPIX1', 2.0), ('CRPIX2', 1.0), ('CRVAL1', 150.0),\n"
                        "             ('CRVAL2', -30.0), ('CDELT1', -0.002), ('CDELT2', 0.001)]:\n"
                        "    c[k] = v\n"
                        "x, y = [1, 3, 1, 3], [1, 1, 2, 2]\n"
                        "want = np.array(WCS(c).all_pix2world(x, y, 1))\n"
                        "for n in ('p', 'q'):\n"
                        "    h = fits.getheader('" +
                        dir +
                        "/' + n + '_out.fits')\n"
                        "    got = np.array(WCS(h).all_pix2world(x, y, 1))\n"
                        "    print(n, np.abs(got - want).max() < 1e-12,\n"
                        "          [k for k in h if k.startswith(('PC', 'CD1_', 'CD2_', 'CROTA'))])\n"),
              "p True []\nq True []\n");
}

// Runs each short script and compares its whole output. The values follow from the image of 1 to
// 6, whose sum is 21: the centroid is 46/21 = 2.19048 in x and 36/21 = 1.71429 in y.
TEST_F(InPlaceProcedures, MeasuresLandInTheNamedVariables) {
    struct measureCase {
        std::vector<std::string> lines;
        QStringList expected;
    };
    // Clipping 0 to 3.5 with a replacement of 0 blanks the first row, so the limits are columns 1
    // to 3 and row 2. The calls of norm act on the result of the one before: (v - 1) / 5 sums to
    // 3, /total gives 1, /average makes the mean 1 and so the sum 6, and /unity brings the maximum
    // to 1. Clipping to 2 and 4 gives 2 + 2 + 3 + 4 + 4 + 4 = 19.
    const measureCase cases[] = {
        {{readT("a"), "cx = 0", "cy = 0", "centroid a, cx, cy", "print cx", "print cy"},
         linesOf({"2.19048", "1.71429"})},
        // A new name as an output argument becomes the variable, as a
        // function's does; a value there is refused with the procedure's name.
        {{readT("a"), "centroid a, zz", "print zz"}, linesOf({"2.19048"})},
        {{readT("a"), "centroid a, 5"}, linesOf({"centroid: Argument 2 must be a named variable"})},
        {{readT("a"), "clip a, 0, 3.5, 0", "x1 = 0", "x2 = 0", "y1 = 0", "y2 = 0",
          "limits a, x1, x2, y1, y2", "print x1, x2, y1, y2"},
         linesOf({"1", "3", "2", "2"})},
        // Two outputs fill only the first bounds; an all-zero array spans itself.
        {{readT("a"), "a = a * 0", "u = 5", "v = 5", "limits a, u, v", "print u, v"},
         linesOf({"1", "3"})},
        {{readT("n"), "norm n", "print total(n)", "norm n, /total", "print total(n)",
          "norm n, /average", "print total(n)", "norm n, /unity", "print max(n)"},
         linesOf({"     3", "     1", "     6", "     1"})},
        {{readT("m"), "clip m, 2, 4", "print total(m)"}, linesOf({"    19"})},
    };
    // The last line of the script is added to a failure, since the loop alone would not tell which
    // case it was.
    for (const measureCase &c : cases) EXPECT_EQ(run(c.lines), c.expected) << c.lines.back();
}

// A string array is changed element by element. Replacing a by aa gives aa, so inserted text is
// not searched again. The search text is a regular expression: [0-9]+ takes 22 as one match and
// leaves a single #. A number is refused by upper.
TEST_F(InPlaceProcedures, StringsChangeInPlace) {
    EXPECT_EQ(run({"s = \"abc\"", "upper s", "print s", "replace s, \"B\", \"x\"", "print s",
                   "lower s", "print s", "t = [\"ab\", \"cb\"]", "replace t, \"b\", \"-\"",
                   "print t", "s = \"a\"", "replace s, \"a\", \"aa\"", "print s", "r = \"x1y22z\"",
                   "replace r, \"[0-9]+\", \"#\"", "print r", "n = 5", "upper n"}),
              linesOf({"ABC", "AxC", "axc", "a-", "c-", "aa", "x#y#z", "upper: Argument 1",
                       " is of wrong type"}));
}

// Two swaps cancel out, which the total of 21 confirms, and the third leaves a swapped for the
// file. For bytes a swap has nothing to reverse, so three elements of 7 still sum to 21.
TEST_F(InPlaceProcedures, SwapbytesReversesEachElement) {
    EXPECT_EQ(run({readT("a"), "swapbytes a", "swapbytes a", "print total(a)", "swapbytes a",
                   writeTo("sw.fits", "a"), "b = bytearray(3, 1)", "b = b + 7", "swapbytes b",
                   "print total(b)"}),
              linesOf({"    21", "    21"}));
    // The expected image is made by reading little-endian floats as big-endian ones. The
    // comparison is on raw bytes, because swapped patterns are meaningless as numbers and a NaN
    // among them would not equal itself.
    EXPECT_EQ(runPython("import numpy as np\n"
                        "from astropy.io import fits\n"
                        "F = np.array([[1, 2, 3], [4, 5, 6]], dtype='f4')\n"
                        "d = fits.getdata('" +
                        path("sw.fits") +
                        "')\n"
                        "e = np.frombuffer(F.astype('<f4').tobytes(), '>f4').reshape(2, 3)\n"
                        "print(d.tobytes() == e.tobytes())\n"),
              "True\n");
}

// Degrees are the default, and /deg gives the same range. A value far outside is brought in as
// well: 1e12 less 2777777777 turns of 360 leaves 280. With /rad the turn is 2 pi, so -1 becomes
// 5.28319. The array stays at -32 bits. A literal is refused since there is no variable to store
// into, and a string for its type.
TEST_F(InPlaceProcedures, CirrangeWrapsNumbersAndArrays) {
    EXPECT_EQ(run({"x = -30.0",
                   "k = -30",
                   "z = 1e12",
                   "cirrange x",
                   "print x",
                   "cirrange k",
                   "print k",
                   "cirrange z",
                   "print z",
                   "y = -1.0",
                   "cirrange y, /rad",
                   "print y",
                   "d = 725.5",
                   "cirrange d, /deg",
                   "print d",
                   "c = [-30, 390]",
                   "cirrange c",
                   "print c, /values",
                   "print getbitpix(c)",
                   "cirrange 5",
                   "s = \"x\"",
                   "cirrange s"}),
              linesOf({"   330", "   330", "   280", "5.28319", "   5.5", "   330\t    30\t", "",
                       "-32", "cirrange: Argument 1 must be a named variable", "cirrange: Argument 1",
                       " is of wrong type"}));
}

// t.fits has neither CD1_2 nor CROTA2, so finding both in the written file shows that they came
// from w.
TEST_F(InPlaceProcedures, HeaderCopyFollowsTheSource) {
    const std::string w = "w = readfits(\"" + path("h.fits") + "\")";
    EXPECT_EQ(run({readT("a"), w, "copyheader a, w", writeTo("c.fits", "a")}), QStringList());
    EXPECT_EQ(runPython("from astropy.io import fits\n"
                        "h = fits.getheader('" +
                        path("c.fits") +
                        "')\n"
                        "print(h['CD1_2'], h['CROTA2'])\n"),
              "0.01 30.0\n");
}

// Calls the procedure bodies directly on variables built in the test, which allows checks on
// pointers and types that printed console lines cannot show.
class InPlaceFrame : public ProcedureTest {
protected:
    // Makes a single-row float array holding -1, 0, 1 and so on. The first value lies below the
    // range of cirrange and has to move, while 0 and 1 must stay.
    static int32_t arrayVariable(const char *name, txint64 n) {
        conValue v{};
        v.type = typeFits;
        v.fvalue = newTempFits();
        // The pixel memory is there only after create, so the fill loop has to follow it. EXPECT
        // is used because a function returning a value cannot hold an ASSERT.
        EXPECT_TRUE(v.fvalue->create(n, 1, Fits::R4));
        for (txint64 i = 0; i < n; ++i) v.fvalue->r4data[i] = static_cast<float>(i - 1);
        return makeVariable(name, v);
    }
};

// The row number links a name in the procedure table to its body. A row inserted further up shifts
// the later ones and fails here, and the numbers then have to be moved along with it.
TEST_F(InPlaceFrame, BodiesSitInTheRowsOfTheirProcedures) {
    const std::pair<int, const char *> rows[] = {
        {139, "centroid"},   {140, "upper"},      {141, "lower"},     {145, "norm"},
        {146, "clip"},       {188, "setfitskey"}, {189, "setbitpix"}, {191, "setwcs"},
        {194, "limits"},     {198, "swapbytes"},  {201, "replace"},   {220, "cirrange"},
        {222, "copyheader"}, {224, "setfitstype"}};
    for (const auto &r : rows) {
        EXPECT_STREQ(builtinProcedureTable[r.first].name, r.second);
        EXPECT_NE(procedureBodyOfRow(r.first), nullptr) << r.second;
    }
}

// The scalar runs without an option, in degrees: -90 becomes 270 and the variable keeps its name
// and type. For the array the trailing 2 selects radians, as the expected -1 + 2 pi shows.
TEST_F(InPlaceFrame, CirrangeKeepsTheVariableAndItsArray) {
    const int32_t x = realVariable("x", -90.0);
    const int32_t c = arrayVariable("c", 3);
    // The address is kept from before the call; a body that built a new array and stored it in the
    // variable would fail the comparison below.
    const Fits *array = row(c).fvalue;
    EXPECT_TRUE(call("cirrange", {variableNode(x)}));
    EXPECT_TRUE(call("cirrange", {variableNode(c)}, 2));
    EXPECT_EQ(variableName(x), "x");
    EXPECT_EQ(row(x).type, typeDbl);
    EXPECT_DOUBLE_EQ(row(x).dvalue, 270.0);
    // The array is wrapped where it stands.
    ASSERT_EQ(row(c).fvalue, array);
    EXPECT_FLOAT_EQ(array->r4data[0], static_cast<float>(-1.0 + 6.283185307179586));
    EXPECT_FLOAT_EQ(array->r4data[1], 0.0f);
    EXPECT_FLOAT_EQ(array->r4data[2], 1.0f);
}

// An option value of 2 sets the binary table kind, whereas 3 changes nothing. The calls return
// true in both cases, so the outcome has to be read from the extension kind and not from the
// result.
TEST_F(InPlaceFrame, SetfitstypeTakesExactlyOneOption) {
    Fits image;
    ASSERT_TRUE(image.create(2, 2, Fits::R4));
    davaveType element;
    element.type = typeFits;
    element.fvalue = &image;
    // Both image elements come from the same Fits object, yet they take different kinds below, so
    // the list must hold separate copies. The number between them checks that elements of another
    // type are passed over.
    const int32_t list = listVariable("l", {element, davaveType(3), element});
    const int32_t a = arrayVariable("a", 2);
    davaveTypeList &elements = *row(list).txarrvalue;

    EXPECT_TRUE(call("setfitstype", {variableNode(a)}, 2));
    EXPECT_EQ(row(a).fvalue->extensionKind, Fits::ExtBinTable);
    EXPECT_TRUE(call("setfitstype", {variableNode(a)}, 3));
    EXPECT_EQ(row(a).fvalue->extensionKind, Fits::ExtBinTable);

    // The list index counts from 0 here: 2 changes elements[2], and elements[0] keeps its image
    // kind.
    EXPECT_TRUE(call("setfitstype", {variableNode(list), intNode(2)}, 2));
    EXPECT_EQ(elements[0]->fvalue->extensionKind, Fits::ExtImage);
    EXPECT_EQ(elements[2]->fvalue->extensionKind, Fits::ExtBinTable);
    // Index 7 lies past the three elements and is accepted without a change to the list type or a
    // failure result. The next call gives no index and reaches the images throughout the list.
    EXPECT_TRUE(call("setfitstype", {variableNode(list), intNode(7)}, 2));
    EXPECT_TRUE(call("setfitstype", {variableNode(list)}, 2));
    EXPECT_EQ(elements[0]->fvalue->extensionKind, Fits::ExtBinTable);
    EXPECT_EQ(elements[1]->type, typeCon);
}

// A reader on another thread that holds the read side of the data lock
// never meets an array, string array or list that an in-place procedure is
// changing (meant to run under ThreadSanitizer and AddressSanitizer).
TEST(InPlaceConcurrency, ReadersUnderTheReadLockSeeWholeValues) {
    // The thread works on these by reference, so it is joined before the test returns.
    std::atomic<bool> done{false};
    std::atomic<long> passes{0};
    // Keeps the reads from being optimised away.
    std::atomic<double> observed{0.0};
    std::thread reader([&] {
        double sink = 0.0;
        while (!done.load()) {
            // Taken anew on every pass and dropped at its end. Holding it across passes would keep
            // the writer out until done is set, and done is set after the writer has finished.
            DataReadLocker lock(&dataLock());
            const int32_t n = variableSlotCount();
            for (int32_t i = 0; i < n; ++i) {
                const txString &name = variableName(i);
                // Reads just the variables changed by the script below; other rows in the table
                // are left alone.
                if (name != "a" && name != "c" && name != "t") continue;
                const conValue &v = peekVariableRow(i);
                if (v.type == typeFits && v.fvalue) {
                    v.fvalue->forEachValue([&](double x) { sink += x; });
                } else if (v.type == typeStrarr && v.arrvalue) {
                    // The characters are read one by one, so a string being replaced at the same
                    // moment would be caught by the sanitizers.
                    for (const txString &s : *v.arrvalue)
                        for (const char ch : s) sink += ch;
                }
            }
            passes.fetch_add(1);
        }
        observed.store(sink);
    });
    while (passes.load() == 0) std::this_thread::yield();
    // Each round changes the pixel type there and back, which the small whole numbers survive, so
    // the total stays 21. cirrange alters c in the first round and then finds 330 and 30 already
    // in range. The two replaces turn both strings into bb and then aa, and the last one outside
    // the loop leaves bb twice.
    const QStringList lines = runProcedureLines(
        {"echo 0", "a = [[1, 2, 3], [4, 5, 6]]", "c = [-30, 390]", "t = [\"aa\", \"ba\"]",
         "for (i = 0; i < 1000; i++) { setbitpix a, -64; setbitpix a, -32; cirrange c; "
         "replace t, \"a\", \"b\"; replace t, \"b\", \"a\" }",
         "replace t, \"a\", \"b\"", "print total(a)", "print getbitpix(a)", "print c, /values",
         "print t"});
    // Set before the join, since the reader leaves its loop on this flag alone.
    done.store(true);
    reader.join();
    EXPECT_EQ(lines, linesOf({"    21", "-32", "   330\t    30\t", "", "bb", "bb"}));
    EXPECT_GT(passes.load(), 0);
}

} // namespace
