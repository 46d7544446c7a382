// The plane averages, extremes and sums through the C++ API: sums bit for
// bit against a plain loop in plane order, progress reports and the
// interrupt flag (on a worker thread, and on the application's thread,
// which does not read it), and the file averages with an interrupt.
#include <gtest/gtest.h>
#include "test_dir.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Fits.h"
#include "cubeBuiltins.h"
#include "cubeStats.h"
#include "davave_thread.h"
#include "txStringList.h"

namespace {

// Runs f on a thread of its own (which reads the interrupt flag) and waits.
template <typename F> void onWorker(F &&f) {
    // The join comes before the return, so callables that capture locals by reference stay valid,
    // and whatever they wrote (results, log entries) can be read without a lock once onWorker
    // returns.
    std::thread t(std::forward<F>(f));
    t.join();
}

// Records the progress reports while alive; when `at` is reached, the
// operation interrupt flag is set.
class ProgressLog {
public:
    // The default trigger is the lowest int, which no expected report equals, so a plain
    // ProgressLog only records. The connection names no context object, so Qt runs the lambda
    // directly on the thread that emits the signal. The vectors are therefore filled by the worker
    // and should be read only after onWorker has joined it.
    explicit ProgressLog(int setFlagAt = std::numeric_limits<int>::min()) : at_(setFlagAt) {
        connection_ = QObject::connect(&davave_thread::instance(), &davave_thread::davaveProgress,
                                       [this](int value, const QString &text) {
                                           values.push_back(value);
                                           texts.push_back(text.toStdString());
                                           // The flag is raised inside the emission itself, so it
                                           // is already set when the operation carries on after
                                           // this report. That makes the stopping point
                                           // repeatable.
                                           if (value == at_) operationInterruptFlag = 1;
                                       });
    }
    ~ProgressLog() {
        // The lambda holds `this`, so the connection must end before the vectors go. The flag is
        // global, and clearing it here keeps an interrupt from leaking into the next block or
        // test.
        QObject::disconnect(connection_);
        operationInterruptFlag = 0;
    }
    std::vector<int> values;
    std::vector<std::string> texts;

private:
    int at_;
    QMetaObject::Connection connection_;
};

// A cube of nx x ny x nz with value(x, y, z) (0-based) stored.
template <typename V> Fits makeCube(int type, int nx, int ny, int nz, V value) {
    Fits c;
    EXPECT_TRUE(c.create(nx, ny, nz, type));
    // x runs fastest, then y, then z, and value is called exactly once per pixel. Callers that
    // pass a random generator rely on this fixed order to get the same cube in each run.
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                const txint64 i = c.pixelIndex(x, y, z);
                switch (type) {
                case Fits::I1:
                    c.i1data[i] = static_cast<uint8_t>(value(x, y, z));
                    break;
                case Fits::I2:
                    c.i2data[i] = static_cast<int16_t>(value(x, y, z));
                    break;
                case Fits::R4:
                    c.r4data[i] = static_cast<float>(value(x, y, z));
                    break;
                case Fits::R8:
                    c.r8data[i] = value(x, y, z);
                    break;
                }
            }
    return c;
}

// A full run reports -n1 first and then 1, 2, ... up to last: expectedReports(7, 2) is -7, 1, 2.
// For an interrupted run the caller appends the closing 0 itself.
std::vector<int> expectedReports(int n1, int last) {
    std::vector<int> v{-n1};
    for (int k = 1; k <= last; ++k) v.push_back(k);
    return v;
}

TEST(CubeAverage, ProgressAndInterrupt) {
    // The three axis lengths differ so that the reports show what they count: 7 steps follow the
    // first axis, not the 5 rows or the 3 planes.
    const Fits c = makeCube(Fits::R4, 7, 5, 3, [](int x, int y, int z) { return x + y + z; });
    {
        ProgressLog log;
        bool ok = false;
        Fits r;
        onWorker([&] { ok = cube_avg(c, r, 1, 0); });
        EXPECT_TRUE(ok);
        EXPECT_EQ(log.values, expectedReports(7, 7));
        for (const std::string &t : log.texts) EXPECT_EQ(t, "");
    }
    for (int op = 0; op < 3; ++op) {
        ProgressLog log(2);
        // ok starts as the opposite of the expected result, so the check below passes only if the
        // operation really returned false.
        bool ok = true;
        Fits r;
        onWorker([&] {
            ok = op == 0   ? cube_avg(c, r, 1, 0)
                 : op == 1 ? cube_avg_ignore(c, r, 0.0)
                           : cube_avg_range(c, r, 1, 3, 0.0);
        });
        EXPECT_FALSE(ok) << op;
        std::vector<int> want = expectedReports(7, 2);
        // Interrupted at report 2, the whole sequence is -7, 1, 2, 0: no step 3 follows, and the 0
        // closes the progress display.
        want.push_back(0);
        EXPECT_EQ(log.values, want) << op;
    }
    {
        // The sum stops silently: no reports at all.
        ProgressLog log;
        // Set after the log is built and before the worker starts, so the sum meets the flag from
        // the beginning. The log's destructor clears it again.
        operationInterruptFlag = 1;
        bool ok = true;
        Fits r;
        onWorker([&] { ok = r.sumPlanes(c, 1, 0); });
        EXPECT_FALSE(ok);
        EXPECT_TRUE(log.values.empty());
    }
}

TEST(CubeAverage, ApplicationThreadDoesNotReadTheFlag) {
    int argc = 1;
    // QCoreApplication keeps referring to argc and argv, so these locals are declared before app
    // and outlive it. The name is a writable array because argv holds non-const pointers.
    char name[] = "test_cube";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const Fits c = makeCube(Fits::R4, 4, 3, 2, [](int x, int, int z) { return x + 10 * z; });
    ProgressLog log;
    operationInterruptFlag = 1;
    Fits r;
    // Called directly instead of through onWorker: this thread created the QCoreApplication, and
    // although the flag is already set the average must run through all 4 steps.
    EXPECT_TRUE(cube_avg(c, r, 1, 0));
    EXPECT_EQ(log.values, expectedReports(4, 4));
    // Element 1 is x = 1, y = 0, with 1 in the first plane and 11 in the second: (1 + 11) / 2 = 6.
    EXPECT_FLOAT_EQ(r.r4data[1], 6.0f);
}

// The plain loop of the definition: x outermost, then y, then z in order;
// float sums, each addition in double.
enum class refKind { average, ignoring, sum };
std::vector<float> reference(const Fits &c, refKind kind, double reject) {
    const txint64 n1 = c.naxis[1], n2 = c.naxis[2], n3 = c.naxis[3];
    std::vector<float> out(static_cast<size_t>(n1 * n2), 0.0f);
    for (txint64 x = 0; x < n1; ++x)
        for (txint64 y = 0; y < n2; ++y) {
            float s = 0.0f;
            int n = 0;
            for (txint64 z = 0; z < n3; ++z) {
                // valueAt gives the physical value, with BSCALE and BZERO applied, so reject is
                // compared in physical units too.
                const double v = c.valueAt(c.pixelIndex(x, y, z));
                // The plain sum takes everything, so one NaN makes the whole pixel NaN. The two
                // averages skip non-finite values, and the ignoring one also skips values equal to
                // reject.
                const bool take = kind == refKind::sum ||
                                  (std::isfinite(v) && (kind != refKind::ignoring || v != reject));
                if (!take) continue;
                // The running sum is narrowed to float after each addition. Keeping it in double
                // until the end would round differently and break the comparison bit for bit.
                s = static_cast<float>(static_cast<double>(s) + v);
                ++n;
            }
            // Non-finite values are missing: each pixel's own count.
            if (kind == refKind::average && n > 0) s /= static_cast<float>(n);
            // With n = 0 the pixel stays 0, and with n = 1 the sum already is the mean, so neither
            // needs a division.
            if (kind == refKind::ignoring && n > 1)
                s = static_cast<float>(static_cast<double>(s) / n);
            out[static_cast<size_t>(x + n1 * y)] = s;
        }
    return out;
}

void expectBitIdentical(const Fits &r, const std::vector<float> &want, const char *what) {
    ASSERT_EQ(r.bitpix, Fits::R4) << what;
    // The size is asserted before the loop, which indexes r with want's range. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(r.elementCount, static_cast<txint64>(want.size())) << what;
    // Every value bit for bit; a NaN only as NaN (its sign and payload
    // depend on the operand order the compiler picks).
    size_t differing = 0;
    // Differences are counted and reported once, so a wrong result does not print thousands of
    // failures. memcmp also tells -0 from +0, which == would not.
    for (size_t i = 0; i < want.size(); ++i) {
        const bool same = std::isnan(want[i])
                              ? std::isnan(r.r4data[i])
                              : std::memcmp(&r.r4data[i], &want[i], sizeof(float)) == 0;
        differing += same ? 0 : 1;
    }
    EXPECT_EQ(differing, 0u) << what;
}

TEST(CubeAverage, SumsEqualThePlainLoopBitForBit) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-1000.0, 1000.0);
    std::uniform_int_distribution<int> pick(0, 40);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 0.0f};
    Fits r4 = makeCube(Fits::R4, 61, 37, 23, [&](int, int, int) {
        const int k = pick(gen);
        // k is drawn from 0 to 40, so about one value in ten is a special. The 0.0 among them
        // gives cube_avg_ignore something to reject, and dividing by 3 gives values whose sums
        // have to be rounded.
        return k < 4 ? static_cast<double>(specials[k]) : u(gen) / 3.0;
    });
    std::uniform_int_distribution<int> raw(-3000, 3000);
    // About a fifth of the stored values are forced to 0, so that the rejected value occurs often.
    Fits i2 = makeCube(Fits::I2, 61, 37, 23,
                       [&](int, int, int) { return raw(gen) % 5 == 0 ? 0 : raw(gen); });
    // The scaling is set after filling: the stored integers stay as they are and only their
    // physical values change.
    i2.bscale = 0.37;
    i2.bzero = 12.5;
    for (const Fits *c : {static_cast<const Fits *>(&r4), static_cast<const Fits *>(&i2)}) {
        Fits r;
        bool ok = false;
        onWorker([&] { ok = cube_avg(*c, r, 1, 0); });
        ASSERT_TRUE(ok);
        expectBitIdentical(r, reference(*c, refKind::average, 0.0), "cube_avg");
        // A stored 0 in the scaled cube is 0 * 0.37 + 12.5 = 12.5 physically, so this is the value
        // to reject there; the float cube has plain zeros.
        const double reject = c == &r4 ? 0.0 : 12.5;
        onWorker([&] { ok = cube_avg_ignore(*c, r, reject); });
        ASSERT_TRUE(ok);
        expectBitIdentical(r, reference(*c, refKind::ignoring, reject), "cube_avg_ignore");
        onWorker([&] { ok = r.sumPlanes(*c, 1, 0); });
        ASSERT_TRUE(ok);
        expectBitIdentical(r, reference(*c, refKind::sum, 0.0), "sumPlanes");
    }
}

TEST(CubeAverage, LargeCubesShareTheWorkAndKeepThePacing) {
    // Large enough to be shared out among threads.
    const int n1 = 256, n2 = 128, n3 = 130;
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> u(-50.0f, 50.0f);
    Fits c;
    ASSERT_TRUE(c.create(n1, n2, n3, Fits::R4));
    // A plane has 32768 elements, which 97 does not divide, so the NaN shift from plane to plane.
    // Each pixel meets one or two of them in 130 planes, so its count is 129 or 128 and the
    // division below never meets 0.
    for (txint64 i = 0; i < c.elementCount; ++i)
        c.r4data[i] = i % 97 == 0 ? std::numeric_limits<float>::quiet_NaN() : u(gen);
    std::vector<float> want(static_cast<size_t>(n1 * n2), 0.0f);
    std::vector<int> counts(want.size(), 0);
    // Planes are outermost here, unlike in reference(), but each pixel still receives its values
    // in ascending z, and that order is what fixes the rounding of its float sum.
    for (txint64 z = 0; z < n3; ++z)
        for (size_t i = 0; i < want.size(); ++i) {
            const float v = c.r4data[z * n1 * n2 + static_cast<txint64>(i)];
            if (std::isfinite(v)) {
                want[i] += v;
                ++counts[i];
            }
        }
    // The NaN are missing: each pixel divided by its own count.
    for (size_t i = 0; i < want.size(); ++i) want[i] /= static_cast<float>(counts[i]);
    {
        ProgressLog log;
        Fits r;
        bool ok = false;
        onWorker([&] { ok = cube_avg(c, r, 1, 0); });
        ASSERT_TRUE(ok);
        // Even with the work shared out, the reports must come complete and in ascending order, 1
        // to 256, with none missing or repeated.
        EXPECT_EQ(log.values, expectedReports(n1, n1));
        expectBitIdentical(r, want, "cube_avg, threads");
    }
    {
        ProgressLog log(5);
        Fits r;
        bool ok = true;
        onWorker([&] { ok = cube_avg_ignore(c, r, 0.0); });
        EXPECT_FALSE(ok);
        std::vector<int> want = expectedReports(n1, 5);
        want.push_back(0);
        // The interrupt at 5 must let no later step through, whatever other threads have already
        // computed.
        EXPECT_EQ(log.values, want);
    }
}

TEST(CubeAverage, PlaneRangesAndCounts) {
    // 2 x 1 pixels over 4 planes: pixel 1 = 1, 2, 3, 4; pixel 2 = NaN, 2, 0, 4.
    // The NaN is missing: it counts in no divisor.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double v[2][4] = {{1, 2, 3, 4}, {nan, 2, 0, 4}};
    const Fits c = makeCube(Fits::R8, 2, 1, 4, [&](int x, int, int z) { return v[x][z]; });
    // first and last are 1-based planes, and p1 and p2 the expected means. A last below first
    // means up to the final plane: (3, 2) gives (3 + 4) / 2 = 3.5. Numbers outside the cube are
    // brought to its nearest plane: (0, 0) takes plane 1 alone, where pixel 2 has only its NaN and
    // gives 0, and (9, 9) takes plane 4.
    struct Case {
        int first, last;
        float p1, p2;
    } const cases[] = {{1, 0, 2.5f, 2.0f}, {0, 100, 2.5f, 2.0f}, {3, 2, 3.5f, 2.0f},
                       {2, 3, 2.5f, 1.0f}, {0, 0, 1.0f, 0.0f},   {9, 9, 4.0f, 4.0f}};
    for (const Case &k : cases) {
        Fits r;
        onWorker([&] { EXPECT_TRUE(cube_avg(c, r, k.first, k.last)); });
        EXPECT_EQ(r.r4data[0], k.p1) << k.first << " " << k.last;
        EXPECT_EQ(r.r4data[1], k.p2) << k.first << " " << k.last;
        // naxis[0] is the number of axes: the 2 x 1 result drops its second axis of length 1.
        EXPECT_EQ(r.naxis[0], 1);
    }
    Fits r;
    onWorker([&] { EXPECT_TRUE(cube_avg_ignore(c, r, 0.0)); });
    EXPECT_EQ(r.r4data[1], 3.0f); // NaN and 0 left out: (2 + 4) / 2
    onWorker([&] { EXPECT_TRUE(cube_avg_range(c, r, 3, 3, 0.0)); });
    EXPECT_EQ(r.r4data[0], 3.0f);
    EXPECT_EQ(r.r4data[1], 0.0f); // nothing taken
    // These limits select by value, not by plane. Turned round they take nothing and the pixel
    // gives 0, whereas (3, 2) in cube_avg means from plane 3 to the end.
    onWorker([&] { EXPECT_TRUE(cube_avg_range(c, r, 3, 2, 0.0)); });
    EXPECT_EQ(r.r4data[0], 0.0f);
    onWorker([&] { EXPECT_TRUE(r.sumPlanes(c, 1, 0)); });
    EXPECT_EQ(r.r4data[0], 10.0f);
    EXPECT_TRUE(std::isnan(r.r4data[1]));
    Fits image;
    ASSERT_TRUE(image.create(3, 2, Fits::I2));
    image.i2data[4] = 9;
    // A single plane comes back in its own type, here I2, while the sums of real cubes above are
    // R4. r still holds the earlier R4 result and must change type.
    EXPECT_TRUE(r.sumPlanes(image, 1, 0));
    EXPECT_EQ(r.bitpix, Fits::I2);
    EXPECT_EQ(r.i2data[4], 9);
}

TEST(CubeAverage, Extremes) {
    const Fits b = makeCube(Fits::I1, 2, 1, 3, [](int x, int, int z) {
        // Rows are planes and columns are pixels. 200 and 250 lie above 127, so a comparison of
        // signed bytes would take them for negative and get both extremes wrong.
        const int v[3][2] = {{200, 5}, {10, 250}, {100, 7}};
        return v[z][x];
    });
    Fits r;
    ASSERT_TRUE(r.cubeMinimum(b));
    EXPECT_EQ(r.bitpix, Fits::I1);
    EXPECT_EQ(r.i1data[0], 10);
    EXPECT_EQ(r.i1data[1], 5);
    ASSERT_TRUE(r.cubeMaximum(b));
    EXPECT_EQ(r.i1data[0], 200);
    EXPECT_EQ(r.i1data[1], 250);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double f[3][3] = {{nan, inf, -inf}, {1, 3, 5}, {2, 1, nan}};
    const Fits fc = makeCube(Fits::R4, 3, 1, 3, [&](int x, int, int z) { return f[z][x]; });
    // Non-finite values are left out, those of the first plane too: a NaN
    // blank there does not hide the finite values behind it.
    ASSERT_TRUE(r.cubeMinimum(fc));
    EXPECT_EQ(r.r4data[0], 1.0f);
    EXPECT_EQ(r.r4data[1], 1.0f);
    EXPECT_EQ(r.r4data[2], 5.0f);
    ASSERT_TRUE(r.cubeMaximum(fc));
    EXPECT_EQ(r.r4data[0], 2.0f);
    EXPECT_EQ(r.r4data[1], 3.0f);
    EXPECT_EQ(r.r4data[2], 5.0f);
    // A pixel without any finite value keeps its first plane's value.
    const Fits blank = makeCube(Fits::R8, 1, 1, 2, [&](int, int, int z) { return z ? nan : inf; });
    // The pixel is Inf, then NaN; the result is the Inf of plane 1, not the NaN and not 0.
    ASSERT_TRUE(r.cubeMinimum(blank));
    EXPECT_EQ(r.r8data[0], inf);

    Fits s = makeCube(Fits::I2, 2, 2, 2, [](int x, int y, int z) { return x - y + 3 * z; });
    s.bscale = 2.0;
    s.bzero = 7.0;
    ASSERT_TRUE(r.cubeMinimum(s));
    EXPECT_EQ(r.bscale, 2.0);
    EXPECT_EQ(r.bzero, 7.0);
    // Element 2 is x = 0, y = 1, stored as -1 and 2 in the two planes. The result keeps the stored
    // number along with the cube's scaling.
    EXPECT_EQ(r.i2data[2], -1);
    // A negative BSCALE turns the stored order round: the physical minimum
    // is the largest stored value.
    s.bscale = -2.0;
    // With BSCALE -2 the stored -1 and 2 mean 9 and 3, so the minimum is the stored 2 and the
    // maximum the stored -1.
    ASSERT_TRUE(r.cubeMinimum(s));
    EXPECT_EQ(r.i2data[2], 2);
    EXPECT_EQ(r.valueAt(2), 3.0);
    ASSERT_TRUE(r.cubeMaximum(s));
    EXPECT_EQ(r.valueAt(2), 9.0);

    Fits complexCube;
    ASSERT_TRUE(complexCube.create(2, 2, 2, Fits::C16));
    // Complex values have no order, so a cube of them is refused; a single plane needs no
    // comparison and passes through with its type.
    EXPECT_FALSE(r.cubeMinimum(complexCube));
    Fits plane;
    ASSERT_TRUE(plane.create(2, 2, 1, Fits::C16));
    EXPECT_TRUE(r.cubeMaximum(plane));
    EXPECT_EQ(r.bitpix, Fits::C16);
}

// Files written into a private directory; removed with the fixture.
class CubeFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string patternText = zz::testPath("zz_cube_filesXXXXXX");
        // mkdtemp writes the final name over the X characters in place, so it needs a writable
        // buffer, and dir_ is taken from that buffer only afterwards.
        char *pattern = &patternText[0];
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The console sinks in these tests raise the global flag; clearing it here covers a test
        // that ends early.
        operationInterruptFlag = 0;
        std::system(("rm -rf " + dir_).c_str());
    }
    std::string write(const char *name, Fits &f) {
        const std::string path = dir_ + "/" + name;
        EXPECT_TRUE(f.WriteFITS(path.c_str()));
        return path;
    }
    std::string dir_;
};

TEST_F(CubeFiles, InterruptedAverages) {
    Fits c = makeCube(Fits::R4, 3, 2, 4, [](int x, int, int z) { return x + 100.0 * (z + 1); });
    const std::string path = write("c.fits", c);
    {
        // The flag set when plane 2 has been read: planes 1 and 2 averaged.
        Fits r;
        bool ok = false;
        // The progress line for plane 2 serves as the trigger, so the flag goes up at a known
        // plane and not after a delay.
        installConsoleSink([&](const QString &t) {
            if (t.endsWith("    2...")) operationInterruptFlag = 1;
        });
        onWorker([&] { ok = cube_avg_file(path.c_str(), r, 1, 0); });
        installConsoleSink({});
        // Unlike the averages in memory, an interrupted file average succeeds with the planes read
        // so far: (100 + 200) / 2 = 150.
        EXPECT_TRUE(ok);
        EXPECT_FLOAT_EQ(r.r4data[0], 150.0f);
        operationInterruptFlag = 0;
    }
    {
        QStringList texts;
        installConsoleSink([&](const QString &t) {
            texts.append(t);
            if (t.endsWith("    2...")) operationInterruptFlag = 1;
        });
        Fits r;
        bool ok = false;
        onWorker([&] { ok = cube_avg_file_ignore(path.c_str(), r, 100.0); });
        installConsoleSink({});
        EXPECT_TRUE(ok);
        EXPECT_TRUE(texts.contains("CUBEAVG interrupted after 2 images\n") ||
                    texts.contains("CUBEAVG interrupted after 2 images"))
            << texts.join("|").toStdString();
        EXPECT_FLOAT_EQ(r.r4data[0], 200.0f); // 100 rejected, 200 kept
        // Pixel 2 holds 101 and 201 in the two planes read; neither equals the rejected 100, so
        // both count: 302 / 2 = 151.
        EXPECT_FLOAT_EQ(r.r4data[1], 151.0f);
        operationInterruptFlag = 0;
    }
    {
        // A list of four one-plane files interrupted after the second.
        txStringList names;
        for (int k = 1; k <= 4; ++k) {
            Fits a = makeCube(Fits::R4, 4, 3, 1, [&](int, int, int) { return k; });
            names.append(write(("a" + std::to_string(k) + ".fits").c_str(), a).c_str());
        }
        int files = 0;
        installConsoleSink([&](const QString &t) {
            // files is increased only for lines that start a new file. The flag goes up as file 2
            // begins, and that file is still included: (1 + 2) / 2 = 1.5.
            if (t.startsWith("Doing average") && ++files == 2) operationInterruptFlag = 1;
        });
        Fits r;
        bool ok = false;
        onWorker([&] { ok = averageFitsFiles(r, names); });
        installConsoleSink({});
        EXPECT_TRUE(ok);
        EXPECT_EQ(files, 2);
        EXPECT_FLOAT_EQ(r.r4data[5], 1.5f);
    }
}

TEST_F(CubeFiles, FileAveragesFollowTheFile) {
    Fits d = makeCube(Fits::R8, 3, 2, 3, [](int x, int y, int z) { return x + 10 * y + 100 * z; });
    const std::string path = write("d.fits", d);
    Fits r;
    ASSERT_TRUE(cube_avg_file(path.c_str(), r, 1, 0));
    // The average of an R8 file stays R8, while cube_avg on an R8 cube in memory gives R4.
    EXPECT_EQ(r.bitpix, Fits::R8);
    EXPECT_DOUBLE_EQ(r.r8data[4], 1 + 10 + 100);
    // A two-axis file with (1, 0) is its image.
    Fits image = makeCube(Fits::I2, 3, 2, 1, [](int x, int y, int) { return x * y + 1; });
    const std::string ipath = write("i.fits", image);
    ASSERT_TRUE(cube_avg_file(ipath.c_str(), r, 1, 0));
    // Element 5 is x = 2, y = 1, stored as 2 * 1 + 1 = 3.
    EXPECT_EQ(r.valueAt(5), 3.0);
    // The two-axis file has no plane 2 to start from, so this fails instead of falling back to the
    // image.
    EXPECT_FALSE(cube_avg_file(ipath.c_str(), r, 2, 1));
    EXPECT_FALSE(cube_avg_file((dir_ + "/missing.fits").c_str(), r, 1, 0));
    EXPECT_FALSE(averageFitsFiles(r, txStringList()));
}

} // namespace
