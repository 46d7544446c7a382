# numpy side of bench/vantri: the slitlet index shuffle of vantricube and
# vantriuncube (K setting) on a 1024 x 1024 float32 frame, by slices.
import sys

import numpy as np

from bench_common import timed

K = [0, 16, 1, 17, 2, 18, 2, 18, 3, 19, 4, 19, 4, 19, 4, 40,
     56, 19, 4, 19, 4, 19, 3, 18, 3, 18, 2, 17, 1, 16, 0, 15]
M = 56
slot = []
for i in range(8):
    slot += [8 + i, 7 - i]
for i in range(8):
    slot += [31 - i, 16 + i]

f = np.random.default_rng(1).random((1024, 1024), dtype=np.float32)
runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5


def cube_and_back():
    c = np.zeros((1024 + M, 32, 32), np.float32)
    for k in range(32):
        move = M - K[k]
        c[move:move + 1024, slot[k], :] = f[:, 32 * k:32 * k + 32]
    back = np.empty((1024, 1024), np.float32)
    for k in range(32):
        move = M - K[k]
        back[:, 32 * k:32 * k + 32] = c[move:move + 1024, slot[k], :]
    return back


assert np.array_equal(cube_and_back(), f)
print("roundtrip %.6f %.6f" % timed(cube_and_back, runs))
