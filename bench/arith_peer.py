# numpy side of bench/arith_bench, run by bench/run-arith. The same inputs
# and cases; prints "name ms checksum" per case (best of 7, each run
# restarting from the same input outside the timing).
import time

import numpy as np

N = 4096
RUNS = 7

y, x = np.mgrid[0:N, 0:N].astype(np.int64)
a0 = (1.0 + ((x * 3 + y * 5) % 1024) / 64.0).astype(np.float32)
b = (1.0 + ((x * 7 + y * 11) % 512) / 32.0).astype(np.float32)
s = (1.0 + (np.arange(N) % 64) / 32.0).astype(np.float32)
i0 = (1 + (x * 3 + y * 5) % 1024).astype(np.int16)
del x, y

a = a0.copy()


def restart():
    np.copyto(a, a0)


def best(prepare, run):
    t = 1e30
    out = None
    for _ in range(RUNS):
        prepare()
        t0 = time.perf_counter()
        out = run()
        t1 = time.perf_counter()
        t = min(t, t1 - t0)
    return t * 1e3, out


def report(name, ms, result):
    print("%s %.3f %.17g" % (name, ms, np.sum(result, dtype=np.float64)))


ms, c = best(lambda: None, lambda: a0 * 2 + b)
report("a*2+b", ms, c)
del c

ms, _ = best(restart, lambda: np.multiply(a, np.float32(2), out=a))
report("a*=2", ms, a)
ms, _ = best(restart, lambda: np.add(a, b, out=a))
report("a+=b", ms, a)
ms, _ = best(restart, lambda: np.multiply(a, b, out=a))
report("a*=b", ms, a)
ms, _ = best(restart, lambda: np.divide(a, b, out=a))
report("a/=b", ms, a)
ms, _ = best(restart, lambda: np.multiply(a, s[None, :], out=a))
report("g*=s", ms, a)
ms, c = best(lambda: None, lambda: i0.astype(np.float32) + b)
report("I2+=b", ms, c)
del c
ms, _ = best(restart, lambda: np.sqrt(a, out=a))
report("sqrt", ms, a)

mb = np.empty((N, N), dtype=bool)
ms, _ = best(lambda: None, lambda: np.greater(a0, b, out=mb))
report("a>b", ms, mb)
ms, w = best(lambda: None, lambda: np.flatnonzero(mb))
# The checksum of 1-based indices, as where() lists them.
print("where %.3f %.17g" % (ms, np.sum(w, dtype=np.float64) + w.size))
del w
