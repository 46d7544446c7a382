# numpy side of bench/cube_median: the median along the third FITS axis of
# the float32 cube in the given raw file.
import sys

import numpy as np

from bench_common import timed

n = int(sys.argv[2])
c = np.fromfile(sys.argv[1], dtype=np.float32).reshape(n, n, n)
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3

print("median0 %.6f %.6f" % timed(lambda: np.median(c, axis=0), runs))
