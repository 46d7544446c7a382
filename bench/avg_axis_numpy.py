# numpy side of bench/avg_axis: the float64 nanmean along the third FITS axis
# of the float32 cube in the raw file, after one untimed call.
import sys
import warnings

import numpy as np

import time

from bench_common import timed as timed_with


def timed(run, runs):
    return timed_with(run, runs, clock=time.process_time)

n = int(sys.argv[2])
c = np.fromfile(sys.argv[1], dtype=np.float32).reshape(n, n, n)
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
warnings.simplefilter("ignore")
np.nanmean(c, axis=0, dtype=np.float64)
print("nanmean %.6f %.6f" % timed(lambda: np.nanmean(c, axis=0, dtype=np.float64), runs))
