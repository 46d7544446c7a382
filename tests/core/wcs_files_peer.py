"""Sky positions of pixels in FITS files written by other programs, from
astropy.wcs, for the projections that the program converts itself.

Usage: wcs_files_peer.py DIRECTORY

Walks the FITS files and the header files (cards as text) of the installed
astropy, sunpy and photutils test data; every unit whose first two axes are
a longitude and a latitude in one of the projections TAN, SIN, ARC, STG,
NCP, CAR, MER, SFL, GLS or AIT, laid out as the classic conversion lays
them out (no projection parameters other than 0, the native pole where those formulas
put it: the default LONPOLE, and for the cylindrical and pseudo-cylindrical
codes the reference point on the equator), is listed in DIRECTORY/cases.txt:

  CASE <file> <unit> <code> <degrees per unit of axis 1> <... of axis 2> <pixel size in degrees>
  P <x> <y> <longitude> <latitude>      (degrees; "nan nan" off the projection)

Header files are written to DIRECTORY as FITS files with zero data (those
of cylindrical maps also with the reference point on the equator). The
pixels are a grid over the array and beyond it, and for the zenithal codes
the pixels of points 30, 60 and 80 degrees from the reference point (the
core conversion only: SIP and other distortions are left out, as the
program leaves them out). Prints "skipped: <reason>" and exits 0 without
cases when astropy is absent.
"""
import glob
import importlib.util
import math
import os
import sys
import warnings

warnings.simplefilter("ignore")

out_dir = sys.argv[1]
try:
    import numpy as np
    from astropy.io import fits
    from astropy.wcs import WCS
    from astropy.wcs.utils import proj_plane_pixel_scales
except ImportError as e:  # the comparison needs astropy
    print("skipped: %s" % e)
    open(os.path.join(out_dir, "cases.txt"), "w").close()
    sys.exit(0)

ZENITHAL = {"TAN", "SIN", "ARC", "STG", "NCP"}
CYLINDRICAL = {"CAR", "MER", "SFL", "GLS", "AIT"}
UNITS = {"": 1.0, "deg": 1.0, "degree": 1.0, "degrees": 1.0, "arcmin": 1 / 60.0,
         "arcsec": 1 / 3600.0, "mas": 1 / 3600000.0, "rad": 180 / math.pi}


def roots():
    found = []
    for module in ("astropy", "sunpy", "photutils"):
        spec = importlib.util.find_spec(module)
        if spec and spec.origin:
            found.append(os.path.dirname(spec.origin))
    return found


def candidates():
    files = []
    for root in roots():
        for pattern in ("**/*.fits", "**/*.fits.gz", "**/*.fit", "**/*.fts", "**/*.fts.gz",
                        "**/*.fit.gz", "**/*.hdr"):
            files += glob.glob(os.path.join(root, pattern), recursive=True)
    return sorted(set(files))


def header_file(path, k, equator=False):
    """The cards of a header file (80-character cards, or one card a line)
    as a FITS file with zero data; None when it is no image header. With
    `equator` the reference point moves to the equator (CRVAL2 = 0, the
    native pole at LONPOLE = 0, projection parameters dropped): the
    cylindrical and pseudo-cylindrical maps of the header files have it at
    the pole, where the classic formulas do not put it."""
    text = open(path, "rb").read().decode("ascii", "replace")
    if "\n" in text:
        cards = [line.rstrip("\r").ljust(80)[:80] for line in text.split("\n")]
    else:
        cards = [text[i:i + 80].ljust(80) for i in range(0, len(text), 80)]
    cards = [c for c in cards if c.strip()]
    if not cards or not cards[0].startswith("SIMPLE"):
        return None
    kept = []
    for c in cards:
        if c.startswith("END     ") or c.rstrip() == "END":
            break
        if equator:
            if c.startswith(("PV", "LONPOLE ", "LATPOLE ")):
                continue
            if c.startswith("CRVAL2  "):
                c = "CRVAL2  =                  0.0".ljust(80)
        kept.append(c)
    if equator:
        kept.append("LONPOLE =                  0.0".ljust(80))
    try:
        h = fits.Header.fromstring("".join(kept + ["END".ljust(80)]))
        n = int(h.get("NAXIS", 0))
        size = abs(int(h["BITPIX"])) // 8
        for i in range(1, n + 1):
            size *= int(h["NAXIS%d" % i])
    except Exception:
        return None
    if n < 2 or size > 64 << 20:
        return None
    block = "".join(kept + ["END".ljust(80)])
    block = block.ljust((len(block) + 2879) // 2880 * 2880).encode("ascii", "replace")
    name = os.path.join(out_dir, "header%02d_%s%s.fits" % (
        k, os.path.basename(path)[:-4], "_equator" if equator else ""))
    with open(name, "wb") as f:
        f.write(block)
        f.write(b"\0" * ((size + 2879) // 2880 * 2880))
    return name


def unit_degrees(h, axis):
    unit = str(h.get("CUNIT%d" % axis, "")).strip().lower()
    return UNITS.get(unit)


def classic(h, w):
    """The projection code when the unit's celestial WCS is one the classic
    formulas describe, else None."""
    c1, c2 = str(h.get("CTYPE1", "")), str(h.get("CTYPE2", ""))
    if len(c1) < 8 or len(c2) < 8 or c1[4] != "-" or c2[4] != "-":
        return None
    code = c1[5:8]
    if c2[5:8] != code or code not in ZENITHAL | CYLINDRICAL:
        return None
    if w.wcs.lng != 0 or w.wcs.lat != 1:
        return None
    if "AMDX1" in h:
        return None  # astropy puts a plate solution of its own in place of the cards
    if any((k.startswith("PV") or k.startswith("PROJP")) and h[k] != 0 for k in h.keys()):
        return None
    if unit_degrees(h, 1) is None or unit_degrees(h, 2) is None:
        return None
    n = int(h.get("NAXIS", 0))
    if n < 2 or int(h.get("NAXIS1", 0)) < 2 or int(h.get("NAXIS2", 0)) < 2:
        return None
    crval2 = float(h.get("CRVAL2", 0.0)) * unit_degrees(h, 2)
    lonpole = float(w.wcs.lonpole)
    if code in ZENITHAL:
        if crval2 >= 90 or lonpole != 180:
            return None
    elif crval2 != 0 or lonpole != 0:
        return None
    return code


def grid(h):
    n1, n2 = int(h["NAXIS1"]), int(h["NAXIS2"])
    xs = np.linspace(1 - n1 // 2, n1 + n1 // 2, 7)
    ys = np.linspace(1 - n2 // 2, n2 + n2 // 2, 7)
    pts = [(float(x), float(y)) for x in xs for y in ys]
    pts += [(1.0, 1.0), (n1 + 0.5, n2 + 0.5), (n1 / 3.0 + 0.25, n2 / 1.7 - 0.125)]
    return pts


def far_points(w, h, code):
    """Pixels of points 30, 60 and 80 degrees from the reference point, in
    four directions (zenithal codes)."""
    if code not in ZENITHAL:
        return []
    w.wcs.set()  # reference values in degrees
    pts = []
    for dist in (30.0, 60.0, 80.0):
        for bearing in (20.0, 110.0, 200.0, 290.0):
            # The point dist degrees along the bearing from the reference.
            d, b = math.radians(dist), math.radians(bearing)
            la0, lo0 = math.radians(w.wcs.crval[1]), math.radians(w.wcs.crval[0])
            la = math.asin(math.sin(la0) * math.cos(d) + math.cos(la0) * math.sin(d) * math.cos(b))
            lo = lo0 + math.atan2(math.sin(b) * math.sin(d) * math.cos(la0),
                                  math.cos(d) - math.sin(la0) * math.sin(la))
            world = np.zeros((1, w.naxis))
            world[0, 0], world[0, 1] = math.degrees(lo), math.degrees(la)
            for i in range(2, w.naxis):
                world[0, i] = w.wcs.crval[i]
            try:
                px = w.wcs_world2pix(world, 1)[0]
            except Exception:
                continue
            if np.all(np.isfinite(px[:2])):
                pts.append((float(px[0]), float(px[1])))
    return pts


def main():
    lines = []
    k = 0
    for path in candidates():
        if path.endswith(".hdr"):
            k += 1
            made = [header_file(path, k)]
            if os.path.basename(path)[-7:-4] in CYLINDRICAL:
                made.append(header_file(path, k, equator=True))
            units = [(m, 0) for m in made if m]
        else:
            units = []
            try:
                with fits.open(path, disable_image_compression=True) as hdul:
                    units = [(path, i) for i in range(len(hdul))]
            except Exception:
                continue
        for name, i in units:
            try:
                # A tile-compressed image is a table to the program.
                with fits.open(name, disable_image_compression=True) as hdul:
                    h = hdul[i].header
                    if i > 0 and str(h.get("XTENSION", "")).strip() != "IMAGE":
                        continue
                    w = WCS(h, relax=True)
                    code = classic(h, w)
                    if code is None:
                        continue
                    pts = grid(h) + far_points(w, h, code)
                    pix = np.zeros((len(pts), w.naxis))
                    pix[:, 0] = [p[0] for p in pts]
                    pix[:, 1] = [p[1] for p in pts]
                    for a in range(2, w.naxis):
                        pix[:, a] = w.wcs.crpix[a]
                    world = w.wcs_pix2world(pix, 1)
                    scale = float(min(proj_plane_pixel_scales(w.celestial)))
            except Exception:
                continue
            lines.append("CASE %s %d %s %.17g %.17g %.17g" % (
                name, i, code, unit_degrees(h, 1), unit_degrees(h, 2), scale))
            for p, v in zip(pts, world):
                if code == "CAR" and not np.all(np.isfinite(v[:2])):
                    continue  # the program's -CAR is linear everywhere
                lines.append("P %.17g %.17g %.17g %.17g" % (p[0], p[1], v[0], v[1]))
    with open(os.path.join(out_dir, "cases.txt"), "w") as f:
        f.write("".join(line + "\n" for line in lines))
    print("%d units" % sum(1 for line in lines if line.startswith("CASE")))


main()
