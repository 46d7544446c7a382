"""Checks the fitting built-ins against numpy on data made here.

Usage: fit_peer.py CONSOLE DIRECTORY CASE, CASE one of "poly", "models".
Fixtures are written by astropy, the fits run through the console, whose
results (written with writefits) are read back and compared. Exits 1 with a
line per mismatch.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from console_peer import keep, load, read, run, setup, write  # noqa: E402

console, directory, case = sys.argv[1:4]
setup(console, directory)
# Trial steps of the reference solver may leave the Sersic domain.
np.seterr(invalid="ignore")
failures = []


def check(what, ok):
    if not ok:
        failures.append(what)


def close(what, ours, theirs, rel, floor=0.0, absolute=0.0):
    ours = np.asarray(ours, dtype=float)
    theirs = np.asarray(theirs, dtype=float)
    scale = np.maximum(np.abs(theirs), floor)
    bad = ours.shape != theirs.shape or not np.all(np.abs(ours - theirs) <= rel * scale + absolute)
    if bad:
        failures.append("%s: ours %r, numpy %r" % (what, ours, theirs))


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
    dof = len(y) - len(p)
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


def grid(n1, n2):
    yy, xx = np.mgrid[1:n2 + 1, 1:n1 + 1].astype(float)
    return xx.ravel(), yy.ravel()


def egauss(xy, p):
    x, y = xy
    c, s = np.cos(p[6]), np.sin(p[6])
    u = (x - p[2]) * c + (y - p[3]) * s
    t = (y - p[3]) * c - (x - p[2]) * s
    return p[0] + p[1] * np.exp(-FOURLN2 * (u ** 2 / p[4] ** 2 + t ** 2 / p[5] ** 2))


def numeric_jac(model):
    def jac(xy, p):
        cols = []
        for j in range(len(p)):
            h = 1e-6 * max(1.0, abs(p[j]))
            a, b = np.array(p, float), np.array(p, float)
            a[j] += h
            b[j] -= h
            cols.append((model(xy, a) - model(xy, b)) / (2 * h))
        return np.stack(cols, axis=1)
    return jac


def sersic2d_of(n_fixed):
    def model(xy, p):
        x, y = xy
        n = n_fixed if n_fixed else p[7]
        bn = 1.9992 * n - 0.3271
        c, s = np.cos(p[5]), np.sin(p[5])
        u = (x - p[3]) * c + (y - p[4]) * s
        t = (y - p[4]) * c - (x - p[3]) * s
        R = np.sqrt(u ** 2 + (t / p[6]) ** 2)
        return p[0] + p[1] * np.exp(-1 - bn * (R / p[2]) ** (1 / n))
    return model


def multigauss2d(xy, p):
    x, y = xy
    m = np.full_like(x, p[0])
    for k in range((len(p) - 2) // 3):
        m += p[2 + 3 * k] * np.exp(-FOURLN2 * ((x - p[3 + 3 * k]) ** 2 + (y - p[4 + 3 * k]) ** 2) / p[1] ** 2)
    return m


def images_case():
    rng = np.random.default_rng(3)
    xy = grid(64, 64)
    truth = [10, 100, 31.3, 27.8, 4.0, 2.5, 0.5]
    img = egauss(xy, truth) + rng.normal(0, 0.1, xy[0].shape)
    write("img", img.reshape(64, 64))
    write("err", np.full((64, 64), 0.1))
    start = [9.5, 90, 31, 28, 3.6, 2.8, 0.4]
    write("est", np.array(start))
    # A noise-free circular source started at its true widths: the angle
    # stays at its start.
    circ = egauss(xy, [10, 100, 31.3, 27.8, 3.0, 3.0, 0.0]).reshape(64, 64)
    write("circ", circ)
    write("cest", np.array([10, 100, 31.3, 27.8, 3.0, 3.0, 0.5]))
    # Two circular sources sharing one width, and the same with a NaN pixel.
    mtruth = [5, 3.5, 80, 20.4, 22.7, 60, 41.2, 37.9]
    mimg = (multigauss2d(xy, mtruth) + rng.normal(0, 0.1, xy[0].shape)).reshape(64, 64)
    mnan = mimg.copy()
    mnan[10, 50] = np.nan
    write("mimg", mimg)
    write("mnan", mnan)
    write("mest", np.array([4.5, 3.0, 70, 20, 23, 55, 41, 38, 99.0]))
    # A Sersic galaxy.
    sxy = grid(80, 72)
    struth = [1, 50, 6, 40.2, 35.7, 0.4, 0.7, 1.5]
    simg = (sersic2d_of(None)(sxy, struth) + rng.normal(0, 0.05, sxy[0].shape)).reshape(72, 80)
    write("simg", simg)
    write("serr", np.full((72, 80), 0.05))
    write("sest", np.array([0.8, 45, 5.5, 40, 36, 0.3, 0.75, 1.3]))
    write("shold", np.array([0.8, 45, 5.5, 40, 36, 0.3, 0.75, -2.5]))
    lines = load("img", "err", "est", "circ", "cest", "mimg", "mnan", "mest", "simg", "serr", "sest", "shold")
    lines += ["r = gauss2dfit(img, err, est, chi)", keep("r", "g"), keep("[chi]", "gchi"),
              "r = gauss2dfit(circ, err, cest)", keep("r", "circfit"),
              "r = multigauss2dfit(mimg, err, mest, chi)", keep("r", "m"), keep("[chi]", "mchi"),
              "r = multigauss2dfit(mnan, err, mest, chi)", keep("r", "mn"), keep("[chi]", "mnchi"),
              "r = sersic2dfit(simg, serr, sest, chi)", keep("r", "s"), keep("[chi]", "schi"),
              "r = sersic2dfit(simg, serr, shold)", keep("r", "sh")]
    run(lines)

    p, err, chi = lm(egauss, numeric_jac(egauss), start, xy, img.ravel(), np.full(64 * 64, 0.1))
    ours = read("g")
    check("gauss2dfit shape %r" % (ours.shape,), ours.shape == (2, 7))
    if ours.shape == (2, 7):
        theirs = np.array(p)
        theirs[6] = np.degrees(theirs[6])
        errs = np.array(err)
        errs[6] = np.degrees(errs[6])
        close("gauss2dfit parameters", ours[0], theirs, 1e-5)
        close("gauss2dfit errors", ours[1], errs, 1e-3)
        q = ours[0].copy()
        q[6] = np.radians(q[6])
        r = (egauss(xy, q) - img.ravel()) / 0.1
        close("gauss2dfit chi", read("gchi")[0], np.sum(r ** 2) / (64 * 64 - 7), 1e-8)
    close("an angle left alone comes back in degrees", read("circfit")[0][6], np.degrees(0.5), 1e-9)

    m, mn = read("m"), read("mn")
    check("multigauss2dfit shape %r" % (m.shape,), m.shape == (2, 8))
    if m.shape == (2, 8) and mn.shape == (2, 8):
        for k in range(2):
            close("multigauss2dfit centre %d" % k, m[0][3 + 3 * k:5 + 3 * k], mtruth[3 + 3 * k:5 + 3 * k], 0,
                  absolute=0.05)
        close("a NaN pixel changes little", mn[0], m[0], 1e-4)
        keepp = ~np.isnan(mnan.ravel())
        r = (multigauss2d(xy, mn[0]) - mnan.ravel())[keepp] / 0.1
        close("NaN pixel chi divisor", read("mnchi")[0], np.sum(r ** 2) / (64 * 64 - 8 - 1), 1e-8)

    s, sh = read("s"), read("sh")
    check("sersic2dfit shape %r" % (s.shape,), s.shape == (2, 8))
    check("sersic2dfit held shape %r" % (sh.shape,), sh.shape == (2, 7))
    if s.shape == (2, 8):
        got = s[0].copy()
        got[5] = np.radians(got[5])
        model = sersic2d_of(None)
        p, err, chi = lm(model, numeric_jac(model), [0.8, 45, 5.5, 40, 36, 0.3, 0.75, 1.3], sxy,
                         simg.ravel(), np.full(80 * 72, 0.05))
        close("sersic2dfit against numpy", got, p, 1e-5)
        close("sersic2dfit errors against numpy", s[1][[0, 1, 2, 3, 4, 6, 7]], err[[0, 1, 2, 3, 4, 6, 7]], 1e-3)
        close("sersic2dfit parameters", got, struth, 0.02)
        close("sersic2dfit centre", got[3:5], struth[3:5], 0, absolute=0.05)
        r = (model(sxy, got) - simg.ravel()) / 0.05
        close("sersic2dfit chi", read("schi")[0], np.sum(r ** 2) / (80 * 72 - 8), 1e-8)
    if sh.shape == (2, 7):
        model = sersic2d_of(2.5)
        p, err, chi = lm(model, numeric_jac(model), [0.8, 45, 5.5, 40, 36, 0.3, 0.75], sxy,
                         simg.ravel(), np.full(80 * 72, 0.05))
        got = sh[0].copy()
        got[5] = np.radians(got[5])
        close("sersic2dfit with the index held, against numpy", got, p, 1e-5)


{"poly": polynomial_case, "models": models_case, "images": images_case}[case]()
for f in failures:
    print(f)
sys.exit(1 if failures else 0)
