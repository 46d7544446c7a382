# astropy side of bench/read_fits: prints the median seconds of reading a
# file's primary array with fits.getdata(path, memmap=False), each read
# into a fresh array.
import sys

from astropy.io import fits

from bench_common import timed

path = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5

fits.getdata(path, memmap=False)  # warm the page cache and the imports
print("%.6f" % timed(lambda: fits.getdata(path, memmap=False), runs)[1])
