# numpy side of bench/wsa: the weighted shift-and-add of a cube file read
# one plane at a time (astropy memmap): local maxima above half the masked
# frame's maximum inside the mask's box (ndimage.maximum_filter), repeated
# with stronger smoothing while more than 10 are found, the map rolled to
# the centre, the Fourier sums and the inverse transform. Prints
# "wsa seconds seconds".
import sys
import time

import numpy as np
from astropy.io import fits
from scipy import ndimage

name, mask_name, centre = sys.argv[1], sys.argv[2], int(sys.argv[3])
mask = fits.getdata(mask_name).astype(np.float64)
ys, xs = np.nonzero(mask)
x1, x2, y1, y2 = xs.min(), xs.max(), ys.min(), ys.max()


def speckle_map(frame):
    fwhm = 0
    while True:
        w = frame * mask
        if fwhm:
            w = ndimage.gaussian_filter(w, fwhm / 2.3548, mode='wrap')
        W = w.max()
        inner = np.zeros_like(w, dtype=bool)
        inner[y1 + 1:y2, x1 + 1:x2] = True
        peaks = inner & (w > 0.5 * W) & (w >= ndimage.maximum_filter(w, size=3, mode='constant'))
        if peaks.sum() <= 10:
            m = np.where(peaks, w / W, 0)
            n2, n1 = m.shape
            return np.roll(m, (n2 // 2 + 1 - centre, n1 // 2 + 1 - centre), (0, 1)), peaks.sum()
        fwhm += 3


t0 = time.perf_counter()
with fits.open(name, memmap=True) as f:
    cube = f[0].data
    num = 0
    den = 0
    for k in range(cube.shape[0]):
        frame = np.asarray(cube[k], dtype=np.float64)
        m, count = speckle_map(frame)
        if count == 0:
            continue
        M = np.fft.fft2(m)
        num = num + np.fft.fft2(frame) * np.conj(M)
        den = den + np.abs(M)
    n2, n1 = cube.shape[1:]
    img = np.roll(np.fft.ifft2(num / den).real, (n2 // 2 + n2 % 2, n1 // 2 + n1 % 2), (0, 1))
t = time.perf_counter() - t0
print("wsa %.6f %.6f" % (t, t))
