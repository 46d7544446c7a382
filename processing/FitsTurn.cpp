// Axis permutation, quarter turns and the world-coordinate rewrite of a
// turn. Elements are moved as stored bytes (scaling kept).
#include <cmath>
#include <cstring>

#include "Fits.h"
#include "txNumeric.h"
#include "txOutput.h"

namespace {

constexpr double radiansPerDegree = txPI / 180.0;

size_t elementBytes(const Fits &f) {
    return f.bitpix == Fits::C16 ? 16 : static_cast<size_t>(f.bytesPerPixel);
}

bool knownType(int bitpix) {
    return bitpix == Fits::I1 || bitpix == Fits::I2 || bitpix == Fits::I4 ||
           bitpix == Fits::R4 || bitpix == Fits::R8 || bitpix == Fits::C16;
}

// One element of E bytes, so that copies compile to plain moves.
template <size_t E> struct Element {
    unsigned char b[E];
};

// Quarter turn of `planes` planes of n1 x n2 elements from `in` to `out`
// (lengths n2 x n1): 90 puts input (x, y) at output (n2 - 1 - y, x), 270 at
// (y, n1 - 1 - x), 0-based. Tiled so that both sides stay in cache.
template <size_t E>
void quarterTurn(const void *inBytes, void *outBytes, txint64 n1, txint64 n2, txint64 planes,
                 bool ninety) {
    using T = Element<E>;
    const T *in = static_cast<const T *>(inBytes);
    T *out = static_cast<T *>(outBytes);
    constexpr txint64 tile = 32;
    for (txint64 z = 0; z < planes; ++z) {
        const T *pi = in + z * n1 * n2;
        T *po = out + z * n1 * n2;
        for (txint64 y0 = 0; y0 < n2; y0 += tile) {
            const txint64 y1 = y0 + tile < n2 ? y0 + tile : n2;
            for (txint64 x0 = 0; x0 < n1; x0 += tile) {
                const txint64 x1 = x0 + tile < n1 ? x0 + tile : n1;
                for (txint64 x = x0; x < x1; ++x) {
                    if (ninety) {
                        T *col = po + n2 * x;
                        for (txint64 y = y0; y < y1; ++y) col[n2 - 1 - y] = pi[x + n1 * y];
                    } else {
                        T *col = po + n2 * (n1 - 1 - x);
                        for (txint64 y = y0; y < y1; ++y) col[y] = pi[x + n1 * y];
                    }
                }
            }
        }
    }
}

void quarterTurnBytes(const Fits &in, Fits &out, bool ninety) {
    const txint64 n1 = in.naxis[1], n2 = in.axisLength(2);
    const txint64 planes = in.naxis[0] >= 3 ? in.axisLength(3) : 1;
    switch (elementBytes(in)) {
    case 1: quarterTurn<1>(in.dataBuffer, out.dataBuffer, n1, n2, planes, ninety); break;
    case 2: quarterTurn<2>(in.dataBuffer, out.dataBuffer, n1, n2, planes, ninety); break;
    case 4: quarterTurn<4>(in.dataBuffer, out.dataBuffer, n1, n2, planes, ninety); break;
    case 8: quarterTurn<8>(in.dataBuffer, out.dataBuffer, n1, n2, planes, ninety); break;
    case 16: quarterTurn<16>(in.dataBuffer, out.dataBuffer, n1, n2, planes, ninety); break;
    }
}

// Half turn of every plane in place: element i of a plane changes place
// with element count - 1 - i of the same plane.
template <size_t E> void halfTurn(void *bytes, txint64 planeCount, txint64 planeSize) {
    using T = Element<E>;
    T *p = static_cast<T *>(bytes);
    for (txint64 z = 0; z < planeCount; ++z) {
        T *a = p + z * planeSize;
        for (txint64 i = 0, j = planeSize - 1; i < j; ++i, --j) {
            const T t = a[i];
            a[i] = a[j];
            a[j] = t;
        }
    }
}

void halfTurnBytes(Fits &f) {
    const txint64 planeSize = f.naxis[1] * f.axisLength(2);
    const txint64 planes = f.naxis[0] >= 3 ? f.axisLength(3) : 1;
    switch (elementBytes(f)) {
    case 1: halfTurn<1>(f.dataBuffer, planes, planeSize); break;
    case 2: halfTurn<2>(f.dataBuffer, planes, planeSize); break;
    case 4: halfTurn<4>(f.dataBuffer, planes, planeSize); break;
    case 8: halfTurn<8>(f.dataBuffer, planes, planeSize); break;
    case 16: halfTurn<16>(f.dataBuffer, planes, planeSize); break;
    }
}

} // namespace

bool Fits::swapaxes(int a, int b, int c) {
    const int axis[4] = {0, a, b, c};
    for (int k = 1; k <= 3; ++k)
        if (axis[k] < 1 || axis[k] > 3) return false;
    if (a == b || b == c || a == c) return false;
    if (!knownType(bitpix)) return false;
    Fits source;
    if (!source.copy(*this)) return false;
    const txint64 old[4] = {0, naxis[1], axisLength(2), axisLength(3)};
    const txint64 len[4] = {0, old[a], old[b], old[c]};
    naxis[1] = len[1];
    naxis[2] = len[2];
    naxis[3] = len[3];
    int last = 1;
    for (int k = 1; k <= 3; ++k)
        if (len[k] > 1) last = k;
    if (naxis[0] < last) naxis[0] = last;

    // The destination stride of each source axis.
    txint64 strideOf[4];
    const txint64 newStride[4] = {0, 1, len[1], len[1] * len[2]};
    strideOf[a] = newStride[1];
    strideOf[b] = newStride[2];
    strideOf[c] = newStride[3];
    const size_t e = elementBytes(*this);
    const char *in = static_cast<const char *>(source.dataBuffer);
    char *out = static_cast<char *>(dataBuffer);
    txint64 i = 0;
    for (txint64 o3 = 0; o3 < old[3]; ++o3)
        for (txint64 o2 = 0; o2 < old[2]; ++o2) {
            const txint64 rowBase = o2 * strideOf[2] + o3 * strideOf[3];
            for (txint64 o1 = 0; o1 < old[1]; ++o1, ++i)
                std::memcpy(out + static_cast<size_t>(rowBase + o1 * strideOf[1]) * e,
                            in + static_cast<size_t>(i) * e, e);
        }

    // Every world-coordinate card of source axis axis[k] moves to axis k
    // (CD and PC terms, rotations and parameters included).
    int newAxis[3];
    for (int k = 1; k <= 3; ++k) newAxis[axis[k] - 1] = k;
    renumberWorldAxes(newAxis, 3);
    updateHeader();
    return true;
}

namespace {

// The matrix the world-coordinate readers use: CDn_n (else CDELTn, else 1)
// on the diagonal with CD1_2 and CD2_1; or, without CD1_2, CDELT1, CDELT2
// and CROTA2 (0 when missing) as a rotation; or, without any CD term but
// with PC terms, CDELTi times row i of the PC matrix.
void currentMatrix(const Fits &f, double &m11, double &m12, double &m21, double &m22) {
    double v;
    const bool hasCd = f.getFloatKey("CD1_1", v) || f.getFloatKey("CD1_2", v) ||
                       f.getFloatKey("CD2_1", v) || f.getFloatKey("CD2_2", v);
    const bool hasPc = f.getFloatKey("PC1_1", v) || f.getFloatKey("PC1_2", v) ||
                       f.getFloatKey("PC2_1", v) || f.getFloatKey("PC2_2", v);
    if (!hasCd && hasPc) {
        // CDELTi times row i of the PC matrix (identity terms where absent).
        const auto key = [&f](const char *name, double missing) {
            double k;
            return f.getFloatKey(name, k) ? k : missing;
        };
        const double d1 = key("CDELT1", 1.0), d2 = key("CDELT2", 1.0);
        m11 = d1 * key("PC1_1", 1.0);
        m12 = d1 * key("PC1_2", 0.0);
        m21 = d2 * key("PC2_1", 0.0);
        m22 = d2 * key("PC2_2", 1.0);
        return;
    }
    m11 = f.getCDELT(1);
    m22 = f.getCDELT(2);
    const bool hasCd12 = f.getFloatKey("CD1_2", m12);
    if (!hasCd12) m12 = 0.0;
    if (!f.getFloatKey("CD2_1", m21)) m21 = 0.0;
    double cdelt1, cdelt2, crota2 = 0.0;
    if (!hasCd12 && f.getFloatKey("CDELT1", cdelt1)) {
        m11 = cdelt1;
        if (f.getFloatKey("CDELT2", cdelt2)) {
            m22 = cdelt2;
            if (!f.getFloatKey("CROTA2", crota2)) crota2 = 0.0;
            const double r = crota2 * radiansPerDegree;
            m11 = cdelt1 * std::cos(r);
            m12 = -cdelt2 * std::sin(r);
            m21 = cdelt1 * std::sin(r);
            m22 = cdelt2 * std::cos(r);
        }
    }
}

void writeMatrix(Fits &f, double m11, double m12, double m21, double m22) {
    f.setFloatKey("CD1_1", m11);
    f.setFloatKey("CD1_2", m12);
    f.setFloatKey("CD2_1", m21);
    f.setFloatKey("CD2_2", m22);
    f.deleteKey("CDELT1");
    f.deleteKey("CDELT2");
    f.deleteKey("CROTA2");
    for (const char *pc : {"PC1_1", "PC1_2", "PC2_1", "PC2_2"}) f.deleteKey(pc);
}

} // namespace

void Fits::rotateWcs(double angle, double xc, double yc) {
    if (!hasWcs()) return;
    double m11, m12, m21, m22;
    currentMatrix(*this, m11, m12, m21, m22);
    const double t = angle * radiansPerDegree;
    const double c = std::cos(t), s = std::sin(t);
    const double p1 = getCRPIX(1), p2 = getCRPIX(2);
    setFloatKey("CRPIX1", xc + c * (p1 - xc) - s * (p2 - yc));
    setFloatKey("CRPIX2", yc + s * (p1 - xc) + c * (p2 - yc));
    debugOutput("cd11 %f cd12 %f cd21 %f cd22 %f angle %f\n", m11, m12, m21, m22, angle);
    writeMatrix(*this, m11 * c - m12 * s, m11 * s + m12 * c, m21 * c - m22 * s, m21 * s + m22 * c);
}

bool rot90(Fits &array, int angle) {
    const int turn = angle % 360;
    if (turn != 0 && turn != 90 && turn != 180 && turn != 270) {
        tx_output("rot90: Invalid angle\n");
        return false;
    }
    if (!knownType(array.bitpix)) return false;
    const txint64 n1 = array.naxis[1], n2 = array.axisLength(2);
    if (turn == 180) halfTurnBytes(array);
    if (turn == 90 || turn == 270) {
        Fits turned;
        const txint64 n3 = array.naxis[0] >= 3 ? array.axisLength(3) : 1;
        if (!turned.create(n2, n1, n3, array.bitpix)) return false;
        turned.copyHeader(array);
        if (array.isIntegerType()) {
            turned.bscale = array.bscale;
            turned.bzero = array.bzero;
        }
        quarterTurnBytes(array, turned, turn == 90);
        if (!array.copy(turned)) return false;
        array.updateHeader();
    }
    if (array.hasWcs()) {
        // Turned about the input's centre, then moved by the output's
        // centre minus the input's.
        const double xc = static_cast<double>(n1 + 1) / 2.0, yc = static_cast<double>(n2 + 1) / 2.0;
        array.rotateWcs(turn, xc, yc);
        if (turn == 90 || turn == 270) {
            array.setFloatKey("CRPIX1", array.getCRPIX(1) + (yc - xc));
            array.setFloatKey("CRPIX2", array.getCRPIX(2) + (xc - yc));
        }
    }
    return true;
}

bool transposeImage(Fits &array) {
    // The quarter turn and the mirror of pixel axis 1 each carry the world
    // coordinates with them.
    return rot90(array, 90) && array.flip(1);
}
