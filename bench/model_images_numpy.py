# numpy side of bench/model_images: prints the best and median seconds of
# the Gaussian model image gauss(1024, 1024, 40) on 2048 x 2048 float32,
# exp(a (u^2 + v^2)) with a = -4 ln 2 / fwhm^2 and the rotated offsets.
import sys

import numpy as np

from bench_common import timed

runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5

x = y = np.float32(1024.0)
a = np.float32(-2.772588722239781 / (40.0 * 40.0))
c, s = np.float32(1.0), np.float32(0.0)
dx = np.arange(1, 2049, dtype=np.float32) - x
dy = np.arange(1, 2049, dtype=np.float32) - y


def gauss():
    u = c * dx[None, :] + s * dy[:, None]
    v = c * dy[:, None] - s * dx[None, :]
    return np.exp(a * (u * u) + a * (v * v))


print("gauss %.6f %.6f" % timed(gauss, runs))
