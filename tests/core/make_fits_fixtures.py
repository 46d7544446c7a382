"""Writes the FITS files that tests/core/test_fits_read.cpp reads.

Usage: make_fits_fixtures.py <directory>

Regular files are written by astropy; damaged files and files with
hand-made cards are written as raw bytes. Next to each file whose values a
test compares, <name>.f64 holds astropy's (scaled) data as read back with
fits.getdata, as little-endian float64 in storage order (axis 1 fastest).
A file "stamp" is written last.
"""
import gzip
import os
import shutil
import sys

import numpy as np
from astropy.io import fits

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def path(name):
    return os.path.join(out, name)


def expected(name, data=None):
    """Saves astropy's values of a file (or the given array) as float64."""
    if data is None:
        data = fits.getdata(path(name))
    np.asarray(data, dtype=np.float64).ravel(order="C").astype("<f8").tofile(path(name + ".f64"))


def write(name, data, header=None, keep_expected=True):
    fits.PrimaryHDU(data, header=header).writeto(path(name), overwrite=True)
    if keep_expected:
        expected(name)


def card(text):
    assert len(text) <= 80, text
    return text.ljust(80).encode("ascii")


def raw_header(cards):
    """A header of the given card texts, END and blank padding to 2880."""
    body = b"".join(card(c) for c in cards) + card("END")
    return body + b" " * (-len(body) % 2880)


def pad(data):
    return data + b"\0" * (-len(data) % 2880)


def grid(shape, scale=1.0, offset=0.0):
    """Distinct values that vary along every axis."""
    n = int(np.prod(shape))
    return (np.arange(n, dtype=np.float64) * scale + offset).reshape(shape)


# ---- Whole reads ---------------------------------------------------------------
write("f32.fits", (grid((100, 100), 0.37, -1000.0)).astype(np.float32))

# int16 stored s, physical 2 s + 10.
hdu = fits.PrimaryHDU(grid((30, 40), 2.0, 10.0 - 3000.0))
hdu.scale("int16", bscale=2, bzero=10)
hdu.writeto(path("i16_scaled.fits"), overwrite=True)
expected("i16_scaled.fits")

write("u16.fits", (np.arange(256 * 256, dtype=np.int64) % 65536).astype(np.uint16).reshape(256, 256))
write("u8.fits", (np.arange(64 * 48) % 256).astype(np.uint8).reshape(48, 64))
write("i32.fits", (grid((40, 30), 123457.0, -2.0e9 / 2)).astype(np.int32))
write("f64.fits", grid((20, 25), 1.0 / 3.0, -7.25))
write("i64.fits", (np.arange(12 * 10, dtype=np.int64) * 70368744177 - 2**52).reshape(10, 12))
write("spectrum.fits", grid((500,), 0.5, 100.0).astype(np.float32))
write("naxis3_1.fits", grid((1, 40, 30), 1.5).astype(np.float32))
four = grid((2, 5, 8, 8), 0.25).astype(np.float32)
write("naxis4.fits", four, keep_expected=False)
expected("naxis4.fits", four[0])

# BSCALE = 0 means no scaling at all (BZERO is dropped with it).
stored = np.arange(-6, 6, dtype=">i2").reshape(3, 4)
with open(path("bscale0.fits"), "wb") as f:
    f.write(raw_header(["SIMPLE  =                    T", "BITPIX  =                   16",
                        "NAXIS   =                    2", "NAXIS1  =                    4",
                        "NAXIS2  =                    3", "BSCALE  =                  0.0",
                        "BZERO   =                  5.0"]))
    f.write(pad(stored.tobytes()))
expected("bscale0.fits", stored)

# gzip content under a plain name, and a.fits present only as a.fits.gz.
with open(path("f32.fits"), "rb") as src:
    plain = src.read()
with open(path("gzip_named_plain.fits"), "wb") as f:
    f.write(gzip.compress(plain))
with open(path("only_gz.fits.gz"), "wb") as f:
    f.write(gzip.compress(plain))

# ---- Boxes ---------------------------------------------------------------------------
header = fits.Header()
header["CRPIX1"] = 50.0
header["CRVAL1"] = 10.0
header["CDELT1"] = 0.5
header["CRPIX2"] = 20.0
write("wcs100.fits", grid((100, 100), 0.01, 3.0).astype(np.float32), header)
write("cube64.fits", grid((100, 64, 64), 0.125, -4.0).astype(np.float32))

# ---- Damaged files ---------------------------------------------------------------------
with open(path("one_byte.fits"), "wb") as f:
    f.write(b"S")
with open(path("no_simple.fits"), "wb") as f:
    f.write(raw_header(["JUNK    =                    T", "BITPIX  =                    8",
                        "NAXIS   =                    0"]))
many = ["SIMPLE  =                    T", "BITPIX  =                  -32",
        "NAXIS   =                    2", "NAXIS1  =                   10",
        "NAXIS2  =                   10"] + ["COMMENT card %d" % i for i in range(50)]
with open(path("cut_header.fits"), "wb") as f:
    f.write(raw_header(many)[:2880 + 1000])
with open(path("cut_data.fits"), "wb") as f:
    f.write(plain[:2880 + 1000])
with open(path("cut_data_gz.fits"), "wb") as f:
    f.write(gzip.compress(plain[:2880 + 1000]))
with open(path("bitpix12.fits"), "wb") as f:
    f.write(raw_header(["SIMPLE  =                    T", "BITPIX  =                   12",
                        "NAXIS   =                    2", "NAXIS1  =                    4",
                        "NAXIS2  =                    4"]))
    f.write(b"\0" * 2880)
with open(path("naxis1_negative.fits"), "wb") as f:
    f.write(raw_header(["SIMPLE  =                    T", "BITPIX  =                  -32",
                        "NAXIS   =                    2", "NAXIS1  =                   -5",
                        "NAXIS2  =                    4"]))
    f.write(b"\0" * 2880)
# About 1 MB on disk claiming 100000 x 100000 doubles (80 GB).
with open(path("huge_claim.fits"), "wb") as f:
    f.write(raw_header(["SIMPLE  =                    T", "BITPIX  =                  -64",
                        "NAXIS   =                    2", "NAXIS1  =               100000",
                        "NAXIS2  =               100000"]))
    f.write(b"\0" * (2880 * 364))

# ---- HDU walk and planes ----------------------------------------------------------------
write("cube10.fits", grid((4, 10, 10), 0.5, 1.0).astype(np.float32))
with open(path("cube10.fits"), "rb") as src:
    clean = src.read()
with open(path("junk3.fits"), "wb") as f:
    f.write(b"\x01\x02\x03" + clean)

table = fits.BinTableHDU.from_columns([
    fits.Column(name="n", format="J", array=np.array([1, 2, 3], dtype=np.int32)),
    fits.Column(name="v", format="PJ()",
                array=np.array([np.arange(1000), np.arange(7), np.arange(500)], dtype=object)),
])
assert "EXTNAME" not in table.header
sci = fits.ImageHDU(grid((15, 20), 3.0, -200.0).astype(np.int16), name="SCI")
fits.HDUList([fits.PrimaryHDU(), table, sci]).writeto(path("mef.fits"), overwrite=True)
with fits.open(path("mef.fits")) as hdul:
    # The heap makes the table's data span two blocks, one without it.
    assert hdul[1].header["PCOUNT"] > 2880
    expected("mef.fits", hdul[2].data)
    sci_header = hdul[2].fileinfo()["hdrLoc"]
    table_data = hdul[1].fileinfo()["datLoc"]
# mef.fits cut 100 bytes into the header of its second extension.
with open(path("mef.fits"), "rb") as src, open(path("cut_ext_header.fits"), "wb") as f:
    f.write(src.read()[:sci_header + 100])
# ... and cut 100 bytes into the data of its first extension.
with open(path("mef.fits"), "rb") as src, open(path("cut_ext_data.fits"), "wb") as f:
    f.write(src.read()[:table_data + 100])

write("big5mb.fits", grid((1100, 1200), 1.0e-3).astype(np.float32), keep_expected=False)

# ---- Offset correction of the KELDO camera (hand-made cards) ------------------------------
patterns = np.array([1000, 65534, 0, 32767], dtype=">u2")
for name, imagetyp, extra in [("keldo.fits", "'INTEGER '", []),
                              ("keldo_noblank.fits", "'INTEGER'", []),
                              ("keldo_bzero.fits", "'INTEGER '", ["BZERO   =                  0.0"])]:
    with open(path(name), "wb") as f:
        f.write(raw_header(["SIMPLE  =                    T", "BITPIX  =                   16",
                            "NAXIS   =                    2", "NAXIS1  =                    2",
                            "NAXIS2  =                    2", "INSTRUME= 'KELDOCAM'",
                            "IMAGETYP= " + imagetyp] + extra))
        f.write(pad(patterns.tobytes()))

# ---- A spectrum at one spatial pixel -----------------------------------------------------
header = fits.Header()
header["CTYPE1"] = "RA---TAN"
header["CTYPE2"] = "DEC--TAN"
header["CTYPE3"] = "VELO"
header["CUNIT3"] = "km/s"
header["CRPIX3"] = 100.0
header["CRVAL3"] = 1500.0
header["CDELT3"] = 2.5
write("velo.fits", grid((200, 1, 1), 1.0).astype(np.float32), header)

with open(path("stamp"), "w") as f:
    f.write("ok\n")
