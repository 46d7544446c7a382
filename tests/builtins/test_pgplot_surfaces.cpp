// Captured surfaces: GIF, VGIF and TPNG files, and the /WINDOWS bridge with
// a recording screen driver installed by the test.
#include "pgplot_checks.h"
#include "test_procedures_harness.h"

#include <cmath>
#include <atomic>
#include <deque>
#include <thread>

#include <dirent.h>

#include <cpgplot.h>

#include "pgplotRouter.h"

namespace {

using lines = std::vector<std::string>;

// One file type to check. The expected string is matched as a prefix of what summary() prints; the
// numbers after it, the extent of the green pixels and a count of others, are parsed separately so
// they can have a tolerance.
struct surfaceCase {
    const char *device;
    const char *file;
    const char *expected; // width height mode red-rows red-across
    // Centre of the green mark in image pixels, a quarter of the width and of the height: 200, 150
    // of 800 x 600 in landscape and 150, 200 of 600 x 800 in portrait.
    int greenX, greenY;
};

TEST(PgplotSurfaces, FileTypesDrawThePictureOfPng) {
    const surfaceCase cases[] = {
        {"l.gif/GIF", "l.gif", "800 600 P 299-300 1", 200, 150},
        {"lv.gif/VGIF", "lv.gif", "600 800 P 399-400 1", 150, 200},
        {"t.png/TPNG", "t.png", "800 600 RGBA 299-300 1", 200, 150},
    };
    const std::string dir = plotDirectory();
    for (const surfaceCase &c : cases) {
        // A file left by an earlier run would let the checks pass without anything being drawn.
        unlink((dir + "/" + c.file).c_str());
        EXPECT_EQ(plotConsole("pgbeg 0, \"" + dir + "/" + c.device + "\", 1, 1\n" + drawing),
                  lines{})
            << c.device;
        const std::string s = plotPython("summary('" + dir + "/" + c.file + "')\n");
        const std::string head = c.expected;
        EXPECT_EQ(s.substr(0, head.size()), head) << c.device << ": " << s;
        // The -1 values survive when sscanf cannot parse the tail, and then the lower bounds (198
        // or 148) and the zero count fail instead of reading uninitialised memory.
        int x0 = -1, y0 = -1, x1 = -1, y1 = -1, others = -1;
        // The min keeps the pointer inside the string when the summary is shorter than the
        // expected head; sscanf then sees an empty string.
        std::sscanf(s.c_str() + std::min(s.size(), head.size()), " %d,%d-%d,%d %d", &x0, &y0, &x1,
                    &y1, &others);
        EXPECT_GE(x0, c.greenX - 2) << c.device;
        EXPECT_LE(x1, c.greenX + 2) << c.device;
        EXPECT_GE(y0, c.greenY - 2) << c.device;
        EXPECT_LE(y1, c.greenY + 2) << c.device;
        EXPECT_EQ(others, 0) << c.device;
    }
    // GIFs hold at most 256 colours; the transparent PNG is clear on its
    // background and opaque on the line.
    EXPECT_EQ(plotPython("im = Image.open('" + dir + "/l.gif')\n"
                         "print(im.format, len(im.getcolors(256)) <= 256)\n"
                         "im, a = pixels('" + dir + "/t.png')\n"
                         "alpha = a[:, :, 3]\n"
                         "red = (a[:, :, 0] - np.maximum(a[:, :, 1], a[:, :, 2])) > 50\n"
                         "bg = (a[:, :, 0] == 255) & (a[:, :, 1] == 255) & (a[:, :, 2] == 255)\n"
                         "print(int(alpha[0, 0]), int(alpha[red].min()), int(alpha[300, 400]))\n"
                         "print(int((alpha == 0).sum()) == int(((alpha == 0) | bg).sum()))\n"),
              "GIF True\n0 255 255\nTrue");
}

TEST(PgplotSurfaces, GifOfManyColoursKeepsItsBackground) {
    // Antialiased text and a filled circle in several colours give more than
    // 256 colours: the palette is quantised, white stays white.
    const std::string file = plotDirectory() + "/many.gif";
    // Fifteen circles of radius 0.5 in colour indices 1 to 15 are spaced 0.6 apart, from 0.6 to 9,
    // so neighbours overlap and their edges blend over one another as well as over the background.
    EXPECT_EQ(plotConsole("pgbeg 0, \"" + file + "/GIF\", 1, 1\npgenv 0, 10, 0, 10, 0, 0\n"
                          "pglab \"x\", \"y\", \"many colours\"\n"
                          "for (i = 1; i < 16; i++) { pgsci i; pgcirc i * 0.6, 5, 0.5; }\npgend\n"),
                  lines{});
    // Pixel (0, 0) lies in the margin outside the frame and must still be exact white after
    // quantising. PIL's getcolors(256) returns None above 256 entries, so len() would raise there;
    // more than 64 used entries shows that the blended shades were kept.
    EXPECT_EQ(plotPython("im = Image.open('" + file + "')\n"
                         "print(im.format, im.size, im.convert('RGB').getpixel((0, 0)), len(im.getcolors(256)) > 64)\n"),
              "GIF (800, 600) (255, 255, 255) True");
}

TEST(PgplotSurfaces, PagesAreNumberedAndScratchFilesGo) {
    const std::string dir = plotDirectory() + "/pages";
    std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str());
    const std::string scratch = dir + "/tmp";
    mkdir(scratch.c_str(), 0755);
    // The second pgenv starts a new page, which is what gives the second file. TMPDIR points at a
    // directory listed below, so a scratch file left behind would appear as an extra name.
    EXPECT_EQ(plotConsole("pgbeg 0, \"" + dir + "/mp.gif/GIF\", 1, 1\n"
                          "pgenv 0, 1, 0, 1, 0, 0\npgenv 0, 1, 0, 1, 0, 0\npgend\n",
                          "TMPDIR=" + scratch),
              lines{});
    std::vector<std::string> names;
    // Both directories go into one list. The scratch directory lies inside the first, so "tmp"
    // itself is an expected entry, while anything inside it is not.
    for (const std::string &d : {dir, scratch}) {
        if (DIR *h = opendir(d.c_str())) {
            while (const dirent *e = readdir(h))
                if (e->d_name[0] != '.') names.push_back(e->d_name);
            closedir(h);
        }
    }
    // readdir returns entries in no defined order, so they are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (lines{"mp_0000.gif", "mp_0001.gif", "tmp"}));
    EXPECT_EQ(plotPython("print(Image.open('" + dir + "/mp_0001.gif').size)\n"), "(800, 600)");
}

// ---- The /WINDOWS bridge -----------------------------------------------------------------

struct cursorAnswer {
    // Returned to the caller as the first character of chr.
    char key;
    float x, y; // device pixels
};

// What the fake screen driver was asked, in order. Entry i of opcodes belongs to entry i of
// buffers, and handOffs pairs with handOffSizes in the same way. A test that clears opcodes alone
// loses the first pairing and must not look up buffers by opcode index afterwards.
struct recordingDriver {
    std::vector<int> opcodes;
    std::vector<std::vector<float>> buffers;
    std::vector<std::vector<uint32_t>> handOffs;
    // Width and height packed as width * 10000 + height, so 640 x 450 is 6400450; the height has
    // to stay below 10000.
    std::vector<int> handOffSizes;
    // Consumed from the front, one for each cursor read. Once it is empty, a read is answered with
    // X at the position it started from.
    std::deque<cursorAnswer> answers;
    // A function of the last picture handed off, asked when a cursor is read.
    cursorAnswer (*answerFromPicture)(const recordingDriver &) = nullptr;
    // Number of windows opened so far; opcode 9 increments it first, so the first window is number
    // 1.
    int windows = 0;
};

// The driver entry points are plain functions without a context argument, so they find the current
// test's recorder here. It must be set whenever they can be called, because neither checks for
// null.
recordingDriver *driver = nullptr;

// Stands in for a screen driver: ifunc holds the opcode, and rbuf carries arguments in and answers
// out. Six floats are copied whatever the opcode is, so the caller's buffer must hold at least
// that many.
void recordingEntry(int *ifunc, float *rbuf, int *nbuf, char *chr, int *lchr, int) {
    recordingDriver &d = *driver;
    d.opcodes.push_back(*ifunc);
    // Copied before the switch, since the answers overwrite rbuf and the tests check the values
    // that were passed in.
    d.buffers.emplace_back(rbuf, rbuf + 6);
    switch (*ifunc) {
    // Ranges as pairs of minimum and maximum, where -1 stands for no limit. The last pair allows
    // colour indices 0 to 255.
    case 2:
        rbuf[0] = 0;
        rbuf[1] = -1;
        rbuf[2] = 0;
        rbuf[3] = -1;
        rbuf[4] = 0;
        rbuf[5] = 255;
        *nbuf = 6;
        break;
    // The surface size as ranges, 640 x 450. The tests depend on it: a window of 0 to 10 over the
    // full surface has 64 pixels per unit across and 45 up.
    case 6:
        rbuf[0] = 0;
        rbuf[1] = 640;
        rbuf[2] = 0;
        rbuf[3] = 450;
        *nbuf = 4;
        break;
    // Opening a window answers with its number and then 1 for success.
    case 9:
        rbuf[0] = static_cast<float>(++d.windows);
        rbuf[1] = 1;
        *nbuf = 2;
        break;
    // On entry rbuf[0] and rbuf[1] hold the starting position, which is the default answer
    // together with X. A picture function takes precedence over the queued answers.
    case 17: {
        cursorAnswer a{'X', rbuf[0], rbuf[1]};
        if (d.answerFromPicture) {
            a = d.answerFromPicture(d);
        } else if (!d.answers.empty()) {
            a = d.answers.front();
            d.answers.pop_front();
        }
        rbuf[0] = a.x;
        rbuf[1] = a.y;
        chr[0] = a.key;
        *lchr = 1;
        *nbuf = 2;
        break;
    }
    // Other opcodes, such as 11 for a new page and 10 for closing, are only recorded.
    default: break;
    }
}

void recordingHandOff(const uint32_t *pixels, int width, int height) {
    driver->opcodes.push_back(-1); // a hand-off, in order with the opcodes
    // A dummy entry keeps buffers in step with opcodes.
    driver->buffers.emplace_back(6, 0.0f);
    // Pixels are read as height rows of width values without padding. The copy keeps the picture
    // as it stood at this moment, whatever is drawn later.
    driver->handOffs.emplace_back(pixels, pixels + static_cast<size_t>(width) * height);
    driver->handOffSizes.push_back(width * 10000 + height);
}

// Routes /WINDOWS to the recording driver for the length of one test, so the tests can check both
// the order of driver calls and the pixels handed off.
class PgplotWindows : public ProcedureTest {
protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        procedureTestApplication();
        recorder = recordingDriver{};
        // Set before the driver is installed, because recordingEntry dereferences it at once.
        driver = &recorder;
        pgRouterInstallWindowsDriver(recordingEntry, recordingHandOff);
    }
    void TearDown() override {
        // Ending the plot can still send a last hand-off and a close to the driver, so this comes
        // first, while the functions are installed and the pointer is valid.
        pgRouterEnd();
        pgRouterInstallWindowsDriver(nullptr, nullptr);
        driver = nullptr;
        ProcedureTest::TearDown();
    }
    size_t handOffCount() const {
        return static_cast<size_t>(std::count(recorder.opcodes.begin(), recorder.opcodes.end(), -1));
    }
    recordingDriver recorder;
};

TEST_F(PgplotWindows, OpenDrawBufferAndClose) {
    runProcedureLines({"pgbeg 0, \"/WINDOWS\", 1, 1"});
    ASSERT_GE(recorder.opcodes.size(), 3u);
    // Open, ask for the size, begin the page. The third call's arguments, checked next, show that
    // the size answered by opcode 6 came back as the page size.
    EXPECT_EQ(std::vector<int>(recorder.opcodes.begin(), recorder.opcodes.begin() + 3),
              (std::vector<int>{9, 6, 11}));
    EXPECT_EQ(recorder.buffers[2][0], 640.0f);
    EXPECT_EQ(recorder.buffers[2][1], 450.0f);

    // Only what pgenv causes is counted from here. Buffers are kept, so their indices no longer
    // match opcodes in the rest of this test.
    recorder.handOffs.clear();
    recorder.opcodes.clear();
    runProcedureLines({"pgenv 0, 10, 0, 10, 0, 0"});
    ASSERT_EQ(recorder.handOffs.size(), 1u);
    EXPECT_EQ(recorder.handOffSizes[0], 640 * 10000 + 450);
    const std::vector<uint32_t> &picture = recorder.handOffs[0];
    // The mask drops the top byte, so only red, green and blue are compared.
    EXPECT_EQ(picture[0] & 0xffffffu, 0x000000u);
    // The frame: the bottom-left corner of the viewport is white.
    float x1, x2, y1, y2;
    cpgqvp(3, &x1, &x2, &y1, &y2);
    // cpgqvp with unit 3 gives device pixels with y upwards, while picture rows run downwards from
    // the top, hence 450 - y1.
    const int col = static_cast<int>(std::lround(x1)), row = 450 - static_cast<int>(std::lround(y1));
    // Rounding can put the corner one pixel off, so the 3 x 3 neighbourhood is searched.
    bool white = false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if ((picture[static_cast<size_t>(row + dy) * 640 + col + dx] & 0xffffffu) == 0xffffffu)
                white = true;
    EXPECT_TRUE(white);

    recorder.handOffs.clear();
    // Three lines inside pgbbuf and pgebuf have to arrive as a single picture, not one for each
    // line.
    runProcedureLines({"pgbbuf", "pgline 2, [1, 2], [1, 2]", "pgline 2, [1, 2], [2, 3]",
                       "pgline 2, [1, 2], [3, 4]", "pgebuf"});
    EXPECT_EQ(recorder.handOffs.size(), 1u);

    EXPECT_EQ(runProcedureLines({"v = \"\"", "n = 0", "pgqinf \"TYPE\", v, n", "print v",
                                 "pgqinf \"CURSOR\", v, n", "print v", "lo = 0", "hi = 0",
                                 "pgqcol lo, hi", "print hi"}),
              (QStringList{"WINDOWS", "YES", "255"}));

    recorder.opcodes.clear();
    runProcedureLines({"pgend"});
    ASSERT_GE(recorder.opcodes.size(), 2u);
    // The final picture is handed off before the window is closed, so the -1 stands directly
    // before the 10.
    EXPECT_EQ(recorder.opcodes.back(), 10);
    EXPECT_EQ(recorder.opcodes[recorder.opcodes.size() - 2], -1);
}

TEST_F(PgplotWindows, PlotsOpenTheScreenDevice) {
    runProcedureLines({"plotdevice = \"/WINDOWS\"", "plot [1, 2, 3], /noclose"});
    ASSERT_FALSE(recorder.handOffs.empty());
    EXPECT_EQ(recorder.opcodes.front(), 9);
    // With /noclose the last event is the hand-off and no close follows; the second plot, without
    // the keyword, has to end with opcode 10.
    EXPECT_EQ(recorder.opcodes.back(), -1);
    // The picture shows the frame: white pixels on black.
    const std::vector<uint32_t> &picture = recorder.handOffs.back();
    // Compared over all 32 bits, so the top byte of a white pixel must be 0xff as well.
    EXPECT_GT(std::count(picture.begin(), picture.end(), 0xffffffffu), 1000);
    recorder.opcodes.clear();
    runProcedureLines({"plot [3, 2, 1]"});
    ASSERT_GE(recorder.opcodes.size(), 2u);
    EXPECT_EQ(recorder.opcodes.back(), 10);
}

TEST_F(PgplotWindows, CursorReadsWorldPositions) {
    // The window 0 to 10 covers the whole 640 x 450 surface, so pixel 320, 225 is read back as
    // world 5, 5.
    recorder.answers = {{'A', 320, 225}, {'q', 0, 0}, {'X', 10, 10}};
    EXPECT_EQ(runProcedureLines({"pgbeg 0, \"/WINDOWS\", 1, 1", "pgsvp 0, 1, 0, 1",
                                 "pgswin 0, 10, 0, 10", "x = 1", "y = 1", "ch = \"\"",
                                 "k = pgcurs(x, y, ch)", "print k", "print x", "print y",
                                 "print ch", "pgband 2, 0, 2, 3, x, y, ch", "print ch",
                                 "k = pgcurs(x, y, ch)", "print ch"}),
              (QStringList{"1", "     5", "     5", "A", "q", "X"}));
    // Collects the arguments of the cursor reads; this works because opcodes and buffers have not
    // been cleared since the test began.
    std::vector<std::vector<float>> reads;
    for (size_t i = 0; i < recorder.opcodes.size(); ++i)
        if (recorder.opcodes[i] == 17) reads.push_back(recorder.buffers[i]);
    ASSERT_EQ(reads.size(), 3u);
    // The start position 1, 1 in pixels: 1 * 64 and 1 * 45. The fifth value is the band mode, 0
    // for pgcurs.
    EXPECT_FLOAT_EQ(reads[0][0], 64.0f);
    EXPECT_FLOAT_EQ(reads[0][1], 45.0f);
    EXPECT_FLOAT_EQ(reads[0][4], 0.0f);
    // Band mode 2 from the reference (2, 3); posn 0 starts at the last
    // cursor position (5, 5).
    EXPECT_FLOAT_EQ(reads[1][2], 128.0f);
    // The reference's y of 3 is 3 * 45 = 135, as its x of 2 is 2 * 64 = 128.
    EXPECT_FLOAT_EQ(reads[1][3], 135.0f);
    EXPECT_FLOAT_EQ(reads[1][4], 2.0f);
    EXPECT_FLOAT_EQ(reads[1][0], 320.0f);
    // Every read was preceded by a hand-off of the current picture.
    for (size_t i = 0; i < recorder.opcodes.size(); ++i)
        if (recorder.opcodes[i] == 17) {
            EXPECT_EQ(recorder.opcodes[i - 1], -1);
        }
}

// The answer is the pixel of the green dot in the last picture handed off.
cursorAnswer greenDot(const recordingDriver &d) {
    const std::vector<uint32_t> &p = d.handOffs.back();
    // Sums of the green pixels' columns and rows; their mean gives the dot's centre to a fraction
    // of a pixel.
    double sx = 0, sy = 0, n = 0;
    for (int row = 0; row < 450; ++row)
        for (int col = 0; col < 640; ++col) {
            const uint32_t v = p[static_cast<size_t>(row) * 640 + col];
            const int r = (v >> 16) & 0xff, g = (v >> 8) & 0xff;
            // White, grey and black have equal red and green and drop out, while partly blended
            // edge pixels of the dot still count.
            if (g - r > 50) {
                sx += col;
                sy += row;
                ++n;
            }
        }
    // Avoids dividing by zero; the X it returns makes the round-trip test fail on the key.
    if (n == 0) return {'X', 0, 0};
    // Rows count downwards and cursor positions upwards, so y is turned round.
    return {'a', static_cast<float>(sx / n), static_cast<float>(450 - sy / n)};
}

TEST_F(PgplotWindows, CursorRoundTripThroughThePicture) {
    recorder.answerFromPicture = greenDot;
    const QStringList out = runProcedureLines(
        {"pgbeg 0, \"/WINDOWS\", 1, 1", "pgsvp 0, 1, 0, 1", "pgswin 0, 10, 0, 10", "pgsci 3",
         "pgpt1 2.5, 7.5, -1", "x = 0", "y = 0", "ch = \"\"", "k = pgcurs(x, y, ch)",
         "print x, y", "print ch"});
    ASSERT_EQ(out.size(), 3) << out.join("|").toStdString();
    // A pixel and a half of tolerance in world units, about 0.023 across and 0.033 up.
    EXPECT_NEAR(out[0].toDouble(), 2.5, 10.0 / 640 * 1.5);
    EXPECT_NEAR(out[1].toDouble(), 7.5, 10.0 / 450 * 1.5);
    EXPECT_EQ(out[2], "a");
}

TEST_F(PgplotWindows, PointListsFromTheCursor) {
    // Turns world positions into the pixels the driver answers with: 2.1, 5 becomes 134.4, 225.
    auto at = [](char key, float x, float y) { return cursorAnswer{key, x * 64.0f, y * 45.0f}; };
    // For pglcur, A appends and D removes the latest point: 1, 2, drop 2, 3 leaves 1, 3. pgncur
    // keeps its points sorted by x, so 3, 1, 2 becomes 1, 2, 3, and D at 2.1 removes the nearest,
    // 2, again leaving 1, 3.
    recorder.answers = {at('A', 1, 1), at('A', 2, 2), at('D', 0, 0), at('A', 3, 3), at('X', 0, 0),
                        // pgncur: A at x = 3, 1, 2, D near 2, X
                        at('A', 3, 5), at('A', 1, 5), at('A', 2, 5), at('D', 2.1f, 5),
                        at('X', 0, 0)};
    // Array a starts as 16-bit integers, yet both arrays must come back with bitpix -32, since the
    // cursor routines work on floats.
    EXPECT_EQ(runProcedureLines(
                  {"pgbeg 0, \"/WINDOWS\", 1, 1", "pgsvp 0, 1, 0, 1", "pgswin 0, 10, 0, 10",
                   "a = fits(10)", "b = fits(10)", "setbitpix a, 16", "m = 0",
                   "pglcur 10, m, a, b", "print m", "print a[1], a[2], b[1], b[2]",
                   "print getbitpix(a), getbitpix(b)", "m = 0", "pgncur 10, m, a, b, 3", "print m",
                   "print a[1], a[2]"}),
              (QStringList{"2", "     1", "     3", "     1", "     3", "-32", "-32", "2", "     1",
                           "     3"}));
}

} // namespace

namespace {

// The cursor routines change their arrays only through the frame's
// write-back: a viewer reading them under the read side of the data lock
// (the variables it was told about, by index, as the main window does)
// never sees a half-changed array. Run under TSan to see races.
TEST(PgplotLocks, CursorArraysChangeOnlyUnderTheWriteLock) {
    procedureTestApplication();
    // Variable indices of a and b, -1 until the interpreter has announced them.
    std::atomic<int> arrays[2] = {{-1}, {-1}};
    QObject receiver;
    // The slot runs in this thread, where receiver lives, and the emitting interpreter thread
    // waits for it. The loop below must therefore keep processing events, or the interpreter would
    // stall.
    const QMetaObject::Connection connection = QObject::connect(
        &davave_thread::instance(), &davave_thread::davaveVar, &receiver,
        [&arrays](int index) {
            // The emitter is blocked while this lock is requested, so it must not hold the write
            // lock when it emits.
            DataReadLocker lock(&dataLock());
            const std::string name = variableName(index);
            if (name == "a") arrays[0] = index;
            if (name == "b") arrays[1] = index;
        },
        Qt::BlockingQueuedConnection);
    std::atomic<bool> done{false};
    QStringList out;
    // out is written only by this thread and read after the join, so it needs no lock of its own.
    std::thread interpreter([&] {
        out = runProcedureLines(
            {"pgbeg 0, \"/null\", 1, 1", "a = [1, 2, 3]", "b = [1, 2, 3]", "m = 0",
             "for (i = 0; i < 1000; i++) { setbitpix a, 16; setbitpix b, 16; pglcur 3, m, a, b; }",
             "print getbitpix(a), m", "pgend"});
        done = true;
    });
    long reads = 0;
    while (!done.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        // Taken after the events are processed and released at the end of each pass, which lets
        // the interpreter get the write lock in between.
        DataReadLocker lock(&dataLock());
        for (const std::atomic<int> &index : arrays) {
            if (index.load() < 0) continue;
            const conValue &v = variableRow(index.load());
            if (v.type != typeFits || !v.fvalue) continue;
            double sum = 0;
            for (txint64 i = 0; i < v.fvalue->elementCount; ++i) sum += v.fvalue->valueAt(i);
            // The elements are 1, 2 and 3 in 16-bit and in float form alike, so any other sum
            // means a half-converted array was seen.
            EXPECT_EQ(sum, 6.0);
            ++reads;
        }
    }
    interpreter.join();
    QObject::disconnect(connection);
    EXPECT_EQ(out, (QStringList{"-32", "0"}));
    // Guards against a pass in which the loop never saw either array and so checked nothing.
    EXPECT_GT(reads, 0);
}

} // namespace
