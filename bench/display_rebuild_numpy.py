# numpy side of bench/display_rebuild: best and median seconds of turning a
# 4096 x 4096 float32 array into display bytes between its minimum and
# maximum (linear), with the rows flipped as the display image holds them.
import sys

import numpy as np

from bench_common import timed

runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
n = 4096
v = ((np.arange(n * n, dtype=np.int64) * 7919) % 100003).astype(np.float32).reshape(n, n)


def to_bytes():
    lo, hi = v.min(), v.max()
    b = ((v - lo) * np.float32(255.0 / (hi - lo))).astype(np.uint8)
    return np.ascontiguousarray(np.flipud(b))


print("bytes %.6f %.6f" % timed(to_bytes, runs))
