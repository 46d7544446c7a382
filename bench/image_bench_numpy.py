# numpy side of bench/image_bench: best and median seconds of the box
# filters on a 2048 x 2048 float32 image of normal deviates (and a
# 512 x 512 x 64 cube along its spectral axis), edges cut to the array;
# and the cube step of the dead-pixel search on 128 x 128 x 64.
import sys

import numpy as np
from numpy.lib.stride_tricks import sliding_window_view

from bench_common import timed

runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
rng = np.random.default_rng(1)
image = rng.standard_normal((2048, 2048), dtype=np.float32)
cube = rng.standard_normal((64, 512, 512), dtype=np.float32)
r = 2


def box_sum(a, axis):
    # Sums over a window of 2r + 1 along one axis, cut at the edges.
    c = np.cumsum(a, axis=axis, dtype=np.float32)
    pad = [(0, 0)] * a.ndim
    pad[axis] = (1, 0)
    c = np.pad(c, pad)
    n = a.shape[axis]
    hi = np.minimum(np.arange(n) + r + 1, n)
    lo = np.maximum(np.arange(n) - r, 0)
    return np.take(c, hi, axis=axis) - np.take(c, lo, axis=axis), (hi - lo).astype(np.float32)


def average(a):
    s, cx = box_sum(a, 1)
    s, cy = box_sum(s, 0)
    return s / (cy[:, None] * cx[None, :])


def average_z(c):
    s, cz = box_sum(c, 0)
    return s / cz[:, None, None]


def extreme(a, f):
    out = a.copy()
    for k in range(1, r + 1):
        f(out[:, k:], a[:, :-k], out=out[:, k:])
        f(out[:, :-k], a[:, k:], out=out[:, :-k])
    rows = out.copy()
    for k in range(1, r + 1):
        f(out[k:, :], rows[:-k, :], out=out[k:, :])
        f(out[:-k, :], rows[k:, :], out=out[:-k, :])
    return out


def median(a):
    return np.median(sliding_window_view(np.pad(a, r, mode="edge"), (5, 5)), axis=(2, 3))


print("median5 %.6f %.6f" % timed(lambda: median(image), max(1, runs // 2)))
print("average5 %.6f %.6f" % timed(lambda: average(image), runs))
print("minimum5 %.6f %.6f" % timed(lambda: extreme(image, np.minimum), runs))
print("maximum5 %.6f %.6f" % timed(lambda: extreme(image, np.maximum), runs))
print("average5z %.6f %.6f" % timed(lambda: average_z(cube), runs))


dcube = rng.standard_normal((64, 128, 128), dtype=np.float32)


def box3(a):
    # Sums over 3 x 3 x 3 windows with zero padding (uniform_filter * 27).
    p = np.pad(a, 1)
    s = p[:-2] + p[1:-1] + p[2:]
    s = s[:, :-2] + s[:, 1:-1] + s[:, 2:]
    return s[:, :, :-2] + s[:, :, 1:-1] + s[:, :, 2:]


def dpix_cube(c):
    v = (np.isfinite(c) & (c != 0)).astype(np.float32)
    cv = np.where(v > 0, c, 0).astype(np.float32)
    with np.errstate(invalid="ignore", divide="ignore"):
        m = (box3(cv) - cv) / (box3(v) - v)
    return np.abs(c - m) > 1.0


print("dpixcube %.6f %.6f" % timed(lambda: dpix_cube(dcube), runs))


# Deconvolution: the same mathematics as Fits::lucy, Fits::quick_wien and
# Fits::maxentropy, with real transforms in float64.
def deconv_inputs(n):
    m = np.abs(rng.standard_normal((n, n), dtype=np.float32)).astype(np.float64)
    y, x = np.mgrid[0:n, 0:n]
    b = np.exp(-2.772588722239781 / 9.0 * ((x - n // 2) ** 2 + (y - n // 2) ** 2))
    return m, b


def lucy(d, b, iterations):
    d = np.maximum(d, 0)
    shape = d.shape
    sh = tuple(n // 2 + n % 2 for n in shape)
    T = d.sum()
    M = d > d.max() * 3e-6
    B = np.fft.rfft2(b)

    def conv(x):
        return np.roll(np.fft.irfft2(np.fft.rfft2(x) * B, s=shape), sh, (0, 1))

    e = d.copy()
    c = conv(e)
    c *= T / c.sum()
    for _ in range(iterations):
        ratio = np.where(~M | (c < 1e-6), 1.0, d / np.where(c < 1e-6, 1.0, c))
        e = e * conv(ratio)
        e *= T / e.sum()
        c = conv(e)
        c *= T / c.sum()
        np.sqrt((M * (d - c) ** 2).sum() / (M.sum() - 1))
    return e.astype(np.float32)


def quick_wien(m, b, h):
    I = np.fft.rfft2(m)
    P = np.fft.rfft2(b)
    r = np.fft.irfft2(I * np.conj(P) / (np.abs(P) ** 2 + h * h), s=m.shape)
    return np.roll(r, (m.shape[0] // 2, m.shape[1] // 2), (0, 1)).astype(np.float32)


def maxentropy(d, psf, iterations):
    a = np.maximum(d, 1e-6)
    o = psf / psf.sum()
    l = o[::-1, ::-1]
    shape = a.shape
    sh = tuple(n // 2 + n % 2 for n in shape)

    L = np.fft.rfft2(l)
    O = np.fft.rfft2(o)

    def conv(K, x):
        return np.roll(np.fft.irfft2(np.fft.rfft2(x) * K, s=shape), sh, (0, 1))

    u = np.zeros_like(a)
    for _ in range(iterations):
        f = np.exp(conv(L, u))
        f /= f.sum()
        g = conv(O, f)
        s = a.sum() / g.sum()
        np.abs(a / s - g).sum()
        u += np.log(np.maximum(a / s, 1e-15)) - np.log(np.maximum(g, 1e-15))
    return f * s


m1, b1 = deconv_inputs(1024)
print("lucy1k %.6f %.6f" % timed(lambda: lucy(m1, b1, 1), runs))
m2, b2 = deconv_inputs(2048)
print("lucy2k %.6f %.6f" % timed(lambda: lucy(m2, b2, 1), runs))
print("wien2k %.6f %.6f" % timed(lambda: quick_wien(m2, b2, 0.01), runs))
m5, b5 = deconv_inputs(512)
print("maxent512 %.6f %.6f" % timed(lambda: maxentropy(m5, b5, 20), runs))
