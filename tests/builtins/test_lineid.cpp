// Spectral line identification: peaks in pixels matched with line
// wavelengths.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Fits.h"
#include "davaveType.h"
#include "lineIdentification.h"
#include "temporaries.h"

namespace {

// f becomes n1 x n2 (one axis for n2 = 1) of the values, in the type.
void fill(Fits &f, const std::vector<double> &values, txint64 n2 = 1, int type = Fits::R8) {
    const txint64 n1 = static_cast<txint64>(values.size()) / n2;
    ASSERT_TRUE(f.create(n1, n2, Fits::R8));
    for (size_t i = 0; i < values.size(); ++i) f.r8data[i] = values[i];
    if (type != Fits::R8) {
        ASSERT_TRUE(f.setType(type));
    }
}

using pairList = std::vector<std::pair<double, double>>;

pairList pairsOf(const Fits *result) {
    pairList out;
    for (txint64 k = 0; k < result->naxis[2]; ++k)
        out.emplace_back(result->r8data[2 * k], result->r8data[2 * k + 1]);
    return out;
}

// The identifications, or the message thrown.
std::pair<pairList, std::string> identify(const std::vector<double> &peaks,
                                          const std::vector<double> &lines, double lowest,
                                          double highest, double tolerance) {
    Fits p, l;
    fill(p, peaks);
    fill(l, lines);
    try {
        Fits *result = identifyLines(p, l, lowest, highest, tolerance);
        EXPECT_EQ(result->bitpix, Fits::R8);
        EXPECT_EQ(result->naxis[1], 2);
        pairList pairs = pairsOf(result);
        freeTempFits(result);
        return {pairs, ""};
    } catch (const davaveTypeException &e) {
        return {{}, e.reason()};
    }
}

const std::vector<double> lineList = {4000, 4010, 4025, 4030, 4050, 4061, 4080, 4100};
// The lines at 2 per pixel from 4000 at pixel 0.
const std::vector<double> exactPeaks = {0, 5, 12.5, 15, 25, 30.5, 40, 50};

pairList truePairs(const std::vector<double> &peaks) {
    pairList out;
    for (double p : peaks) out.emplace_back(p, 4000.0 + 2.0 * p);
    return out;
}

TEST(LineIdentification, AnExactImageOfTheLinesIsFullyIdentified) {
    const auto r = identify(exactPeaks, lineList, 1.5, 2.5, 0.01);
    EXPECT_EQ(r.second, "");
    EXPECT_EQ(r.first, truePairs(exactPeaks));
}

TEST(LineIdentification, ChainsIgnoreSpuriousPeaks) {
    std::vector<double> peaks = {0, 5, 7.3, 12.5, 15, 25, 30.5, 33.1, 40, 50};
    const auto r = identify(peaks, lineList, 1.5, 2.5, 0.01);
    EXPECT_EQ(r.second, "");
    EXPECT_EQ(r.first, truePairs(exactPeaks));
}

TEST(LineIdentification, GapsAndEndsAreCompletedFromTheDispersion) {
    // At 2 per pixel, except that the peaks of 4000 and 4080 lie 0.9 and
    // 1.2 pixels off. No triplet takes them, nor their neighbours at 4010,
    // 4061 and 4100: the gap filling (within 2 pixels of the expected
    // position) and the extension at the short end (within 6) bring all of
    // them back.
    const std::vector<double> lines = {4000, 4010, 4025, 4030, 4050, 4061,
                                       4080, 4100, 4112, 4130, 4145, 4170};
    std::vector<double> peaks;
    for (double l : lines) peaks.push_back((l - 4000.0) / 2.0);
    peaks[0] = 0.9;
    peaks[6] = 41.2;
    const auto r = identify(peaks, lines, 1.5, 2.5, 0.01);
    EXPECT_EQ(r.second, "");
    pairList expected;
    for (size_t i = 0; i < lines.size(); ++i) expected.emplace_back(peaks[i], lines[i]);
    EXPECT_EQ(r.first, expected);
}

TEST(LineIdentification, MessagesOfRefusedInput) {
    struct refusal {
        const char *what;
        std::vector<double> peaks;
        txint64 peakRows;
        std::vector<double> lines;
        txint64 lineRows;
        const char *message;
    };
    const refusal cases[] = {
        {"three peaks", {1, 2, 3}, 1, lineList, 1, "ERROR: A minimum of 4 peaks must be provided!"},
        {"2-D peaks", exactPeaks, 2, lineList, 1, "ERROR: peaks must be a one-dimensional Fits!"},
        {"2-D lines", exactPeaks, 1, lineList, 2, "ERROR: lines must be a one-dimensional Fits!"},
        // The peaks are looked at first.
        {"both 2-D", exactPeaks, 2, lineList, 2, "ERROR: peaks must be a one-dimensional Fits!"},
        {"no match", {0, 1, 2, 3, 4}, 1, lineList, 1, "FAILED: No lines could be identified!"},
    };
    for (const refusal &c : cases) {
        Fits peaks, lines;
        fill(peaks, c.peaks, c.peakRows);
        fill(lines, c.lines, c.lineRows);
        std::string message;
        try {
            freeTempFits(identifyLines(peaks, lines, 1.5, 2.5, 0.01));
        } catch (const davaveTypeException &e) {
            message = e.reason();
        }
        EXPECT_EQ(message, c.message) << c.what;
    }
}

// A dispersion range that is not 0 < lowest <= highest is refused: a
// negative one used to accept chains running against the peaks and return
// pairs such as a peak identified twice.
TEST(LineIdentification, TheDispersionRangeMustBePositiveAndInOrder) {
    const double ranges[][2] = {{-2.5, -1.5}, {0, 0}, {0, 2.5}, {2.5, 1.5}, {std::nan(""), 2.5},
                                {1.5, INFINITY}};
    for (const auto &range : ranges) {
        const auto r = identify(exactPeaks, lineList, range[0], range[1], 0.01);
        EXPECT_EQ(r.second, "ERROR: The dispersion range must be positive, the lowest value first!")
            << range[0] << " " << range[1];
        EXPECT_TRUE(r.first.empty());
    }
    EXPECT_EQ(identify(exactPeaks, lineList, 1.99, 2.01, 0.01).first, truePairs(exactPeaks));
    EXPECT_NE(identify(exactPeaks, lineList, 2, 2, 0.01).second.rfind("ERROR", 0), 0u);
}

TEST(LineIdentification, IntegerPeaksAreReadByValue) {
    // 16-bit peaks at 2 per pixel, lines of a 32-bit float array.
    const std::vector<double> peaks = {0, 5, 15, 20, 30, 40};
    const std::vector<double> lines = {4000, 4010, 4030, 4040, 4060, 4080};
    Fits p, l;
    fill(p, peaks, 1, Fits::I2);
    fill(l, lines, 1, Fits::R4);
    Fits *result = identifyLines(p, l, 1.9, 2.1, 0.01);
    EXPECT_EQ(pairsOf(result), truePairs(peaks));
    freeTempFits(result);
}

TEST(LineIdentification, EvenCombsTieEveryVoteAndFail) {
    // Evenly spaced lines and peaks: every triplet fits everywhere, each
    // peak collects far more votes than three per peak, all tied.
    std::vector<double> lines, peaks;
    for (int i = 0; i < 100; ++i) lines.push_back(4000.0 + 10.0 * i);
    for (int i = 0; i < 10; ++i) peaks.push_back(5.0 * i);
    EXPECT_EQ(identify(peaks, lines, 1.5, 2.5, 0.01).second,
              "FAILED: No lines could be identified!");
}

} // namespace
