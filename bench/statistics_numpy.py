# numpy side of bench/statistics: prints the best and median seconds of the
# numpy counterparts on the float32 image in the given file.
import statistics
import sys
import time

import numpy as np

a = np.fromfile(sys.argv[1], dtype=np.float32).reshape(4096, 4096)
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7


def timed(f):
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        f()
        times.append(time.perf_counter() - t0)
    return min(times), statistics.median(times)


def meddev():
    b = a[np.isfinite(a)]
    return np.median(np.abs(b - np.median(b)))


print("median %.6f %.6f" % timed(lambda: np.median(a[np.isfinite(a)])))
print("quantile %.6f %.6f" % timed(lambda: np.quantile(a[np.isfinite(a)], 0.995)))
print("meddev %.6f %.6f" % timed(meddev))
print("stats %.6f %.6f" % timed(lambda: (np.nanmin(a), np.nanmax(a), np.nansum(a))))
