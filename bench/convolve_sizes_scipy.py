# scipy side of bench/convolve_sizes: fftconvolve of the float32 image with
# the 15 x 15 kernel and with the image-sized kernel (mode 'same'), and a
# cyclic convolution through scipy.fft's real transforms in float64; each
# after one untimed call.
import sys

import numpy as np
import scipy.fft
import scipy.signal

import time

from bench_common import timed as timed_with


def timed(run, runs):
    return timed_with(run, runs, clock=time.process_time)

base, n = sys.argv[1], int(sys.argv[2])
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
a = np.fromfile(base + ".image", dtype=np.float32).reshape(n, n)
k15 = np.fromfile(base + ".k15", dtype=np.float32).reshape(15, 15)
wide = np.fromfile(base + ".wide", dtype=np.float32).reshape(n, n)


def cyclic():
    a8 = a.astype(np.float64)
    return scipy.fft.irfft2(scipy.fft.rfft2(a8) * scipy.fft.rfft2(wide.astype(np.float64)), s=a8.shape).astype(np.float32)


for name, run in (("fft15", lambda: scipy.signal.fftconvolve(a, k15, mode="same")),
                  ("fftWide", lambda: scipy.signal.fftconvolve(a, wide, mode="same")),
                  ("cyclic", cyclic)):
    run()
    print("%s %.6f %.6f" % ((name,) + timed(run, runs)))
