# numpy side of bench/fourier_bench, run by bench/run-fourier: the same inputs
# and cases, "name ms checksum" per case, best of 5. scipy is not used:
# where the reference program would call scipy.ndimage or scipy.signal, the
# same mathematics is written with numpy (FFTs in float64).
import time

import numpy as np

RUNS = 5


def image(n1, n2, n3=1):
    z, y, x = np.mgrid[0:n3, 0:n2, 0:n1].astype(np.int64)
    a = 1.0 + ((3 * x + 5 * y + 7 * z) % 1024) / 64.0 + np.sin(x / 37.0) * np.cos(y / 23.0)
    a = a.astype(np.float32)
    return a[0] if n3 == 1 else a


def kernel(n1, n2):
    y, x = np.mgrid[0:n2, 0:n1]
    c = -2.772588722239781 / (4.71 * 4.71)
    return np.exp(c * ((x - n1 // 2) ** 2 + (y - n2 // 2) ** 2)).astype(np.float32)


def report(name, a, op):
    best = 1e30
    out = None
    for _ in range(RUNS):
        w = a.copy()
        t0 = time.perf_counter()
        out = op(w)
        best = min(best, time.perf_counter() - t0)
    s = np.sum(np.abs(out) if np.iscomplexobj(out) else out, dtype=np.float64)
    print("%s %.3f %.17g" % (name, best * 1e3, s), flush=True)


a = image(2048, 2048)
report("fft", a, lambda w: np.fft.fftn(w.astype(np.complex128)))
report("wrap", a, lambda w: np.roll(w, (5, 3), (0, 1)))
k = kernel(2048, 2048)
K = np.fft.rfft2(k)
report("convolve_fft", a, lambda w: np.fft.ifftshift(np.fft.irfft2(np.fft.rfft2(w) * np.fft.rfft2(k), w.shape)).astype(np.float32))


def direct(w, kk):
    n = kk.shape[0]
    h = n // 2
    out = np.zeros_like(w)
    H, W = w.shape
    for l in range(n):
        for j in range(n):
            out[h:H - n + h + 1, h:W - n + h + 1] += kk[l, j] * w[l:H - n + 1 + l, j:W - n + 1 + j]
    return out


def fftconvolve_same(w, kk):
    s = (w.shape[0] + kk.shape[0] - 1, w.shape[1] + kk.shape[1] - 1)
    full = np.fft.irfft2(np.fft.rfft2(w, s) * np.fft.rfft2(kk, s), s)
    o0, o1 = (kk.shape[0] - 1) // 2, (kk.shape[1] - 1) // 2
    return full[o0:o0 + w.shape[0], o1:o1 + w.shape[1]].astype(np.float32)


k15 = kernel(15, 15)
report("convolve_15", a, lambda w: fftconvolve_same(w, k15))
k5 = kernel(5, 5)
report("convol_5", a, lambda w: direct(w, k5))


def smooth2(w):
    n2, n1 = w.shape[-2:]
    kk = kernel(n1, n2).astype(np.float64)
    KK = np.fft.rfft2(kk / kk.sum())
    r = np.fft.irfft2(np.fft.rfft2(w) * KK, (n2, n1))
    return np.fft.ifftshift(r, axes=(-2, -1)).astype(np.float32)


report("smooth", a, smooth2)


def rotate(w, angle=30.0):
    # Bilinear resampling about the centre (what ndimage.rotate(order=1,
    # reshape=False) does), written with numpy.
    n2, n1 = w.shape
    t = np.deg2rad(angle)
    c, s = np.cos(t), np.sin(t)
    y, x = np.mgrid[0:n2, 0:n1].astype(np.float32)
    cx, cy = (n1 - 1) / 2.0, (n2 - 1) / 2.0
    u = c * (x - cx) + s * (y - cy) + cx
    v = -s * (x - cx) + c * (y - cy) + cy
    i0 = np.floor(u).astype(np.int64)
    j0 = np.floor(v).astype(np.int64)
    fu, fv = (u - i0).astype(np.float32), (v - j0).astype(np.float32)
    ok = (i0 >= 0) & (j0 >= 0) & (i0 < n1 - 1) & (j0 < n2 - 1)
    i0 = np.where(ok, i0, 0)
    j0 = np.where(ok, j0, 0)
    r = (w[j0, i0] * (1 - fu) * (1 - fv) + w[j0, i0 + 1] * fu * (1 - fv) +
         w[j0 + 1, i0] * (1 - fu) * fv + w[j0 + 1, i0 + 1] * fu * fv)
    return np.where(ok, r, 0).astype(np.float32)


report("rotate", a, rotate)


def shift_linear(w, fx=-0.3, fy=0.3):
    # What ndimage.shift(order=1) does for the fractional part, with numpy.
    r = np.empty_like(w)
    gx = np.float32(abs(fx))
    r[:, :-1] = (1 - gx) * w[:, :-1] + gx * w[:, 1:]
    r[:, -1] = (1 - gx) * w[:, -1]
    gy = np.float32(abs(fy))
    out = np.empty_like(r)
    out[1:] = (1 - gy) * r[1:] + gy * r[:-1]
    out[0] = (1 - gy) * r[0]
    return np.roll(out, 1, 1)


report("shift_linear", a, shift_linear)
del a, k, K
c = image(256, 256, 128)
report("smooth_cube", c, smooth2)
del c
c = image(256, 256, 512)


def smooth1d(w):
    n = w.shape[0]
    i = np.arange(n)
    kk = np.exp(-2.772588722239781 / np.float64(np.float32(4.71) ** 2) * (i - n // 2) ** 2)
    KK = np.fft.rfft(kk / kk.sum())[:, None, None]
    r = np.fft.irfft(np.fft.rfft(w, axis=0) * KK, n, axis=0)
    return np.fft.ifftshift(r, axes=0).astype(np.float32)


report("smooth1d_z", c, smooth1d)
