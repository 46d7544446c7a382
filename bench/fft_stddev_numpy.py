# numpy side of bench/fft_stddev_sizes: np.fft.fft2 and a.std(ddof=1) of
# the float32 image in the raw file, after one untimed call of each; prints
# "fft best median re im" (element [5, 3] of the transform) and
# "std best median value".
import sys
import time

import numpy as np

from bench_common import timed as timed_with


def timed(run, runs):
    return timed_with(run, runs, clock=time.process_time)


side = int(sys.argv[2])
a = np.fromfile(sys.argv[1], dtype=np.float32).reshape(side, side)
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
f = np.fft.fft2(a)
value = a.std(ddof=1)
best, med = timed(lambda: np.fft.fft2(a), runs)
print("fft %.6f %.6f %r %r" % (best, med, float(f[5, 3].real), float(f[5, 3].imag)))
del f
best, med = timed(lambda: a.std(ddof=1), runs)
print("std %.6f %.6f %r" % (best, med, float(value)))
