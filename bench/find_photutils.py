"""Python side of bench/find: photutils' DAOStarFinder on an n x n raw
float32 field (sky 100 subtracted, threshold 50, the given fwhm), best of
RUNS. Prints "DAOStarFinder <seconds> <stars found>".

Usage: find_photutils.py FIELD_FILE N FWHM RUNS
"""
import sys
import time

import numpy as np
from photutils.detection import DAOStarFinder

source, n, fwhm, runs = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
data = np.fromfile(source, dtype=np.float32).reshape(n, n).astype(np.float64) - 100.0
finder = DAOStarFinder(fwhm=fwhm, threshold=50.0)
best, found = None, 0
for _ in range(runs):
    t0 = time.perf_counter()
    table = finder(data)
    t = time.perf_counter() - t0
    best = t if best is None else min(best, t)
    found = 0 if table is None else len(table)
print("DAOStarFinder %.6f %d" % (best, found))
