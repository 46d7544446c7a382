# Binary-table fixtures for the column tests, written with astropy.
# Usage: make_bintable_fixtures.py DIR
#   DIR/table.fits   10 rows: ID 1J, NAME 20A, FLUX 3E, TIME 1D, CODE 8A
#                    ("abc" and NULs), BIG 1K, PAIR 2I, FLAGS 16X, LAST 1E
#   DIR/onerow.fits  1 row, one column VALUE 1D
#   DIR/table_<NAME>.f8  the stored values of each numeric column as
#                    little-endian doubles, row by row, cell values in order
#   DIR/table_names.txt  the column names as astropy lists them, one a line
#   DIR/nulls.fits   5 rows of integer columns with TNULLn: J, B, PAIRS 2I,
#                    and NONE 2J whose TNULL no cell holds
#   DIR/nulls_<NAME>.f8  astropy's values of each, NaN where it masks a cell
import sys
import warnings

import numpy as np
from astropy.io import fits
from astropy.table import Table

warnings.simplefilter("error")
out = sys.argv[1]
rows = 10
r = np.arange(rows)

columns = [
    fits.Column(name="ID", format="1J", array=(r * 1000003 - 4000000).astype(np.int32)),
    fits.Column(name="NAME", format="20A", array=np.array([b"row %d" % i for i in r])),
    fits.Column(name="FLUX", format="3E",
                array=(np.arange(3 * rows).reshape(rows, 3) * 1.25 - 7.5).astype(np.float32)),
    fits.Column(name="TIME", format="1D", array=r * 0.1 + 55000.5),
    fits.Column(name="CODE", format="8A", array=np.array([b"abc"] * rows, dtype="S8")),
    fits.Column(name="BIG", format="1K", array=r.astype(np.int64) * 3000000000),
    fits.Column(name="PAIR", format="2I",
                array=(np.arange(2 * rows).reshape(rows, 2) * 311 - 3000).astype(np.int16)),
    fits.Column(name="FLAGS", format="16X", array=(np.arange(16 * rows).reshape(rows, 16) % 3) == 0),
    fits.Column(name="LAST", format="1E", array=(r * -0.5 + 1.0).astype(np.float32)),
]
table = fits.BinTableHDU.from_columns(columns)
fits.HDUList([fits.PrimaryHDU(), table]).writeto(out + "/table.fits", overwrite=True)

with fits.open(out + "/table.fits") as h:
    data = h[1].data
    raw = h[1].header
    assert raw["NAXIS1"] == 4 + 20 + 12 + 8 + 8 + 8 + 4 + 2 + 4
    with open(out + "/table_names.txt", "w") as f:
        f.write("\n".join(h[1].columns.names) + "\n")
    for name in ("ID", "FLUX", "TIME", "PAIR", "LAST"):
        np.asarray(data[name], dtype="<f8").ravel().tofile(out + "/table_%s.f8" % name)
    # The cells of CODE hold "abc" followed by five NUL bytes.
    start = h[1].fileinfo()["datLoc"] + 4 + 20 + 12 + 8
    with open(out + "/table.fits", "rb") as f:
        assert f.read()[start:start + 8] == b"abc\0\0\0\0\0"

one = fits.BinTableHDU.from_columns([fits.Column(name="VALUE", format="1D", array=[2.75])])
fits.HDUList([fits.PrimaryHDU(), one]).writeto(out + "/onerow.fits", overwrite=True)

nulls = fits.BinTableHDU.from_columns([
    fits.Column(name="J", format="J", null=-999,
                array=np.array([5, -999, 7, -999, 2147483647], dtype=np.int32)),
    fits.Column(name="B", format="B", null=255, array=np.array([255, 0, 1, 2, 254], dtype=np.uint8)),
    fits.Column(name="PAIRS", format="2I", null=-32768,
                array=np.array([[1, -32768], [3, 4], [-32768, -32768], [32767, 0], [-1, 2]],
                               dtype=np.int16)),
    fits.Column(name="NONE", format="2J", null=12345,
                array=np.arange(10, dtype=np.int32).reshape(5, 2)),
])
fits.HDUList([fits.PrimaryHDU(), nulls]).writeto(out + "/nulls.fits", overwrite=True)
masked = Table.read(out + "/nulls.fits", hdu=1)
for name in masked.colnames:
    np.ma.asarray(masked[name]).astype("<f8").filled(np.nan).ravel().tofile(
        out + "/nulls_%s.f8" % name)

# DIR/scaled_nulls.fits: scaled integer columns with TNULLn (the scaling
# set on the stored values afterwards, as a writer of scaled data leaves
# them): B 3B (TSCAL 123.1, TZERO -12.65, TNULL 237), I 1I and J 1J.
# DIR/scaled_nulls_<NAME>.f8: astropy's physical values, NaN where the
# stored value is the column's TNULLn.
stored = {
    "B": np.array([[10, 237, 20], [1, 2, 3], [237, 0, 255]], dtype=np.uint8),
    "I": np.array([-32768, 7, -3], dtype=np.int16),
    "J": np.array([5, -7, 2147483647], dtype=np.int32),
}
scaling = {"B": (123.1, -12.65, 237), "I": (0.001, 1.5, -32768), "J": (1e-7, 3.3, -7)}
forms = {"B": "3B", "I": "1I", "J": "1J"}
table = fits.BinTableHDU.from_columns(
    [fits.Column(name=n, format=forms[n], array=stored[n]) for n in ("B", "I", "J")])
fits.HDUList([fits.PrimaryHDU(), table]).writeto(out + "/scaled_nulls.fits", overwrite=True)
with fits.open(out + "/scaled_nulls.fits", mode="update") as h:
    for k, n in enumerate(("B", "I", "J"), 1):
        scale, zero, null = scaling[n]
        h[1].header["TSCAL%d" % k] = scale
        h[1].header["TZERO%d" % k] = zero
        h[1].header["TNULL%d" % k] = null
with fits.open(out + "/scaled_nulls.fits") as h:
    for n in ("B", "I", "J"):
        values = np.asarray(h[1].data[n], dtype="<f8").copy()
        values[stored[n] == scaling[n][2]] = np.nan
        values.ravel().tofile(out + "/scaled_nulls_%s.f8" % n)
