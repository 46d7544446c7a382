# numpy side of bench/cube_display: best and median seconds of one plane of
# a 1024 x 1024 x 100 float32 cube turned into display bytes (min/max,
# linear), and of the average of a 512 x 512 x 400 cube by nansum / 400.
import sys

import numpy as np

from bench_common import timed

runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5


def filled(shape):
    n = int(np.prod(shape))
    return ((np.arange(n, dtype=np.int64) * 7919) % 100003).astype(np.float32).reshape(shape)


planes = filled((100, 1024, 1024))
deep = filled((400, 512, 512))
z = [0]


def plane():
    z[0] = (z[0] + 1) % 100
    p = planes[z[0]]
    lo, hi = p.min(), p.max()
    return ((p - lo) * np.float32(255.0 / (hi - lo))).astype(np.uint8)


def average():
    return np.nansum(deep, axis=0) / 400


print("plane %.6f %.6f" % timed(plane, runs))
print("average %.6f %.6f" % timed(average, runs))
