# numpy side of bench/median_sizes: np.median of the float32 values in the
# raw file, after one untimed call; prints "median best median value".
import sys

import numpy as np

import time

from bench_common import timed as timed_with


def timed(run, runs):
    return timed_with(run, runs, clock=time.process_time)

a = np.fromfile(sys.argv[1], dtype=np.float32)
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
value = np.median(a)
best, med = timed(lambda: np.median(a), runs)
print("median %.6f %.6f %r" % (best, med, float(value)))
