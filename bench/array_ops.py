# Array statements of the language at several sizes against numpy, in turn
# on the same CPUs: for each case and size, davave-console runs a script
# that reads the inputs, and the same script with the statement run `reps`
# times in a loop; the difference of the two runs' processor time (user and
# system of the console process, so the other programs on a busy machine
# count less) over `reps` is our time per statement. numpy's is the
# processor time of the same statement in this process, best of the runs.
#
# Usage: array_ops.py CONSOLE [--sizes 1024,2048,4096] [--cubes 128,256]
#                     [--only NAME,...] [--runs 3] [--reps N]
# (--reps: the passes of every loop, instead of a number chosen by case and
# size; for the small sizes, where a pass takes microseconds.)
# Prints: case, size, ours ms, numpy ms, ratio.
import argparse
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
from astropy.io import fits
from scipy import ndimage

# name, dimensionality ("2" images, "3" cubes), Davave statement, numpy
# statement. The images are a, b (R4) and s (I2); the cube is c (R4), axes
# x, y, z as FITS counts them (numpy's last, middle and first).
CASES = [
    ("a*2+b", "2", "r = a*2 + b", "r = a*2 + b"),
    # A loop of a scalar statement: the cost of a pass itself (the size
    # does not matter; up to 1024 only).
    ("s+=i", "2", "r += i", "r += i", 1024),
    ("a+b", "2", "r = a + b", "r = a + b"),
    ("s+a", "2", "r = s + a", "r = s + a"),
    ("s*2", "2", "r = s * 2", "r = s * np.float32(2)"),
    ("sqrt(a)", "2", "r = sqrt(a)", "r = np.sqrt(a)"),
    ("a>b", "2", "r = a > b", "r = a > b"),
    ("a+=1", "2", "a += 1", "a += 1"),
    ("row", "2", "r = a[*, 3]", "r = a[2].copy()"),
    ("column", "2", "r = a[3, *]", "r = a[:, 2].copy()"),
    ("box", "2", "r = a[101:900, 101:900]", "r = a[100:900, 100:900].copy()"),
    ("boxset", "2", "a[101:900, 101:900] = 1", "a[100:900, 100:900] = 1"),
    ("boxadd", "2", "a[101:900, 101:900] += b[1:800, 1:800]",
     "a[100:900, 100:900] += b[:800, :800]"),
    ("transpose", "2", "r = transpose(a)", "r = np.ascontiguousarray(a.T)"),
    ("flip1", "2", "r = flip(a, 1)", "r = np.ascontiguousarray(a[:, ::-1])"),
    ("flip2", "2", "r = flip(a, 2)", "r = np.ascontiguousarray(a[::-1, :])"),
    ("total", "2", "r = total(a)", "r = np.sum(a, dtype=np.float64)"),
    ("avg", "2", "r = avg(a)", "r = np.mean(a, dtype=np.float64)"),
    ("stddev", "2", "r = stddev(a)", "r = np.std(a, dtype=np.float64, ddof=1)"),
    ("total/x", "2", "r = total(a, /x)", "r = np.sum(a, axis=1, dtype=np.float64)"),
    ("total/y", "2", "r = total(a, /y)", "r = np.sum(a, axis=0, dtype=np.float64)"),
    ("median", "2", "r = median(a)", "r = np.median(a)"),
    ("median/x", "2", "r = median(a, /x)", "r = np.median(a, axis=1)"),
    ("median/y", "2", "r = median(a, /y)", "r = np.median(a, axis=0)"),
    ("max", "2", "r = max(a)", "r = np.max(a)"),
    ("where", "2", "r = where(a > 10)", "r = np.flatnonzero(a > 10)"),
    ("sort", "2", "r = sort(a)", "r = np.sort(a, axis=None)"),
    ("boxcar5", "2", "r = boxcar(a, 5)", "r = ndimage.uniform_filter(a, 5)"),
    ("smooth3", "2", "r = smooth(a, 3)", "r = ndimage.gaussian_filter(a, 3 / 2.3548)"),
    ("cube+1", "3", "r = c + 1", "r = c + 1"),
    ("plane", "3", "r = c[*, *, 5]", "r = c[4].copy()"),
    ("spectrum", "3", "r = c[10, 10, *]", "r = c[:, 9, 9].copy()"),
    ("total/z", "3", "r = total(c, /z)", "r = np.sum(c, axis=0, dtype=np.float64)"),
    ("total/x3", "3", "r = total(c, /x)", "r = np.sum(c, axis=2, dtype=np.float64)"),
    ("avg/z", "3", "r = avg(c, /z)", "r = np.mean(c, axis=0, dtype=np.float64)"),
    ("avg/y3", "3", "r = avg(c, /y)", "r = np.mean(c, axis=1, dtype=np.float64)"),
    ("median/z", "3", "r = median(c, /z)", "r = np.median(c, axis=0)"),
    ("median/x3", "3", "r = median(c, /x)", "r = np.median(c, axis=2)"),
    ("stddev/z", "3", "r = stddev(c, /z)", "r = np.std(c, axis=0, dtype=np.float64, ddof=1)"),
    ("collapse", "3", "r = collapse(c, 3)", "r = np.sum(c, axis=0, dtype=np.float64)"),
    # The maths functions of single-precision images, masks, axis means,
    # the poly3 shift (up to 2048^2: its cost is per pixel and large) and
    # cube spectra: a pixel's, and the sum within radius 5 (numpy sums the
    # pixels' indices, found once).
    ("sin(a)", "2", "r = sin(a)", "r = np.sin(a)"),
    ("cos(a)", "2", "r = cos(a)", "r = np.cos(a)"),
    ("tanh(a)", "2", "r = tanh(a/50)", "r = np.tanh(a/50)"),
    ("log(a)", "2", "r = log(a)", "r = np.log10(a)"),
    ("ln(a)", "2", "r = ln(a)", "r = np.log(a)"),
    ("exp", "2", "r = exp(a/1000 - 1)", "r = np.exp(a/1000 - 1)"),
    ("a^2.5", "2", "r = a^2.5", "r = a**np.float32(2.5)"),
    ("where>90", "2", "r = where(a > 90)", "r = np.flatnonzero(a > 90)"),
    ("avg/y", "2", "r = avg(a, /y)", "r = np.mean(a, axis=0, dtype=np.float64)"),
    ("poly3", "2", "r = shift(a, 0.3, 0.7, /poly3)", "r = ndimage.shift(a, (0.7, 0.3), order=3)", 2048),
    ("3dspec", "3", "r = 3dspec(c, 100, 200)", "r = c[:, 199, 99].copy()"),
    ("3dspec5", "3", "r = 3dspec(c, 100, 200, 5)", "r = c[:, J5, I5].sum(axis=1, dtype=np.float64)"),
    # A masked spectrum: m is a plane of 0 and 1 (R4).
    ("3dspecm", "3", "r = 3dspec(c, m)", "r = (c * m).sum(axis=(1, 2), dtype=np.float64)"),
]


def make_inputs(d, n, m):
    rng = np.random.default_rng(1)
    # a lies in (0, 100], so that its logarithms stay real.
    a = ((1 - rng.random((n, n), dtype=np.float32)) * 100).astype(np.float32)
    b = (rng.random((n, n), dtype=np.float32) * 100).astype(np.float32)
    s = rng.integers(-1000, 1000, (n, n)).astype(np.int16)
    c = (rng.random((m, m, m), dtype=np.float32) * 100).astype(np.float32) if m else None
    mask = (rng.random((m, m)) < 0.3).astype(np.float32) if m else None
    fits.writeto(os.path.join(d, "a.fits"), a, overwrite=True)
    fits.writeto(os.path.join(d, "b.fits"), b, overwrite=True)
    fits.writeto(os.path.join(d, "s.fits"), s, overwrite=True)
    if m:
        fits.writeto(os.path.join(d, "c.fits"), c, overwrite=True)
        fits.writeto(os.path.join(d, "m.fits"), mask, overwrite=True)
    return a, b, s, c, mask


def console_cpu(console, script_path):
    """Processor seconds (user + system) of one console run on the script."""
    t0 = resource.getrusage(resource.RUSAGE_CHILDREN)
    r = subprocess.run([console, script_path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    t1 = resource.getrusage(resource.RUSAGE_CHILDREN)
    if r.returncode != 0:
        sys.exit("array_ops: the console failed on %s" % script_path)
    out = r.stdout.decode("utf-8", "replace")
    for bad in ("rror", "not ", "rong", "nvalid"):
        if bad in out.split("registered.")[-1]:
            sys.exit("array_ops: the console said:\n" + out[-2000:])
    return (t1.ru_utime - t0.ru_utime) + (t1.ru_stime - t0.ru_stime)


def ours(console, d, dim, stmt, reps, runs):
    # Only the inputs the statement names are read: the reading is the
    # noise the difference of the two runs has to stand out of.
    setup = ""
    for v in ("a", "b", "s", "c", "m"):
        if re.search(r"\b%s\b" % v, stmt):
            setup += "%s = readfits(\"%s/%s.fits\")\n" % (v, d, v)
    base = os.path.join(d, "base.dav")
    loop = os.path.join(d, "loop.dav")
    with open(base, "w") as f:
        f.write(setup + "r = 0\n")
    with open(loop, "w") as f:
        f.write(setup + "r = 0\nfor i=1,%d %s\n" % (reps, stmt))
    tl, tb = float("inf"), float("inf")
    for _ in range(runs):
        tb = min(tb, console_cpu(console, base))
        tl = min(tl, console_cpu(console, loop))
    return (tl - tb) / reps


def peer(stmt, env, reps, runs):
    code = compile(stmt, "<case>", "exec")
    best = float("inf")
    for _ in range(runs):
        local = dict(env)
        t0 = time.process_time()
        for _ in range(reps):
            exec(code, globals(), local)
        best = min(best, (time.process_time() - t0) / reps)
    return best


def main():
    p = argparse.ArgumentParser()
    p.add_argument("console")
    p.add_argument("--sizes", default="1024,2048,4096")
    p.add_argument("--cubes", default="128,256")
    p.add_argument("--only", default="")
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--reps", type=int, default=0)
    o = p.parse_args()
    only = set(o.only.split(",")) if o.only else None
    sizes = [int(x) for x in o.sizes.split(",") if x]
    cubes = [int(x) for x in o.cubes.split(",") if x]
    d = tempfile.mkdtemp(prefix="zzarrayops")
    try:
        print("%-10s %6s %10s %10s %7s" % ("case", "size", "ours ms", "numpy ms", "ratio"))
        for dim, ns in (("2", sizes), ("3", cubes)):
            for n in ns:
                if dim == "2":
                    a, b, s, c, mask = make_inputs(d, n, 0)
                else:
                    a, b, s, c, mask = make_inputs(d, 4, n)
                env = {"a": a, "b": b, "s": s, "c": c, "m": mask, "r": 0, "i": 1}
                # The pixels within radius 5 of (100, 200), 0-based.
                yy, xx = np.mgrid[-5:6, -5:6]
                inside = xx * xx + yy * yy <= 25
                env["J5"], env["I5"] = 199 + yy[inside], 99 + xx[inside]
                elements = n ** int(dim)
                for case in CASES:
                    name, cdim, stmt, pstmt = case[:4]
                    if cdim != dim or (only and name not in only):
                        continue
                    if len(case) > 4 and n > case[4]:
                        continue
                    # Enough passes for about 0.5 s of numpy-like work.
                    reps = max(8, min(400, int(4e8 / elements)))
                    if name in ("median", "median/x", "median/y", "sort", "median/z",
                                "median/x3", "smooth3", "boxcar5", "transpose", "poly3"):
                        reps = max(2, reps // 8)
                    if name in ("row", "column", "box", "boxset", "boxadd", "plane", "spectrum"):
                        # Cheap whatever the size: enough passes to stand
                        # out of the reading of the inputs.
                        reps = 2000
                    if name in ("3dspec", "3dspec5"):
                        # Microseconds against the reading of a 512 MiB cube.
                        reps = 200000 if name == "3dspec" else 20000
                    if name == "3dspecm":
                        reps = 20
                    if name == "s+=i":
                        reps = 2000000
                    if o.reps > 0:
                        reps = o.reps
                    env2 = {k: (v.copy() if hasattr(v, "copy") and k not in ("c", "m") else v)
                            for k, v in env.items()}
                    ms = ours(o.console, d, dim, stmt, reps, o.runs) * 1e3
                    pm = peer(pstmt, env2, reps, o.runs) * 1e3
                    print("%-10s %6d %10.6f %10.6f %7.2f" % (name, n, ms, pm, ms / pm if pm > 0 else 0),
                          flush=True)
    finally:
        shutil.rmtree(d)


if __name__ == "__main__":
    main()
