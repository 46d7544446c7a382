// Spectral line identification: triplets of neighbouring peaks are matched
// with triplets of neighbouring lines by the ratio of their spacings, the
// votes of the matched triplets give single identifications, the longest
// chain of identifications with a consistent dispersion is kept, and that
// chain is completed by filling gaps and extending it at both ends.
#include "lineIdentification.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "Fits.h"
#include "davaveType.h"
#include "temporaries.h"

namespace {

// One peak identified with one line of the list.
struct identification {
    double position;   // pixels
    double wavelength; // the line's wavelength
    txint64 line;      // the line's index in the list
};

// Wavelength per pixel between two identifications.
double dispersionBetween(const identification &a, const identification &b) {
    return (b.wavelength - a.wavelength) / (b.position - a.position);
}

class lineMatcher {
public:
    lineMatcher(const Fits &peaks, const Fits &lines, double lowest, double highest)
        : lowest_(lowest), highest_(highest) {
        peaks_.reserve(static_cast<size_t>(peaks.elementCount));
        lines_.reserve(static_cast<size_t>(lines.elementCount));
        peaks.forEachValue([this](double v) { peaks_.push_back(v); });
        lines.forEachValue([this](double v) { lines_.push_back(v); });
    }

    // Both ends of the dispersion range included; NaN is never consistent.
    bool consistent(double dispersion) const {
        return dispersion >= lowest_ && dispersion <= highest_;
    }

    std::vector<identification> run(double tolerance) {
        voteByTriplets(tolerance);
        const std::vector<identification> single = identificationsFromVotes();
        if (single.size() < 2) return {};
        std::vector<identification> list = longestChain(single);
        fillGaps(list);
        if (list.size() >= 2) {
            extendTowardsLongerWavelengths(list);
            extendTowardsShorterWavelengths(list);
        }
        return list;
    }

private:
    txint64 peakCount() const { return static_cast<txint64>(peaks_.size()); }
    txint64 lineCount() const { return static_cast<txint64>(lines_.size()); }
    double peak(txint64 i) const { return peaks_[static_cast<size_t>(i)]; }
    double line(txint64 i) const { return lines_[static_cast<size_t>(i)]; }

    // Every middle line against every middle peak: the pair of a left and a
    // right neighbour peak whose spacing ratio best matches the lines'
    // spacing ratio votes for the three lines when it is within tolerance.
    void voteByTriplets(double tolerance) {
        const txint64 P = peakCount(), L = lineCount();
        votes_.assign(static_cast<size_t>(P), {});
        std::vector<txint64> left, right;
        for (txint64 l = 1; l + 1 < L; ++l) {
            const double below = line(l) - line(l - 1);
            const double above = line(l + 1) - line(l);
            const double lineRatio = above / below;
            for (txint64 m = 1; m + 1 < P; ++m) {
                const double p = peak(m);
                left.clear();
                for (txint64 q = 0; q < P; ++q) {
                    if (peak(q) > p - below / highest_) break;
                    if (peak(q) > p - below / lowest_) left.push_back(q);
                }
                if (left.empty()) continue;
                right.clear();
                for (txint64 r = 0; r < P; ++r) {
                    if (peak(r) > p + above / lowest_) break;
                    if (peak(r) > p + above / highest_) right.push_back(r);
                }
                double bestError = 1000.0;
                txint64 bestLeft = -1, bestRight = -1;
                for (const txint64 q : left) {
                    for (const txint64 r : right) {
                        const double ratio = (peak(r) - p) / (p - peak(q));
                        const double error = std::fabs(lineRatio - ratio) / ratio;
                        if (error < bestError) {
                            bestError = error;
                            bestLeft = q;
                            bestRight = r;
                        }
                    }
                }
                if (bestLeft < 0 || !(bestError < tolerance)) continue;
                votes_[static_cast<size_t>(m)].push_back(l);
                votes_[static_cast<size_t>(bestRight)].push_back(l + 1);
                votes_[static_cast<size_t>(bestLeft)].push_back(l - 1);
            }
        }
    }

    // A peak with two or more votes is identified with the line most of its
    // votes name; a tie between two lines leaves it out.
    std::vector<identification> identificationsFromVotes() const {
        std::vector<identification> found;
        std::vector<txint64> tally;
        for (txint64 m = 0; m < peakCount(); ++m) {
            const std::vector<txint64> &v = votes_[static_cast<size_t>(m)];
            if (v.size() <= 1) continue;
            txint64 bestLine = -1;
            size_t bestCount = 0;
            bool tie = false;
            for (size_t i = 0; i < v.size(); ++i) {
                // Count each line once, at its first vote.
                bool seen = false;
                for (size_t j = 0; j < i && !seen; ++j) seen = v[j] == v[i];
                if (seen) continue;
                size_t count = 0;
                for (size_t j = i; j < v.size(); ++j) count += v[j] == v[i];
                if (count > bestCount) {
                    bestCount = count;
                    bestLine = v[i];
                    tie = false;
                } else if (count == bestCount) {
                    tie = true;
                }
            }
            if (tie) continue;
            found.push_back({peak(m), line(bestLine), bestLine});
        }
        return found;
    }

    // Chains of identifications, each member followed by the first later
    // unused identification at a consistent dispersion; the longest chain
    // (the first of equal length) is kept.
    std::vector<identification> longestChain(const std::vector<identification> &ids) const {
        const size_t n = ids.size();
        std::vector<char> used(n, 0);
        std::vector<size_t> best, chain;
        for (size_t start = 0; start < n; ++start) {
            if (used[start]) continue;
            chain.assign(1, start);
            used[start] = 1;
            size_t current = start;
            for (;;) {
                size_t next = n;
                for (size_t j = current + 1; j < n; ++j) {
                    if (!used[j] && consistent(dispersionBetween(ids[current], ids[j]))) {
                        next = j;
                        break;
                    }
                }
                if (next == n) break;
                chain.push_back(next);
                used[next] = 1;
                current = next;
            }
            if (chain.size() > best.size()) best = chain;
        }
        std::vector<identification> list;
        list.reserve(best.size());
        for (const size_t i : best) list.push_back(ids[i]);
        return list;
    }

    // The first peak within 2 pixels of the expected position of a skipped
    // line is inserted; the gap is then examined again from it.
    void fillGaps(std::vector<identification> &list) const {
        for (size_t i = 0; i + 1 < list.size(); ++i) {
            const identification a = list[i], b = list[i + 1];
            if (b.line - a.line < 2) continue;
            const double D = dispersionBetween(a, b);
            for (txint64 k = a.line + 1; k < b.line; ++k) {
                const double expected = (line(k) - a.wavelength) / D + a.position;
                const txint64 q = firstPeakWithin(expected, 2.0);
                if (q < 0) continue;
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(i + 1),
                            identification{peak(q), line(k), k});
                break;
            }
        }
    }

    txint64 firstPeakWithin(double expected, double distance) const {
        for (txint64 q = 0; q < peakCount(); ++q)
            if (std::fabs(peak(q) - expected) < distance) return q;
        return -1;
    }

    // The nearest peak to a position (the first of equal distance).
    txint64 nearestPeak(double expected) const {
        txint64 best = 0;
        double bestDistance = std::fabs(peak(0) - expected);
        for (txint64 q = 1; q < peakCount(); ++q) {
            const double d = std::fabs(peak(q) - expected);
            if (d < bestDistance) {
                bestDistance = d;
                best = q;
            }
        }
        return best;
    }

    // A neighbouring peak is taken when it lies within 6 pixels of the
    // expected position and more than 1 pixel from the chain's end.
    bool acceptable(txint64 q, double expected, double endPosition) const {
        return std::fabs(peak(q) - expected) < 6.0 && std::fabs(peak(q) - endPosition) > 1.0;
    }

    void extendTowardsLongerWavelengths(std::vector<identification> &list) const {
        while (list.back().line < lineCount() - 1) {
            const identification last = list.back(), previous = list[list.size() - 2];
            const double D = dispersionBetween(previous, last);
            if (!consistent(D)) return;
            const txint64 k = last.line + 1;
            const double expected = (line(k) - last.wavelength) / D + last.position;
            const txint64 q = nearestPeak(expected);
            if (!acceptable(q, expected, last.position)) return;
            list.push_back({peak(q), line(k), k});
        }
    }

    void extendTowardsShorterWavelengths(std::vector<identification> &list) const {
        while (list.front().line > 0) {
            const identification first = list[0], second = list[1];
            const double D = dispersionBetween(first, second);
            if (!consistent(D)) return;
            const txint64 k = first.line - 1;
            const double expected = first.position - (first.wavelength - line(k)) / D;
            const txint64 q = nearestPeak(expected);
            if (!acceptable(q, expected, first.position)) return;
            list.insert(list.begin(), identification{peak(q), line(k), k});
        }
    }

    double lowest_, highest_;
    std::vector<double> peaks_, lines_;
    // For every peak the line indices its matched triplets propose; the
    // lists grow with the number of matches.
    std::vector<std::vector<txint64>> votes_;
};

} // namespace

Fits *identifyLines(const Fits &peaks, const Fits &lines, double lowestDispersion,
                    double highestDispersion, double tolerance) {
    if (peaks.naxis[0] > 1)
        throw davaveTypeException("ERROR: peaks must be a one-dimensional Fits!");
    if (lines.naxis[0] > 1)
        throw davaveTypeException("ERROR: lines must be a one-dimensional Fits!");
    if (peaks.elementCount < 4)
        throw davaveTypeException("ERROR: A minimum of 4 peaks must be provided!");
    // The triplet windows and the chain test assume peaks and lines in the
    // same order: a negative, zero or reversed range would accept matches
    // that run against the spectrum and give identifications of nothing.
    if (!(lowestDispersion > 0.0 && lowestDispersion <= highestDispersion &&
          std::isfinite(highestDispersion)))
        throw davaveTypeException(
            "ERROR: The dispersion range must be positive, the lowest value first!");

    lineMatcher matcher(peaks, lines, lowestDispersion, highestDispersion);
    const std::vector<identification> list = matcher.run(tolerance);
    if (list.empty()) throw davaveTypeException("FAILED: No lines could be identified!");

    Fits *result = newTempFits();
    const txint64 n = static_cast<txint64>(list.size());
    if (!result->create(2, n, Fits::R8)) {
        freeTempFits(result);
        throw davaveTypeException("identifylines: Failed allocating memory");
    }
    for (txint64 k = 0; k < n; ++k) {
        result->r8data[2 * k] = list[static_cast<size_t>(k)].position;
        result->r8data[2 * k + 1] = list[static_cast<size_t>(k)].wavelength;
    }
    return result;
}
