# numpy side of bench/arith_bench, run by bench/run-arith. The same inputs
# and cases; prints "name ms checksum" per case (best of 7, each run
# restarting from the same input outside the timing).
#
# With --sizes [runs], the side of bench/run-arith-sizes: c = a*2 + b at
# 1024^2 ... 8192^2, one line per size as arith_bench --sizes prints it
# ("size N", median ms, checksum, peak resident growth over the inputs in
# KiB, 0).
import statistics
import sys
import time

import numpy as np


def inputs(n):
    """a and b of arith_bench at n x n, built a block of rows at a time."""
    a = np.empty((n, n), dtype=np.float32)
    b = np.empty((n, n), dtype=np.float32)
    x = np.arange(n, dtype=np.int64)
    for y0 in range(0, n, 256):
        y = np.arange(y0, min(n, y0 + 256), dtype=np.int64)[:, None]
        a[y0:y0 + len(y)] = 1.0 + ((x * 3 + y * 5) % 1024) / 64.0
        b[y0:y0 + len(y)] = 1.0 + ((x * 7 + y * 11) % 512) / 32.0
    return a, b


def status_kib(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field):
                return int(line.split()[1])
    return -1


def reset_peak():
    try:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
        return True
    except OSError:
        return False


def sizes(runs):
    for n in (1024, 2048, 4096, 8192):
        a, b = inputs(n)
        base = status_kib("VmRSS:")
        reset = reset_peak()
        c = None
        t = []
        for _ in range(runs):
            t0 = time.perf_counter()
            c = a * 2 + b
            t.append(time.perf_counter() - t0)
        hwm = status_kib("VmHWM:")
        print("size %d %.3f %.17g %d 0" % (n, statistics.median(t) * 1e3,
                                           np.sum(c, dtype=np.float64),
                                           hwm - base if reset else -1), flush=True)
        del a, b, c


if len(sys.argv) > 1 and sys.argv[1] == "--sizes":
    sizes(int(sys.argv[2]) if len(sys.argv) > 2 else 9)
    sys.exit(0)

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
