# numpy side of bench/cube_spectrum: best and median seconds of 50 spectra of
# a 512 x 512 x 512 float32 cube: a pixel's spectrum, and the per-plane
# median over the 13 pixels within radius 2; the pixel spectra also at
# pixels no run has read before.
import sys

import numpy as np

from bench_common import timed

runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
n = 512
cube = np.random.default_rng(1).standard_normal((n, n, n), dtype=np.float32)
yy, xx = np.mgrid[-2:3, -2:3]
disk = xx * xx + yy * yy <= 4


def pixels():
    for k in range(50):
        np.array(cube[:, 199 + k, 99 + k])


run = 0


def fresh():
    global run
    for k in range(50):
        np.array(cube[:, 99 + k, 19 + (50 * run + k) % 480])
    run += 1


def medians():
    for k in range(50):
        x, y = 99 + k, 199 + k
        np.median(cube[:, y - 2:y + 3, x - 2:x + 3][:, disk], axis=1)


print("pixel %.6f %.6f" % timed(pixels, runs))
print("pixel_fresh %.6f %.6f" % timed(fresh, runs))
print("median_r2 %.6f %.6f" % timed(medians, runs))
