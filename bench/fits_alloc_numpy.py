# numpy side of bench/fits_alloc: prints the best and median seconds of
# np.full((4096, 4096), 1.0, np.float32) and of a.astype(np.float64).
import sys

import numpy as np

from bench_common import timed

runs = int(sys.argv[1]) if len(sys.argv) > 1 else 20

full = timed(lambda: np.full((4096, 4096), 1.0, np.float32), runs)
astype = timed(
    lambda a: a.astype(np.float64), runs, lambda: np.full((4096, 4096), 1.0, np.float32)
)
print("full %.6f %.6f" % full)
print("astype %.6f %.6f" % astype)
