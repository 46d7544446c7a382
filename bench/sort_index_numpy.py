# numpy side of bench/sort_index: prints the best and median seconds of
# np.argsort(a, kind='stable') of the float32 values in the given file.
import sys

import numpy as np

from bench_common import timed

a = np.fromfile(sys.argv[1], dtype=np.float32)
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
print("argsort %.6f %.6f" % timed(lambda: np.argsort(a, kind="stable"), runs))
