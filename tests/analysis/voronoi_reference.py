"""Plain numpy transcription of the Voronoi binning with literal scans over
every candidate, the reference the tests compare the program with.

Sums run sequentially in the order the program uses (accretion sums in the
order pixels join a bin, generator and value sums in pixel order), so the
bins agree exactly and not only up to rounding.

Usage: voronoi_reference.py SIGNAL.fits NOISE.fits TARGET_SN OUT_PREFIX
writes OUT_PREFIX-map.fits (bin numbers, R8) and OUT_PREFIX-bin.fits (the
signal binned, R8), and prints the number of bins and of Lloyd passes.
"""
import math
import sys

import numpy as np
from astropy.io import fits


def bincount(cls, weights, size):
    # np.bincount adds sequentially in element order.
    return np.bincount(cls, weights=weights, minlength=size)


def nearest(px, py, xn, yn):
    d = (px[:, None] - xn[None, :]) ** 2 + (py[:, None] - yn[None, :]) ** 2
    bad = ~(np.isfinite(xn) & np.isfinite(yn))
    d[:, bad] = np.inf
    return np.argmin(d, axis=1)


def voronoi(signal, noise, target_sn):
    n1 = signal.shape[-1]
    s_all = signal.ravel().astype(float)
    e_all = noise.ravel().astype(float)
    flat = np.nonzero(e_all > 0)[0]
    x = (flat % n1).astype(float)
    y = (flat // n1).astype(float)
    s = s_all[flat]
    e = e_all[flat]
    n = len(flat)

    # Bin accretion.
    best = 1e30
    for p in range(n):
        d = (x - x[p]) ** 2 + (y - y[p]) ** 2
        d[p] = np.inf
        if n > 1:
            best = min(best, d.min())
    pixelsize = math.sqrt(best)
    sn = s / e
    cls = np.zeros(n, dtype=int)
    good = np.zeros(n, dtype=bool)
    current = int(np.argmax(sn))
    sn_cur = sn[current]
    all_sx = all_sy = all_s = 0.0
    left = n
    for ind in range(1, n + 1):
        binned = []
        sx = sy = ss = se2 = ssx = ssy = 0.0

        def take(p):
            nonlocal sx, sy, ss, se2, ssx, ssy, all_sx, all_sy, all_s, left
            cls[p] = ind
            left -= 1
            binned.append(p)
            sx += x[p]
            sy += y[p]
            ss += s[p]
            se2 += e[p] * e[p]
            ssx += s[p] * x[p]
            ssy += s[p] * y[p]
            all_sx += s[p] * x[p]
            all_sy += s[p] * y[p]
            all_s += s[p]

        take(current)
        cx, cy = x[current], y[current]
        if left == 0 and sn_cur > 0.8 * target_sn:
            good[current] = True
        while left > 0:
            free = np.nonzero(cls == 0)[0]
            cand = free[np.argmin((x[free] - cx) ** 2 + (y[free] - cy) ** 2)]
            b = np.array(binned)
            mindist = math.sqrt(np.min((x[b] - x[cand]) ** 2 + (y[b] - y[cand]) ** 2))
            m = float(len(binned) + 1)
            mx, my = (sx + x[cand]) / m, (sy + y[cand]) / m
            trial = np.append(b, cand)
            maxdist = math.sqrt(np.max((x[trial] - mx) ** 2 + (y[trial] - my) ** 2))
            rnd = maxdist / (math.sqrt(m / math.pi) * pixelsize) - 1.0
            sn_new = (ss + s[cand]) / math.sqrt(se2 + e[cand] * e[cand])
            if mindist > 1.2 * pixelsize or rnd > 0.3 or abs(sn_new - target_sn) > abs(sn_cur - target_sn):
                if sn_cur > 0.8 * target_sn:
                    good[b] = True
                break
            take(cand)
            sn_cur = sn_new
            cx, cy = ssx / ss, ssy / ss
        if left == 0:
            break
        free = np.nonzero(cls == 0)[0]
        gx, gy = all_sx / all_s, all_sy / all_s
        current = int(free[np.argmin((x[free] - gx) ** 2 + (y[free] - gy) ** 2)])
        sn_cur = sn[current]
    cls[~good] = 0

    # Reassignment.
    classes = np.unique(cls[cls > 0])
    g = len(classes)
    node = np.full(n, -1)
    for k, c in enumerate(classes):
        node[cls == c] = k
    gp = node >= 0
    w = bincount(node[gp], s[gp], g)
    xn = bincount(node[gp], (s * x)[gp], g) / w
    yn = bincount(node[gp], (s * y)[gp], g) / w
    bad = ~gp
    node[bad] = nearest(x[bad], y[bad], xn, yn)
    w = bincount(node, s, g)
    xn = bincount(node, s * x, g) / w
    yn = bincount(node, s * y, g) / w

    # Modified Lloyd iteration.
    dens2 = (s / e) ** 2
    passes = 0
    while True:
        ox, oy = xn.copy(), yn.copy()
        node = nearest(x, y, xn, yn)
        owned = np.bincount(node, minlength=g)
        w = bincount(node, dens2, g)
        with np.errstate(invalid='ignore', divide='ignore'):
            nx = bincount(node, dens2 * x, g) / w
            ny = bincount(node, dens2 * y, g) / w
        xn = np.where(owned > 0, nx, xn)
        yn = np.where(owned > 0, ny, yn)
        diff = 0.0
        for k in range(g):
            diff += (xn[k] - ox[k]) ** 2 + (yn[k] - oy[k]) ** 2
        passes += 1
        if diff == 0.0 or not math.isfinite(diff) or passes >= 1000:
            break
    keep = owned > 0
    cls = nearest(x, y, xn[keep], yn[keep])
    return flat, cls, passes


def main():
    signal = fits.getdata(sys.argv[1]).astype(float)
    noise = fits.getdata(sys.argv[2]).astype(float)
    target_sn = float(sys.argv[3])
    flat, cls, passes = voronoi(signal, noise, target_sn)
    nb = cls.max() + 1
    mapped = np.zeros(signal.size)
    mapped[flat] = cls
    binned = np.zeros(signal.size)
    means = bincount(cls, signal.ravel()[flat], nb) / np.bincount(cls, minlength=nb)
    binned[flat] = means[cls]
    fits.PrimaryHDU(mapped.reshape(signal.shape)).writeto(sys.argv[4] + '-map.fits', overwrite=True)
    fits.PrimaryHDU(binned.reshape(signal.shape)).writeto(sys.argv[4] + '-bin.fits', overwrite=True)
    print(nb, passes)


if __name__ == '__main__':
    main()
