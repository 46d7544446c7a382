"""Python side of bench/fit1d: fits every spectrum of a raw float64 file
(spectra x samples) with A + B exp(-4 ln2 (x - x0)^2 / fwhm^2) from the start
[1, 9, 99, 5], errors 0.1, through scipy.optimize.curve_fit with the analytic
Jacobian; without scipy, through a numpy Levenberg-Marquardt loop. Prints
"<peer> <seconds>" and writes the fitted parameters as raw float64.

Usage: fit1d_scipy.py SPECTRA_FILE OUT_FILE SPECTRA SAMPLES
"""
import sys
import time

import numpy as np

source, target, spectra, samples = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
data = np.fromfile(source, dtype=np.float64).reshape(spectra, samples)
x = np.arange(samples, dtype=np.float64)
sigma = np.full(samples, 0.1)
start = np.array([1.0, 9.0, 99.0, 5.0])
C = 2.772588722239781


def model(x, a, b, c, w):
    return a + b * np.exp(-C * (x - c) ** 2 / w ** 2)


def jac(x, a, b, c, w):
    e = np.exp(-C * (x - c) ** 2 / w ** 2)
    d = x - c
    return np.stack([np.ones_like(x), e, 2 * C * b * d * e / w ** 2, 2 * C * b * d ** 2 * e / w ** 3], axis=1)


try:
    from scipy.optimize import curve_fit

    name = "curve_fit"

    def fit(y):
        p, _ = curve_fit(model, x, y, p0=start, sigma=sigma, absolute_sigma=False, jac=jac)
        return p
except ImportError:
    name = "numpy-LM"

    def fit(y):
        p = start.copy()
        lam = 1e-3
        r = (model(x, *p) - y) / sigma
        c = r @ r
        for _ in range(500):
            J = jac(x, *p) / sigma[:, None]
            A = J.T @ J
            step = np.linalg.solve(A + lam * np.diag(np.diag(A)), -(J.T @ r))
            q = p + step
            rq = (model(x, *q) - y) / sigma
            cq = rq @ rq
            if cq < c:
                p, r, c, lam = q, rq, cq, lam / 10
                if np.all(np.abs(step) <= 1e-5 + 1e-5 * np.abs(p)):
                    break
            else:
                lam *= 10
        return p

out = np.empty((spectra, 4))
t0 = time.perf_counter()
for k in range(spectra):
    out[k] = fit(data[k])
seconds = time.perf_counter() - t0
out.tofile(target)
print("%s %.6f" % (name, seconds))
