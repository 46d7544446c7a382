"""Images and cubes with blank (NaN) pixels through the console: smooth,
magnify, boxcar (every option and axis), cubeavg (in memory and from files)
and find, against astropy's convolve (NaN interpolated, kernel normalised),
scipy.ndimage filters over the finite values of each window, numpy's
nan-functions and photutils' DAOStarFinder. The same built-ins on images
without NaN give the bits they always gave (hashes of their results).

Usage: blank_pixels_peer.py CONSOLE DIRECTORY CASE, CASE one of "smooth",
"boxcar", "cubeavg", "find", "unchanged". Exits 1 with a line per mismatch.
"""
import hashlib
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from console_peer import check, failures, finish, keep, load, read_written, setup, write  # noqa: E402
from console_peer import run_after_start as run  # noqa: E402

console, directory, case = sys.argv[1:4]
setup(console, directory)

def read(name):
    data = read_written(name, None)
    return None if data is None else np.asarray(data, dtype=np.float64)


def uniform(shape, seed):
    """Reproducible values in [0, 1) from integer arithmetic only."""
    n = int(np.prod(shape))
    with np.errstate(over="ignore"):
        v = np.arange(n, dtype=np.uint64) * np.uint64(6364136223846793005) + \
            np.uint64(1442695040888963407) * np.uint64(seed + 1)
        v ^= v >> np.uint64(29)
        v *= np.uint64(0xBF58476D1CE4E5B9)
        v ^= v >> np.uint64(32)
    return ((v >> np.uint64(11)).astype(np.float64) / 2.0 ** 53).reshape(shape)


def field(shape, seed):
    """Sky of 100 with a little noise and a few smooth bumps."""
    n2, n1 = shape[-2], shape[-1]
    yy, xx = np.mgrid[0:n2, 0:n1].astype(float)
    img = 100.0 + 4.0 * (uniform(shape, seed) - 0.5)
    for k, (x, y) in enumerate([(0.3, 0.4), (0.7, 0.6), (0.5, 0.15)]):
        img = img + (300.0 + 100 * k) * np.exp(-((xx - x * n1) ** 2 + (yy - y * n2) ** 2) / 8.0)
    return img.astype(np.float32)


def blanked(img, pattern, seed):
    """img with NaN: none, one pixel, 10 % or 50 % at random, a block, the
    edges (a frame two pixels wide and a corner block)."""
    a = img.copy()
    u = uniform(a.shape, seed + 100)
    if pattern == "one":
        a[(5,) * a.ndim] = np.nan
    elif pattern == "p10":
        a[u < 0.10] = np.nan
    elif pattern == "p50":
        a[u < 0.50] = np.nan
    elif pattern == "block":
        a[..., 10:17, 20:29] = np.nan
    elif pattern == "edges":
        a[..., :2, :] = np.nan
        a[..., :, -2:] = np.nan
        a[..., -6:, :5] = np.nan
    return a


PATTERNS = ["none", "one", "p10", "p50", "block", "edges"]


def same_nan(name, got, want):
    ok = got is not None and got.shape == want.shape and np.array_equal(np.isnan(got), np.isnan(want))
    check("%s: NaN where the reference has NaN" % name, ok)
    return ok


def close(name, got, want, rtol, atol):
    if not same_nan(name, got, want):
        return
    f = np.isfinite(want)
    err = np.abs(got[f] - want[f]) - (atol + rtol * np.abs(want[f]))
    check("%s: off by up to %g beyond the tolerance" % (name, err.max() if err.size else 0),
          err.size == 0 or err.max() <= 0)


def gaussian_kernel(n2, n1, fwhm):
    j, k = np.mgrid[0:n2, 0:n1]
    return np.exp(-2.772588722239781 / fwhm ** 2 * ((k - n1 // 2) ** 2 + (j - n2 // 2) ** 2))


def smooth_case():
    from astropy.convolution import convolve
    # Odd lengths: astropy takes a kernel as large as the image then, and
    # its wrapped borders are the cyclic convolution of smooth.
    base = field((33, 35), 1)
    small = field((11, 13), 2)
    cube = np.stack([field((14, 16), 10 + z) for z in range(9)])
    lines = []
    for p in PATTERNS:
        write("s_" + p, blanked(base, p, 3))
        write("m_" + p, blanked(small, p, 4))
        write("c_" + p, blanked(cube, p, 5))
        lines += load("s_" + p, "m_" + p, "c_" + p)
        lines += ["r = smooth(s_%s, 3, /x)" % p, keep("r", "rx_" + p),
                  "r = smooth(s_%s, 3, /y)" % p, keep("r", "ry_" + p),
                  "r = smooth(c_%s, 2.5, /z)" % p, keep("r", "rz_" + p)]
        lines += ["r = smooth(s_%s, 2.5)" % p, keep("r", "rs_" + p),
                  "r = smooth(s_%s, 7)" % p, keep("r", "rw_" + p),
                  "r = magnify(m_%s, 3, 4)" % p, keep("r", "rm_" + p),
                  "q = s_%s" % p, "smooth q, 2.5", keep("q", "rp_" + p)]
    run(lines)

    def peer(a, fwhm):
        k = gaussian_kernel(a.shape[0], a.shape[1], fwhm)
        return convolve(a.astype(float), k, boundary="wrap", nan_treatment="interpolate",
                        normalize_kernel=True, preserve_nan=True)

    def peer_line(a, fwhm, axis):
        # Along one axis the width is taken in single precision.
        n = a.shape[axis]
        f2 = float(np.float32(fwhm) * np.float32(fwhm))
        k = np.exp(-2.772588722239781 / f2 * (np.arange(n) - n // 2) ** 2)
        shape = [1] * a.ndim
        shape[axis] = n
        return convolve(a.astype(float), k.reshape(shape), boundary="wrap",
                        nan_treatment="interpolate", normalize_kernel=True, preserve_nan=True)

    for p in PATTERNS:
        a = blanked(base, p, 3)
        close("smooth /x %s" % p, read("rx_" + p), peer_line(a, 3.0, 1), 1e-6, 1e-4)
        close("smooth /y %s" % p, read("ry_" + p), peer_line(a, 3.0, 0), 1e-6, 1e-4)
        close("smooth /z %s" % p, read("rz_" + p), peer_line(blanked(cube, p, 5), 2.5, 0), 1e-6, 1e-4)
        close("smooth %s fwhm 2.5" % p, read("rs_" + p), peer(a, 2.5), 1e-6, 1e-4)
        close("smooth %s fwhm 7" % p, read("rw_" + p), peer(a, 7.0), 1e-6, 1e-4)
        close("procedure smooth %s" % p, read("rp_" + p), peer(a, 2.5), 1e-6, 1e-4)
        # Enlarging by 3 replicates each pixel as 3 x 3 ninths of it.
        m = np.kron(blanked(small, p, 4).astype(float), np.ones((3, 3)) / 9.0)
        close("magnify %s" % p, read("rm_" + p), peer(m, 4.0), 1e-6, 1e-4)


def window_reference(a, size, how):
    """The filter over the finite values of each window cut to the array
    (scipy pads with NaN, which is left out); NaN for a NaN element and a
    window without a finite value."""
    from scipy import ndimage

    def f(w):
        v = w[np.isfinite(w)]
        if v.size == 0:
            return np.nan
        if how == "average":
            return v.mean()
        if how == "minimum":
            return v.min()
        if how == "maximum":
            return v.max()
        return np.sort(v)[v.size // 2]

    r = ndimage.generic_filter(a.astype(float), f, size=size, mode="constant", cval=np.nan)
    r[np.isnan(a)] = np.nan
    return r


def boxcar_case():
    from scipy import ndimage  # noqa: F401 (the peer)
    img = field((24, 30), 5)
    cube = np.stack([field((14, 16), 6 + z) for z in range(9)])
    methods = [("average", ""), ("minimum", ", /minimum"), ("maximum", ", /maximum"),
               ("median", ", /median")]
    lines = []
    for p in PATTERNS:
        write("b_" + p, blanked(img, p, 7))
        write("c_" + p, blanked(cube, p, 8))
        lines += load("b_" + p, "c_" + p)
        for how, option in methods:
            for r in (1, 2):
                lines += ["q = boxcar(b_%s, %i%s)" % (p, r, option), keep("q", "%s_%s_%i" % (how, p, r))]
            lines += ["q = boxcar(b_%s, 2%s, /x)" % (p, option), keep("q", "%s_%s_x" % (how, p)),
                      "q = boxcar(b_%s, 2%s, /y)" % (p, option), keep("q", "%s_%s_y" % (how, p)),
                      "q = boxcar(c_%s, 1%s)" % (p, option), keep("q", "%s_%s_c" % (how, p)),
                      "q = boxcar(c_%s, 2%s, /z)" % (p, option), keep("q", "%s_%s_z" % (how, p))]
    # Windows with NaN (indices count from 1): the corner's window holds
    # 2, NaN, NaN, 5, the centre's 2 3 5 6 7 8 9 and two NaN.
    lines += ["v = [2.0, 0, 9, 0, 5, 8, 3, 6, 7]", "v[2] = 0/0.", "v[4] = 0/0.",
              "w = reform(v, 3, 3)", "m = boxcar(w, 1, /median)", "print m[1, 1], m[2, 2], m[2, 1]"]
    out = run(lines)
    for p in PATTERNS:
        a, c = blanked(img, p, 7), blanked(cube, p, 8)
        for how, _ in methods:
            tol = (1e-6, 1e-5) if how == "average" else (0, 0)
            for r in (1, 2):
                close("boxcar %s %s r=%i" % (how, p, r), read("%s_%s_%i" % (how, p, r)),
                      window_reference(a, (2 * r + 1, 2 * r + 1), how), *tol)
            close("boxcar %s %s /x" % (how, p), read("%s_%s_x" % (how, p)),
                  window_reference(a, (1, 5), how), *tol)
            close("boxcar %s %s /y" % (how, p), read("%s_%s_y" % (how, p)),
                  window_reference(a, (5, 1), how), *tol)
            close("boxcar %s %s cube planes" % (how, p), read("%s_%s_c" % (how, p)),
                  window_reference(c, (1, 3, 3), how), *tol)
            close("boxcar %s %s /z" % (how, p), read("%s_%s_z" % (how, p)),
                  window_reference(c, (5, 1, 1), how), *tol)
    # The upper of the middle finite values; a NaN element stays NaN.
    check("median of the finite values %r" % out[-3:],
          [v.strip().lstrip("-") for v in out[-3:]] == ["5", "6", "nan"])


def cubeavg_case():
    cube = np.stack([field((14, 16), 20 + z) for z in range(7)])
    lines = []
    for p in PATTERNS:
        c = blanked(cube, p, 9)
        if p == "block":
            c[:, 3, 4] = np.nan  # a pixel without any finite plane
        write("c_" + p, c)
        lines += load("c_" + p)
        lines += ["a = cubeavg(c_%s)" % p, keep("a", "all_" + p),
                  "a = cubeavg(c_%s, 2, 5)" % p, keep("a", "range_" + p),
                  "a = cubeavg(c_%s, -1000)" % p, keep("a", "reject_" + p),
                  'a = cubeavg("%s/c_%s.fits")' % (directory, p), keep("a", "file_" + p),
                  'a = cubeavg("%s/c_%s.fits", -1000)' % (directory, p), keep("a", "filerej_" + p)]
    # Four planes of 100, one NaN: 100 (indices count from 1).
    lines += ["k = fltarr(3, 3, 4) + 100", "k[1, 1, 2] = 0/0.", "a = cubeavg(k)", "print a[1, 1]",
              "print cubemedian(k)[1, 1]"]
    # A one-plane cube: the plane, as cubemedian gives it.
    lines += ["one = fltarr(3, 3) + 7", "one[1, 1] = 2", "b = cubeavg(one)", "c = cubemedian(one)",
              "print b[1, 1], b[2, 2], c[1, 1], c[2, 2]"]
    out = run(lines)

    def nanmean(c):
        import warnings
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", RuntimeWarning)
            m = np.nanmean(c.astype(float), axis=0)
        m[np.isnan(m)] = 0.0  # no finite plane: 0
        return m

    for p in PATTERNS:
        c = blanked(cube, p, 9)
        if p == "block":
            c[:, 3, 4] = np.nan
        for name in ("all", "reject", "file", "filerej"):
            close("cubeavg %s %s" % (name, p), read("%s_%s" % (name, p)), nanmean(c), 1e-6, 1e-5)
        close("cubeavg range %s" % p, read("range_" + p), nanmean(c[1:5]), 1e-6, 1e-5)
    out = [v.strip() for v in out]
    check("four planes of 100 with one NaN: %r" % out[-6:-4], out[-6:-4] == ["100", "100"])
    check("a one-plane cube: %r" % out[-4:], out[-4:] == ["2", "7", "2", "7"])


def star_field(n, stars, fwhm, sky):
    s = fwhm / 2.354820045
    yy, xx = np.mgrid[1:n + 1, 1:n + 1].astype(float)
    img = np.full((n, n), float(sky)) + 2.0 * (uniform((n, n), 30) - 0.5)
    for x, y, peak in stars:
        img += peak * np.exp(-((xx - x) ** 2 + (yy - y) ** 2) / (2 * s * s))
    return img.astype(np.float32)


def find_case():
    from photutils.detection import DAOStarFinder
    stars = [(15.3, 14.6, 900), (40.2, 18.1, 600), (27.7, 33.4, 800), (52.6, 41.2, 500),
             (12.4, 50.3, 700), (36.1, 54.8, 650), (55.0, 12.2, 550)]
    img = star_field(68, stars, 3.0, 100)
    one = img.copy()
    one[14 - 1, 15 - 1 + 2] = np.nan  # 2 px from the brightest star's peak
    alone = star_field(40, [(20.2, 19.7, 900)], 3.0, 100)
    alone[19 - 1, 20 - 1 + 2] = np.nan
    spread = blanked(img, "p10", 31)
    edges = blanked(img, "edges", 32)
    for name, a in (("one", one), ("alone", alone), ("spread", spread), ("edges", edges)):
        write(name, a)
    run(load("one", "alone", "spread", "edges") +
        ["s = find(%s, 20, 3, /silent)" % n for n in ("one",)] + [keep("s", "f_one")] +
        ["s = find(alone, 20, 3, /silent)", keep("s", "f_alone"),
         "s = find(spread, 20, 3, /silent)", keep("s", "f_spread"),
         "s = find(edges, 20, 3, /silent)", keep("s", "f_edges")])
    truth = np.array([(x, y) for x, y, _ in stars])

    def matches(name, table, want, tol):
        if table is None:
            return
        table = np.atleast_2d(table)
        check("%s: %i stars, want %i" % (name, len(table), len(want)), len(table) == len(want))
        if len(table) == len(want):
            d = [np.min(np.hypot(want[:, 0] - r[0], want[:, 1] - r[1])) for r in table]
            check("%s: positions within %g px: worst %f" % (name, tol, max(d)), max(d) <= tol)

    matches("find one NaN", read("f_one"), truth, 0.3)
    matches("find the star alone", read("f_alone"), np.array([(20.2, 19.7)]), 0.3)
    # photutils on the same images, the blank pixels masked.
    for name in ("one", "spread"):
        a = {"one": one, "spread": spread}[name]
        found = DAOStarFinder(fwhm=3.0, threshold=20.0)(np.nan_to_num(a - 100.0), mask=np.isnan(a))
        ours = read("f_" + name)
        if found is None or ours is None:
            check("photutils or find found nothing on %s" % name, False)
            continue
        peer = np.stack([np.array(found["xcentroid"]) + 1, np.array(found["ycentroid"]) + 1], axis=1)
        # Stars that photutils finds with a blank pixel in their box are
        # measured differently; those found by both agree.
        # With one pixel in ten blank both lose some precision.
        matches("find %s against DAOStarFinder" % name, ours,
                np.array([q for q in peer if np.min(np.hypot(truth[:, 0] - q[0], truth[:, 1] - q[1])) < 1]),
                0.3 if name == "one" else 0.7)
        matches("find %s against the truth" % name, ours, truth, 0.3 if name == "one" else 0.5)
    matches("find with blank edges", read("f_edges"),
            np.array([q for q in truth if 4 < q[0] < 62 and 4 < q[1] < 60]), 0.3)


def fill_from(blank, clean):
    """The blanked image with its blanks given their clean values back."""
    out = blank.copy()
    m = np.isnan(out)
    out[m] = clean[m]
    return out


def far_from(blanks, reach):
    """Pixels more than reach pixels (in x and y) from every blank."""
    near = np.zeros(blanks.shape, dtype=bool)
    for j, k in zip(*np.nonzero(blanks)):
        near[max(0, j - reach):j + reach + 1, max(0, k - reach):k + reach + 1] = True
    return ~near


DECONVOLUTION_PATTERNS = ["none", "one", "p1", "p10"]


def deconvolve_case():
    """lucy, wien, maxentropy, the transform convolve and shift /fft on a
    blurred field with 0, 1, 1 % and 10 % blank pixels: every pixel but the
    blanks is finite, the blanks are NaN, and far from the blanks the result
    is that of the image whose blanks got their values back (the filters
    exactly, the deconvolutions, which mix every pixel, closely); the
    convolution agrees with astropy's convolve_fft interpolating NaN; the
    radial profile with numpy's nan-means of its rings."""
    from astropy.convolution import convolve_fft
    n = 32
    psf = gaussian_kernel(n, n, 2.5)
    psf = psf / psf.sum()
    truth = field((n, n), 60).astype(np.float64)
    sky = np.real(np.fft.ifft2(np.fft.fft2(truth) * np.fft.fft2(np.fft.ifftshift(psf))))
    sky = sky.astype(np.float32)
    write("psf", psf.astype(np.float32))
    lines = load("psf")
    ops = [("lucy", "lucy(@, psf, 10)"), ("wien", "wien(@, psf, 0.05)"),
           ("mem", "maxentropy(@, psf, 5)"), ("conv", "convolve(@, psf)"),
           ("shift", "shift(@, 0.3, 0.6, /fft)"), ("prof", "radialprofile(@, 12, 14)")]
    made = {}
    for p in DECONVOLUTION_PATTERNS:
        if p == "p1":
            a = sky.copy()
            a[uniform(a.shape, 161) < 0.01] = np.nan
        else:
            a = blanked(sky, p, 61)
        made[p] = a
        write("d_" + p, a)
        write("f_" + p, fill_from(a, sky))
        lines += load("d_" + p, "f_" + p)
        for name, expr in ops:
            lines += ["r = " + expr.replace("@", "d_" + p), keep("r", "%s_%s" % (name, p)),
                      "r = " + expr.replace("@", "f_" + p), keep("r", "%sf_%s" % (name, p))]
    run(lines)
    table = []
    for p in DECONVOLUTION_PATTERNS:
        a = made[p]
        blanks = np.isnan(a)
        far = far_from(blanks, 4)
        for name, _ in ops:
            got, want = read("%s_%s" % (name, p)), read("%sf_%s" % (name, p))
            if got is None or want is None:
                failures.append("%s on %s: no result" % (name, p))
                continue
            if name == "prof":
                yy, xx = np.mgrid[1:n + 1, 1:n + 1]
                d = np.hypot(xx - 12, yy - 14)
                rings = [a[13, 11]] + [np.nanmean(a[(d > i - 1) & (d <= i)])
                                       if np.any(np.isfinite(a[(d > i - 1) & (d <= i)])) else np.nan
                                       for i in range(1, got.size)]
                rings = np.array(rings, dtype=float)
                close("radialprofile %s against numpy's nan-means of the rings" % p,
                      got.ravel(), rings, 1e-5, 1e-4)
                if len(sys.argv) > 4:
                    f = np.isfinite(rings)
                    print("radialprofile %-5s against numpy's nan-means: largest difference %.2e"
                          % (p, np.max(np.abs(got.ravel()[f] - rings[f]))))
                continue
            got, want = got.reshape(n, n), want.reshape(n, n)
            # The shift by (0.3, 0.6) moves a blank to its nearest pixel,
            # one row up: the whole pixel of the shift, which fills the
            # vacated first row with 0 (the fraction, -0.4, is the
            # transform's).
            at = blanks
            if name == "shift":
                at = np.zeros_like(blanks)
                at[1:] = blanks[:-1]
            check("%s %s: NaN exactly at the blanks" % (name, p), np.array_equal(np.isnan(got), at))
            scale = np.nanmax(np.abs(want))
            rest = ~(blanks | at)
            diff = np.abs(got - want)[far & rest] / scale
            worst = float(diff.max()) if diff.size else 0.0
            everywhere = np.abs(got - want)[rest] / scale
            table.append((name, p, int(blanks.sum()), worst, float(np.median(everywhere)),
                          float(everywhere.max())))
            # The filters reach a few pixels (the transform shift, an
            # interpolation by sines, a little further); the deconvolutions
            # mix every pixel.
            bound = {"conv": 2e-4, "shift": 5e-3}.get(name, 0.05)
            check("%s %s: far from the blanks within %g of the filled image's result, off by %g"
                  % (name, p, bound, worst), worst <= bound)
        conv = read("conv_" + p)
        if conv is not None:
            peer = convolve_fft(a.astype(float), psf, boundary="wrap", nan_treatment="interpolate",
                                normalize_kernel=True, preserve_nan=True)
            close("convolve %s against astropy's convolve_fft" % p, conv.reshape(n, n), peer,
                  1e-4, 1e-3)
            if len(sys.argv) > 4:
                f = np.isfinite(peer)
                print("convolve %-5s against astropy's convolve_fft: largest difference %.2e of %.4g"
                      % (p, np.max(np.abs(conv.reshape(n, n)[f] - peer[f])), np.max(peer[f])))
    if len(sys.argv) > 4:
        print("op     blanks   n  max off, >4 px away  median off  max off (of the peak)")
        for row in table:
            print("%-6s %-5s %4d  %.2e            %.2e    %.2e" % row)


def digest(a):
    return hashlib.sha256(np.ascontiguousarray(a, dtype="<f8").tobytes()).hexdigest()[:16]


def unchanged_case():
    img = field((33, 35), 40)
    cube = np.stack([field((14, 16), 41 + z) for z in range(6)])
    stars = star_field(68, [(15.3, 14.6, 900), (40.2, 18.1, 600), (27.7, 33.4, 800)], 3.0, 100)
    write("img", img)
    write("cube", cube)
    write("stars", stars)
    psf = gaussian_kernel(32, 32, 2.5)
    write("psf", (psf / psf.sum()).astype(np.float32))
    runs = [("smooth", "smooth(img, 3)"), ("smooth_wide", "smooth(img, 11.5)"),
            ("smooth_cube", "smooth(cube, 2)"), ("magnify", "magnify(img, 2, 3)")]
    for how, option in (("avg", ""), ("min", ", /minimum"), ("max", ", /maximum"),
                        ("med", ", /median")):
        runs += [("box_%s_1" % how, "boxcar(img, 1%s)" % option),
                 ("box_%s_3" % how, "boxcar(img, 3%s)" % option),
                 ("box_%s_x" % how, "boxcar(img, 2%s, /x)" % option),
                 ("box_%s_y" % how, "boxcar(img, 2%s, /y)" % option),
                 ("box_%s_c" % how, "boxcar(cube, 1%s)" % option),
                 ("box_%s_z" % how, "boxcar(cube, 2%s, /z)" % option)]
    runs += [("cubeavg", "cubeavg(cube)"), ("cubeavg_range", "cubeavg(cube, 2, 4)"),
             ("cubeavg_reject", "cubeavg(cube, 100)"),
             ("cubeavg_file", 'cubeavg("%s/cube.fits")' % directory),
             ("find", "find(stars, 20, 3, /silent)"),
             ("smooth_x", "smooth(img, 3, /x)"), ("smooth_y", "smooth(img, 3, /y)"),
             ("smooth_z", "smooth(cube, 2, /z)"),
             # Fits of a good source keep their numbers.
             ("gaussfit", "gaussfit(xs, line, line * 0 + 1, [100, 500, 20, 4])"),
             ("gauss2dsimplefit", "gauss2dsimplefit(stars, 28, 33, 8)"),
             ("gauss2dfit", "gauss2dfit(stars[20:36, 25:41], stars[20:36, 25:41] * 0 + 1, "
                            "[100, 700, 8, 9, 3, 3, 0])"),
             # The paths that fill blanks, with no blank to fill.
             ("lucy", "lucy(stars[1:32, 1:32], psf, 5)"),
             ("wien", "wien(stars[1:32, 1:32], psf, 0.05)"),
             ("maxentropy", "maxentropy(stars[1:32, 1:32], psf, 3)"),
             ("convolve_small", "convolve(img, psf[15:19, 15:19])"),
             ("convolve_fft", "convolve(stars[1:32, 1:32], psf)"),
             ("convolve_negative", "convolve(img, [[0, -1, 0], [-1, 5, -1], [0, -1, 0]])"),
             ("shift_linear", "shift(img, 0.3, -1.6)"), ("shift_fft", "shift(img, 0.3, 0.6, /fft)"),
             ("shift_whole", "shift(img, 2, -3)"),
             ("interpolate", "[interpolate(img, 7.3, 9.6), interpolate(img, 20.5, 11, 6)]"),
             ("radialprofile", "radialprofile(stars, 15, 15)"),
             ("ellipticalprofile", "ellipticalprofile(stars, 40, 18, 30, 0.7, 2)"),
             ("fwhm", "[fwhm(stars - 100, 15, 15)]"), ("meandev", "[meandev(img)]"),
             ("3dexpand", "3dexpand(cube)"), ("enlarge", "enlarge(img, 2, 1)"),
             ("ssa", "ssa(cube, 8, 8, 0, 0, 0, 0)"),
             ("mosaic", 'mosaic(["%s/img.fits", "%s/img.fits"], [0, 2.5], [0, 1.5])'
                        % (directory, directory))]
    x = np.arange(1, 41, dtype=float)
    write("xs", x)
    write("line", (100 + 500 * np.exp(-4 * np.log(2) * (x - 21.3) ** 2 / 4.5 ** 2) +
                   3 * (uniform((40,), 42) - 0.5)).astype(np.float32))
    lines = load("img", "cube", "stars", "xs", "line", "psf")
    for name, expression in runs:
        lines += ["r = " + expression, keep("r", "u_" + name)]
    run(lines)
    for name, _ in runs:
        got = read("u_" + name)
        if got is None:
            continue
        have = digest(got)
        if name.startswith("gauss2d"):
            check("%s: angle %g in 0 .. 180" % (name, got.ravel()[6]), 0 <= got.ravel()[6] < 180)
        if len(sys.argv) > 4:
            print('    "%s": "%s",' % (name, have))
        elif DIGESTS.get(name) != have:
            failures.append("%s changed: %s, was %s" % (name, have, DIGESTS.get(name)))


# What the built-ins gave for the NaN-free fixtures of unchanged_case
# before blank pixels were handled.
DIGESTS = {
    "smooth": "d50b22b9fc4dbaef",
    "smooth_wide": "5518b536796e3904",
    "smooth_cube": "d4404237fe3a2f75",
    "magnify": "896f61abc7647da3",
    "box_avg_1": "286f1f7da380a7fc",
    "box_avg_3": "22a5154474d5f0e0",
    "box_avg_x": "e10b96dcc71d0891",
    "box_avg_y": "b698e31a2a9bf0ed",
    "box_avg_c": "03ddcb3bb2d29eec",
    "box_avg_z": "3523cba98568490c",
    "box_min_1": "a0638d90a9b5ddd7",
    "box_min_3": "6971b0465c86945c",
    "box_min_x": "8dc74bea82a4877d",
    "box_min_y": "f6d660cef89bc063",
    "box_min_c": "6bba95ff7c3e16ec",
    "box_min_z": "6f884828d843c016",
    "box_max_1": "d1e1a5d03fd11dcd",
    "box_max_3": "4b3d44de2ee95cf4",
    "box_max_x": "f4d3f0c56bbb8fff",
    "box_max_y": "a9b36c22d115daca",
    "box_max_c": "18f5cc38b1970552",
    "box_max_z": "a240a508d3759f00",
    "box_med_1": "2c1c499b8fc4dcf1",
    "box_med_3": "6476f9c4c32d4768",
    "box_med_x": "224bd6c39b06896c",
    "box_med_y": "1ca700552be5aec1",
    "box_med_c": "ca4ebe33286eddc3",
    "box_med_z": "14fb115434337b68",
    "cubeavg": "4a420e4804d94293",
    "cubeavg_range": "24da35bb08f370cf",
    "cubeavg_reject": "4a420e4804d94293",
    "cubeavg_file": "4a420e4804d94293",
    "find": "a5486247513e6abf",
    "smooth_x": "73e2270f982c9e5d",
    "smooth_y": "858c663712f84438",
    "smooth_z": "69549f3fa446cbe0",
    "gaussfit": "cb999bfe96491670",
    # The 2-D Gaussian fits give their angle in 0 .. 180 now: these are the
    # earlier results (angles -2809.935... and -19.935...) with the angle
    # taken modulo 180, every other number as it was.
    "gauss2dsimplefit": "51f141267ccd560f",
    "gauss2dfit": "507e428485748f31",
    "lucy": "6f7582a1405bfa96",
    "wien": "330f7e9cec4abbc0",
    "maxentropy": "35c1816057f68ace",
    "convolve_small": "4efe1434ad1a4970",
    "convolve_fft": "f779187f087ca81b",
    "convolve_negative": "bd3bc880b6a10f9a",
    "shift_linear": "8c4e2476d7690d53",
    "shift_fft": "2e051ef60e069182",
    "shift_whole": "8fdd7d55d7a38b1d",
    "interpolate": "55cf5bd2e8ce0108",
    "radialprofile": "88a5c59a51f0e26c",
    "ellipticalprofile": "2bb99ddb2ba5fa77",
    "fwhm": "7d2c3303f8f608da",
    "meandev": "927b7033d74d21e6",
    "3dexpand": "ff2230430166b526",
    "enlarge": "05709559dba69209",
    "ssa": "2a19bb10f8cdbdf0",
    "mosaic": "8ee0d6a4aa889da0",
}

finish({"smooth": smooth_case, "boxcar": boxcar_case, "cubeavg": cubeavg_case, "find": find_case,
        "deconvolve": deconvolve_case, "unchanged": unchanged_case}, case)
