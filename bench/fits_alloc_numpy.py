# numpy side of bench/fits_alloc: prints the best and median seconds of
# np.full((4096, 4096), 1.0, np.float32) and of a.astype(np.float64).
import statistics
import sys
import time

import numpy as np

runs = int(sys.argv[1]) if len(sys.argv) > 1 else 20


def timed(make, setup=None):
    times = []
    for _ in range(runs):
        arg = setup() if setup else None
        t0 = time.perf_counter()
        out = make(arg)
        t1 = time.perf_counter()
        times.append(t1 - t0)
        del out, arg
    return min(times), statistics.median(times)


full = timed(lambda _: np.full((4096, 4096), 1.0, np.float32))
astype = timed(lambda a: a.astype(np.float64), lambda: np.full((4096, 4096), 1.0, np.float32))
print("full %.6f %.6f" % full)
print("astype %.6f %.6f" % astype)
