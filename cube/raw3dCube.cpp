// The 16 x 16 x 600 cubes of the 256-element integral-field spectrometer:
// cutting a resampled 256 x 600 frame into a cube (column offsets and
// slitlet shifts from built-in tables or a calibration file), plane
// averages and the normalisation with a factor file.
#include "raw3d.h"

#include <cstdio>
#include <vector>

#include "Fits.h"
#include "safeFile.h"
#include "txOutput.h"

namespace {

// A frame row holds the 256 elements of one plane: element j becomes pixel j % 16 of line j / 16,
// so each slitlet is one line of the cube.
constexpr int elements = 256;
constexpr int planes = 600;
constexpr int slitlets = 16;

// From element `at` onwards, delta is added to the frame column that is read.
struct correction {
    int at;
    int delta;
};

// Start offset, slitlet corrections and sub-pixel shifts of one run and
// band.
struct cubeLayout {
    int offset = 0;
    // Must ascend in `at`: makeCube3d walks the list with a single cursor, and an entry out of
    // order would never match and would block those after it.
    std::vector<correction> corrections;
    // Fractions of a pixel, one per slitlet, applied by lineshift after the whole-column
    // corrections.
    float shifts[slitlets] = {};
    bool shifted = false;
};

const float shifts95[] = {0.07f, 0.23f, -0.37f, -0.05f, 0.2f, -0.19f, 0.09f, -0.31f,
                          -0.01f, 0.39f, -0.1f, 0.12f, 0.48f, -0.3f, -0.095f, -0.02f};
const float shifts96k[] = {0.06f, 0.f, -0.25f, -0.05f, 0.2f, -0.19f, 0.09f, -0.44f,
                           -0.03f, 0.36f, -0.1f, 0.12f, 0.28f, -0.5f, -0.34f, -0.32f};
const float shifts96h[] = {0.39f, 0.48f, -0.25f, -0.03f, 0.2f, -0.21f, 0.09f, -0.42f,
                           -0.01f, 0.33f, -0.15f, 0.1f, 0.3f, -0.5f, -0.3f, -0.25f};
const float shifts96l[] = {0.07f, 0.23f, -0.37f, -0.05f, 0.35f, -0.11f, 0.21f, -0.19f,
                           0.08f, -0.4f, -0.02f, 0.31f, -0.3f, -0.11f, 0.f, 0.07f};
const float shifts96s[] = {0.07f, 0.23f, -0.37f, -0.05f, 0.35f, -0.11f, 0.21f, -0.29f,
                           0.08f, -0.4f, -0.02f, 0.31f, -0.3f, -0.11f, 0.f, 0.07f};
const float shifts97g[] = {0.f, 0.12f, 0.25f, -0.42f, 0.05f, 0.35f, 0.01f, 0.29f,
                           -0.33f, 0.19f, 0.48f, -0.07f, 0.01f, 0.36f, -0.44f, -0.46f};

std::vector<correction> minusOneAt(std::initializer_list<int> at) {
    std::vector<correction> list;
    for (int j : at) list.push_back({j, -1});
    return list;
}

// shifts must point to 16 values. Setting the flag is what makes makeCube3d call lineshift.
void setShifts(cubeLayout &layout, const float *shifts) {
    for (int s = 0; s < slitlets; ++s) layout.shifts[s] = shifts[s];
    layout.shifted = true;
}

// The built-in layout of runs 95, 96 and 97; false for a band the run's
// table does not know (run 95 keeps its offset 3 without shifts).
bool builtInLayout(int run, char band, cubeLayout &layout) {
    // Element numbers at which a slitlet starts, all multiples of 16; the bands that use this list
    // go back one frame column at each.
    const auto usual = {32, 80, 112, 160, 208};
    switch (run) {
    case 95:
        layout.offset = band == 'k' ? 6 : 3;
        if (band == 'k') layout.corrections = minusOneAt(usual);
        if (band == 'h') layout.corrections = minusOneAt({32, 80, 112, 160});
        if (band == 'k' || band == 'h') setShifts(layout, shifts95);
        return true;
    case 96:
        if (band == 'k' || band == 'h') {
            layout.offset = 3;
            layout.corrections = minusOneAt(usual);
            setShifts(layout, band == 'k' ? shifts96k : shifts96h);
            return true;
        }
        if (band == 'l' || band == 's') {
            layout.offset = band == 'l' ? 4 : 7;
            layout.corrections = minusOneAt({32, 80, 112, 144, 192});
            setShifts(layout, band == 'l' ? shifts96l : shifts96s);
            return true;
        }
        return false;
    case 97:
        if (band == 'k') {
            layout.offset = 7;
            layout.corrections = minusOneAt(usual);
            setShifts(layout, shifts96k);
            return true;
        }
        if (band == 'g') {
            layout.offset = 5;
            layout.corrections = minusOneAt({48, 96, 128, 176, 192, 224});
            layout.corrections.push_back({208, 1});
            // Keep the corrections in element order.
            std::vector<correction> &c = layout.corrections;
            // One insertion step suffices because the rest is already sorted: 208, appended after
            // 224, moves in front of it and stops behind 192.
            for (size_t i = c.size() - 1; i > 0 && c[i].at < c[i - 1].at; --i) std::swap(c[i], c[i - 1]);
            setShifts(layout, shifts97g);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// The %c takes the band letter, so run 971 and band k give 3dcubin.971k. Null marks a run that has
// no file and is looked up in the built-in tables.
const char *fileNameFormat(int run) {
    switch (run) {
    case 971: return "3dcubin.971%c";
    case 972: return "3dcubin.972%c";
    case 981: return "3dcubin.981%c";
    case 982: return "3dcubin.982%c";
    case 993: return "3dcubin.993%c";
    default: return nullptr;
    }
}

// Reads the calibration file of a file run: the start offset and the 16
// (sub-pixel shift, column shift) records of the column set. 0 after the
// reason on the console.
int readCalibrationFile(const char *name, bool secondSet, cubeLayout &layout) {
    FILE *file = openStreamForReading(name);
    if (!file) {
        tx_output("Cannot open input file (%s)!\n", name);
        return 0;
    }
    // The file starts with one start offset per column set. Each record that follows holds the
    // pair for the first set and then the pair for the second.
    int first = 0, second = 0;
    bool complete = std::fscanf(file, "%d %d", &first, &second) == 2;
    layout.offset = secondSet ? second : first;
    for (int s = 0; complete && s < slitlets; ++s) {
        float v[4];
        if (std::fscanf(file, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]) != 4) {
            complete = false;
            break;
        }
        layout.shifts[s] = secondSet ? v[2] : v[0];
        // The column shift is read as a float and truncated towards zero.
        const int columnShift = static_cast<int>(secondSet ? v[3] : v[1]);
        // Slitlet 0's column shift is covered by the start offset.
        if (s > 0) layout.corrections.push_back({16 * s, columnShift});
        std::printf("kpixshift[%2d] = %2d\n", s, columnShift);
    }
    layout.shifted = true;
    // The file is closed before completeness is judged, so a short file does not leave it open. On
    // failure the layout may be partly filled, and the caller drops it.
    if (std::fclose(file) != 0) {
        tx_output("Cannot close input file (%s)!\n", name);
        return 0;
    }
    if (!complete) {
        tx_output("Cannot read input file (%s)!\n", name);
        return 0;
    }
    return 1;
}

} // namespace

// Each plane is cut from one frame row, starting at the layout's offset and stepping by its
// corrections. The frame takes the cube only at the end; failures after the conversion below leave
// it in R4 but still 256 x 600.
int Fits::makeCube3d(int run, char band, float scale) {
    if (naxis[0] != 2 || naxis[1] != elements || naxis[2] != planes) {
        tx_named("makeCube3d", "%s\n", "must be array of size 256x600");
        return 0;
    }
    Fits cube;
    if (!cube.create(slitlets, slitlets, planes, R4)) return 0;
    if (!setType(R4, 1.0, 0.0)) return 0;
    // The scale in rounded thousandths, so that values such as 0.3, which a float cannot hold
    // exactly, compare reliably. It keeps the requested value; the defaults below change only the
    // scale that goes into CDELT.
    const int code = static_cast<int>(scale * 1000.0f + 0.5f);
    if (run <= 97 && code != 500 && code != 300) scale = 0.5f;
    if ((run == 971 || run == 972 || run == 981 || run == 982) && code != 400 && code != 250)
        scale = 0.4f;

    cubeLayout layout;
    const char *format = fileNameFormat(run);
    const bool knownCode = code == 250 || code == 300 || code == 400 || code == 500;
    char fileName[32] = "";
    if (format) {
        std::snprintf(fileName, sizeof fileName, format, band);
        if (knownCode) {
            std::printf("inputfile = %s\n", fileName);
            // Codes 400 and 500 read the second column set, 250 and 300 the first.
            const int read = readCalibrationFile(fileName, code >= 400, layout);
            std::fflush(stdout);
            if (!read) return 0;
        }
    }
    if ((format && !knownCode) || (!format && !builtInLayout(run, band, layout))) {
        tx_output("unknown observing run / band %i %c\n", run, band);
        return 0;
    }

    const float *frame = r4data;
    float *out = cube.r4data;
    for (int p = 0; p < planes; ++p) {
        // The file is read once, but its name is printed for each plane; plane 0's line came out
        // before the reading.
        if (format && p > 0) std::printf("inputfile = %s\n", fileName);
        // Every plane starts again from the same offset and the first correction.
        long offset = layout.offset;
        size_t next = 0;
        for (int j = 0; j < elements; ++j) {
            // Run 95, band k, starts at offset 6, so element 0 reads column 5 (offset is
            // one-based). Element 31 reads column 36, and the correction of -1 at 32 makes element
            // 32 read column 36 again. After all five corrections element 255 reads column 255,
            // the last one.
            while (next < layout.corrections.size() && layout.corrections[next].at == j)
                offset += layout.corrections[next++].delta;
            // Past the end of row p the index reads on into row p + 1.
            const long i = static_cast<long>(elements) * p + offset - 1;
            // An index outside the frame is skipped, and the cube pixel keeps what create put
            // there.
            if (i >= 0 && i < static_cast<long>(elements) * planes) out[elements * p + j] = frame[i];
            ++offset;
        }
    }
    if (format) std::fflush(stdout);
    if (layout.shifted)
        for (int k = 1; k <= slitlets; ++k) cube.lineshift(k, layout.shifts[k - 1], 1);

    if (!copy(cube)) return 0;
    const double crpix[2] = {7, 7}, crval[2] = {0, 0}, cdelt[2] = {scale, scale};
    setFloatKeys("CRPIX", crpix, 2);
    setFloatKeys("CRVAL", crval, 2);
    setFloatKeys("CDELT", cdelt, 2);
    setStringKey("CTYPE1", "relative");
    setStringKey("CTYPE2", "relative");
    setStringKey("CUNIT1", "arcsec");
    setStringKey("CUNIT2", "arcsec");
    setFloatKey("CDELT3", 0.0005);
    // With the reference at pixel 0, the first plane lies one step above CRVAL3: 2.1505 for band l
    // and 1.9305 for s, the starts of the K-long and K-short grids of calibrate3d. For other bands
    // no CRVAL3 is written here.
    setFloatKey("CRPIX3", 0);
    setStringKey("CTYPE3", "absolute");
    setStringKey("CUNIT3", "microns");
    if (band == 'l') setFloatKey("CRVAL3", 2.15);
    if (band == 's') setFloatKey("CRVAL3", 1.93);
    return 1;
}

int expand3d(Fits &array) {
    if (!array.setType(Fits::R4, 1.0, 0.0)) return 0;
    const txint64 n1 = array.naxis[1], n2 = array.axisLength(2);
    // An image of one or two axes counts as a single plane, and an empty one has none.
    const txint64 count = array.naxis[0] >= 3 ? array.naxis[3] : (array.naxis[0] > 0 ? 1 : 0);
    const float pixelsPerPlane = static_cast<float>(n1 * n2);
    for (txint64 z = 0; z < count; ++z) {
        float *p = array.r4data + z * n1 * n2;
        float sum = 0.0f;
        for (txint64 x = 0; x < n1; ++x)
            for (txint64 y = 0; y < n2; ++y) sum += p[x + n1 * y];
        float mean = sum / pixelsPerPlane;
        // True only for NaN, which a single NaN pixel is enough to cause. Pixels 1, 3 and NaN are
        // then averaged again as 4 / 2 = 2.
        if (mean != mean) {
            // Blank (NaN) pixels are missing: the mean of the plane's finite
            // pixels, NaN when it has none.
            float finiteSum = 0.0f, finite = 0.0f;
            for (txint64 x = 0; x < n1; ++x)
                for (txint64 y = 0; y < n2; ++y) {
                    const float v = p[x + n1 * y];
                    if (v != v) continue;
                    finiteSum += v;
                    finite += 1.0f;
                }
            mean = finiteSum / finite;
        }
        for (txint64 i = 0; i < n1 * n2; ++i) p[i] = mean;
    }
    return 1;
}

// All checks on the size and the factor file come before the first change. A failure in the
// conversion or the scaling comes later and may leave the cube altered.
bool norm3d(Fits &cube, const char *factorFile) {
    if (cube.naxis[0] != 3 || cube.naxis[1] != 16 || cube.naxis[2] != 16 || cube.naxis[3] != planes) {
        tx_named("norm3d", "must be array of size 16x16x600\n");
        return false;
    }
    // The factors are read before the cube changes, so a missing or short
    // file leaves it as it was.
    std::vector<float> factors(planes);
    FILE *file = factorFile ? openStreamForReading(factorFile) : nullptr;
    bool complete = file != nullptr;
    // All 600 records must be present, although only the first 500 are used below. A null name
    // takes the same failure path as a file that does not open.
    for (int k = 0; complete && k < planes; ++k) {
        float unused;
        complete = std::fscanf(file, "%f %f\n", &unused, &factors[k]) == 2;
    }
    if (file) std::fclose(file);
    if (!complete) {
        tx_named("norm3d", "cannot read factor file %s.\n", factorFile ? factorFile : "");
        return false;
    }
    // The scaling to 0..1 must come before the division, because it depends on the extremes of the
    // whole cube; the divided planes may therefore leave that range.
    if (!cube.setType(Fits::R4, 1.0, 0.0) || !cube.norm()) return false;
    const txint64 plane = 16 * 16;
    // z counts planes from 1: z = 100 divides the plane at index 99 by factors[0], z = 599 the one
    // at index 598 by factors[499]. Planes 1 to 99 and plane 600 are only scaled. A factor of 0
    // gives infinities or NaN.
    for (int z = 100; z <= 599; ++z) {
        float *p = cube.r4data + (z - 1) * plane;
        const float f = factors[z - 100];
        for (txint64 i = 0; i < plane; ++i) p[i] /= f;
    }
    return true;
}
