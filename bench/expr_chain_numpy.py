# numpy side of bench/expr_chain: the best wall time in seconds of
# `for i in range(20): c = a * 2 + b` on the two float32 images.
import sys
import time

import numpy as np
from astropy.io import fits

a = fits.getdata(sys.argv[1]).astype(np.float32)
b = fits.getdata(sys.argv[2]).astype(np.float32)
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
best = float("inf")
for _ in range(runs):
    c = None
    t0 = time.perf_counter()
    for i in range(20):
        c = a * 2 + b
    best = min(best, time.perf_counter() - t0)
    del c
print("%.6f" % best)
