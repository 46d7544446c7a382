"""What the peer scripts that drive the console tool share: FITS fixtures
written and read back with astropy, scripts run through the console, and the
list of mismatches a script reports when it ends. Call setup(console,
directory) first and finish(cases, case) last.
"""
import subprocess
import sys

import numpy as np
from astropy.io import fits

_console = None
_directory = None
# The mismatches found so far, one line each.
failures = []


def setup(console, directory):
    global _console, _directory
    _console, _directory = console, directory


def write(name, data):
    fits.PrimaryHDU(np.asarray(data)).writeto("%s/%s.fits" % (_directory, name), overwrite=True)


def read(name):
    return fits.getdata("%s/%s.fits" % (_directory, name))


def run(lines):
    """Runs the lines through the console; returns what it printed."""
    script = "".join(line + "\n" for line in lines)
    out = subprocess.run([_console], input=script, capture_output=True, text=True,
                         env={"HOME": "/nonexistent", "PATH": "/usr/bin:/bin"})
    return out.stdout


def load(*names):
    return ['%s = readfits("%s/%s.fits")' % (n, _directory, n) for n in names]


def keep(var, name):
    return 'writefits "%s/%s.fits", %s' % (_directory, name, var)


def check(what, ok):
    if not ok:
        failures.append(what)


def read_written(name, missing):
    """The array a script wrote under name, or missing (noted as a
    mismatch) when it wrote none."""
    try:
        return read(name)
    except FileNotFoundError:
        failures.append("%s was not written" % name)
        return missing


def run_after_start(lines):
    """The console lines printed after the start marker, before the lines."""
    text = run(['print "--start--"'] + lines).split("--start--\n", 1)
    return text[1].splitlines() if len(text) == 2 else ["no start marker: " + text[0]]


def finish(cases, case):
    """Runs the case, prints every mismatch and exits 1 when there was one."""
    cases[case]()
    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)
