# numpy side of bench/statistics: prints the best and median seconds of the
# numpy counterparts on the float32 image in the given file.
import sys

import numpy as np

from bench_common import timed

a = np.fromfile(sys.argv[1], dtype=np.float32).reshape(4096, 4096)
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7


def meddev():
    b = a[np.isfinite(a)]
    return np.median(np.abs(b - np.median(b)))


print("median %.6f %.6f" % timed(lambda: np.median(a[np.isfinite(a)]), runs))
print("quantile %.6f %.6f" % timed(lambda: np.quantile(a[np.isfinite(a)], 0.995), runs))
print("meddev %.6f %.6f" % timed(meddev, runs))
print("stats %.6f %.6f" % timed(lambda: (np.nanmin(a), np.nanmax(a), np.nansum(a)), runs))
