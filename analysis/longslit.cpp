// Pseudo long slits through cubes and cuts through images.
#include "longslit.h"

#include <cmath>
#include <vector>

#include "Fits.h"
#include "collapse.h"
#include "davave_thread.h"
#include "spectrum3d.h"
#include "txOutput.h"

namespace {

// The side of the square a plane is turned in.
txint64 squareSide(txint64 n1, txint64 n2) {
    // The factor 1.5 exceeds the square root of 2, so a plane turned about its own centre keeps
    // its corners inside, rounding aside: 100 x 60 gives 150, against a diagonal of about 117.
    // Turning about a point far from the centre can still push corners out.
    const txint64 a = static_cast<txint64>(1.5 * static_cast<double>(n1));
    const txint64 b = static_cast<txint64>(1.5 * static_cast<double>(n2));
    return a > b ? a : b;
}

// plane (2-D) := the plane laid into the S x S square, moved by its offsets
// and turned by theta about (x', y'); R4.
bool turnedSquare(Fits &plane, txint64 S, int x, int y, double theta) {
    // For a 100 x 60 plane and S = 150 the offsets are 25 and 45. The division rounds down, and
    // callers repeat the xoff formula to find the slit column, so the two must stay in step.
    const txint64 xoff = (S - plane.axisLength(1)) / 2, yoff = (S - plane.axisLength(2)) / 2;
    if (!plane.resize(S, S, -1) || !plane.ishift(xoff, yoff, 0)) return false;
    const float xc = static_cast<float>(x + xoff), yc = static_cast<float>(y + yoff);
    return plane.rotate(static_cast<float>(theta), xc, yc, false);
}

// out[j] := the slit of `width` columns around the 1-based column xc of the
// R4 square, j = 0 .. S - 1.
void slitSum(const Fits &square, txint64 xc, int width, std::vector<double> &out) {
    // The sum reads r4data directly, so the square must already be R4, as turnedSquare leaves it.
    const txint64 S = square.axisLength(1);
    out.assign(static_cast<size_t>(S), 0.0);
    const int k = width / 2;
    auto add = [&](txint64 column, double weight) {
        if (column < 1 || column > S) return;
        const float *p = square.r4data + (column - 1);
        for (txint64 j = 0; j < S; ++j) out[static_cast<size_t>(j)] += weight * p[S * j];
    };
    // Columns outside the square add nothing: the loops run over the
    // columns inside only (a width of 2^31 - 1 would take seconds a plane).
    auto first = [](txint64 c) { return c < 1 ? 1 : c; };
    auto last = [S](txint64 c) { return c > S ? S : c; };
    if (width % 2 == 1) {
        for (txint64 c = first(xc - k); c <= last(xc + k); ++c) add(c, 1.0);
    } else {
        // An even width spans width + 1 columns with the outer two at half weight, which keeps the
        // slit centred on xc. Width 4 gives k = 2: three full columns plus two halves, total
        // weight 4.
        for (txint64 c = first(xc - k + 1); c <= last(xc + k - 1); ++c) add(c, 1.0);
        add(xc - k, 0.5);
        add(xc + k, 0.5);
    }
}

// Axis 1 cards such as CRVAL1 and CDELT1 are not in the list, so callers may set them before or
// after this call. The matrix and rotation cards go because they describe the input's axes, not
// the slit.
void deleteAxisCards(Fits &f) {
    for (const char *key : {"CUNIT2", "CTYPE2", "CRPIX2", "CRVAL2", "CDELT2", "CUNIT3", "CTYPE3",
                            "CRPIX3", "CRVAL3", "CDELT3", "CROTA1", "CROTA2", "CD1_1", "CD1_2",
                            "CD2_1", "CD2_2", "PC1_1", "PC1_2", "PC1_3", "PC2_1", "PC2_2", "PC2_3",
                            "PC3_1", "PC3_2", "PC3_3"})
        f.deleteKey(key);
    f.projectionCode[0] = '\0';
}

// True means refused, so callers return false on it.
bool refuseWidth(const char *name, int width) {
    if (width >= 1) return false;
    tx_output("%s: width must be at least 1\n", name);
    return true;
}

} // namespace

// The cube's third axis becomes axis 1 of the output and the position along the slit axis 2. The
// work goes into a local array and result is assigned last, so an early return leaves it as it
// was.
bool longslit(Fits &result, const Fits &cube, int x, int y, double theta, int width) {
    if (cube.axisLength(3) < 2 || cube.naxis[0] < 3) {
        tx_output("longslit: the first argument must be a cube (three axes, more than one plane)\n");
        return false;
    }
    if (refuseWidth("longslit", width)) return false;
    const txint64 n1 = cube.axisLength(1), n2 = cube.axisLength(2), n3 = cube.axisLength(3);
    const txint64 S = squareSide(n1, n2);
    Fits out;
    if (!out.create(n3, S, Fits::R4)) return false;

    // The header copy comes before the axis cards are set, since the cube's own axis 1 cards are
    // spatial and have to be replaced by those of axis 3.
    out.copyHeader(cube);
    out.updateHeader();
    out.setFloatKey("CRVAL1", cube.getCRVAL(3));
    out.setFloatKey("CRPIX1", cube.getCRPIX(3));
    out.setFloatKey("CDELT1", spectralIncrement(cube));
    for (const char *kind : {"CTYPE", "CUNIT"}) {
        const std::string from = std::string(kind) + "3", to = std::string(kind) + "1";
        txString text;
        // When the cube lacks the axis 3 card, the copied axis 1 card is deleted, or the spectral
        // axis would carry a spatial type or unit.
        if (cube.getStringKey(from.c_str(), text))
            out.setStringKey(to.c_str(), text.c_str());
        else
            out.deleteKey(to.c_str());
    }
    deleteAxisCards(out);
    out.deleteKey("CD3_3");

    notifyProgress(static_cast<int>(-n3), "longslit");
    const txint64 xc = x + (S - n1) / 2;
    Fits plane;
    std::vector<double> slit;
    for (txint64 z = 1; z <= n3; ++z) {
        notifyProgress(static_cast<int>(z), "longslit");
        if (operationInterruptFlag.load(std::memory_order_relaxed) != 0) return false;
        const int zi = static_cast<int>(z);
        if (!cube.extractSubArray(plane, 1, static_cast<int>(n1), 1, static_cast<int>(n2), zi, zi))
            return false;
        if (!turnedSquare(plane, S, x, y, theta)) return false;
        slitSum(plane, xc, width, slit);
        // Plane z fills column z of the output, whose rows are n3 long, so successive slit
        // positions j lie n3 elements apart.
        for (txint64 j = 0; j < S; ++j) out.r4data[(z - 1) + n3 * j] = static_cast<float>(slit[static_cast<size_t>(j)]);
    }
    return result.copy(out);
}

// Right angles are summed from the pixels directly and give a profile as long as the image side;
// other angles go through the turned square and give S points.
bool twodcut(Fits &result, const Fits &image, int x, int y, double theta, int width) {
    if (image.axisLength(2) < 2) return false;
    if (image.naxis[0] > 2 && image.axisLength(3) > 1) {
        tx_output("twodcut: the image must have two axes\n");
        return false;
    }
    if (refuseWidth("twodcut", width)) return false;
    const int n1 = static_cast<int>(image.axisLength(1)), n2 = static_cast<int>(image.axisLength(2));
    const int k = width / 2;

    // The comparison is exact: 360 or -90 takes the rotating path below.
    if (theta == 0.0 || theta == 180.0 || theta == 90.0 || theta == 270.0) {
        const bool alongRows = theta == 0.0 || theta == 180.0;
        const int centre = alongRows ? x : y, length = alongRows ? n1 : n2;
        // Here a cut that spills over the edge is refused, whereas slitSum just drops the outside
        // columns. With x = 2 and width 4, k is 2 and the first column would be 0.
        if (centre - k < 1 || centre + k > length) {
            tx_output("twodcut: the cut leaves the image\n");
            return false;
        }
        Fits block;
        const bool ok = alongRows ? image.extractSubArray(block, x - k, x + k, 1, n2, 1, 1)
                                  : image.extractSubArray(block, 1, n1, y - k, y + k, 1, 1);
        if (!ok || !block.setType(Fits::R8)) return false;
        // The block is 2k + 1 wide, one more than an even width, hence the halving. As k is at
        // least 1 here, the two outer lines are distinct.
        if (width % 2 == 0) {
            // Halve the outer columns (or rows) of the block.
            const txint64 b1 = block.axisLength(1), b2 = block.axisLength(2);
            if (alongRows) {
                for (txint64 j = 0; j < b2; ++j) {
                    block.r8data[b1 * j] *= 0.5;
                    block.r8data[b1 * j + b1 - 1] *= 0.5;
                }
            } else {
                for (txint64 i = 0; i < b1; ++i) {
                    block.r8data[i] *= 0.5;
                    block.r8data[i + b1 * (b2 - 1)] *= 0.5;
                }
            }
        }
        Fits profile;
        if (alongRows && width <= 1) {
            if (!profile.copy(block)) return false;
        } else if (!collapse_total(profile, block, alongRows ? 1 : 2)) {
            return false;
        }
        if ((theta == 180.0 || theta == 270.0) && !profile.flip(1)) return false;
        return result.copy(profile);
    }

    const txint64 S = squareSide(n1, n2);
    Fits square;
    // turnedSquare changes its argument in place, so it gets a copy of the image.
    if (!square.copy(image)) return false;
    if (!turnedSquare(square, S, x, y, theta)) return false;
    std::vector<double> slit;
    slitSum(square, x + (S - n1) / 2, width, slit);
    Fits out;
    if (!out.create(S, 1, Fits::R4)) return false;
    for (txint64 j = 0; j < S; ++j) out.r4data[j] = static_cast<float>(slit[static_cast<size_t>(j)]);
    out.copyHeader(image);
    out.updateHeader();
    // An oblique cut crosses both axes, so its step is the mean of the absolute increments: -0.2
    // and 0.4 give 0.3.
    double increment = (std::fabs(image.getCDELT(1)) + std::fabs(image.getCDELT(2))) * 0.5;
    if (increment == 0.0) increment = 1.0;
    out.setFloatKey("CRVAL1", 1.0);
    out.setFloatKey("CRPIX1", 1.0);
    out.setFloatKey("CDELT1", increment);
    deleteAxisCards(out);
    return result.copy(out);
}
