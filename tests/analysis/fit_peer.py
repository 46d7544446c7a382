"""Checks the fitting built-ins against numpy on data made here.

Usage: fit_peer.py CONSOLE DIRECTORY CASE, CASE one of "poly", "models".
Fixtures are written by astropy, the fits run through the console, whose
results (written with writefits) are read back and compared. Exits 1 with a
line per mismatch.
"""
import subprocess
import sys

import numpy as np
from astropy.io import fits

console, directory, case = sys.argv[1:4]
# Trial steps of the reference solver may leave the Sersic domain.
np.seterr(invalid="ignore")
failures = []


def check(what, ok):
    if not ok:
        failures.append(what)


def close(what, ours, theirs, rel, floor=0.0):
    ours = np.asarray(ours, dtype=float)
    theirs = np.asarray(theirs, dtype=float)
    scale = np.maximum(np.abs(theirs), floor)
    bad = ours.shape != theirs.shape or not np.all(np.abs(ours - theirs) <= rel * scale)
    if bad:
        failures.append("%s: ours %r, numpy %r" % (what, ours, theirs))


def write(name, data):
    fits.PrimaryHDU(np.asarray(data)).writeto("%s/%s.fits" % (directory, name), overwrite=True)


def read(name):
    return fits.getdata("%s/%s.fits" % (directory, name))


def run(lines):
    script = "".join(line + "\n" for line in lines)
    out = subprocess.run([console], input=script, capture_output=True, text=True,
                         env={"HOME": "/nonexistent", "PATH": "/usr/bin:/bin"})
    return out.stdout


def load(*names):
    return ['%s = readfits("%s/%s.fits")' % (n, directory, n) for n in names]


def keep(var, name):
    return 'writefits "%s/%s.fits", %s' % (directory, name, var)


def lm(model, jac, p, x, y, s, steps=2000):
    """Levenberg-Marquardt to full convergence; errors scaled as curve_fit
    with absolute_sigma=False."""
    p = np.array(p, dtype=float)
    lam = 1e-3

    def cost(q):
        return np.sum(((model(x, q) - y) / s) ** 2)

    c = cost(p)
    for _ in range(steps):
        J = jac(x, p) / s[:, None]
        r = (model(x, p) - y) / s
        A = J.T @ J
        g = J.T @ r
        step = np.linalg.solve(A + lam * np.diag(np.diag(A)), -g)
        q = p + step
        cq = cost(q)
        if cq < c:
            done = np.all(np.abs(step) <= 1e-15 + 1e-13 * np.abs(p))
            p, c, lam = q, cq, lam / 10
            if done:
                break
        else:
            lam *= 10
            if lam > 1e20:
                break
    J = jac(x, p) / s[:, None]
    dof = len(x) - len(p)
    cov = np.linalg.inv(J.T @ J) * c / dof
    return p, np.sqrt(np.diag(cov)), c / dof


def polynomial_case():
    rng = np.random.default_rng(11)
    x = np.sort(rng.uniform(-3, 5, 50))
    y = 1.5 - 0.7 * x + 0.2 * x ** 2 + rng.normal(0, 1, 50)
    e = rng.uniform(0.5, 2.0, 50)
    ynan = y.copy()
    ynan[17] = np.nan
    keepi = np.arange(50) != 17
    write("x", x)
    write("y", y)
    write("e", e)
    write("ynan", ynan)
    write("xk", x[keepi])
    write("yk", y[keepi])
    write("ek", e[keepi])
    lines = load("x", "y", "e", "ynan", "xk", "yk", "ek")
    for n in range(5):
        lines += ["p = polyfitxyerr(x, y, %d, e, c)" % n, keep("p", "p%d" % n), keep("[c]", "c%d" % n)]
    lines += ["p = polyfitxyerr(x, y, 1, 2)", keep("p", "int2"),
              "p = polyfitxyerr(x, y, 1, 2.0)", keep("p", "real2"),
              "p = polyfitxyerr(x, ynan, 2, e)", keep("p", "nan"),
              "p = polyfitxyerr(xk, yk, 2, ek)", keep("p", "left")]
    # A surface on 20 x 15 pixels, x = 1 .. 20 along NAXIS1, y = 1 .. 15.
    yy, xx = np.mgrid[1:16, 1:21].astype(float)
    img = 3 + 0.5 * xx - 0.25 * yy + 0.01 * xx * yy - 0.002 * xx ** 3 + rng.normal(0, 0.1, xx.shape)
    write("img", img)
    lines += load("img")
    for n in range(4):
        lines += ["s = polyfit2d(img, %d, c)" % n, keep("s", "s%d" % n), keep("[c]", "sc%d" % n)]
    run(lines)

    for n in range(5):
        coef, cov = np.polyfit(x, y, n, w=1 / e, cov="unscaled")
        ours = read("p%d" % n)
        check("polyfitxyerr %d shape %r" % (n, ours.shape), ours.shape == (2, n + 1))
        close("polyfitxyerr %d coefficients" % n, ours[0], coef[::-1], 1e-10)
        close("polyfitxyerr %d errors" % n, ours[1], np.sqrt(np.diag(cov))[::-1], 1e-8)
        model = np.polyval(ours[0][::-1], x)
        close("polyfitxyerr %d chi-square" % n, read("c%d" % n)[0], np.sum(((y - model) / e) ** 2), 1e-10)
    check("integer and real errors differ", np.array_equal(read("int2"), read("real2")))
    close("a NaN point is left out", read("nan"), read("left"), 1e-12)

    X, Y, Z = xx.ravel(), yy.ravel(), img.ravel()
    for n in range(4):
        cols = [X ** (j - k) * Y ** k for j in range(n + 1) for k in range(j + 1)]
        A = np.stack(cols, axis=1)
        coef = np.linalg.lstsq(A, Z, rcond=None)[0]
        ours = read("s%d" % n)
        check("polyfit2d %d shape %r" % (n, ours.shape), ours.shape == (2, len(cols)))
        close("polyfit2d %d coefficients" % n, ours[0], coef, 1e-9, floor=1e-6)
        close("polyfit2d %d chi-square" % n, read("sc%d" % n)[0], np.sum((Z - A @ ours[0]) ** 2), 1e-9)
    close("polyfit2d 0 is the mean", read("s0")[0][0], Z.mean(), 1e-12)


FOURLN2 = 4 * np.log(2)


def gauss(x, p):
    return p[0] + p[1] * np.exp(-FOURLN2 * (x - p[2]) ** 2 / p[3] ** 2)


def gauss_jac(x, p):
    E = np.exp(-FOURLN2 * (x - p[2]) ** 2 / p[3] ** 2)
    d = x - p[2]
    return np.stack([np.ones_like(x), E, 2 * FOURLN2 * p[1] * d * E / p[3] ** 2,
                     2 * FOURLN2 * p[1] * d ** 2 * E / p[3] ** 3], axis=1)


def sine(x, p):
    return p[0] + p[1] * np.sin(x + p[2])


def sine_jac(x, p):
    return np.stack([np.ones_like(x), np.sin(x + p[2]), p[1] * np.cos(x + p[2])], axis=1)


def sine0(x, p):
    return p[0] * np.sin(x + p[1])


def sine0_jac(x, p):
    return np.stack([np.sin(x + p[1]), p[0] * np.cos(x + p[1])], axis=1)


def sinc_model(x, p):
    return p[0] + p[1] * np.sinc((x - p[2]) / p[3] / np.pi)


def sinc_jac(x, p):
    u = (x - p[2]) / p[3]
    s = np.sinc(u / np.pi)
    ds = np.where(np.abs(u) > 1e-8, np.cos(u) / np.where(u == 0, 1, u) - np.sin(u) / np.where(u == 0, 1, u) ** 2, 0)
    return np.stack([np.ones_like(x), s, -(p[1] / p[3]) * ds, (p[1] / p[3]) * (s - np.cos(u))], axis=1)


def sersic_of(n_fixed):
    def model(x, p):
        n = n_fixed if n_fixed else p[3]
        bn = 1.9992 * n - 0.3271
        return p[0] + p[1] * np.exp(-bn * (x / p[2]) ** (1 / n) - 1)

    def jac(x, p):
        n = n_fixed if n_fixed else p[3]
        bn = 1.9992 * n - 0.3271
        C = x / p[2]
        Cn = C ** (1 / n)
        S = np.exp(-bn * Cn - 1)
        cols = [np.ones_like(x), S, p[1] * S * bn * Cn / (n * p[2])]
        if not n_fixed:
            cols.append(p[1] * S * Cn * (bn * np.log(C) / n ** 2 - 1.9992))
        return np.stack(cols, axis=1)

    return model, jac


def models_case():
    rng = np.random.default_rng(5)
    cases = []  # (name, model, jac, truth, start, x, fitted parameter count)
    x = np.linspace(0, 100, 200)
    cases.append(("gaussfit", gauss, gauss_jac, [2, 10, 50.3, 6.2], [1, 8, 49, 5], x))
    xs = np.linspace(0, 4 * np.pi, 120)
    cases.append(("sinfit", sine, sine_jac, [1.5, 2.5, 0.7], [1, 2, 0.5], xs))
    cases.append(("sinfit", sine0, sine0_jac, [2.5, 0.7], [2, 0.5], xs))
    xc = np.linspace(-20, 20, 161)
    cases.append(("sincfit", sinc_model, sinc_jac, [0.5, 4, 1.3, 2.2], [0.4, 3.5, 1.0, 2.0], xc))
    xr = np.linspace(0.5, 30, 120)
    m4, j4 = sersic_of(4.0)
    cases.append(("sersicfit", m4, j4, [1, 50, 6], [0.8, 40, 5, -4], xr))
    m, j = sersic_of(None)
    cases.append(("sersicfit", m, j, [1, 50, 6, 1.5], [0.8, 45, 5.5, 1], xr))
    lines = []
    for i, (name, model, jac, truth, start, xv) in enumerate(cases):
        y = model(xv, truth) + rng.normal(0, 0.1, len(xv))
        e = np.full(len(xv), 0.1)
        write("x%d" % i, xv)
        write("y%d" % i, y)
        write("e%d" % i, e)
        write("g%d" % i, np.array(start, dtype=float))
        lines += load("x%d" % i, "y%d" % i, "e%d" % i, "g%d" % i)
        lines += ["r = %s(x%d, y%d, e%d, g%d, chi)" % (name, i, i, i, i), keep("r", "r%d" % i),
                  keep("[chi]", "chi%d" % i), keep("g%d" % i, "after%d" % i)]
        cases[i] = (name, model, jac, truth, start, xv, y, e)
    run(lines)
    for i, (name, model, jac, truth, start, xv, y, e) in enumerate(cases):
        p0 = start[:3] if name == "sersicfit" and start[3] < 0 else start
        p, err, chi = lm(model, jac, p0, xv, y, e)
        ours = read("r%d" % i)
        label = "%s case %d" % (name, i)
        check("%s shape %r" % (label, ours.shape), ours.shape == (2, len(p)))
        if ours.shape != (2, len(p)):
            continue
        tol = 1e-4 if name == "sersicfit" else 1e-5
        close(label + " parameters", ours[0], p, tol, floor=1e-3)
        close(label + " errors", ours[1], err, 1e-3)
        r = (model(xv, ours[0]) - y) / e
        close(label + " chi", read("chi%d" % i)[0], np.sum(r ** 2) / (len(xv) - len(p)), 1e-8)
        check(label + " estimate changed", np.array_equal(read("after%d" % i), np.array(start, dtype=float)))


{"poly": polynomial_case, "models": models_case}[case]()
for f in failures:
    print(f)
sys.exit(1 if failures else 0)
