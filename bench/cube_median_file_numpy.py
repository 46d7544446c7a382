# numpy side of bench/cube_median_file: the median along the third FITS axis
# of a cube file through an astropy memmap, in the row blocks that the
# budget (bytes, second argument) allows.
import sys
import time

import numpy as np
from astropy.io import fits

budget = int(sys.argv[2])
t0 = time.perf_counter()
with fits.open(sys.argv[1], memmap=True) as f:
    c = f[0].data
    n3, n2, n1 = c.shape
    rows = 1
    while rows < n2 and rows * 2 * n3 * n1 * 8 <= budget:
        rows *= 2
    rows = min(rows, n2)
    out = np.empty((n2, n1), dtype=np.float32)
    for r0 in range(0, n2, rows):
        out[r0:r0 + rows] = np.median(np.asarray(c[:, r0:r0 + rows, :]), axis=0)
t = time.perf_counter() - t0
print("blocks %.6f %.6f" % (t, t))
