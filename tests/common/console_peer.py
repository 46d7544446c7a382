"""What the peer scripts that drive the console tool share: FITS fixtures
written and read back with astropy, and scripts run through the console.
Call setup(console, directory) first.
"""
import subprocess

import numpy as np
from astropy.io import fits

_console = None
_directory = None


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
