# numpy side of bench/median_sizes: np.median of the float32 values in the
# raw file, after one untimed call; prints "median best median value".
import sys

import numpy as np

import time


def timed(run, runs):
    """Best and median processor seconds of `runs` calls of run (the wall
    clock of a loaded machine counts the other programs' turns too)."""
    times = []
    for _ in range(runs):
        t0 = time.process_time()
        out = run()
        times.append(time.process_time() - t0)
        del out
    times.sort()
    return times[0], times[len(times) // 2]

a = np.fromfile(sys.argv[1], dtype=np.float32)
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
value = np.median(a)
best, med = timed(lambda: np.median(a), runs)
print("median %.6f %.6f %r" % (best, med, float(value)))
