# astropy side of bench/write_fits: prints the best and median seconds of
# writing a 4096 x 4096 float32 image with fits.PrimaryHDU(data).writeto,
# each time to a file removed beforehand (outside the timing).
import os
import sys

import numpy as np
from astropy.io import fits

from bench_common import timed

runs = int(sys.argv[1]) if len(sys.argv) > 1 else 10
directory = sys.argv[2] if len(sys.argv) > 2 else "/tmp"
path = os.path.join(directory, "zz_bench_write_astropy.fits")

data = (np.arange(4096 * 4096, dtype=np.int64) % 1000).astype(np.float32) * 0.5 - 3.0
data = data.reshape(4096, 4096)


def remove_old():
    if os.path.exists(path):
        os.remove(path)


result = timed(lambda _: fits.PrimaryHDU(data).writeto(path), runs, remove_old)
os.remove(path)
print("writeto %.6f %.6f" % result)
