# numpy side of bench/sort_index: prints the best and median seconds of
# np.argsort(a, kind='stable') of the float32 values in the given file.
import statistics
import sys
import time

import numpy as np

a = np.fromfile(sys.argv[1], dtype=np.float32)
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
times = []
for _ in range(runs):
    t0 = time.perf_counter()
    idx = np.argsort(a, kind="stable")
    times.append(time.perf_counter() - t0)
    del idx
print("argsort %.6f %.6f" % (min(times), statistics.median(times)))
