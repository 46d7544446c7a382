# numpy side of bench/cube_reduce: the mean along the third FITS axis of the
# float32 cube in the given raw file.
import sys

import numpy as np

from bench_common import timed

n = int(sys.argv[2])
c = np.fromfile(sys.argv[1], dtype=np.float32).reshape(n, n, n)
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5

print("mean0 %.6f %.6f" % timed(lambda: c.mean(axis=0), runs))
print("mean0d %.6f %.6f" % timed(lambda: c.mean(axis=0, dtype=np.float64), runs))
# Axis codes of the collapse family as numpy axes of the (z, y, x) array.
axes = {1: (2,), 2: (1,), 12: (1, 2), 13: (0, 2), 23: (0, 1)}
for code, a in axes.items():
    print("total%d %.6f %.6f" % ((code,) + timed(lambda: np.nansum(c, axis=a, dtype=np.float64), runs)))
    print("avg%d %.6f %.6f" % ((code,) + timed(lambda: np.nanmean(c, axis=a, dtype=np.float64), runs)))
