// Mosaics from a list file of FITS names and offsets, and aperture sums at
// lists of positions.
#include <cmath>
#include <vector>

#include "Fits.h"
#include "blankPixels.h"
#include "txNumeric.h"
#include "txOutput.h"
#include "txStringList.h"

namespace {

// Averages offset images into one mosaic and sums pixel values in circular apertures. For a
// mosaic, the list lines become entries whose offsets fix the canvas size; every image read is
// then widened to that canvas, shifted, scaled and added to the object, while a 0/1 mask given the
// same shift is added to a weight array. Dividing the sum by the weights at the end gives the mean
// of the images that have data at a pixel. The aperture part is independent of this: a table of
// positions is measured one by one, each optionally moved first to the brightest pixel nearby.
struct MosaicEntry {
    txString name;
    double x = 0, y = 0, scale = 1;
};

// Name, x, y and scale of one simplified line; further fields are ignored.
MosaicEntry parseMosaicLine(const txString &line) {
    // Fields absent from the line keep the defaults, so a name alone means offset (0, 0) and scale
    // 1.
    MosaicEntry e;
    const txStringList fields = txStringList::split(' ', line.simplifyWhiteSpace());
    if (fields.count() > 0) e.name = fields[0].left(255);
    if (fields.count() > 1) e.x = fields[1].toFloat();
    if (fields.count() > 2) e.y = fields[2].toFloat();
    if (fields.count() > 3) e.scale = fields[3].toFloat();
    return e;
}

} // namespace

// The object's former pixels are lost once the canvas is created, and a failure inside the loop
// leaves a partial, undivided sum behind.
bool Fits::mosaic(const char *listName) {
    txStringList lines;
    if (!lines.readFile(listName)) return false;
    tx_output("There are %i lines in %s\n", static_cast<int>(lines.count()), listName);

    std::vector<MosaicEntry> entries;
    for (const txString &line : lines) {
        MosaicEntry e = parseMosaicLine(line);
        // An empty line names no image: it adds neither offsets nor data.
        if (!e.name.empty()) entries.push_back(e);
    }
    if (entries.empty()) {
        tx_named("mosaic", "no images listed in %s\n", listName);
        return false;
    }

    double xmin = entries[0].x, xmax = entries[0].x, ymin = entries[0].y, ymax = entries[0].y;
    for (const MosaicEntry &e : entries) {
        xmin = std::min(xmin, e.x);
        xmax = std::max(xmax, e.x);
        ymin = std::min(ymin, e.y);
        ymax = std::max(ymax, e.y);
    }
    // U and V are never positive: negative offsets move the origin, while a smallest offset above
    // 0 stays as an empty margin.
    const double U = std::min(0.0, xmin), V = std::min(0.0, ymin);

    Fits image;
    // The first image is needed before the loop because its size enters the canvas size, so
    // failing to read it ends the mosaic.
    if (!image.ReadFits(entries[0].name.c_str())) return false;
    // With x offsets -10 and 25 and a first image 100 wide, U is -10 and n1 = 25 + 10 + 100 = 135;
    // the shifts are then 0 and 35, and the second image ends at column 135.
    const txint64 n1 = static_cast<txint64>(std::trunc(std::fabs(xmax))) +
                       static_cast<txint64>(std::trunc(std::fabs(U))) + image.naxis[1];
    const txint64 n2 = static_cast<txint64>(std::trunc(std::fabs(ymax))) +
                       static_cast<txint64>(std::trunc(std::fabs(V))) + image.axisLength(2);
    const txint64 n3 = image.axisLength(3);
    const bool cube = image.naxis[0] >= 3 && n3 > 1;
    Fits weights;
    if (!(cube ? create(n1, n2, n3, R4) : create(n1, n2, R4))) return false;
    if (!(cube ? weights.create(n1, n2, n3, R4) : weights.create(n1, n2, R4))) return false;

    Fits mask, planeSum, blanks;
    bool first = true;
    for (size_t j = 0; j < entries.size(); ++j) {
        const MosaicEntry &e = entries[j];
        tx_output("%s %f %f %f\n", e.name.c_str(), e.x - U, e.y - V, e.scale);
        // The first image is already in memory; an unreadable later file
        // is reported by the reader and left out.
        if (j > 0 && !image.ReadFits(e.name.c_str())) continue;
        if (image.isIntegerType() && !image.setType(R4)) return false;
        // Enlarging to the canvas comes before the shift, so the moved pixels have room and all
        // arrays match in size for the sums.
        if (!image.resize(n1, n2, cube ? n3 : -1)) return false;
        if (!(cube ? mask.create(n1, n2, n3, R4) : mask.create(n1, n2, R4))) return false;
        for (txint64 i = 0; i < mask.elementCount; ++i)
            mask.r4data[i] = image.valueAt(i) == 0.0 ? 0.0f : 1.0f;
        // A blank (NaN) pixel is missing, as a 0 is: it adds nothing and
        // weighs nothing. Pixels that images cover with blanks only are NaN
        // in the end.
        Fits gaps;
        if (blank::takeOut(image, mask, gaps)) {
            const txint64 gx = static_cast<txint64>(std::trunc(e.x - U));
            const txint64 gy = static_cast<txint64>(std::trunc(e.y - V));
            if (!gaps.shiftPixels(gx, gy, ShiftZeroFill)) return false;
            // The first gaps are copied because blanks has no elements yet; later ones are added
            // to it.
            if (blanks.elementCount == 0 ? !blanks.copy(gaps) : !(blanks += gaps)) return false;
        }
        if (cube) {
            if (!planeSum.sumPlanes(image, 1, static_cast<int>(n3))) return false;
            for (txint64 i = 0; i < n1 * n2; ++i)
                if (planeSum.r4data[i] == 0.0f) mask.r4data[i] = 0.0f;
        }
        const txint64 dx = static_cast<txint64>(std::trunc(e.x - U));
        const txint64 dy = static_cast<txint64>(std::trunc(e.y - V));
        if (!image.shiftPixels(dx, dy, ShiftZeroFill) || !mask.shiftPixels(dx, dy, ShiftZeroFill))
            return false;
        // The scale multiplies the image but not its mask, so the result is a plain mean of scaled
        // values: 10 at scale 2 and 30 at scale 1 give (20 + 30) / 2 = 25.
        if (e.scale != 1.0 && !(image *= e.scale)) return false;
        if (!(*this += image) || !(weights += mask)) return false;
        if (first) {
            // The sum keeps its own element type, so bitpix is saved around the header copy and
            // put back.
            const int type = bitpix;
            copyHeader(image);
            bitpix = type;
            updateHeader();
            first = false;
        }
    }
    blank::uncoveredBlanks(weights, blanks);
    // Uncovered pixels have weight 0; making it 1 avoids 0 / 0. This must follow the blank
    // handling, since afterwards they look like pixels covered once.
    weights.replaceZeros(1.0);
    return *this /= weights;
}

double Fits::apertureSum(txint64 x, txint64 y, txint64 r, int recentre, txint64 s) const {
    const txint64 n1 = naxis[1], n2 = axisLength(2);
    if (x < 1 || x > n1 || y < 1 || y > n2) return 0.0;
    if (recentre == 1 && s > 0) {
        double best = valueAt(pixelIndex1(x, y, 1));
        // The box stays centred on the starting position although x and y move during the scan.
        const txint64 cx = x, cy = y;
        // Only the part of the search box inside the image is scanned.
        const txint64 xa = std::max<txint64>(1, cx - s), xb = std::min(n1, cx + s);
        const txint64 ya = std::max<txint64>(1, cy - s), yb = std::min(n2, cy + s);
        for (txint64 i = xa; i <= xb; ++i)
            for (txint64 j = ya; j <= yb; ++j) {
                const double v = valueAt((i - 1) + n1 * (j - 1));
                // The strict comparison keeps the earlier pixel on a tie, and a NaN never wins; if
                // the starting pixel is NaN, the centre does not move.
                if (v > best) {
                    best = v;
                    x = i;
                    y = j;
                }
            }
    }
    if (r < 0) return 0.0;
    // Whole pixels count when their centre lies within r, rim included: for r = 2, offset (1, 1)
    // gives 2 <= 4 and is in, (2, 1) gives 5 and is out. r = 0 sums the centre pixel alone.
    const txint64 r2 = r * r;
    const txint64 xa = std::max<txint64>(1, x - r), xb = std::min(n1, x + r);
    const txint64 ya = std::max<txint64>(1, y - r), yb = std::min(n2, y + r);
    double sum = 0.0;
    for (txint64 j = ya; j <= yb; ++j) {
        const txint64 dy2 = (j - y) * (j - y);
        const txint64 row = n1 * (j - 1);
        for (txint64 i = xa; i <= xb; ++i)
            if ((i - x) * (i - x) + dy2 <= r2) sum += valueAt(row + i - 1);
    }
    return sum;
}

bool Fits::multiple_phot(const Fits &positions, int r, Fits &result, int recentre, int s) const {
    if (positions.naxis[0] < 1 || positions.naxis[1] != 2) {
        tx_named("multiple_phot", "positions must have NAXIS1 == 2\n");
        return false;
    }
    // Each pair of values is one position, and further planes of the table continue the list.
    const txint64 n = positions.axisLength(2) * positions.axisLength(3);
    // result must be neither positions nor this image, as both are still read after it is created.
    if (!result.create(1, n, R8)) return false;
    for (txint64 i = 0; i < n; ++i) {
        const double px = positions.valueAt(2 * i), py = positions.valueAt(2 * i + 1);
        // A position that is no finite pixel number measures nothing.
        if (!std::isfinite(px) || !std::isfinite(py) || std::fabs(px) > 2e9 || std::fabs(py) > 2e9) {
            result.r8data[i] = 0.0;
            continue;
        }
        result.r8data[i] = apertureSum(nint(px), nint(py), r, recentre, s);
    }
    return true;
}
