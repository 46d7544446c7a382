#pragma once
// Fits: the numeric array of the whole program. A spectrum, image or cube of
// at most three axes, the FITS header it carries and a note of where it came
// from (file, header-data unit, table column).
//
// One data block (`dataBuffer`) holds all elements in FITS order (axis 1
// fastest); six typed views point at it. Integer elements stand for
// stored * bscale + bzero; R4, R8 and C16 elements hold their values.
// Operations report failure by returning false after a console message;
// nothing throws. There is no lock here: arrays held by interpreter
// variables are guarded by the data lock of davave_thread.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <zlib.h>

#include "txComplex.h"
#include "txString.h"
#include "txTypes.h"

class Fits {
public:
    // Element types, as FITS BITPIX codes (-128 is this program's own code
    // for complex data: two doubles, real part first).
    static constexpr int I1 = 8;     // unsigned 8-bit integer
    static constexpr int I2 = 16;    // signed 16-bit integer
    static constexpr int I4 = 32;    // signed 32-bit integer
    static constexpr int R4 = -32;   // 32-bit float
    static constexpr int R8 = -64;   // 64-bit float
    static constexpr int C16 = -128; // complex, two 64-bit floats

    // Kinds of header-data unit the data came from (`extensionKind`).
    enum ExtensionKind {
        ExtNone = 0,          // not from a file
        ExtPrimary = 1,       // primary or data-less unit, or another kind
        ExtImage = 2,         // IMAGE extension; every array made by create
        ExtTable = 3,         // ASCII TABLE
        ExtBinTable = 4,      // BINTABLE (also a binary-table column)
        ExtBinTableColumn = 5 // binary-table column shaped by TDIMn
    };

    // Size of one header block and of one card.
    static constexpr txint64 headerBlockBytes = 2880;
    static constexpr int cardBytes = 80;

    // ---- Data model ------------------------------------------------------
    void *dataBuffer;       // the one block of elements (owned)
    float *r4data;          // view for R4
    double *r8data;         // view for R8
    uint8_t *i1data;        // view for I1
    int16_t *i2data;        // view for I2
    int32_t *i4data;        // view for I4
    txComplex *cdata;       // view for C16
    txint64 allocatedBytes; // size of dataBuffer in bytes as last allocated

    FILE *fileHandle;   // plain file being read or written (not owned)
    gzFile gzHandle;    // gzip file being read (not owned)
    txint64 dataOffset; // byte position of the data of the unit read last
    txString streamName; // name the open stream was opened by (for messages)
    int streamHdu;       // HDU whose header was read from it last, 0 primary

    int bitpix;                   // element type in memory (one of the six codes)
    int extensionKind;            // an ExtensionKind value
    char projectionCode[9];       // e.g. "-TAN": up to 8 characters and NUL
    txint64 elementCount;         // number of elements
    txint64 naxis[4];             // [0] axis count (0..3), [1..3] axis lengths
    unsigned short bytesPerPixel; // |bitpix| / 8
    int fileBitpix;               // BITPIX of the data in the file read last
    // BLANK of the unit whose header was read last (integer data only), taken
    // when the header is read: the card is dropped once a read has turned
    // the blank elements into NaN, and later reads of the same stream (the
    // next plane) still need the value.
    bool fileHasBlank;
    txint64 fileBlank;
    double bscale;                // scaling of integer types, 1 by default
    double bzero;                 // offset of integer types, 0 by default
    bool fileOpen;                // a file was opened for reading by this object
    bool gzipped;                 // the open file is gzip-compressed

    char *headerText;     // 80-character cards in 2880-byte blocks + NUL (owned)
    txint64 headerLength; // bytes in headerText, a multiple of 2880

    txString fileName;   // file the data came from; empty when none
    int hduNumber;       // 0 primary, n extension n, -1 none
    int columnNumber;    // binary-table column, -1 none
    txString columnName; // TTYPEn of that column (at most 72 characters)

    // Number of live Fits objects in the process.
    static std::atomic<long> liveFitsCount;

    // ---- Storage, element types, creation and copying ----------------------
    Fits();
    // Prints a warning each time; prefer Fits() followed by copy().
    Fits(const Fits &source);
    ~Fits();
    Fits &operator=(const Fits &) = delete;

    // Releases the data block and sets the defaults of an empty R4 array (no
    // axes, empty names); header, file state, HDU and column numbers are
    // left alone.
    void initialize();
    // Points all six views at dataBuffer.
    void setDataPointers();
    // Sizes dataBuffer for the shape (bytes == 0) or for `bytes` bytes
    // (elementCount then becomes bytes / bytesPerPixel). Contents survive up
    // to the smaller size, added bytes read 0. False after
    // "Could not allocate enough memory"; the array is then empty.
    bool allocateMemory(txint64 bytes = 0);
    // Sizes dataBuffer like allocateMemory, but its bytes are left
    // unspecified (the old contents are not kept either): for a caller that
    // writes every element. A large block comes from the block pool
    // (blockPool.h) when one of its size waits there.
    bool allocateUninitialized(txint64 bytes = 0);
    // Converts every element in place to the type `newBitpix`; integer
    // targets store (value - newBzero) / newBscale truncated toward zero.
    // The same type does nothing at all (not even the scaling).
    bool setType(int newBitpix, double newBscale = 1.0, double newBzero = 0.0);
    // Integer data of which some element stores `blank` (the unit's BLANK)
    // become the physical values as reals, NaN at those elements: R4 for 8-
    // and 16-bit data, R8 for 32-bit data (and for all with inDouble), and
    // the BLANK card is dropped. Arrays without such an element (and real
    // arrays) are left alone. The readers call it with the BLANK taken when
    // the header was read.
    bool markBlankElements(txint64 blank, bool inDouble = false);
    // A zero-filled array of the type, with bscale 1, bzero 0, extension
    // kind IMAGE and a fresh header whose structural cards match.
    bool create(txint64 n1, txint64 n2, int type);
    bool create(txint64 n1, txint64 n2, txint64 n3, int type);
    // New shape without moving elements; clears file name, HDU and column.
    // The header is left alone.
    bool reshape(txint64 n1, txint64 n2);
    bool reshape(txint64 n1, txint64 n2, txint64 n3);
    // Deep copy of data, shape, scaling, names and header (no file state).
    bool copy(const Fits &source);
    // The same without the elements: the array gets the source's shape,
    // type, scaling, names and header, and its elements are left as the
    // memory holds them (for a caller that writes every one). A real
    // `type` (R4, R8) other than the source's gives that element type with
    // bscale 1 and bzero 0 instead, as setType(type) would leave a copy.
    bool copyLayout(const Fits &source, int type = 0);
    // The header of `source`; its projection code too when it has a WCS.
    void copyHeader(const Fits &source);

    bool isIntegerType() const { return bitpix > 0; }
    // The real type that holds every value of the array exactly, for the
    // operations that change elements of an integer array in place: R4 for
    // I1 and I2 data, R8 for I4 data (R4 would round its values beyond
    // 2^24, so a store into one element would change others); the array's
    // own type for real and complex data.
    int exactRealType() const { return bitpix == I4 ? R8 : bitpix > 0 ? R4 : bitpix; }
    // Integer data become exactRealType() in place, with bscale 1 and bzero
    // 0; real and complex data are left alone. False when the conversion
    // fails.
    bool makeRealInPlace() { return bitpix <= 0 || setType(exactRealType(), 1.0, 0.0); }
    // Axis length (1-based axis); 1 for axes beyond the third.
    txint64 axisLength(int axis) const { return axis >= 1 && axis <= 3 ? naxis[axis] : 1; }

    // ---- Header cards -------------------------------------------------------
    // A fresh 2880-byte header: SIMPLE = T in card 1, END in card 36.
    void newHeader();
    const char *getHeader() const { return headerText; }
    // Grows or shrinks headerText to `length` bytes (a multiple of 2880),
    // keeping its leading cards; added bytes are blanks. False on failure.
    bool resizeHeader(txint64 length);
    // True when the 80-character card carries keyword `key`: the card starts
    // with the full key text and only blanks stand between it and an "=".
    static bool cardHasKey(const char *card, const char *key);
    // First card carrying `key`, or nullptr.
    const char *findCard(const char *key) const;
    // Card index (0-based) of the END card, searched from card 2; -1 if none.
    txint64 findEndCard() const;

    bool getIntKey(const char *key, int &value) const;
    // The same in 64 bits (clamped to its range), for counts that may
    // exceed 32 bits such as a table's NAXIS2.
    bool getInt64Key(const char *key, txint64 &value) const;
    bool getFloatKey(const char *key, double &value) const;
    bool getStringKey(const char *key, txString &value) const;
    // `value` must have room for 80 characters.
    bool getStringKey(const char *key, char *value) const;
    // prefix1 .. prefixN; false (nothing read) when n is above 9.
    bool getIntKeys(const char *prefix, int *values, int n) const;
    bool getFloatKeys(const char *prefix, double *values, int n) const;
    bool getStringKeys(const char *prefix, txString *values, int n) const;

    // Blanks every card carrying `key`; true when at least one did.
    bool deleteKey(const char *key);
    // Removes every card carrying `key`, the cards after it moving up (the
    // header closes up, no blank card is left); true when one did.
    bool removeKey(const char *key);
    // Removes the cards of the given 0-based indices (card 1 and END are
    // never removed; indices in any order), the cards after them moving up
    // and the freed cards becoming blank padding after END.
    void removeCards(std::vector<txint64> cards);
    // Places one 80-character card in the first free slot before END, or in
    // END's place (moving END on, growing the header by a block if needed).
    bool insertCard(const char *card);
    // Why the setters below cannot make a card of the key with this text
    // value (null for a number) and comment (null for none), or the empty
    // text when they can: a key is 1 to 8 of the characters A-Z, 0-9, "-"
    // and "_", a text at most 18 characters, and text and comment hold
    // printable ASCII only (a blank to "~"), so that the card is one FITS
    // readers take. The reason names the key and the rule.
    static std::string cardRefusal(const char *key, const char *text, const char *comment);
    // Replace the keyword's card (comment may be null); false, changing
    // nothing, when cardRefusal gives a reason.
    bool setIntKey(const char *key, int value, const char *comment = nullptr);
    bool setFloatKey(const char *key, double value, const char *comment = nullptr);
    bool setStringKey(const char *key, const char *value, const char *comment = nullptr);
    // Set prefix1 .. prefixN and delete prefix(N+1) .. prefix9.
    bool setIntKeys(const char *prefix, const int *values, int n);
    bool setFloatKeys(const char *prefix, const double *values, int n);
    bool setStringKeys(const char *prefix, const txString *values, int n);
    // Gives the world-coordinate cards of axis i (1 ... n) the number
    // newAxis[i - 1], renaming them in place: CTYPE, CUNIT, CRPIX, CRVAL,
    // CDELT, CROTA, CNAME, CRDER, CSYER, the CD and PC matrix terms and the
    // PV and PS parameters, alternate descriptions included. An axis given
    // 0 is removed: its cards go (the header closes up, leaving no blank
    // card), and so does every matrix term that couples it with another
    // axis. Axes above n move down by the number removed; WCSAXES follows.
    // A celestial axis whose partner (the latitude of its longitude, or the
    // other way round) goes becomes a linear axis every reader takes: its
    // CTYPE the coordinate's name without the projection code ("RA",
    // "DEC", "GLON" ...), its CUNIT "deg" when it had none, its CROTA and
    // the projection's parameters (PV, LONPOLE, LATPOLE) gone; its CRVAL,
    // CRPIX and increment stay.
    void renumberWorldAxes(const int *newAxis, int n);

    // World-coordinate keys of a 1-based axis (1.0 when missing).
    double getCRPIX(int axis) const;
    double getCRVAL(int axis) const;
    // CDn_n, else CDELTn, else 1.0.
    double getCDELT(int axis) const;
    // Some axis up to the axis count has a CRPIX, CDELT or CRVAL other than 1.
    bool hasWcs() const;
    // Rewrites BITPIX, NAXIS, NAXISn, BSCALE and BZERO from the fields and
    // leaves SIMPLE, BITPIX, NAXIS, NAXIS1..n as the first cards.
    bool updateHeader();

    // Element access and whole-array helpers
    // An element's value is its physical value: integers scaled by bscale
    // and bzero (I1 unsigned), R4 widened, R8 as is, C16 its modulus.
    //
    // Linear index of 0-based (x, y, z); 0 when a coordinate lies outside.
    txint64 pixelIndex(txint64 x, txint64 y, txint64 z) const {
        if (x < 0 || y < 0 || z < 0 || x >= naxis[1] || y >= axisLength(2) || z >= axisLength(3))
            return 0;
        return x + naxis[1] * (y + axisLength(2) * z);
    }
    // Linear index of 1-based (x, y, z); 0 when a coordinate lies outside.
    txint64 pixelIndex1(txint64 x, txint64 y, txint64 z) const {
        if (x < 1 || y < 1 || z < 1 || x > naxis[1] || y > axisLength(2) || z > axisLength(3))
            return 0;
        return (x - 1) + naxis[1] * ((y - 1) + axisLength(2) * (z - 1));
    }
    // Value of the element at a linear index; 0.0 outside 0 .. elementCount - 1.
    double valueAt(txint64 index) const {
        if (index < 0 || index >= elementCount) return 0.0;
        switch (bitpix) {
        case I1: return i1data[index] * bscale + bzero;
        case I2: return i2data[index] * bscale + bzero;
        case I4: return i4data[index] * bscale + bzero;
        case R4: return r4data[index];
        case R8: return r8data[index];
        case C16: return cdata[index].abs();
        }
        return 0.0;
    }
    // Stores value at 1-based (x, y, z): integer types get (value - bzero) /
    // bscale by the conversion of setType, the scaling is left alone; C16
    // gets (value, 0). False, nothing stored, outside the array.
    bool setValue(double value, int x, int y, int z);
    // Copy or exchange whole elements (both parts for C16); no bounds test.
    void copyElement(txint64 to, txint64 from) {
        switch (bitpix) {
        case I1: i1data[to] = i1data[from]; break;
        case I2: i2data[to] = i2data[from]; break;
        case I4: i4data[to] = i4data[from]; break;
        case R4: r4data[to] = r4data[from]; break;
        case R8: r8data[to] = r8data[from]; break;
        case C16:
            r8data[2 * to] = r8data[2 * from];
            r8data[2 * to + 1] = r8data[2 * from + 1];
            break;
        }
    }
    void swapElements(txint64 a, txint64 b) {
        switch (bitpix) {
        case I1: swapValues(i1data[a], i1data[b]); break;
        case I2: swapValues(i2data[a], i2data[b]); break;
        case I4: swapValues(i4data[a], i4data[b]); break;
        case R4: swapValues(r4data[a], r4data[b]); break;
        case R8: swapValues(r8data[a], r8data[b]); break;
        case C16:
            swapValues(r8data[2 * a], r8data[2 * b]);
            swapValues(r8data[2 * a + 1], r8data[2 * b + 1]);
            break;
        }
    }
    template <typename T> static void swapValues(T &a, T &b) {
        const T t = a;
        a = b;
        b = t;
    }
    // Calls f(value) for the first `count` elements (all by default) in
    // storage order, the value read as valueAt reads it; the element type is
    // dispatched once.
    template <typename F> void forEachValue(F &&f, txint64 count = -1) const {
        const txint64 n = count >= 0 && count < elementCount ? count : elementCount;
        const double s = bscale, z = bzero;
        switch (bitpix) {
        case I1: for (txint64 i = 0; i < n; ++i) f(i1data[i] * s + z); break;
        case I2: for (txint64 i = 0; i < n; ++i) f(i2data[i] * s + z); break;
        case I4: for (txint64 i = 0; i < n; ++i) f(i4data[i] * s + z); break;
        case R4: for (txint64 i = 0; i < n; ++i) f(static_cast<double>(r4data[i])); break;
        case R8: for (txint64 i = 0; i < n; ++i) f(r8data[i]); break;
        case C16: for (txint64 i = 0; i < n; ++i) f(cdata[i].abs()); break;
        }
    }
    // What reciprocal writes where a value is too small to invert.
    static constexpr float blankValue = 0.0f;
    // low < high: values are limited to [low, high]; low > high: values
    // below low are raised to low; low == high: nothing. Integer arrays
    // become R4 first; C16 arrays and NaN elements stay.
    bool clip(double low, double high);
    // Values in [min(low, high), max(low, high)] become `value` (unless
    // low == high); integer arrays become R4 first; C16 and NaN stay.
    bool clip(double low, double high, double value);
    // 1 / x in place; |x| < 1e-30 gives blankValue. Integer arrays become R4.
    Fits &reciprocal();
    // Every element stands for v: integer types store 0 with bscale 1 and
    // bzero v; C16 becomes R8 first.
    bool fill(double v);
    // elementCount floats holding the values. An R4 array returns its own
    // r4data; otherwise a malloc block that the caller frees exactly when it
    // differs from r4data. Null when the block cannot be had.
    float *floatArray() const;
    // result: I4, one axis, the 1-based indices that sort source ascending
    // (stable, NaN last), reversed when descending.
    friend bool sortIndex(Fits &result, const Fits &source, bool descending);
    // A value naming one element by 0-based coordinates.
    class FitsElementRef {
    public:
        FitsElementRef(Fits &array, txint64 x, txint64 y, txint64 z)
            : array_(&array), x_(x), y_(y), z_(z) {}
        // The element at pixelIndex(x, y, z), so element 0 outside the array.
        operator double() const { return array_->valueAt(array_->pixelIndex(x_, y_, z_)); }
        FitsElementRef &operator=(double value) {
            array_->setValue(value, static_cast<int>(x_ + 1), static_cast<int>(y_ + 1),
                             static_cast<int>(z_ + 1));
            return *this;
        }

    private:
        Fits *array_;
        txint64 x_, y_, z_;
    };

    // Complex parts and matrix inversion
    // Operations that leave real values give R8 with bscale 1, bzero 0.
    //
    // This array becomes re converted to C16 with imaginary parts from the
    // values of im; false without a message when the counts differ.
    bool makeComplex(const Fits &re, const Fits &im);
    // (a cos p, a sin p) from the values of magnitude and phase (radians).
    bool makePolar(const Fits &magnitude, const Fits &phase);
    // C16 only (other types stay unchanged): real part, imaginary part,
    // modulus, phase in (-pi, pi], conjugate.
    bool realPart();
    bool imagPart();
    bool absComplex();
    bool arg();
    bool conj();
    // Square two-axis array to its matrix inverse as R8; entry (x, y) is
    // element (x, y). False with a message when not square or singular.
    bool invert();
    // Roots of the polynomial whose coefficients are this array's values,
    // lowest order first, after `derivative` differentiations (negative:
    // none). result becomes one axis of the roots in the solver's order: R8
    // real parts when every root is real, else C16. Returns the number of
    // coefficients solved (element count - derivative); -1, result
    // untouched, when too few remain or the solver fails. (analysis library)
    int polyroots(Fits &result, int derivative) const;
    // Switches GSL's error handler off (GSL would abort the process); done
    // once when the core library loads, safe to call again.
    static void quietGslErrors();

    // Statistics and histograms
    // Values are read as valueAt reads them. The finite fall-back: the plain
    // computation first; over the finite elements only when its result is
    // not finite (at once with finiteOnly); 0 when still not finite. The
    // Ignoring forms leave out the elements whose value equals x.
    double getMax(bool finiteOnly = false) const;
    double getMin(bool finiteOnly = false) const;
    double getMaxIgnoring(double x, bool finiteOnly = false) const;
    double getMinIgnoring(double x, bool finiteOnly = false) const;
    double getTotal(bool finiteOnly = false) const;
    double getTotalIgnoring(double x, bool finiteOnly = false) const;
    double getAvg(bool finiteOnly = false) const;
    double getAvgIgnoring(double x, bool finiteOnly = false) const;
    // True when the total is finite; otherwise all four are 0.
    bool getStatistics(double *min, double *max, double *total, double *avg,
                       bool finiteOnly = false) const;
    // Integer types: smallest and largest value. Others: of the finite
    // elements, or twice the last element when none is finite.
    void getMinMax(double *min, double *max) const;
    // Of the finite elements other than x (0 and 0 when none); a
    // non-finite x gives getMinMax.
    void getMinMaxIgnoring(double *min, double *max, double x) const;
    // One pass without any finite test.
    void getMinMaxTotalAvg(double *min, double *max, double *total, double *avg) const;
    // Largest (smallest) finite value; the last element when none is finite.
    double getFiniteMax() const;
    double getFiniteMin() const;
    // Integers: count * bzero + bscale * sum of stored values. R4, R8: with
    // the fall-back to the finite elements (no final zeroing). C16: 0.
    double getSum(bool finiteOnly = false, txint64 *count = nullptr) const;
    double getMean() const;
    double getMeanIgnoring(double x) const;
    // Order statistics of the finite values of a single-precision copy (C16:
    // real parts; getQuantile: moduli), results in single precision.
    double getMedian() const;
    double getMedianIgnoring(float x) const;
    double getQuantile(double q) const;
    double getMedDev() const;
    double getVariance() const;
    double getVarianceIgnoring(double x) const;
    double getStdDev() const;
    double getStdDevIgnoring(double x) const;
    // sqrt(sum over all elements of (v - mean)^2) / (elementCount - 1).
    double getMeanDev() const;
    double getMeanDevIgnoring(double x) const;
    // Scales to [0, 1] (integer arrays become R4; C16 to modulus 1).
    bool norm();
    // Divides by the sum (mode 0) or the average (mode 1) unless that is
    // within 1e-30 of 0; integer arrays change only bscale and bzero.
    bool normalizeBySum(int mode);
    // result: I1 of the source's shape, values mapped from [low, high] (the
    // data range when low >= high) to 0..255: mode 0 linear, 1 logarithmic,
    // 2 square root, any other mode all 0. NaN elements give 0.
    friend bool scaleToBytes(const Fits &source, Fits &result, double low, double high, int mode);
    // result: I4 histogram, n = trunc((high - low) / binSize) half-open bins
    // and a closed last bin n (binSize 0 counts as 1).
    friend bool histogram(Fits &result, const Fits &source, double low, double high,
                          double binSize);
    // result: the bins' start positions (1-based, into result) followed by
    // the 1-based element indices of each bin in turn.
    friend bool histogramReverseIndices(Fits &result, const Fits &source, double low, double high,
                                        double binSize);
    // result: I1 image of the first plane equalised by a 5000-bin histogram.
    friend bool histogramEqualize(Fits &result, const Fits &source, double low, double high);

    // Positions, peaks, centroids and profiles
    // Positions are 1-based. Searches look at the first plane unless a z
    // output is given; among equal values the smallest x, then y, then z
    // wins. Outputs given as null are not written.
    //
    // Bounding box of the elements that are not 0 (NaN counts); with none,
    // each pair is 1 and the axis length.
    void limits(int *x1 = nullptr, int *x2 = nullptr, int *y1 = nullptr, int *y2 = nullptr,
                int *z1 = nullptr, int *z2 = nullptr) const;
    // Largest finite value and its position; 0 at (1, 1, 1) when no element
    // is finite.
    double getMaxPos(int *x, int *y, int *z = nullptr) const;
    // Position of the smallest value that is not NaN (-inf may win).
    void getMinPos(int *x, int *y, int *z = nullptr) const;
    // Position of the largest mask * value over the pixels whose mask is
    // not 0; (1, 1) when there is none.
    void getMaxPosMasked(int *x, int *y, const Fits &mask) const;
    // Moves (x, y) to the brightest pixel of the box +-r around it.
    void findLocalMax(int &x, int &y, int r) const;
    // Intensity-weighted centroid of the positive elements; (0, 0) when
    // there is none.
    void centroid(double *x, double *y, double *z = nullptr) const;
    // Moves each row (x, y) of the position list to the brightest pixel
    // within r (shape 0 circle, 1 box); factor is unused. True.
    bool maxima(Fits &list, int r, int shape = 0, double factor = 1.0) const;
    // 1.6651092 * sqrt(|second moment|) of the box +-r around (x, y).
    double fwhm(int x, int y, int r) const;
    // result: 2 x (2r + 1)^2 R4 rows (distance, value) of the box +-r around
    // (x, y), after moving the centre to the local peak within s when s > 0.
    // False, with a message, for a negative radius or more than 2^31 rows.
    bool radialPlotPoints(Fits &result, int x, int y, int r, int s) const;

    // World coordinates
    // pixelToWorld (below) with this array's keys: CRVAL, CRPIX and CDELT
    // through the getters, the CROTA of the latitude axis (0 when missing),
    // LONPOLE (FITS's default when missing), CD1_1, CD2_1, CD1_2, CD2_2 (0
    // when missing) and projectionCode. Note that the getters give 1.0 for
    // a missing CRPIX or CRVAL. Returns the status; w1 and w2 are the world
    // values of axes 1 and 2. The differences from the free function: a map
    // whose first axis is its latitude (CTYPE1 "DEC--TAN" beside CTYPE2
    // "RA---TAN", see longitudeAxis) is converted with the keys of its
    // longitude axis as the longitude's, w1 then its latitude and w2 its
    // longitude; a celestial projection (a code other than -CAR) works on
    // the keys converted from the angle units of their CUNITn to degrees,
    // and gives its results in those units again, so that arcsecond axes
    // (helioprojective maps) convert right. Without CD terms, PCi_j cards
    // (or the older PC00i00j) with CDELTi make the CD matrix (CDi_j =
    // CDELTi x PCi_j).
    int pixelToWorld(double x, double y, double &w1, double &w2) const;
    // Whether a CTYPE text names a celestial coordinate: 1 a longitude, 2 a
    // latitude, 0 neither. `system` receives the name the pair shares:
    // "RA/DEC" for RA and DEC, the letter x of xLON/xLAT (GLON, ELON, SLON
    // ...), the letters xy of xyLN/xyLT (HPLN, HGLN, CRLN ...). The text is
    // the bare name ("RA", "GLAT") or the name padded with "-" to 4
    // characters and a projection code ("DEC--TAN").
    static int celestialAxisKind(const char *ctype, std::string &system);
    // The axis (1 or 2) that holds the sky's longitude: 2 when CTYPE1 is a
    // latitude and CTYPE2 the longitude of its system, else 1.
    int longitudeAxis() const;
    // The linear part of the map to world axes 1 and 2, in the header's
    // units: m[i][j] the change of world axis i + 1 along pixel axis j + 1.
    // The CD matrix when any of its terms is not 0 (returns 1); else the
    // increments times the PC matrix, the PCi_j cards or the PC00i00j of
    // older writers (returns 2); else the increments alone, CROTA2 not
    // applied (returns 0).
    int linearMatrix(double m[2][2]) const;
    // True when pixelToWorld gives this array's sky position (a projection
    // code beginning with "-") only as the linear estimate CRVAL plus the
    // offset: a projection it does not convert, or a plate carree (-CAR)
    // map whose reference latitude (CRVAL of its latitude axis) is not 0,
    // which the FITS standard
    // converts through a rotation of the sphere.
    bool skyPositionIsLinear() const;
    // Degrees per unit of the angle that CUNITn names ("deg", "arcmin",
    // "arcsec", "mas", "rad"); 1 without the card or with an empty text, 0
    // for a unit that is no angle.
    double angleUnitDegrees(int axis) const;
    // worldToPixel (below) with the same keys (no CD terms) and status 0 in;
    // w1 and w2 are the world values of axes 1 and 2, in either order of
    // longitude and latitude as for pixelToWorld.
    int worldToPixel(double w1, double w2, double &x, double &y) const;

    // Combinations along the third axis (defined in the cube library)
    //
    // This array becomes the per-pixel minimum (maximum) of the cube's
    // values over all planes, in the cube's element type with its scaling
    // and header (integers compared stored, I1 unsigned, in physical order).
    // R4 and R8 skip non-finite values in every plane; a pixel without a
    // finite value keeps plane 1's. A cube of fewer than two planes is
    // copied. False for complex data.
    bool cubeMinimum(const Fits &cube);
    bool cubeMaximum(const Fits &cube);
    // This array becomes the R4 per-pixel sum of planes first .. last
    // (clamped as cube_avg clamps) with the cube's header; every value is
    // added, NaN and infinities too. An array without three axes is
    // copied. An interrupt (read per column) returns false silently.
    bool sumPlanes(const Fits &cube, int first, int last);

    // Raw frames of the 256-element integral-field spectrometer (defined in
    // the cube library). merge3d: this 256 x 256 frame and the second one
    // (read through an R4 copy, so it stays as it is) become one R4 frame
    // of 512 rows, row 2j this frame's row j and row 2j + 1 the second's,
    // after the corrections of the second frame that the tweak bits 16, 8,
    // 4, 2, 1 select. False after a message for bad sizes.
    bool merge3d(const Fits &second, int tweak);
    // This 256 x 600 frame becomes the 16 x 16 x 600 R4 cube of the run,
    // band and spatial scale, with its world coordinates: 1 done, 0 failed
    // (its reason on the console).
    int makeCube3d(int run, char band, float scale);

    // Shift-and-add (defined in the cube library; qssa beside the other
    // file-list operations). Every frame is calibrated (sky subtracted, flat
    // multiplied, dead pixels of dpl repaired), its reference position found
    // by method (below 0: brightest pixel after smoothing with FWHM -method;
    // 0: brightest pixel, within mask when given; 1: centroid of the frame
    // times mask, rounded; 2 or more: the same centroid, sub-pixel) and the
    // frame moved so that the position lands on the 1-based (xcenter,
    // ycenter). Null calibration arrays are absent. This array becomes the
    // mean of the shifted frames where they cover a pixel (0 elsewhere).
    // An interrupt ends the loop with the mean so far (true).
    //
    // The planes of a FITS file, read one at a time; false after the file
    // reader's message.
    bool ssaFile(const char *fileName, int xcenter, int ycenter, int method, const Fits *sky,
                 const Fits *flat, const Fits *dpl, const Fits *mask);
    // The planes of a cube in memory, each as an R4 frame.
    void ssaCube(const Fits &cube, int xcenter, int ycenter, int method, const Fits *sky,
                 const Fits *flat, const Fits *dpl, const Fits *mask);
    // The frames of every file of a list in turn; a calibration array with
    // three axes gives plane f to file f. With resize the result is 2 NAXIS1
    // x 2 NAXIS2 and frames are placed at the 0-based offset of their shift.
    bool qssa(const class txStringList &files, int xcenter, int ycenter, int method,
              const Fits *sky, const Fits *flat, const Fits *dpl, const Fits *mask, bool resize);
    // This array becomes the 7 x n R4 table of a file's frames (x shift, y
    // shift, min, max, flux, fwhm, flag 1), one row per frame.
    bool ssastat(const char *fileName, int xcenter, int ycenter, int method, const Fits *sky,
                 const Fits *flat, const Fits *dpl, const Fits *mask);
    // The mean of the frames whose table flag is exactly 1, each moved by the
    // shifts of its row; pixels no such frame covers are NaN. mask is unused.
    bool sssa(const char *fileName, const Fits &stats, int method, const Fits *sky,
              const Fits *flat, const Fits *dpl, const Fits *mask);
    // Adds other into this array with its first pixel at the 0-based (xoff,
    // yoff), pixels beyond the borders dropped; both must be R4 (else false,
    // nothing changed).
    bool addAt(const Fits &other, int xoff, int yoff);
    // Weighted shift-and-add of speckle frames in the Fourier domain: this
    // array becomes the R4 image; frames whose flags element is not above 0
    // are skipped (flags may be null, bigmask too). False without a mask,
    // for flags of another length, when no frame contributed, or after the
    // file reader's message.
    bool wsa(const char *fileName, int xcenter, int ycenter, float threshold, int speckles,
             int smooth, const Fits *sky, const Fits *flat, const Fits *dpl, const Fits *mask,
             const Fits *bigmask, const Fits *flags);
    // The I16 vector of the speckle counts of the frames (0 for skipped ones).
    bool wsastat(const char *fileName, int xcenter, int ycenter, float threshold, int speckles,
                 int smooth, const Fits *sky, const Fits *flat, const Fits *dpl, const Fits *mask,
                 const Fits *bigmask, const Fits *flags);

    // Reading FITS files
    //
    // The primary arrays of the input files stacked, in list order, into one
    // cube file on disk, copied plane by plane as stored (one plane held in
    // memory). Every input must match the first in NAXIS1, NAXIS2, BITPIX,
    // BSCALE and BZERO; the output takes the first input's header with
    // NAXIS = 3 and NAXIS3 = the planes of all inputs. The cube goes to a
    // temporary file beside the output, renamed to outputName on success and
    // removed on failure, so an existing output survives a failed merge. An
    // input that is the output file (under any spelling) is refused. False
    // after a message. Defined beside the other file-list operations.
    static bool CubeMerge(const char *outputName, const class txStringList &inputNames);
    //
    // Plain or gzip-compressed input (gzip is recognised by its first two
    // bytes, whatever the name). Readers print their message and return
    // false or -1; every failed read closes the file, and so does the
    // destructor. Streaming callers use openFile, readHeader, parseHeader,
    // then readPlane (or seekFile and readBytes) and closeFile.
    //
    // Opens `name`, or `name` with ".gz" appended when that fails. A file
    // already open here is closed first.
    bool openFile(const char *name);
    // origin: SEEK_SET or SEEK_CUR. The stream's result; -1 on failure.
    txint64 seekFile(txint64 offset, int origin);
    txint64 tellFile();
    // Reads up to `count` bytes (in pieces below 2 GiB); the bytes read.
    txint64 readBytes(void *buffer, txint64 count);
    // Closes the open file; a file opened for writing is padded first.
    bool closeFile();
    // Reads the primary header from "SIMPLE" on (bytes before it in the
    // first card are skipped). Returns the data offset (header length plus
    // the skipped bytes), which also becomes dataOffset; -1 on failure.
    txint64 readHeader();
    // Reads the header of extension n (1-based) into headerText, its first
    // card replaced by SIMPLE; sets extensionKind. Returns the header's
    // length, the stream standing at the extension's data; -1 on failure
    // (quiet: without the messages about missing extensions).
    txint64 readExtensionHeader(int n, bool quiet = false);
    // Shape, element type and scaling from the header: BITPIX 8, 16, 32,
    // 64 (read as R8), -32, -64, -128; the first cube of NAXIS1..3 only,
    // 1-D data and NAXIS 0 parsed as 2-D. False with a message otherwise.
    bool parseHeader();
    // Reads the data at the stream's position into this array (bounds
    // 1-based and inclusive; a pair of zeros is the whole axis) and turns
    // it into machine order, type and scaling; image data with elements
    // storing the unit's BLANK become real with NaN there (markBlankElements).
    // It reads with the type and scaling parseHeader found: parse the header
    // again before reading more of the stream after such a read.
    bool readData(int x1 = 0, int x2 = 0, int y1 = 0, int y2 = 0, int z1 = 0, int z2 = 0);
    // The primary array (or a box of it) of a file; axes of length 1 are
    // dropped afterwards, CRPIXn shifted for a box when hasWcs holds.
    bool ReadFits(const char *name, int x1 = 0, int x2 = 0, int y1 = 0, int y2 = 0, int z1 = 0,
                  int z2 = 0);
    // The same for extension `extension` (1-based); the file name becomes
    // "<name>, ext #<extension>".
    bool ReadFits(const char *name, int extension, int x1, int x2, int y1, int y2, int z1,
                  int z2);
    // Plane k (1-based) of the open file's primary cube as a 2-D array, with
    // the values readData gives (NaN at blank elements).
    bool readPlane(int k);
    // Extensions after the primary HDU; -1 when the file cannot be opened.
    static int countExtensions(const char *name);
    // Where the data of the file's last HDU end by its headers: dataEnd the
    // byte after the data, paddedEnd after their padding to 2880 bytes (the
    // start of a unit appended). False when the file cannot be opened or its
    // headers describe no size.
    static bool lastHduEnd(const char *name, txint64 &dataEnd, txint64 &paddedEnd);
    // First extension whose EXTNAME (trailing blanks removed) equals
    // extname ignoring case; failing that, the extension without EXTNAME
    // whose number extname is in decimal (the entry listExtensionNames
    // gives it); -1 when none.
    static int findExtension(const char *name, const char *extname);
    // One entry per extension: its EXTNAME, or its number without one.
    static class txStringList listExtensionNames(const char *name);
    // The 16-bit frames of the KELDO camera store values offset by 32767
    // without saying so in BZERO.
    bool needsOffsetCorrection() const;
    // Prints the prompt and reads a file name (one word) from the standard
    // input until a file reads; "none" or "NONE" makes the array empty. False
    // at the end of the input.
    friend bool readFitsFromPrompt(const char *prompt, Fits &array);

    // Writing FITS files and BMP images
    //
    // Big-endian <-> machine order in place, for `count` elements of the
    // BITPIX code: 16 swaps the 2 bytes of each element, 32 and -32 reverse
    // 4 bytes, 64 and -64 reverse 8, -128 reverses each 8-byte half of the
    // 16-byte element; 8 and any other code leave the buffer alone.
    static void swapByteOrder(void *buffer, int code, txint64 count);
    // The whole header text, byte for byte; false on a short write.
    bool writeHeader(FILE *stream) const;
    // The elements to the stream in big-endian order: converted in place,
    // written, converted back (also after a short write, errno kept).
    bool writeData(FILE *stream);
    // For a file opened for writing: zero bytes up to the next multiple of
    // 2880, then close. False when the padding or the close failed (a full
    // disk shows up here, when buffered bytes are flushed).
    bool finishWrittenFile();
    // This array as the primary HDU of a file: the structural cards are
    // synchronised (updateHeader), then header, data and padding are
    // written. PCOUNT and GCOUNT cards (left by an extension write or read)
    // are left out of the file (the written header closes up over them),
    // since a primary HDU must not carry them. The file is written beside
    // `name` and renamed over it when complete, so a failed write leaves an
    // existing file as it was; the message says why, after "who: " when
    // `who` names the caller. On success the file name becomes `name`.
    bool WriteFITS(const char *name, const char *who = nullptr);
    // arrays[0] as the primary HDU and the others as IMAGE extensions after
    // it, all in one new file that replaces `name` when complete (as
    // WriteFITS, whose messages it prints).
    static bool writeFitsFile(const char *name, Fits *const *arrays, size_t count,
                              const char *who = nullptr);
    // Says once that a complex array goes to `name` with BITPIX -128, a
    // form of this program's own that other FITS readers do not read (the
    // file is written all the same, for the program's own round trip).
    static void noteOwnComplexForm(const char *name);
    // This array appended to a FITS file as an IMAGE extension (a missing
    // file starts with a minimal data-less primary header). PCOUNT = 0 and
    // GCOUNT = 1 are placed right after NAXISn in the array's own header;
    // an EXTEND card is left out of the file. An existing file that
    // appendRefusal refuses is left untouched, and so is one the append
    // fails on: it is truncated back to its old length. Prints nothing;
    // `why`, when given, receives the reason of a failure.
    bool writeImageExtension(const char *name, std::string *why = nullptr);
    // Why an IMAGE extension cannot be appended to the existing file `name`
    // (gzip-compressed, not FITS, cut short in its last data, or holding
    // bytes after its last unit), or "" when it can or the file is missing.
    static std::string appendRefusal(const char *name);
    // 24-bit BMP of plane 1, bottom row = array row 1. Each byte is the low
    // 8 bits of the physical value truncated as setType truncates (so 256
    // gives 0, -1 gives 255 and NaN 0; C16 uses the modulus). Grey stores
    // each byte three times; colour stores blue, green, red.
    bool WriteBMP(const char *name) const;
    static bool WriteBMP(const char *name, const Fits &red, const Fits &green, const Fits &blue);

    // Binary and ASCII tables
    // The table array is a BINTABLE extension as read: I1, NAXIS1 bytes per
    // row, NAXIS2 rows, the extension's header with TFIELDS, TFORMn,
    // TTYPEn, TSCALn, TZEROn and TDIMn. Columns are numbered from 1; a cell
    // starts after the cells of the columns before it, with the FITS
    // widths: L B A 1, I 2, J E 4, K D C P 8, M Q 16 bytes per repeat, a
    // whole X cell (repeat + 7) / 8 bytes, other letters 1. Nothing prints
    // but the refusal of a column that does not fit in its row.
    //
    // An ASCII TABLE as read (extension kind ExtTable) goes through the same
    // operations by its own rules: column n is the field of TFORMn (Aw, Iw,
    // Fw.d, Ew.d, Dw.d) at character TBCOLn of each row, numbers written
    // Fortran-style, a field equal to TNULLn NaN, TSCALn and TZEROn applied
    // (see FitsAsciiTable.cpp). A field that is not a number of its form
    // refuses the column with a message.
    bool isAsciiTable() const { return extensionKind == ExtTable; }
    // An ASCII TFORMn: letter (A I F E D), width w and decimals d (0
    // without ".d"); false when TFORMn is missing or of another form.
    bool parseAsciiTFORM(int column, char &letter, int &width, int &decimals) const;
    //
    // What columnValueType returns: the interpreter's codes for an array
    // and for a string list.
    static constexpr int columnHoldsArray = 0x80;
    static constexpr int columnHoldsStrings = 0x800;
    // TFORMn: the repeat (leading digits, 1 without), the letter after them
    // (NUL for an empty text), its bytes per repeat and, when asked for,
    // the cell's bytes. False when TFORMn is missing.
    bool parseTFORM(int column, int &width, int &repeat, char &letter,
                    txint64 *cellBytes = nullptr) const;
    // columnHoldsArray for B, D, E, I, J, L; columnHoldsStrings for A; 0 for
    // any other letter (K, X, C, M, P, Q ...) or a column that cannot be
    // located (beyond TFIELDS, or an earlier TFORM missing).
    int columnValueType(int column) const;
    // The n of TTYPE1 .. TTYPE999 whose text without trailing blanks equals
    // name, else the first that equals it ignoring case; -1. The search
    // passes over unnamed columns up to TFIELDS and stops at the first
    // missing TTYPE beyond.
    int findColumn(const char *name) const;
    // A numeric column (A B L I J E D) into result: one element per row
    // (repeat 1) or repeat x rows, machine byte order; TSCALn and TZEROn
    // become bscale and bzero of integer columns and are applied to the
    // values of E and D columns (which keep bscale 1 and bzero 0).
    // TDIMn "(d1,d2" reshapes it to d1 x d2 (x rows) with extension kind 5
    // when the counts fit; kind 4 otherwise. Bytes beyond a row read as 0.
    // The column name is TTYPEn. False, result untouched, for other letters.
    bool readBinTableColumn(int column, Fits &result) const;
    // An A column: one string per row appended to result, all repeat bytes
    // of the cell kept (blanks and NULs too). The list's column name is set
    // to TTYPEn whenever the column exists; false for other letters.
    bool readBinTableStringColumn(int column, class txStringList &result) const;
    // Number of consecutive TTYPEn keys of extension `extension` of the
    // file (at most 999); 0 when the extension is missing, -1 when the file
    // cannot be opened. Quiet.
    static int countColumns(const char *fileName, int extension);
    // The TTYPEn texts (trailing blanks removed) of that extension, an
    // empty text for an unnamed column up to TFIELDS; an empty list when the
    // file or the extension is missing.
    static class txStringList listColumnNames(const char *fileName, int extension);

    // Array arithmetic and image processing
    //
    // Matrix product: this (A) becomes the R8 array R of NAXIS1(A) x
    // NAXIS2(other) with R(x, y) = sum over j of A(x, j) * other(j, y),
    // values as valueAt reads them, first planes only, with R's fresh
    // header. False, this unchanged, after "NAME: The 2 matrices do not
    // match\n" (tx_named) when NAXIS1(other) != NAXIS2(A).
    bool matrix_mul(const Fits &other);
    //
    // Calls f(read) once, read(i) giving the value of element i as valueAt
    // gives it but without a bounds test, so that element loops dispatch
    // the element type once. Nothing is called for an unknown type.
    template <typename F> void withValueReader(F &&f) const {
        const double s = bscale, z = bzero;
        switch (bitpix) {
        case I1: {
            const uint8_t *p = i1data;
            f([p, s, z](txint64 i) { return p[i] * s + z; });
            break;
        }
        case I2: {
            const int16_t *p = i2data;
            f([p, s, z](txint64 i) { return p[i] * s + z; });
            break;
        }
        case I4: {
            const int32_t *p = i4data;
            f([p, s, z](txint64 i) { return p[i] * s + z; });
            break;
        }
        case R4: {
            const float *p = r4data;
            f([p](txint64 i) { return static_cast<double>(p[i]); });
            break;
        }
        case R8: {
            const double *p = r8data;
            f([p](txint64 i) { return p[i]; });
            break;
        }
        case C16: {
            const txComplex *p = cdata;
            f([p](txint64 i) { return p[i].abs(); });
            break;
        }
        }
    }
    //
    // Whole-pixel shifts. A positive shift moves the data toward higher
    // coordinates: afterwards element x holds what was at x - d. With world
    // coordinates the reference pixels move by the shifts given. Arrays
    // without elements are left as they are (true).
    //
    // Zero-filling shift: vacated elements hold the value 0 (for an integer
    // array with a BZERO the stored -BZERO / BSCALE). A shift at or beyond an
    // axis length clears the array with fill(0) and leaves the header alone.
    bool ishift(txint64 dx, txint64 dy, txint64 dz);
    // The stored bytes of one element of value 0 in this array's type and
    // scaling, into `element` (16 bytes of room): raw 0 except for an
    // integer array with a BZERO. False when they are all zero bytes.
    bool storedZeroElement(unsigned char element[16]) const;
    // Cyclic shift; a shift beyond an axis acts as its non-negative remainder.
    // CRPIXn grows by the requested shifts, not the reduced ones.
    bool wrap(txint64 dx, txint64 dy, txint64 dz);
    // Modes of shiftPixels.
    enum PixelShiftMode { ShiftWorldOnly = 0, ShiftCyclic = 1, ShiftZeroFill = 2 };
    // Mode 1: wrap(dx, dy, 0). Mode 2: every plane shifted with the value 0
    // written into vacated pixels (through setValue, so integer arrays read
    // 0 there); |dx| > NAXIS1 or |dy| > NAXIS2 clears the array with fill(0).
    // Other modes keep the data. All but mode 1 then add dx, dy to CRPIX1,
    // CRPIX2 when the header has world coordinates.
    bool shiftPixels(txint64 dx, txint64 dy, int mode);
    // Moves the zero frequency of a transform towards the middle: wrap by
    // n/2 + n%2 along every axis longer than 1.
    bool reass();
    //
    // Fourier transforms (FFTW 2, unnormalised, zero frequency at element 1).
    // Real data (physical values) become C16 and go forward; C16 goes
    // backward and becomes R4 (the real parts). The lengths are handed to
    // the library slowest axis first. False when a conversion fails, the
    // library makes no plan, the array has no elements, or it has more
    // elements than the library takes ("NAME: array too large for the
    // transform library", tx_named).
    bool fft();
    // This becomes N * the circular correlation sum over m of
    // this[m + d] * other[m] (per axis; zero lag at element 1) through the
    // transforms, as R4 for real inputs. Both arrays need the same axis
    // lengths, else "The two arrays do not match in size." and false.
    bool correlFft(const Fits &other);
    // This becomes the one-axis R8 normalised circular correlation of the
    // flattened values: R[L] = sum over j of a[j] b[(j + L) mod N] / (|a| |b|).
    // False without a message when the element counts differ.
    bool correl(const Fits &other);
    //
    // Convolution. convol: direct, 2-D image with a smaller square kernel
    // laid unmirrored with its element (k/2, k/2) over the output pixel,
    // single-precision sums, a frame of width k/2 set to 0; the image becomes
    // R4. convolve: convol for a kernel narrower than the image or of another
    // NAXIS2; otherwise a cyclic convolution of same-shape arrays through the
    // transforms (a kernel centred on element n/2 keeps features in place).
    bool convol(const Fits &kernel);
    bool convolve(const Fits &kernel);
    // Gaussian smoothing (FWHM in pixels) through real transforms, cyclic,
    // keeping the total. smooth: every plane in 2-D, the array becomes R4 (R8
    // with doublePrecision). smooth1d: along axis 1, 2 or 3, the array
    // becomes R4. A FWHM that is not a positive finite number is refused.
    bool smooth(double fwhm, bool doublePrecision = false);
    bool smooth1d(float fwhm, int axis);
    //
    // Deconvolution by a beam of the same size whose peak lies on (NAXIS1/2 +
    // 1, NAXIS2/2 + 1). wien: 2-D, I conj(P) / (|P|^2 + h^2) with the beam
    // scaled to [0, 1], total kept; quick_wien: the same on real transforms
    // (2-D or 3-D; another axis count is refused with "Can only wiener
    // deconvolve 2- or 3-dimensional images."), not rescaled. lucy (real transforms, 2-D and 3-D, other
    // axis counts go to lucyComplexFft) and lucyComplexFft: Richardson-Lucy
    // iterations on the map clipped at 0, total kept; both stop between
    // iterations on the operation interrupt flag. All make the map R4.
    bool wien(const Fits &beam, float h);
    bool quick_wien(const Fits &beam, float h);
    bool lucy(const Fits &beam, int iterations, double threshold);
    bool lucyComplexFft(const Fits &beam, int iterations, double threshold);
    // CLEAN: this becomes the R4 component map; the residual goes into
    // *residual when given. Stops early on the operation interrupt flag.
    // False, the map unchanged, for a PSF whose axis lengths differ from the
    // map's ("The two images do not match.").
    bool clean(const Fits &psf, int iterations, float gain, Fits *residual);
    // Multiplicative maximum-entropy deconvolution; this becomes the R8
    // estimate with the total of the data clipped at 1e-6. False, data
    // unchanged, for fewer than one iteration or a PSF whose axis lengths
    // differ from the data's ("The two images do not match.").
    bool maxentropy(const Fits &psf, int iterations);
    //
    // Axis permutation: old axes a, b, c become axes 1, 2, 3; false without a
    // message unless (a, b, c) is a permutation of 1, 2, 3. The axis count
    // grows to the last axis longer than 1.
    bool swapaxes(int a, int b, int c);
    // The world-coordinate keys for a turn of the image by `angle` degrees
    // counter-clockwise about the 1-based pixel (xc, yc): CRPIX turned, the
    // CD matrix multiplied by the rotation, CDELT1, CDELT2 and CROTA2
    // deleted. Nothing without world coordinates.
    void rotateWcs(double angle, double xc, double yc);
    // The world-coordinate keys for a pixel grid whose step along pixel axis
    // j is factor[j - 1] times the old one (negative: the axis mirrored):
    // the column of that pixel axis in the linear transformation is
    // multiplied, that is CDi_j and CDELTj (which CROTA2 turns as a column),
    // and PCi_j by factor[j - 1] / factor[i - 1] where CDELTi carries the
    // factor of row i. CRPIX and CRVAL are the caller's.
    void scalePixelSteps(const double factor[3]);
    // Turn by any angle (degrees) about (xc, yc) (both -1: the image centre)
    // keeping the size, by spreading the quarter sub-pixels onto the output
    // grid; R4. With quarterTurns 0, 90, 180 and 270 go to rot90. 2-D only.
    bool rotate(float angle, float xc, float yc, bool quarterTurns);
    // Non-finite elements of R4, R8 and C16 (either part) become value
    // (C16: value + value i); integer arrays stay.
    void cblank(double value);
    // Elements whose value is exactly 0 become value; C16 stays.
    void replaceZeros(double value);
    // Sub-pixel shift by (dx, dy): the whole part through shiftPixels mode
    // 2, the fraction by method 0 linear, 1 Fourier, 3 polynomial (R8),
    // 2 only the reference pixel. Codes above 15 are false.
    bool shift(float dx, float dy, int method);
    // One line of every plane shifted by the fraction s with linear
    // interpolation (the neighbour beyond the edge 0): axis 1 row `line`
    // (1-based), axis 2 column `line`; axis 3 leaves the data. Converts to
    // R4 first (with a message). False for a bad axis or line.
    bool lineshift(int line, float s, int axis);
    // Value at the 1-based position (x, y) by Neville interpolation over n x
    // n pixels around it; 0 outside.
    double interpolate(double x, double y, int n) const;
    //
    // Enlarging and shrinking by whole factors (2-D images; world coordinates
    // follow, the CD matrix row by row). enlarge: method 0 a border of 0
    // around the centred image, 1 a border of the old border's mean, 2 each
    // pixel replicated scale x scale and divided by scale^2. shrink: R4
    // block sums of factor x factor (first plane; a line along axis 1),
    // factors of 1 or less ignored. shrinkAxis: R8 block sums along one axis.
    // Bad scales, factors, axes and methods print a message, false.
    bool enlarge(int scale, int method);
    bool shrink(int factor);
    bool shrinkAxis(int factor, int axis);
    // Bilinear resampling to new lengths keeping the total (R4); n3 -1 keeps
    // the planes. New pixel p samples old position (p - 0.5) r + 0.5.
    bool rebin(int n1, int n2, int n3);
    // Natural cubic spline resampling onto xstart + k xdelta, k = 1 ..
    // (xend - xstart) / xdelta, from the header's x values (reversed with
    // the data when they decrease) or from xvalues; R8 with CRVAL1, CDELT1,
    // CD1_1 and CRPIX1 = 0. interpol: this holds y; the spline through
    // (x, y) at every value of xnew. Points outside the x range give NaN.
    bool rebin1d(double xstart, double xend, double xdelta);
    bool rebin1dWithXValues(const Fits &xvalues, double xstart, double xend, double xdelta);
    bool interpol(const Fits &x, const Fits &xnew);
    //
    // Range specifications: a count of 2, 4 or 6 that is twice the axis
    // count, then x1, x2 [, y1, y2 [, z1, z2]], 1-based and inclusive, with
    // no open bounds. checkRangeSpec tests the count and the bounds;
    // checkRangeBounds only that every pair lies within its axis (true for
    // a count of 0 or less); clampRangeSpec pulls every pair into its axis
    // (lo < 1: 1; hi > n or hi < 1: n; swapped when reversed) and is false
    // only when the count does not fit.
    bool checkRangeSpec(int count, const int *bounds) const;
    bool checkRangeBounds(int count, const int *bounds) const;
    bool clampRangeSpec(int count, int *bounds) const;
    // Partial assignment and arithmetic, in place. After the member's own
    // check an integer array becomes R4 (values kept); a C16 array is then
    // refused (false, silent, unchanged). R4 elements are worked in single
    // precision with float(value). Values of other arrays and of index
    // lists are read as valueAt reads them.
    //
    // Every element of the box := value. A box out of bounds prints the
    // normaliser's line and then "[x1:x2, y1:y2, z1:z2] out of bounds" with
    // the bounds as given.
    bool setRange(double value, int x1, int x2, int y1, int y2, int z1, int z2);
    // The box, x fastest, := the source's elements in storage order,
    // whatever its shape; a box size other than the source's element count
    // prints "Arrays [..] and [..] are not of the same size.".
    bool setRange(const Fits &source, int x1, int x2, int y1, int y2, int z1, int z2);
    // Flat elements from .. to, 1-based and inclusive, := value.
    bool setRawRange(double value, txint64 from, txint64 to);
    // Each index of the list (any type and shape; its value truncated toward
    // zero; indices outside 1 .. elementCount, NaN and infinities skipped;
    // repeated indices applied again) := value, or combined with it.
    bool setAtIndices(double value, const Fits &indices);
    bool addAtIndices(double value, const Fits &indices);
    bool subAtIndices(double value, const Fits &indices);
    bool mulAtIndices(double value, const Fits &indices);
    bool divAtIndices(double value, const Fits &indices);
    // Every element of a range specification + 1, - 1, op value, or op the
    // next element of other (storage order on both sides). An invalid
    // specification is refused silently before any conversion; other's
    // element count must equal the range's size (refused after the
    // conversion). No test for division by 0.
    bool incRange(int count, const int *bounds);
    bool decRange(int count, const int *bounds);
    bool addRange(double value, int count, const int *bounds);
    bool subRange(double value, int count, const int *bounds);
    bool mulRange(double value, int count, const int *bounds);
    bool divRange(double value, int count, const int *bounds);
    bool addRange(const Fits &other, int count, const int *bounds);
    bool subRange(const Fits &other, int count, const int *bounds);
    bool mulRange(const Fits &other, int count, const int *bounds);
    bool divRange(const Fits &other, int count, const int *bounds);
    // Each line "x,y,z" of a text file names a box that setRange(double)
    // sets to value: a field empty or beginning with "*" is the whole axis,
    // "a" is a .. a and "a:b" a .. b; blanks before a field are dropped,
    // blank lines skipped, a refused line does not stop the file. False
    // after "File %s does not exist." when the file cannot be opened.
    bool setRangesFromFile(float value, const char *path);
    //
    // Masks: result becomes an I1 array (scaling 1, 0) holding 1 where the
    // condition holds and 0 elsewhere; false only when it cannot be made.
    // Values as valueAt reads them, compared in double: with a NaN only !=
    // holds; && and || count NaN as non-zero. Two arrays: the common box (on
    // each axis the smaller length, at least 1), each operand addressed by
    // its own lengths and read as 0 outside itself. With a number: the
    // array's lengths (each at least 1). result may be one of the operands.
    static bool compareGT(Fits &result, const Fits &a, const Fits &b);
    static bool compareGE(Fits &result, const Fits &a, const Fits &b);
    static bool compareLT(Fits &result, const Fits &a, const Fits &b);
    static bool compareLE(Fits &result, const Fits &a, const Fits &b);
    static bool compareNE(Fits &result, const Fits &a, const Fits &b);
    static bool compareEQ(Fits &result, const Fits &a, const Fits &b);
    static bool compareScalarGT(Fits &result, const Fits &a, double v);
    static bool compareScalarGE(Fits &result, const Fits &a, double v);
    static bool compareScalarLT(Fits &result, const Fits &a, double v);
    static bool compareScalarLE(Fits &result, const Fits &a, double v);
    static bool compareScalarNE(Fits &result, const Fits &a, double v);
    static bool compareScalarEQ(Fits &result, const Fits &a, double v);
    static bool logicalAnd(Fits &result, const Fits &a, const Fits &b);
    static bool logicalOr(Fits &result, const Fits &a, const Fits &b);
    //
    // Index lists are one-axis I4 arrays of 1-based flat indices. result
    // may be one of the arguments.
    //
    // result: the indices of the mask's non-zero elements (NaN counts),
    // ascending; returns their count (0 elements when there are none).
    static int where(Fits &result, const Fits &mask);
    // Operator texts of whereCompare: two characters are read by their
    // first ("==", "!=", "<=", ">="; so "=<" is == and "<>" is <=), any
    // other length by its first being "<" or ">"; the rest is invalid.
    enum CompareOp { CompareEQ, CompareNE, CompareLT, CompareGT, CompareLE, CompareGE,
                     CompareInvalid = 10 };
    static CompareOp parseCompareOp(const char *text);
    // result: the indices of the elements that satisfy value-of-element op
    // value (!= also holds with a NaN); returns their count, and a list of
    // one 0 when there is none. An invalid operator returns 0 and leaves
    // result untouched.
    static int whereCompare(Fits &result, const Fits &source, const char *op, double value);
    // result: R8, the source's value at each 0-based position (the stored
    // values of an I4 list), 0 outside the source. Returns the number of
    // values, 1 for an empty list; 0, result untouched, when positions is
    // not I4 or result cannot be made.
    static txint64 gatherValues(Fits &result, const Fits &source, const Fits &positions);
    // 0-based index of the first largest (smallest) value, which goes to
    // value; a NaN never wins, a NaN first element is kept; 0 and 0 for an
    // empty array.
    txint64 indexOfMax(double &value) const;
    txint64 indexOfMin(double &value) const;
    // result: one axis of this array's type holding the stored elements
    // first .. last (0-based), scaling 1 and 0. False, result untouched,
    // unless 0 <= first <= last < elementCount.
    bool extractSlice(Fits &result, txint64 first, txint64 last) const;
    // Both I4 or false, nothing changed. intersect: a keeps its values, in
    // order, once for every equal value of b. unite: a's values and those
    // of b that a does not hold, ascending (sortIndex order). Repeats
    // within a or within b stay.
    static bool intersectIndices(Fits &a, const Fits &b);
    static bool uniteIndices(Fits &a, const Fits &b);
    //
    // Boxes are six 1-based inclusive bounds. normalizeBox fills open
    // bounds on each axis (lo >= 1, hi < 1: lo..n; lo < 1, hi >= 1: 1..hi;
    // -1, -1: 1..n), swaps reversed ones and writes them back when the box
    // lies inside the array; otherwise it prints
    // "[x1:x2, y1:y2, z1:z2] out of bounds." and leaves them alone.
    bool normalizeBox(int &x1, int &x2, int &y1, int &y2, int &z1, int &z2) const;
    // New axis lengths (-1 keeps one) keeping the corner at the first
    // element; new elements hold the value 0. Type, scaling and header stay.
    // A first length below -1 prints "NAME: invalid length n" (tx_named).
    bool resize(txint64 n1, txint64 n2, txint64 n3);
    // This array becomes the average of the FITS files named in a list file,
    // one "name [x [y [scale]]]" per line (offsets in whole pixels, truncated;
    // scale 1 by default). Exact zeros count as no data; empty lines and
    // unreadable files after the first are skipped. False when the list or
    // the first file cannot be read or an image cannot be resized.
    bool mosaic(const char *listName);
    // Sum of the first plane inside the circle of integer radius r around
    // the 1-based pixel (x, y), first moved (recentre == 1) to the brightest
    // pixel within +-s when that is strictly brighter; 0 outside the image.
    double apertureSum(txint64 x, txint64 y, txint64 r, int recentre, txint64 s) const;
    // result becomes R8 1 x N with apertureSum at the N rows (x, y) of
    // positions (rounded by nint; non-finite rows give 0). False unless
    // positions has NAXIS1 == 2.
    bool multiple_phot(const Fits &positions, int r, Fits &result, int recentre, int s) const;
    // result: the box with the source's header (CRPIXn shifted when it has
    // world coordinates), then axes of length 1 dropped; the whole array is
    // a plain copy.
    bool extractSubArray(Fits &result, int x1, int x2, int y1, int y2, int z1, int z2) const;
    // Drops the axes of length 1 that precede a longer axis, with their
    // world-coordinate cards; the axes kept take their own cards to their
    // new numbers (renumberWorldAxes). Trailing axes of length 1 stay world
    // axes beyond the array's axes, their cards as they are.
    void removeDegenerateAxes();
    // projectionCode from the header: characters 5 to 8 of the CTYPE1 text
    // (as far as they exist), empty without CTYPE1.
    void takeProjectionCode();
    // result: 1-D, the elements at the 1-based flat indices (rounded to the
    // nearest integer) of `indices`, stored values copied.
    bool extractRange(Fits &result, const Fits &indices) const;
    // Element i becomes the element at 1-based flat index indices[i] (0
    // outside the array), then NAXIS1 shrinks to the number of indices.
    bool reindex(const Fits &indices);
    //
    // Arithmetic with a number, in place. Adding or subtracting 0 and
    // multiplying or dividing by 1 return true at once. Integer arrays
    // change only bzero (+ -) or bscale and bzero (* /); when that scaling
    // would not be a finite number with bscale != 0 (a divisor 0, a
    // non-finite x) the array becomes R4 and x is applied per element.
    // Multiplying an integer array by 0 stores 0 with bscale 1, bzero 0.
    // R4 works in single precision with float(x). An unknown element type
    // prints "BITPIX problem\n" and gives false.
    int getType() const;
    bool operator+=(const double &x);
    bool operator-=(const double &x);
    bool operator*=(const double &x);
    bool operator/=(const double &x);
    // This array := source op x (op one of + - * /), the result of copy()
    // followed by op= x, in one pass over the memory for floating-point
    // sources.
    bool setFromScalarOp(const Fits &source, int op, double x);
    // This array := a op b (op one of + - * /) for a and b of the same
    // shape, the result of copy(a) followed by op= b, written in one pass.
    // False, with nothing changed, for the pairs it does not take: complex
    // elements, an integer a with a BLANK card, shapes that differ, or b
    // being this array.
    bool setFromArrayOp(const Fits &a, int op, const Fits &b);
    // With a complex number: the array becomes C16 first (even for 0 + 0i).
    bool operator+=(const txComplex &z);
    bool operator-=(const txComplex &z);
    bool operator*=(const txComplex &z);
    bool operator/=(const txComplex &z);
    // Every element raised to e once. Integer arrays become R4; for
    // 0 < |e| < 1 and a negative finite element the array becomes C16 and
    // takes principal values. The float form is what `array ^ number` uses.
    bool pow(const double &e);
    Fits &pow(const float &e);
    // With another array: equal shapes element by element; else, when this
    // has one axis more and the others agree, other applied to every slice
    // along this array's last axis; else, with the same axis count, the
    // common corner from the first element. False, this unchanged, when no
    // rule fits. This takes the wider type (integer -> R4 at least); other
    // is only read.
    bool operator+=(const Fits &other);
    bool operator-=(const Fits &other);
    bool operator*=(const Fits &other);
    bool operator/=(const Fits &other);
    // The three shape rules of each operator; false when the rule does not
    // fit (nothing changed) or a conversion failed.
    bool addSameShape(const Fits &other);
    bool addAlongExtraAxis(const Fits &other);
    bool addOverlap(const Fits &other);
    bool subSameShape(const Fits &other);
    bool subAlongExtraAxis(const Fits &other);
    bool subOverlap(const Fits &other);
    bool mulSameShape(const Fits &other);
    bool mulAlongExtraAxis(const Fits &other);
    bool mulOverlap(const Fits &other);
    bool divSameShape(const Fits &other);
    bool divAlongExtraAxis(const Fits &other);
    bool divOverlap(const Fits &other);
    // Element-wise functions in place. Integer arrays become R4; an array
    // with values outside the real domain becomes C16 first (asin, acos:
    // |v| > 1; acosh: v < 1; atanh: |v| >= 1; log, ln: a finite v <= 0;
    // sqrt: a finite v < 0). With radians false, sin .. tanh take degrees
    // and asin .. atanh and atan2 return degrees.
    bool sin(bool radians = true);
    bool cos(bool radians = true);
    bool tan(bool radians = true);
    bool sinh(bool radians = true);
    bool cosh(bool radians = true);
    bool tanh(bool radians = true);
    bool asin(bool radians = true);
    bool acos(bool radians = true);
    bool atan(bool radians = true);
    // atan2(element, x), x the value of other's element at the same flat
    // index (0 beyond its end). A C16 array takes its complex arctangent.
    bool atan2(const Fits &other, bool radians = true);
    bool asinh(bool radians = true);
    bool acosh(bool radians = true);
    bool atanh(bool radians = true);
    bool exp();
    // log(v) / log(base); C16 0 gives -inf + 0i.
    bool log(const double &base);
    bool ln();
    bool sqrt();
    // C16 becomes R8 holding the moduli.
    bool abs();

    // Mirrors the array along axis 1, 2 or 3 and rewrites that axis's
    // CRPIX, CDELT and CD keys where present. Another axis prints a message
    // and changes nothing (false).
    bool flip(int axis);
    // Model images. Each re-creates this array as n1 x n2 (1-D when n2 is
    // 1) with a fresh header: R4 for quickgauss, gauss, airy, cosbell,
    // chinhat and moffat, I1 masks (0 and 1) for circle, ellipse, rect and
    // delta, R8 for sersic2d. Pixel centres are 1-based; angles in degrees,
    // u = c dx + s dy along the first width, v = c dy - s dx. False, with
    // nothing set, when a size is below 1 or the array cannot be created.
    bool quickgauss(int n1, int n2, float x, float y, float fwhm, int speed);
    // fwhm2 < 0 means fwhm1.
    bool gauss(int n1, int n2, float x, float y, float fwhm1, float fwhm2, float angle);
    // radius2 < 0 means radius1.
    bool ellipse(int n1, int n2, float x, float y, float radius1, float radius2, float angle);
    bool circle(int n1, int n2, float x, float y, float radius);
    // Centred at (n1 / 2 + 1, n2 / 2 + 1); diameter in m, pixelscale in
    // arcsec per pixel, wavelength in micrometres.
    bool airy(int n1, int n2, float diameter, float pixelscale, float wavelength);
    bool cosbell(int n1, int n2, float x, float y, float radius1, float radius2);
    bool chinhat(int n1, int n2, float x, float y, float radius);
    // Half-sizes around (x, y), clipped to the array.
    bool rect(int n1, int n2, int x, int y, int width, int height);
    // 1 at (x, y); all zero when that lies outside.
    bool delta(int n1, int n2, int x, int y);
    bool moffat(int n1, int n2, float x, float y, float power, float fwhm1, float fwhm2,
                float angle);
    // exp(-bn (r / re)^(1 / n) - 1), bn = 1.9992 n - 0.3271, in double.
    bool sersic2d(int n1, int n2, double re, double x0, double y0, double angle, double q,
                  double n);

    // The inside tests of the circle and ellipse masks, shared with the
    // centroids and the elliptical profile so that those select exactly the
    // masks' pixels. (dx, dy) is the single-precision offset of a pixel
    // centre from the mask centre.
    static bool circleContains(float dx, float dy, float radius);
    // Cosine and sine of a model's angle (degrees), in single precision.
    static void modelRotation(float angle, float &c, float &s);
    // -4 ln 2 / width^2 in single precision: the coefficient of the Gaussian
    // models; the ellipse uses it with the widths doubled.
    static float gaussCoefficient(float width) {
        return static_cast<float>(-2.772588722239781 / static_cast<double>(width * width));
    }
    struct EllipseForm {
        float c, s;   // cosine and sine of the angle
        float a1, a2; // gaussCoefficient(2 radius1), gaussCoefficient(2 radius2)
        double q1, q2; // radius1^2 and radius2^2
        // radius2 < 0 means radius1.
        EllipseForm(float radius1, float radius2, float angle);
        // Inside or on the boundary for u^2 = uu and v^2 = vv: uu / radius1^2
        // + vv / radius2^2 <= 1, up to the single precision of u and v (a
        // pixel on the boundary, such as (1, 0) of a radius of 1, is in).
        bool containsSquares(float uu, float vv) const {
            return static_cast<double>(uu) / q1 + static_cast<double>(vv) / q2 <= 1.0 + 0x1p-22;
        }
    };

    // Box filter in place over a window of half-width radius cut to the
    // array: method 0 average, 1 minimum, 2 maximum, 3 median (the upper
    // median, NaN ordered last); any other method only converts. Axes 0:
    // the plane of axes 1 and 2 (a cube plane by plane, with progress), 1,
    // 2, 3: along that axis only; any other code does nothing (true). An
    // integer array becomes R4 with a message; R8 becomes R4 in the plane
    // filter and keeps its type (single-precision values) in the cube and
    // line modes. A negative radius and C16 data print their message and
    // give false, unchanged.
    bool boxcar(int radius, int method, int axes);
    // Dead pixels. dpixcreate turns this array into a dead-pixel list (1
    // dead, 0 good): for an image, npass passes of a median box of radius
    // boxsize and an average of radius 1, marking |value - smoothed| >
    // threshold and repairing the working copy between passes; for a cube,
    // the distance of each inner voxel from the mean of its non-zero finite
    // neighbours within boxsize. False when a median filter failed.
    bool dpixcreate(float threshold, int boxsize, int npass);
    // Repairs the pixels the list marks (values above 0): method 0 box
    // average, 1 along the row, 2 along the column (each at most 51
    // iterations, method 0 from iteration 2 boxsize + 1 on), 3 Bezier
    // estimates from a cube of half-width boxsize (at most 4). False, with a
    // message, when the list's shape differs or the box is too large.
    bool dpixapply(const Fits &dpl, int method, int boxsize);
    // Converts to R4 and repairs the pixels a dead-pixel table file names
    // (a "%6i" count, then per pixel x, y, n and eight neighbour
    // positions in "%4i" fields, the first n averaged). Entries naming a
    // pixel or neighbour outside the image, or n above 8, are skipped.
    // False only when the conversion fails.
    bool applyDeadPixelTable(const char *fileName);
    // result: R4, every pixel the Bezier estimate from the (2n + 1)^3 cube
    // around it, its own value left out; prints the count every 1000
    // pixels. n from 0 to 4, else false with a message.
    bool bezier(Fits &result, int n) const;

private:
    // How dataBuffer was obtained, so it is released the same way.
    bool dataMapped_;     // anonymous mapping (large blocks) rather than malloc
    txint64 mappedBytes_; // length of that mapping (a multiple of 2 MiB)
    // Gives the block back (a mapping to the block pool).
    void releaseData();
    // Exchanges the blocks of this array and `other`, with how each was
    // obtained; shapes, types and headers stay.
    void swapBlock(Fits &other);
    // What sizing the block does with its bytes: keeps the old contents
    // (added bytes 0), leaves them unspecified, or makes them all 0.
    enum BlockFill { keepContents, leaveContents, zeroContents };
    bool sizeBlock(txint64 bytes, BlockFill fill);
    // The forward transform of real data (R4 or R8) through the real-to-
    // complex transform into a new C16 block; false when the block or the
    // plan cannot be had (the array then unchanged).
    bool realForward(int rank, const int *lengths, int flags);
    // The shape, type, scaling, extension kind and block of create, the
    // block's bytes as `fill` says; the header is left alone.
    bool takeShape(txint64 n1, txint64 n2, txint64 n3, int type, BlockFill fill);
    // The header text of copyHeader without the projection code; false
    // (this header unchanged) only when the memory ran out.
    bool copyHeaderText(const Fits &source);
    // Bit a - 1 set for each axis a of 1 .. 3 that has a CRPIX, CDELT or
    // CRVAL other than 1, whatever the axis count (hasWcs asks for the
    // axes up to the count).
    int wcsAxisMask() const;
    // The bits of wcsAxisMask that hasWcs looks at.
    int countedAxesMask() const;
};

// ---- Quarter turns (free function) -------------------------------------------
// Turns an array counter-clockwise by 0, 90, 180 or 270 degrees (the angle's
// remainder after truncating division by 360); every plane of a cube is
// turned, plane order and axis-3 keys kept. Any other angle prints
// "rot90: Invalid angle" and returns false with nothing changed.
bool rot90(Fits &array, int angle);
// Output (y, x) = input (x, y) on every plane: rot90 by 90, then a flip of
// axis 1. The mirror negates the CD matrix column of pixel axis 1 (CD1_1,
// CD2_1), so sky positions stay with the data for any CD matrix.
bool transposeImage(Fits &array);

// ---- Bezier interpolation (free functions) ---------------------------------
// A block of nx x ny x nz cells, cell (x, y, z) (0-based) at element
// x + nx (y + ny z).
struct BezierDims {
    uint16_t nx, ny, nz;
};
// A control point or curve sample: position and value.
struct BezierPoint {
    double x, y, z, value;
};
// Adds the point at t of the curve of degree d through points[0 .. d] to
// out, s being (1 - t)^d; nothing for d < 0.
void bezierPoint(const BezierPoint *points, int d, double t, double s, BezierPoint &out);
// The estimate for the cell coded 1 (the last one) from the cells coded 0
// (at most 1000 are used), written into that cell and returned; NaN, the
// block unchanged, when no cell is coded 1.
float bezierInterpolate(float *values, const int16_t *codes, BezierDims dims);
// Every cell coded 0 or 1 (control points) and then every cell coded above
// 1 takes the value of the nearest of `samples` curve samples. False, with
// "bezier1d: more than 1000 points", nothing changed, for more than 1000
// points of either kind.
bool bezier1d(float *values, const uint16_t *codes, BezierDims dims, int samples);
// result := data as R4, its first-axis elements whose mask value exceeds 1
// filled from the others by bezier1d with 100 samples. False, with a
// message, for a mask shorter than the first axis or more than 2000 cells.
bool bezier1dMasked(Fits &result, const Fits &data, const Fits &mask);

// ---- Positions, centroids and profiles (free functions) ---------------------
// The operation-interrupt flag: set by the interrupt handler and the GUI's
// interrupt action, cleared before each top-level statement; long data
// operations poll it and stop early when it is not 0.
extern std::atomic<int> operationInterruptFlag;

// result: the 2 x n position list refined by centroids in a circle of
// radius r (R4). A row whose box holds no positive pixel stays as it was.
// False for a list that is not 2 x n or an image that is not 2-D.
bool centroids(const Fits &image, Fits &result, const Fits &positions, int r);
// result: R8, N + 2 bins (N the longer axis): bin 0 the value at (x, y),
// bin i the mean of the pixels at distance i - 1 < d <= i (NaN when empty).
bool radialProfile(const Fits &image, Fits &result, int x, int y);
// result: R8 means over elliptical rings of width `step` with semi-axes
// (g, g / ratio) turned by `angle`; bin 0 the ellipse of radius step.
// Reports progress and stops after the ring in progress on an interrupt.
bool ellipticalProfile(const Fits &image, Fits &result, int x, int y, double angle, double ratio,
                       double step);

// ---- World coordinates (free functions) --------------------------------------
// Pixel to sky in degrees for the projection codes -CAR -SIN -TAN -TNX -ARC
// -NCP -GLS -SFL -MER -AIT -STG -COE (first 4 characters compared; other
// codes are linear). A non-zero CD term selects the CD matrix. Status 0 done,
// 1 outside the projection (outputs keep the linear result), 2 zero
// increments (outputs 0). -TAN converts every position of the plane, also
// beyond one radian from the reference point; only the horizon of the
// tangent plane (90 degrees away) is outside it.
//
// The zenithal projections (-SIN, -TAN, -TNX, -ARC, -NCP, -STG) put the
// celestial pole at the native longitude FITS gives it by default
// (LONPOLE 0 when CRVAL2 is 90 or more, the north pole itself, else 180);
// the second form takes LONPOLE (degrees) instead, NaN for the default.
int pixelToWorld(double x, double y, double crval1, double crval2, double crpix1, double crpix2,
                 double cdelt1, double cdelt2, double rotation, double cd1_1, double cd2_1,
                 double cd1_2, double cd2_2, const char *code, double &lon, double &lat);
int pixelToWorld(double x, double y, double crval1, double crval2, double crpix1, double crpix2,
                 double cdelt1, double cdelt2, double rotation, double cd1_1, double cd2_1,
                 double cd1_2, double cd2_2, const char *code, double lonpole, double &lon,
                 double &lat);
// Sky to pixel for -CAR -SIN -TAN -ARC -NCP -GLS -MER -AIT -STG. The status
// is returned unchanged on success; a failure stores and returns 501-504
// (504 an unknown code, 502 zero increments) and leaves the linear answer.
// LONPOLE as for pixelToWorld.
int worldToPixel(double lon, double lat, double crval1, double crval2, double crpix1,
                 double crpix2, double cdelt1, double cdelt2, double rotation, const char *code,
                 double &x, double &y, int &status);
int worldToPixel(double lon, double lat, double crval1, double crval2, double crpix1,
                 double crpix2, double cdelt1, double cdelt2, double rotation, const char *code,
                 double lonpole, double &x, double &y, int &status);
// pixelToWorld for the nine codes of worldToPixel with its constants and
// without CD terms; -CAR is wrapped into [0, 360) too. Does nothing when the
// incoming status is 1 or more; 504 an unknown code, 501 any failure.
int pixelToWorldStatus(double x, double y, double crval1, double crval2, double crpix1,
                       double crpix2, double cdelt1, double cdelt2, double rotation,
                       const char *code, double &lon, double &lat, int &status);
