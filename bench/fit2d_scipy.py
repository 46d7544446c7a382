"""Python side of bench/fit2d: fits each n x n star of a raw float64 file in
the window of half-width 31 about pixel (32, 32) with the elliptical Gaussian
[offset, height, x0, y0, fwhm1, fwhm2, angle (rad)] through
scipy.optimize.curve_fit with its analytic Jacobian, errors 0.1, started from
the window's median, its peak height above it, the peak pixel, widths 4 and
angle 0. Prints "curve_fit <seconds>" and writes the fitted parameters (x0,
y0 in image pixels) as raw float64.

Usage: fit2d_scipy.py STARS_FILE OUT_FILE STARS N
"""
import sys
import time

import numpy as np
from scipy.optimize import curve_fit

source, target, stars, n = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
data = np.fromfile(source, dtype=np.float64).reshape(stars, n, n)
C = 2.772588722239781
lo, hi = 32 - 31, 32 + 31  # 1-based inclusive window
yy, xx = np.mgrid[lo:hi + 1, lo:hi + 1].astype(float)
X, Y = xx.ravel(), yy.ravel()
sigma = np.full(X.size, 0.1)


def model(_, o, h, x0, y0, f1, f2, a):
    c, s = np.cos(a), np.sin(a)
    u = (X - x0) * c + (Y - y0) * s
    t = (Y - y0) * c - (X - x0) * s
    return o + h * np.exp(-C * (u * u / (f1 * f1) + t * t / (f2 * f2)))


def jac(_, o, h, x0, y0, f1, f2, a):
    c, s = np.cos(a), np.sin(a)
    dx, dy = X - x0, Y - y0
    u = dx * c + dy * s
    t = dy * c - dx * s
    e = np.exp(-C * (u * u / (f1 * f1) + t * t / (f2 * f2)))
    g = h * e * 2 * C
    du = u / (f1 * f1)
    dt = t / (f2 * f2)
    return np.stack([np.ones_like(X), e,
                     g * (du * c - dt * s), g * (du * s + dt * c),
                     g * u * u / f1 ** 3, g * t * t / f2 ** 3,
                     -g * (du * t - dt * u)], axis=1)


out = np.empty((stars, 7))
t0 = time.perf_counter()
for k in range(stars):
    w = data[k, lo - 1:hi, lo - 1:hi]
    z = w.ravel()
    med = np.median(z)
    j = int(np.argmax(z))
    p0 = [med, z[j] - med, X[j], Y[j], 4.0, 4.0, 0.0]
    out[k], _ = curve_fit(model, None, z, p0=p0, sigma=sigma, jac=jac, maxfev=5000)
seconds = time.perf_counter() - t0
out.tofile(target)
print("curve_fit %.6f" % seconds)
