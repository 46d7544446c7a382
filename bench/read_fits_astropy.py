# astropy side of bench/read_fits: prints the median seconds of reading a
# file's primary array with fits.getdata(path, memmap=False), each read
# into a fresh array.
import statistics
import sys
import time

from astropy.io import fits

path = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5

fits.getdata(path, memmap=False)  # warm the page cache and the imports
times = []
for _ in range(runs):
    t0 = time.perf_counter()
    data = fits.getdata(path, memmap=False)
    times.append(time.perf_counter() - t0)
    del data
print("%.6f" % statistics.median(times))
