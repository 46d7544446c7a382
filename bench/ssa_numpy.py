# numpy/scipy side of bench/ssa: the shift-and-add of a cube file read one
# plane at a time (astropy memmap), aligned on the brightest pixel (METHOD
# 0), the rounded centroid (1), the sub-pixel centroid with a linear shift
# (2) or the brightest pixel of a copy smoothed with FWHM 3 (-3). Prints
# "method<M> seconds seconds" per method.
import sys
import time

import numpy as np
from astropy.io import fits
from scipy import ndimage

name, centre = sys.argv[1], int(sys.argv[2])


def shifted(a, dx, dy):
    out = np.zeros_like(a)
    n2, n1 = a.shape
    if abs(dx) < n1 and abs(dy) < n2:
        out[max(0, dy):min(n2, n2 + dy), max(0, dx):min(n1, n1 + dx)] = \
            a[max(0, -dy):min(n2, n2 - dy), max(0, -dx):min(n1, n1 - dx)]
    return out


def run(method):
    with fits.open(name, memmap=True) as f:
        cube = f[0].data
        n3, n2, n1 = cube.shape
        res = np.zeros((n2, n1), np.float32)
        cov = np.zeros((n2, n1), np.float32)
        ones = np.ones((n2, n1), np.float32)
        y, x = np.mgrid[1:n2 + 1, 1:n1 + 1]
        for k in range(n3):
            frame = np.asarray(cube[k], dtype=np.float32)
            if method <= 0:
                work = ndimage.gaussian_filter(frame, 3 / 2.3548) if method < 0 else frame
                iy, ix = np.unravel_index(np.argmax(work), work.shape)
                dx, dy = centre - (ix + 1), centre - (iy + 1)
                res += shifted(frame, dx, dy)
                cov += shifted(ones, dx, dy)
            else:
                w = np.where(frame > 0, frame, 0)
                s = w.sum()
                cx, cy = (w * x).sum() / s, (w * y).sum() / s
                if method == 1:
                    dx, dy = centre - int(cx + 0.5), centre - int(cy + 0.5)
                    res += shifted(frame, dx, dy)
                    cov += shifted(ones, dx, dy)
                else:
                    res += ndimage.shift(frame, (centre - cy, centre - cx), order=1, cval=0)
                    cov += ndimage.shift(ones, (centre - cy, centre - cx), order=1, cval=0)
        cov[cov == 0] = 1
        return res / cov


for m in (0, 1, 2, -3):
    t0 = time.perf_counter()
    run(m)
    t = time.perf_counter() - t0
    print("method%d %.6f %.6f" % (m, t, t), flush=True)
