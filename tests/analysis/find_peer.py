"""Checks find, maxima and photometry through the console on
fields made here with numpy (written by astropy), against the truth, numpy
and photutils' DAOStarFinder.

Usage: find_peer.py CONSOLE DIRECTORY CASE, CASE one of "field", "failures",
"maxima", "photometry". Exits 1 with a line per mismatch.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from console_peer import check, failures, finish, keep, load, read_written, setup, write  # noqa: E402
from console_peer import run_after_start as run  # noqa: E402

console, directory, case = sys.argv[1:4]
setup(console, directory)

def read(name):
    return read_written(name, np.zeros((0, 5)))


def gauss_field(n, stars, fwhm, sky, noise, seed):
    rng = np.random.default_rng(seed)
    s = fwhm / 2.354820045
    yy, xx = np.mgrid[1:n + 1, 1:n + 1].astype(float)
    img = np.full((n, n), float(sky))
    for x, y, p in stars:
        img += p * np.exp(-((xx - x) ** 2 + (yy - y) ** 2) / (2 * s * s))
    return img + (rng.normal(0, noise, img.shape) if noise else 0)


def forty_stars(seed=3):
    rng = np.random.default_rng(seed)
    pos = []
    while len(pos) < 40:
        x, y = rng.uniform(13, 244, 2)
        if all((x - a) ** 2 + (y - b) ** 2 > 20 ** 2 for a, b, _ in pos):
            pos.append((x, y, rng.uniform(200, 2000)))
    return pos


def field_case():
    stars = forty_stars()
    img = gauss_field(256, stars, 3.0, 100, 3, 4).astype(np.float32)
    write("img", img)
    out = run(load("img") + ["s = find(img, 50, 3)", keep("s", "s"),
                             "t = find(img, 50, 3, /silent)", keep("t", "t")])
    s, t = read("s"), read("t")
    check("find shape %r" % (s.shape,), s.shape == (40, 5))
    check("silent gives the same table", s.shape == t.shape and np.array_equal(s, t))
    truth = np.array([(x, y) for x, y, _ in stars])
    if s.shape == (40, 5):
        d = np.array([np.min(np.hypot(truth[:, 0] - r[0], truth[:, 1] - r[1])) for r in s])
        nearest = [int(np.argmin(np.hypot(truth[:, 0] - r[0], truth[:, 1] - r[1]))) for r in s]
        check("each star found once", len(set(nearest)) == 40)
        # The derivative centroid underestimates a sub-pixel offset by about
        # a quarter (0.1 px at half a pixel) on top of the noise.
        check("positions within 0.15 px: worst %f" % d.max(), d.max() <= 0.15)
        peaks = [int(round(truth[k][1])) * 256 + int(round(truth[k][0])) for k in nearest]
        check("rows in flat-index order of the peaks", peaks == sorted(peaks))
        from photutils.detection import DAOStarFinder
        found = None
        for threshold in (50.0, 30.0, 80.0):
            found = DAOStarFinder(fwhm=3.0, threshold=threshold)(img.astype(float) - 100.0)
            if found is not None and len(found) == 40:
                break
        check("photutils finds the same 40", found is not None and len(found) == 40)
        if found is not None and len(found) == 40:
            px = np.array(found["xcentroid"]) + 1
            py = np.array(found["ycentroid"]) + 1
            dp = np.array([np.min(np.hypot(px - r[0], py - r[1])) for r in s])
            check("within 0.25 px of photutils: worst %f" % dp.max(), dp.max() <= 0.25)
        # The table as printed.
        check("size line %r" % out[:1], out[:1] == ["Input Image Size is 256 by 256"])
        check("relative error line", len(out) > 1 and out[1].startswith("RELATIVE ERROR computed from FWHM2: "))
        check("convolution lines", out[2:4] == ["Beginning convolution of image", "Finished convolution of image"])
        check("maxima line %r" % out[4:5], out[4:5] == ["40 local maxima located above threshold"])
        check("table header", out[5:6] == ["   STAR      X        Y       FLUX      SHARP     ROUND"])
        first = "%7i %8.1f %8.1f %9.1f %9.2f %9.2f" % (1, s[0][0], s[0][1], s[0][2], s[0][3], s[0][4])
        check("first row %r against %r" % (out[6:7], first), out[6:7] == [first])
        tail = [" No. of sources rejected by SHARPNESS criteria: 0",
                " No. of sources rejected by ROUNDNESS criteria: 0",
                " No. of sources rejected by CENTROID  criteria: 0"]
        check("rejection lines %r" % out[46:49], out[46:49] == tail)
        silent = out[49:]
        check("silent run: every line but the table %r" % silent, silent == out[:5] + tail)


def failures_case():
    stars = [(20.3, 20.6, 800), (40.0, 30.0, 600)]
    write("img", gauss_field(60, stars, 3.0, 100, 2, 5).astype(np.float32))
    out = run(load("img") + [
        "v = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]", "s = find(v, 50, 3)",
        "s = find(img, 1e6, 3)",
        "s = find(img, 50, 3, [-1, 1], [5, 6])",
        "s = find(img, 50, 0)",
        "s = find(img, 0, 3, /silent)", keep("s", "zero"),
        "s = find(img, -5, 3, /silent)", keep("s", "negative"),
        "s = find(img, 50, 3, [-1, 1], [0.2])"])
    def has(line):
        check("missing line %r in %r" % (line, out), line in out)
    has("find: ERROR - Image array (first parameter) must be 2 dimensional")
    check("the failure line follows", "find: " in out and "Error processing function." in out)
    check("threshold message", any(l.startswith("ERROR - No maxima exceed input threshold of 1000000.0") for l in out))
    has("find: No sources passed the SHARPNESS, ROUNDNESS and CENTROID criteria")
    has("find: ERROR - FWHM must be positive")
    check("a one-element sharplim rejects all: %r" % out[-7:],
          out[-7:-3] == ["2 local maxima located above threshold",
                         " No. of sources rejected by SHARPNESS criteria: 2",
                         " No. of sources rejected by ROUNDNESS criteria: 0",
                         " No. of sources rejected by CENTROID  criteria: 0"])
    for name in ("zero", "negative"):
        z = read(name)
        check("%s: a table" % name, z.ndim == 2 and z.shape[1] == 5)
        if z.ndim == 2 and z.shape[1] == 5:
            # Peaks lie at least 2 pixels inside; a centroid moves at most 2.
            inside = np.all((z[:, 0] >= 1) & (z[:, 0] <= 60) & (z[:, 1] >= 1) & (z[:, 1] <= 60))
            check("%s: positions inside the image" % name, inside)
            check("%s: both stars" % name,
                  all(np.min(np.hypot(z[:, 0] - x, z[:, 1] - y)) < 0.3 for x, y, _ in stars))


def maxima_case():
    stars = [(20.0, 20.0, 800), (40.0, 30.0, 600), (24.0, 24.0, 1000)]  # a decoy at (+4, +4)
    img = gauss_field(60, stars, 3.0, 10, 0, 0)
    write("img", img)
    write("pos", np.array([[20.0, 20.0], [39.0, 31.0]]))
    run(load("img", "pos") + ["m = maxima(img, pos, 5, /box)", keep("m", "mbox"),
                              "m = maxima(img, pos, 5, /circle)", keep("m", "mcircle"),
                              "m = maxima(img, pos, 5)", keep("m", "mnone")])
    mb, mc, mn = read("mbox"), read("mcircle"), read("mnone")
    check("box takes the decoy %r" % (mb,), mb.shape == (2, 2) and np.allclose(mb, [[24, 24], [40, 30]]))
    check("circle keeps the star %r" % (mc,), mc.shape == (2, 2) and np.allclose(mc[0], [20, 20]))
    check("no option is the circle", np.array_equal(mn, mc))


def photometry_case():
    stars = [(15.0, 15.0, 900), (40.0, 20.0, 400), (25.0, 40.0, 250)]
    img = gauss_field(56, stars, 3.0, 0, 0, 0)
    write("img", img)
    write("pos", np.array([[15, 15], [40, 20], [25, 40]], float))
    write("mags", np.array([12.0, 13.0, 25.0]))
    write("faint", np.array([20.0, 21.0, 25.0]))
    out = run(load("img", "pos", "mags", "faint") + [
        "p = photometry(img, pos, mags, 5, 4, /v)", keep("p", "pv"),
        "p = photometry(img, pos, mags, 5, 4, /u, /b)", keep("p", "pub"),
        "p = photometry(img, pos, mags, 5, 4, /k)", keep("p", "pk"),
        "p = photometry(img, pos, faint, 5, 4)"])
    yy, xx = np.mgrid[1:57, 1:57]
    f = np.array([img[(xx - x) ** 2 + (yy - y) ** 2 <= 16].sum() for x, y, _ in stars])
    mags = np.array([12.0, 13.0, 25.0])
    for name, zp in (("pv", 3.581), ("pub", 2.8), ("pk", 2.8)):
        p = read(name)
        ref = mags < 20
        scale = np.sum(10 ** (zp - 0.4 * mags[ref])) / np.sum(f[ref])
        want = np.stack([f, scale * f, (zp - np.log10(scale * f)) / 0.4], axis=1)
        check("%s shape %r" % (name, p.shape), p.shape == (3, 3))
        if p.shape == (3, 3):
            check("%s against numpy: %r %r" % (name, p, want), np.allclose(p, want, rtol=1e-9, atol=0))
    check("no reference star: %r" % out[-3:], out[-3:] == [
        "photometry: No reference star brighter than magnitude 20 with a positive flux",
        "photometry: ", "Error processing function."])


finish({"field": field_case, "failures": failures_case, "maxima": maxima_case,
       "photometry": photometry_case}, case)
