# numpy side of bench/positions: prints the best and median seconds of
# np.nanargmax on 4096^2 and 2048^2 x 32 float32 arrays and of a radial
# profile by np.bincount of np.ceil(d) with weights on 4096^2.
import sys

import numpy as np

from bench_common import timed

runs = int(sys.argv[1]) if len(sys.argv) > 1 else 10


rng = np.random.default_rng(1)
image = rng.standard_normal((4096, 4096), dtype=np.float32)
image.ravel()[17::1000] = np.nan
cube = rng.standard_normal((32, 2048, 2048), dtype=np.float32)
cube.ravel()[17::1000] = np.nan

print("nanargmax %.6f %.6f" % timed(lambda: np.nanargmax(image), runs))
print("nanargmax3d %.6f %.6f" % timed(lambda: np.nanargmax(cube), runs))

dx = (np.arange(1, 4097, dtype=np.float32) - 2048.0) ** 2
dy = (np.arange(1, 4097, dtype=np.float32) - 2048.0) ** 2


def radial():
    d = np.sqrt(dx[None, :] + dy[:, None])
    ring = np.ceil(d).astype(np.intp).ravel()
    sums = np.bincount(ring, weights=image.ravel(), minlength=4098)
    counts = np.bincount(ring, minlength=4098)
    with np.errstate(invalid="ignore", divide="ignore"):
        return sums / counts


print("bincount %.6f %.6f" % timed(radial, runs))
