# scipy side of bench/convolve_sizes: fftconvolve of the float32 image with
# the 15 x 15 kernel and with the image-sized kernel (mode 'same'), and a
# cyclic convolution through scipy.fft's real transforms in float64; each
# after one untimed call.
import sys

import numpy as np
import scipy.fft
import scipy.signal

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
