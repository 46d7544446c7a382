# numpy/scipy side of bench/correlmap: per spaxel of the cube the steps of
# correlmap (normalise to [0, 1], natural cubic spline onto the common grid,
# straight line then quadratic continuum through the points within the
# median absolute deviation, correlation with the template by FFT, the
# largest value).
import sys

import numpy as np
from scipy.interpolate import CubicSpline

from bench_common import timed

cube = np.fromfile(sys.argv[1], dtype=np.float32).reshape(2000, 100, 100)
templ = np.fromfile(sys.argv[2], dtype=np.float32)
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 1
ours = float(sys.argv[4]) if len(sys.argv) > 4 else None

x0 = 6000.0 + 0.5 * np.arange(2000)
g, h, e = x0[0], x0[-1], 0.5
n = int((h - g) / e)
grid = g + e * np.arange(1, n + 1)
A = np.vstack([np.ones_like(grid), grid]).T
B = np.vstack([np.ones_like(grid), grid, grid * grid]).T


def prepared(v):
    v = v.astype(np.float64)
    v = (v - v.min()) / (v.max() - v.min())
    return CubicSpline(x0, v, bc_type='natural')(grid)


def continuum(y):
    line = A @ np.linalg.lstsq(A, y, rcond=None)[0]
    r = y - line
    r[~np.isfinite(r)] = 0.0
    rf = r.astype(np.float32)
    mad = float(np.median(np.abs(rf - np.median(rf))))
    kept = np.abs(y - line) < mad
    if kept.sum() <= 9:
        return None
    return B @ np.linalg.lstsq(B[kept], y[kept], rcond=None)[0]


def correlmap():
    t = prepared(templ)
    t = t - continuum(t)
    ft = np.conj(np.fft.rfft(t))
    nt = np.linalg.norm(t)
    out = np.zeros((100, 100), dtype=np.float32)
    for x in range(100):
        for y in range(100):
            p = prepared(cube[:, y, x])
            c = continuum(p)
            if c is None:
                continue
            p = p - c
            r = np.fft.irfft(ft * np.fft.rfft(p), n) / (nt * np.linalg.norm(p))
            out[y, x] = np.max(r[np.isfinite(r)])
    return out


result = correlmap()
if ours is not None and abs(result[0, 0] - ours) > 1e-5:
    print("map[1, 1] differs: %g here, %g there" % (result[0, 0], ours), file=sys.stderr)
print("correlmap %.6f %.6f" % timed(correlmap, runs))
