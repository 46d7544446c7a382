"""Fits that fail say so: the fits on the nonlinear least-squares frame run
through the console on pure noise, on a constant image and on a good source
(made here with numpy, written by astropy). A failing fit prints one line
naming the fit and the reason and gives NaN errors with its values in the
usual shape; a good source gives finite errors and no such line.

Usage: failing_fits_peer.py CONSOLE DIRECTORY CASE, CASE one of "table".
Exits 1 with a line per mismatch.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from console_peer import check, failures, finish, keep, load, setup, write  # noqa: E402
from console_peer import read as peer_read, run_after_start as run  # noqa: E402

console, directory, case = sys.argv[1:4]
setup(console, directory)


def table_case():
    rng = np.random.default_rng(12)
    x = np.arange(1, 101, dtype=float)
    write("x", x)
    write("one", np.ones(100))
    write("noise1", rng.normal(0, 10, 100))
    write("const1", np.full(100, 5.0))
    write("good1", 100 + 500 * np.exp(-4 * np.log(2) * (x - 50.3) ** 2 / 36.0) + rng.normal(0, 1, 100))
    yy, xx = np.mgrid[1:41, 1:41].astype(float)
    write("ones2", np.ones((40, 40)))
    write("noise2", rng.normal(0, 10, (40, 40)))
    write("const2", np.full((40, 40), 7.0))
    write("good2", 100 + 800 * np.exp(-4 * np.log(2) * ((xx - 20.4) ** 2 + (yy - 19.7) ** 2) / 9.0)
          + rng.normal(0, 1, (40, 40)))
    # (name, expression, parameters, failing)
    rows = []
    for kind in ("noise", "const", "good"):
        fails = kind != "good"
        rows += [
            ("gaussfit", "gaussfit(x, %s1, one, %s, chi)" %
             (kind, "[0, 50, 7000, 0.01]" if kind == "noise" else "[100, 400, 50, 5]"), 4, fails),
            ("gauss2dfit", "gauss2dfit(%s2, ones2, [100, 700, 20, 20, 3, 3, 0], chi)" % kind, 7, fails),
            ("gauss2dsimplefit", "gauss2dsimplefit(%s2, 20, 20, 8, chi)" % kind, 7, fails),
        ]
        # On this noise the Sersic fit converges with a regular covariance:
        # a fit the frame cannot tell from a good one.
        if kind != "noise":
            rows.append(("sersic2dfit", "sersic2dfit(%s2, ones2, [100, 700, 2, 20, 20, 0, 0.9, -1], chi)"
                         % kind, 7, fails))
    lines = load("x", "one", "noise1", "const1", "good1", "ones2", "noise2", "const2", "good2")
    for k, (name, expression, _, _) in enumerate(rows):
        lines += ['print "--fit %i--"' % k, "r = " + expression, keep("r", "r%i" % k), "print chi"]
    out = run(lines)
    # The console lines of each fit, up to the chi-square's line.
    blocks, current = {}, None
    for line in out:
        if line.startswith("--fit "):
            current = int(line.split()[1].rstrip("-"))
            blocks[current] = []
        elif current is not None:
            blocks[current].append(line)
    for k, (name, expression, p, fails) in enumerate(rows):
        lines = blocks.get(k, [])[:-1]
        reports = [l for l in lines if l.startswith(name + ": the fit ") or l.startswith(name + ": the image is flat")]
        try:
            r = np.asarray(peer_read("r%i" % k), dtype=float)
        except FileNotFoundError:
            failures.append("%s: no result" % expression)
            continue
        check("%s: shape %r" % (expression, r.shape), r.shape == (2, p))
        if r.shape != (2, p):
            continue
        if fails:
            check("%s: one line naming the fit and the reason, got %r" % (expression, lines),
                  len(reports) == 1 and len(lines) == 1 and
                  any(why in reports[0] for why in ("did not converge", "is degenerate", "no source to fit")))
            check("%s: NaN errors %r" % (expression, r[1]), np.all(np.isnan(r[1])))
        else:
            check("%s: no report, got %r" % (expression, lines), not lines)
            check("%s: finite errors %r" % (expression, r[1]), np.all(np.isfinite(r[1])))


finish({"table": table_case}, case)
