"""Checks the fits on the bounded fitter against scipy on data made here.

Usage: bounded_peer.py CONSOLE DIRECTORY CASE, CASE one of "line", "gauss",
"sersic". Fixtures are written by astropy, the fits run through the console,
whose results (written with writefits) are read back and compared. Exits 1
with a line per mismatch.
"""
import os
import sys

import numpy as np
from scipy.ndimage import gaussian_filter
from scipy.optimize import least_squares

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from console_peer import check, failures, finish, keep, load, read_written, run, setup, write  # noqa: E402

console, directory, case = sys.argv[1:4]
setup(console, directory)

def close(what, ours, theirs, rel, absolute=0.0):
    ours = np.asarray(ours, dtype=float)
    theirs = np.asarray(theirs, dtype=float)
    if ours.shape != theirs.shape or not np.all(np.abs(ours - theirs) <= rel * np.abs(theirs) + absolute):
        failures.append("%s: ours %r, reference %r" % (what, ours, theirs))


def read(name):
    return read_written(name, np.zeros(0))


def odr_line(x, y, ex, ey):
    """scipy.odr's straight line: the parameters and their unscaled errors
    (the square roots of cov_beta), and the sum of the squared residuals of
    the effective variance ey^2 + b^2 ex^2."""
    import scipy.odr as odr
    fit = odr.ODR(odr.RealData(x, y, sx=ex, sy=ey), odr.Model(lambda b, t: b[0] + b[1] * t),
                  beta0=[0.0, 1.0]).run()
    b = fit.beta
    chi = np.sum((y - b[0] - b[1] * x) ** 2 / (ey ** 2 + b[1] ** 2 * ex ** 2))
    return b, np.sqrt(np.diag(fit.cov_beta)), chi


def line_case():
    rng = np.random.default_rng(5)
    x = np.sort(rng.uniform(0, 10, 30))
    ex = rng.uniform(0.05, 0.3, 30)
    ey = rng.uniform(0.1, 0.5, 30)
    y = 2.0 + 0.8 * x + rng.normal(0, 1, 30) * np.hypot(0.8 * ex, ey)
    for n, v in (("x", x), ("y", y), ("ex", ex), ("ey", ey)):
        write(n, v)
    run(load("x", "y", "ex", "ey") + ["chi = 0", "r = straightlinefit(x, y, ex, ey, chi)",
                                      keep("r", "r"), keep("[chi]", "chi")])
    r, chi = read("r"), read("chi")
    check("straightlinefit shape %r" % (r.shape,), r.shape == (2, 2))
    if r.shape != (2, 2):
        return
    beta, err, c = odr_line(x, y, ex, ey)
    close("straightlinefit parameters", r[0], beta, 1e-5)
    close("straightlinefit errors", r[1], err, 1e-5)
    close("straightlinefit chi-square", chi, [c], 1e-5)

    # Blank points (a NaN y or x) are missing and left out: the fit is that
    # of the other points.
    xb, yb = x.copy(), y.copy()
    yb[[3, 17]] = np.nan
    xb[8] = np.nan
    for n, v in (("xb", xb), ("yb", yb)):
        write(n, v)
    run(load("xb", "yb", "ex", "ey") + ["chi = 0", "r = straightlinefit(xb, yb, ex, ey, chi)",
                                        keep("r", "rb"), keep("[chi]", "chib")])
    r, chi = read("rb"), read("chib")
    check("straightlinefit with blanks shape %r" % (r.shape,), r.shape == (2, 2))
    if r.shape != (2, 2):
        return
    good = np.ones(30, bool)
    good[[3, 17, 8]] = False
    beta, err, c = odr_line(x[good], y[good], ex[good], ey[good])
    close("straightlinefit with blanks parameters", r[0], beta, 1e-5)
    close("straightlinefit with blanks errors", r[1], err, 1e-5)
    close("straightlinefit with blanks chi-square", chi, [c], 1e-5)

    # Errors that are both 0, or not finite, cannot weigh a point: the fit
    # says so and gives NaN.
    exz, eyz = ex.copy(), ey.copy()
    exz[11] = eyz[11] = 0.0
    eyz[20] = np.inf
    for n, v in (("exz", exz), ("eyz", eyz)):
        write(n, v)
    out = run(load("x", "y", "exz", "eyz") + ['print "--start--"', "r = straightlinefit(x, y, exz, eyz)",
                                              keep("r", "rz")])
    r = read("rz")
    check("straightlinefit with unusable errors: %r" % (r,), r.shape == (2, 2) and np.all(np.isnan(r)))
    check("straightlinefit with unusable errors says why: %r" % out,
          "straightlinefit: 2 of the points have errors that are NaN or infinite, or both 0" in out)


def gauss_model(n1, n2, p):
    yy, xx = np.mgrid[1:n2 + 1, 1:n1 + 1].astype(float)
    a = np.radians(p[6])
    c, s = np.cos(a), np.sin(a)
    u = c * (xx - p[2]) + s * (yy - p[3])
    v = c * (yy - p[3]) - s * (xx - p[2])
    return p[0] + p[1] * np.exp(-4 * np.log(2) * ((u / p[4]) ** 2 + (v / p[5]) ** 2))


def gauss_case():
    rng = np.random.default_rng(7)
    truth = [10.0, 100.0, 31.3, 27.8, 5.0, 3.0, 20.0]
    img = gauss_model(64, 64, truth) + rng.normal(0, 0.5, (64, 64))
    write("img", img)
    write("err", np.full((64, 64), 0.5))
    run(load("img", "err") + ["t = test2dfit(img, err, [9, 90, 31, 28, 4.5, 3.5, 25])", keep("t", "t")])
    t = read("t")
    check("test2dfit shape %r" % (t.shape,), t.shape == (2, 7))
    if t.shape == (2, 7):
        close("test2dfit recovers the Gaussian", t[0], truth, 0.01)
        check("test2dfit errors positive", np.all(t[1] > 0))


def sersic_model(n1, n2, p):
    yy, xx = np.mgrid[1:n2 + 1, 1:n1 + 1].astype(float)
    a = np.radians(p[5])
    c, s = np.cos(a), np.sin(a)
    u = c * (xx - p[3]) + s * (yy - p[4])
    w = (c * (yy - p[4]) - s * (xx - p[3])) / p[6]
    bn = 1.9992 * p[7] - 0.3271
    return p[0] + p[1] * np.exp(-bn * (np.hypot(u, w) / p[2]) ** (1 / p[7]) - 1)


def sersic_case():
    rng = np.random.default_rng(9)
    truth = [1.0, 50.0, 6.0, 40.2, 35.7, 25.0, 0.7, 1.5]
    smooth = gaussian_filter(sersic_model(80, 72, truth), 3.0 / 2.354820045, mode="wrap")
    img = smooth + rng.normal(0, 0.05, smooth.shape)
    nan = img.copy()
    nan[5, 7] = np.nan
    write("img", img)
    write("nan", nan)
    write("err", np.full(img.shape, 0.05))
    # A disc (n = 1) on a 100-pixel-wide image near its left edge.
    disc = gaussian_filter(sersic_model(100, 60, [2.0, 80.0, 4.0, 6.3, 30.2, 40.0, 0.8, 1.0]),
                           3.0 / 2.354820045, mode="wrap") + rng.normal(0, 0.05, (60, 100))
    write("disc", disc)
    write("derr", np.full(disc.shape, 0.05))
    est = "[0.8, 45, 5.5, 40, 36, 30, 0.75, %s]"
    run(load("img", "nan", "err", "disc", "derr") + [
        "s = sersic2dsmoothfit(img, err, 3.0, %s)" % (est % "1.3"), keep("s", "s"),
        "s = sersic2dsmoothfit(nan, err, 3.0, %s)" % (est % "1.3"), keep("s", "snan"),
        "s = sersic2dsmoothfit(img, err, 3.0, %s)" % (est % "-2"), keep("s", "sheld"),
        "chi = 0", "s = sersic2dsmoothsimplefit(disc, derr, 3, 30, 10, 3.0, chi)", keep("s", "simple"),
        keep("[chi]", "chi")])
    s, snan, sheld, simple, chi = (read(n) for n in ("s", "snan", "sheld", "simple", "chi"))
    for name, v in (("s", s), ("snan", snan), ("sheld", sheld), ("simple", simple)):
        check("%s shape %r" % (name, v.shape), v.shape == (2, 8))
    if s.shape == (2, 8):
        close("sersic2dsmoothfit Re", s[0][2], truth[2], 0.03)
        close("sersic2dsmoothfit centre", s[0][3:5], truth[3:5], 0, absolute=0.05)
        close("sersic2dsmoothfit index", s[0][7], truth[7], 0.05)
    if snan.shape == (2, 8) and s.shape == (2, 8):
        close("a NaN pixel changes little", snan[0], s[0], 1e-4)
    if sheld.shape == (2, 8):
        check("held index %r" % (sheld[:, 7],), sheld[0][7] == 2.0 and sheld[1][7] == 0.0)
    if simple.shape == (2, 8):
        check("simple fit holds n = 1: %r" % (simple[:, 7],), simple[0][7] == 1.0 and simple[1][7] == 0.0)
        close("simple fit centre in image coordinates", simple[0][3:5], [6.3, 30.2], 0, absolute=0.1)
        # q above 1 turns the major axis by 90 degrees: compare the radius
        # along the major axis.
        close("simple fit major-axis Re", simple[0][2] * max(1.0, simple[0][6]), 4.0, 0.03)
        # The box 1 .. 21 in x, 20 .. 40 in y: chi over its pixels.
        box = disc[19:40, 0:21]
        model = gaussian_filter(sersic_model(21, 21, list(simple[0][:3]) + [simple[0][3], simple[0][4] - 19]
                                             + list(simple[0][5:])), 3.0 / 2.354820045, mode="wrap")
        close("simple fit chi over the box", chi, [np.sum(((box - model) / 0.05) ** 2)], 0.02)


finish({"line": line_case, "gauss": gauss_case, "sersic": sersic_case}, case)
