"""FITS files written by other programs, read through the console and
compared with astropy.

Usage: foreign_fits_peer.py CONSOLE DIRECTORY CASE, CASE one of
  "walk:K/N"  part K (0 to N - 1) of every .fits/.fits.gz file of the
              installed astropy (and photutils) test data, every Nth file
              from the Kth on ("walk" alone is every file): each HDU
              read with readfits, readfitsextension and readfitsbintable,
              and each file with readfitsall; each image also as a box
              (bounds beyond its first column, row and plane) that equals
              astropy's slice, with CRPIX moved as astropy's sliced WCS
              has it; what is read equals astropy's data, every array
              written back with writefits passes fitsverify and reads back
              equal; what is not read is refused with one line naming why;
  "empty"     headers with an axis of length 0 (100 x 0, 0 x 5, 1000000 x 0,
              777777701 x 0, an IMAGE extension with NAXIS2 = 0) read as the
              one-element data-less result and survive transpose, rotate,
              flip, shift, boxcar and writefits;
  "blank"     integer images with BLANK for BITPIX 8, 16, 32 and 64: blank
              pixels are NaN once the array is real, and no real array is
              written with BLANK;
  "structure" a 4-D image whose first cube is read and a header with
              random-groups keywords written back valid; random groups and
              tile-compressed images refused by name;
  "rows"      small fixtures of what archive files hold, a table of cases:
              table rows of one byte read alike whatever touched the header
              first, CONTINUE texts joined and written back unchanged,
              reals without a leading digit, upper-case exponents in every
              written card, tables of no rows (alone and in readfitsall),
              column types that are not read named once each, BLANK in
              integer images with integer scaling.
Each console run is limited to 20 s of CPU time and 4 GB of address
space; one that hangs without using its CPU time is ended after 120 s (a
loaded machine gives a console a small part of a core). Exits 1 with a
line per mismatch.
"""
import glob
import os
import re
import resource
import subprocess
import sys
import warnings

import numpy as np
from astropy.io import fits

warnings.simplefilter("ignore")

# The fitsverify found when the tests were configured.
FITSVERIFY = os.environ.get("ZZ_FITSVERIFY", "fitsverify")

console, directory, case = sys.argv[1:4]
failures = []
LIMIT_SECONDS = 20
HANG_SECONDS = 120
LIMIT_BYTES = 4 << 30

GROUPS_LINE = re.compile(r"random.groups", re.I)
TILE_LINE = re.compile(r"tile.compress", re.I)
NODATA_LINE = re.compile(r"holds no data", re.I)
FAILED_LINE = "Error processing function."


def fail(text):
    failures.append(text)


# AddressSanitizer reserves terabytes of address space for its shadow
# memory: a sanitized console runs without the address-space limit.
with open(console, "rb") as binary:
    SANITIZED = b"__asan_init" in binary.read()


def limits():
    resource.setrlimit(resource.RLIMIT_CPU, (LIMIT_SECONDS, LIMIT_SECONDS))
    if not SANITIZED:
        resource.setrlimit(resource.RLIMIT_AS, (LIMIT_BYTES, LIMIT_BYTES))


def run(lines, what):
    """Runs the lines through the console under the limits; returns the
    lines printed after the start marker, or None when the run crashed or
    overran (recorded as a failure)."""
    lines = ['print "%s"' % line if line.startswith("@@ ") else line for line in lines]
    script = "".join(line + "\n" for line in ['print "--start--"'] + lines)
    try:
        out = subprocess.run([console], input=script, capture_output=True, text=True,
                             errors="replace", preexec_fn=limits, timeout=HANG_SECONDS,
                             env={"HOME": "/nonexistent", "PATH": "/usr/bin:/bin",
                                  "QT_QPA_PLATFORM": "offscreen"})
    except subprocess.TimeoutExpired:
        fail("%s: console ran past %d s" % (what, HANG_SECONDS))
        return None
    if out.returncode != 0:
        fail("%s: console exited with %d: %s" % (what, out.returncode, out.stderr[-400:]))
        return None
    text = out.stdout.split("--start--\n", 1)
    if len(text) != 2:
        fail("%s: no start marker in %r" % (what, out.stdout[-400:]))
        return None
    return text[1].splitlines()


def segments(lines):
    """The lines between the markers '@@ NAME' as {NAME: [lines]}."""
    out, name = {}, None
    for line in lines:
        if line.startswith("@@ "):
            name = line[3:]
            out[name] = []
        elif name is not None:
            out[name].append(line)
    return out


def verify(path):
    out = subprocess.run([FITSVERIFY, "-q", path], capture_output=True, text=True).stdout
    return out.startswith("verification OK"), out.strip()


def hdu_complaints(path, hdu):
    """fitsverify's warnings and errors about HDU `hdu` (0 the primary) of
    the file, with card numbers left out."""
    out = subprocess.run([FITSVERIFY, path], capture_output=True, text=True,
                         errors="replace").stdout
    complaints, current = set(), None
    for line in out.splitlines():
        m = re.match(r"=+ HDU (\d+):", line)
        if m:
            current = int(m.group(1)) - 1
        elif current == hdu and line.startswith("*** "):
            complaints.add(re.sub(r"#\d+", "#", line.strip()))
    return complaints


def verify_against(path, original, hdu):
    """The written file draws no complaint from fitsverify that the unit it
    was read from does not draw already (a foreign header's own faulty
    cards travel with its data)."""
    ok, text = verify(path)
    if ok:
        return True, text
    new = hdu_complaints(path, 0) - hdu_complaints(original, hdu)
    # World-coordinate keys the source lacks are not made up in the copy:
    # fitsverify's note that they are missing (for the axes WCSAXES declares)
    # restates what the source draws as keys beyond NAXIS.
    with fits.open(original) as h:
        source = h[hdu].header
    def lacking(line):
        m = re.search(r"Some (\w+)i keywords appear to be missing; expected (\d+)", line)
        return m and any(m.group(1) + str(i) not in source for i in range(1, int(m.group(2)) + 1))
    new = {c for c in new if not lacking(c)}
    return not new, "; ".join(sorted(new))


def dataless(header):
    n = header.get("NAXIS", 0)
    return n == 0 or any(header.get("NAXIS%d" % i, 1) == 0 for i in range(1, n + 1))


def first_cube(data, header):
    """What the program reads of an image: the first cube of NAXIS1 x NAXIS2
    x NAXIS3 elements, in file order."""
    n = 1
    for i in range(1, min(header["NAXIS"], 3) + 1):
        n *= header["NAXIS%d" % i]
    return np.asarray(data).reshape(-1)[:n]


def as_compared(values):
    values = np.asarray(values)
    if values.dtype.kind == "b":
        return values.astype(np.float64)
    if values.dtype.kind in "iuf":
        return values.astype(np.float64)
    return values


def same(ours, theirs):
    a, b = as_compared(ours).reshape(-1), as_compared(theirs).reshape(-1)
    if a.shape != b.shape:
        return False
    try:
        return bool(np.array_equal(a.astype(np.float64), b.astype(np.float64), equal_nan=True))
    except (TypeError, ValueError):
        return bool(np.array_equal(a, b))


def check_refusal(what, seg, pattern, reason):
    """A read refused: it failed, and exactly one of its lines names why."""
    named = [line for line in seg if pattern.search(line)]
    if len(named) != 1 or FAILED_LINE not in " ".join(seg):
        fail("%s: expected one line naming %s and a failed call, got %r" % (what, reason, seg))


def check_written(what, path, expected, blank=None, source=None):
    """The array written to `path` passes fitsverify (beyond what the source
    unit, a (file, HDU) pair, draws itself) and reads back in astropy equal
    to `expected` (NaN where a real array holds a blank)."""
    if not os.path.exists(path):
        fail("%s: nothing was written" % what)
        return
    ok, text = verify_against(path, *source) if source else verify(path)
    if not ok:
        fail("%s: fitsverify: %s" % (what, text))
    with fits.open(path) as h:
        got = h[0].data
        if got is None:
            fail("%s: written file holds no data" % what)
            return
        expect = np.asarray(expected, dtype=np.float64).reshape(-1) if np.asarray(
            expected).dtype.kind in "iufb" else np.asarray(expected)
        if blank is not None and h[0].header["BITPIX"] < 0:
            raw = np.asarray(blank[0]).reshape(-1)
            expect = np.where(raw == blank[1], np.nan, expect)
        if not same(got, expect):
            fail("%s: values differ: ours %r, astropy %r" % (what, np.asarray(got).reshape(-1)[:8],
                                                            np.asarray(expect).reshape(-1)[:8]))


READABLE = set("ABLIJED")
TABLE_FAILS_HERE = []  # HDUs whose mismatch is the ASCII-table / E-D scaling work


def table_column(hdu, j):
    """How column j (1-based) is read: "strings", "numbers", or None when it
    is not read (K, X, C, M, P, Q and arrays of them)."""
    col = hdu.columns[j - 1]
    code = re.match(r"^(\d*)([A-Z])", str(col.format))
    letters = "AIFED" if isinstance(hdu, fits.TableHDU) else READABLE
    if not code or code.group(2) not in letters:
        return None, col
    return ("strings" if code.group(2) == "A" else "numbers"), col


def cutout_box(h):
    """Bounds x1, x2, y1, y2 (and z1, z2 for a cube) of a box inside the
    image that starts beyond its first column, row and plane; None for an
    image too small or without data."""
    n = h.get("NAXIS", 0)
    lengths = [h.get("NAXIS%d" % k, 0) for k in range(1, n + 1)]
    if n < 2 or dataless(h) or lengths[0] < 4 or lengths[1] < 4:
        return None
    box = [2, 2 + lengths[0] // 2, 3, lengths[1] - 1]
    if n >= 3 and lengths[2] >= 3:
        box += [2, lengths[2]]
    return box


def check_box(path, label, units, out, i, hdu, box):
    """The box read equals astropy's slice of the unit (its first cube),
    and its reference pixels those of astropy's sliced WCS."""
    what = "%s HDU %d box %s" % (label, i, box)
    h = hdu.header
    cut = (slice(box[4] - 1, box[5]) if len(box) > 4 else slice(0, 1),
           slice(box[2] - 1, box[3]), slice(box[0] - 1, box[1]))
    def boxed(data, header):
        cube = first_cube(data, header).reshape(-1, header["NAXIS2"], header["NAXIS1"])
        return cube[cut]
    raw = None
    if "BLANK" in h and h["BITPIX"] > 0:
        with fits.open(path, do_not_scale_image_data=True) as rawh:
            raw = (boxed(rawh[i].data, rawh[i].header), h["BLANK"])
    check_written(what, out("box%d" % i), boxed(hdu.data, h), raw, source=(path, i))
    if not os.path.exists(out("box%d" % i)) or "CTYPE1" not in h or "CTYPE2" not in h:
        return
    # Axes whose CRPIX, CRVAL and increment are all 1 (no world coordinates
    # for the program, PIXEL axes as some writers put them) keep CRPIX.
    def trivial(axis):
        cdelt = h.get("CD%d_%d" % (axis, axis), h.get("CDELT%d" % axis, 1.0))
        return all(v == 1.0 for v in (h.get("CRPIX%d" % axis, 1.0), h.get("CRVAL%d" % axis, 1.0),
                                      cdelt))
    if all(trivial(axis) for axis in range(1, min(h["NAXIS"], 3) + 1)):
        return
    written = fits.getheader(out("box%d" % i))
    for axis, low in ((1, box[0]), (2, box[2])):
        key = "CRPIX%d" % axis
        if key in h and isinstance(h[key], (int, float)):
            expect = h[key] - (low - 1)
            if not np.isclose(written.get(key, np.nan), expect, rtol=1e-12, atol=1e-9):
                fail("%s: %s %r, expected %r" % (what, key, written.get(key), expect))


def walk_file(path, label):
    try:
        hdul = fits.open(path, disable_image_compression=True, do_not_scale_image_data=False)
        # A card astropy cannot fix (IRAF's keyword "P.I.") does not keep
        # it from reading the file.
        hdul.verify("silentfix+ignore")
        units = list(hdul)
        for u in units:
            u.header  # a header astropy cannot parse counts as unreadable
    except Exception:
        units = None
    lines, checks = [], []
    q = path.replace('"', '')
    if units is None:
        # Not FITS for astropy either: every reader refuses, nothing crashes.
        lines += ['@@ bad', 'x = readfits("%s")' % q, 'y = readfitsall("%s")' % q,
                  'z = readfitsextension("%s", 1)' % q]
        seg = run(lines, label)
        if seg is not None:
            s = segments(seg).get("bad", [])
            if s.count("readfits: ") != 1 or s.count("readfitsall: ") != 1 or \
                    s.count(FAILED_LINE) != 3:
                fail("%s: a file astropy cannot read was not refused: %r" % (label, s))
        return
    out = lambda name: os.path.join(directory, "%s_%s.fits" % (label, name))
    for i, hdu in enumerate(units):
        h = hdu.header
        if i == 0:
            read = 'readfits("%s")' % q
        else:
            read = 'readfitsextension("%s", %d)' % (q, i)
        xt = str(h.get("XTENSION", "")).strip().upper()
        if i == 0 and h.get("GROUPS", False):
            lines += ["@@ h%d" % i, "a%d = 0" % i, "a%d = %s" % (i, read),
                      'writefits "%s", a%d' % (out("h%d" % i), i)]
            checks.append(("groups", i, None))
        elif i == 0 or xt == "IMAGE":
            lines += ["@@ h%d" % i, "a%d = 0" % i, "a%d = %s" % (i, read),
                      'writefits "%s", a%d' % (out("h%d" % i), i)]
            checks.append(("image", i, hdu))
            box = cutout_box(h)
            if box:
                # A box of it, as the cut-out of the viewer reads it.
                bounds = ", ".join(str(b) for b in box)
                read = ('readfits("%s", %s)' % (q, bounds) if i == 0 else
                        'readfitsextension("%s", %d, %s)' % (q, i, bounds))
                lines += ["@@ box%d" % i, "c%d = 0" % i, "c%d = %s" % (i, read),
                          'writefits "%s", c%d' % (out("box%d" % i), i)]
                checks.append(("box", i, (hdu, box)))
        elif xt == "BINTABLE" and h.get("ZIMAGE", False):
            lines += ["@@ h%d" % i, "a%d = 0" % i, "a%d = %s" % (i, read),
                      "@@ t%d" % i, 'b%d = readfitsbintable("%s", %d, 1)' % (i, q, i)]
            checks.append(("tile", i, None))
        elif xt in ("BINTABLE", "TABLE") and h.get("NAXIS2", 0) == 0:
            # No rows: read as a unit without data, with one line saying so,
            # by the reader of the whole table and of a column.
            lines += ["@@ e%d" % i, "e%d = %s" % (i, read), "print nelements(e%d)" % i,
                      "@@ t%d" % i, 'b%d = readfitsbintable("%s", %d, 1)' % (i, q, i),
                      "print nelements(b%d)" % i]
            checks.append(("norows", i, hdu))
        elif xt in ("BINTABLE", "TABLE"):
            lines += ["@@ e%d" % i, "e%d = %s" % (i, read)]
            checks.append(("table", i, hdu))
            for j in range(1, len(hdu.columns) + 1):
                kind, col = table_column(hdu, j)
                if kind is None:
                    continue
                name = "c%d_%d" % (i, j)
                lines += ["@@ %s" % name, "%s = 0" % name,
                          '%s = readfitsbintable("%s", %d, %d)' % (name, q, i, j)]
                if kind == "strings":
                    lines += ["@@ %s_n" % name, "print nelements(%s)" % name]
                    # A cell of several strings (TDIM) gives each of them.
                    count = np.asarray(hdu.data.field(j - 1)).size if hdu.data is not None else 0
                    lines += ['print "=" + %s[%d]' % (name, r) for r in range(1, count + 1)]
                else:
                    lines += ['writefits "%s", %s' % (out(name), name)]
                checks.append((kind, i, (j, col, name)))
    groups = units[0].header.get("GROUPS", False)
    tiles = any(u.header.get("ZIMAGE", False) for u in units[1:])
    lines += ["@@ all", 'l = readfitsall("%s")' % q, "print nelements(l)"]
    keys = header_key_lines(path, q, units, groups)
    lines += keys[0]
    seg = run(lines, label)
    if seg is not None:
        segs = segments(seg)
        check_walk(path, label, hdul, units, checks, segs, groups, tiles)
        check_keys(label, keys[1], segs)
    hdul.close()


# Cards that describe the data unit, which a read array brings up to date
# from itself, and the checksums of the unit read.
STRUCTURAL = re.compile(r"^(SIMPLE|XTENSION|BITPIX|NAXIS\d*|PCOUNT|GCOUNT|EXTEND|BSCALE|BZERO|"
                        r"BLANK|GROUPS|CHECKSUM|DATASUM|END|CONTINUE|COMMENT|HISTORY|)$")


def file_cards(path, hdu):
    """The header cards of the unit as the file holds them (astropy fixes
    some cards it reads: lower-case keywords, unquoted texts)."""
    import gzip
    info = hdu.fileinfo() if hasattr(hdu, "fileinfo") else None
    if not info:
        return set()
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rb") as f:
        f.seek(info["hdrLoc"])
        text = f.read(info["datLoc"] - info["hdrLoc"]).decode("ascii", "replace")
    return {text[k:k + 80] for k in range(0, len(text), 80)}


def header_key_lines(path, q, units, groups):
    """Every keyword of every unit, read with getfitskey from the unit as
    newbuffer reads it (tables included): texts (CONTINUE texts joined) with
    /text, numbers (digit-less reals included) as numbers; hierarchical
    keywords by their whole text, and of a repeated keyword its first card.
    Returns the
    lines and the expected values by segment name."""
    lines, expected = [], {}
    for i, hdu in enumerate(units):
        if (i == 0 and groups) or hdu.header.get("ZIMAGE", False):
            continue
        lines.append('newbuffer "%s", %d' % (q, i))
        buffer = "buffer%d" % (i + 1)  # newbuffer numbers each call
        # The reader drops axes of length 1 and with them (or renumbered)
        # the world-coordinate cards of the axes from the first such on,
        # and reads only the first cube.
        h = hdu.header
        table = str(h.get("XTENSION", "")).strip().upper() in ("BINTABLE", "TABLE")
        lengths = [h.get("NAXIS%d" % n, 0) for n in range(1, h.get("NAXIS", 0) + 1)]
        kept = 0 if table else next((n for n, v in enumerate(lengths) if v <= 1), min(len(lengths), 3))
        held = file_cards(path, hdu)
        seen = set()
        for n, card in enumerate(hdu.header.cards):
            key, value = card.keyword, card.value
            image = card.image  # a continued text: its cards one after the other
            first = key not in seen  # of repeated keys the first card counts
            seen.add(key)
            if not first or any(image[k:k + 80] not in held for k in range(0, len(image), 80)):
                continue  # a card astropy has changed
            axis = re.match(r"^(CTYPE|CUNIT|CRPIX|CRVAL|CDELT|CROTA|CD\d_|PC\d_)(\d+)$", key)
            if axis and not table and int(axis.group(2)) > kept:
                continue
            # A hierarchical keyword is asked for by its whole text up to "=".
            hier = re.match(r"^(HIERARCH +[A-Za-z0-9_ .-]*[A-Za-z0-9_.-]) *= ", image)
            if hier:
                if "'" in image[:80] and image[:80].index("'") >= 70:
                    continue  # a text starting beyond column 70 is no quoted text
                key = hier.group(1)
            elif (STRUCTURAL.match(key) or len(key) > 8 or
                    not re.match(r"^[A-Z0-9_-]+$", key) or card.image[8:10] != "= "):
                continue
            name = "key%d_%d_%s" % (i, n, re.sub(r"[^A-Za-z0-9_]", "_", key))
            if isinstance(value, bool):
                lines += ["@@ " + name, 'print "=" + getfitskey(%s, "%s", /text)' % (buffer, key)]
                expected[name] = "T" if value else "F"
            elif isinstance(value, str):
                if "''" in card.image and "&" in card.image:
                    continue  # astropy joins a continued text with quotes wrongly
                lines += ["@@ " + name, 'print "=" + getfitskey(%s, "%s", /text)' % (buffer, key)]
                expected[name] = value
            elif isinstance(value, (int, float)) and np.isfinite(value):
                lines += ["@@ " + name,
                          'print sprintf("%%.10g", getfitskey(%s, "%s") * 1.0)' % (buffer, key)]
                expected[name] = float(value)
    return lines, expected


def check_keys(label, expected, segs):
    for name, value in expected.items():
        seg = segs.get(name, [])
        what = "%s %s" % (label, name)
        if isinstance(value, str):
            got = [x[1:] for x in seg if x.startswith("=")]
            if len(got) != 1 or got[0].rstrip(" ") != value.rstrip(" "):
                fail("%s: ours %r, astropy %r" % (what, seg, value))
        else:
            try:
                ok = len(seg) == 1 and np.isclose(float(seg[0]), value, rtol=1e-9, atol=0)
            except ValueError:
                ok = False
            if not ok:
                fail("%s: ours %r, astropy %r" % (what, seg, value))


def check_walk(path, label, hdul, units, checks, segs, groups, tiles):
    out = lambda name: os.path.join(directory, "%s_%s.fits" % (label, name))
    for kind, i, extra in checks:
        try:
            check_one(path, label, units, segs, out, kind, i, extra)
        except Exception as e:  # a check that cannot be made is a mismatch
            fail("%s HDU %d: check failed: %r" % (label, i, e))
            if isinstance(units[i], fits.TableHDU):
                TABLE_FAILS_HERE.append("%s HDU %d" % (label, i))
    check_all(label, segs, groups, tiles)


def check_one(path, label, units, segs, out, kind, i, extra):
    what = "%s HDU %d" % (label, i)
    s = segs.get("h%d" % i, [])
    if kind == "groups":
        check_refusal(what, s, GROUPS_LINE, "random groups")
        if os.path.exists(out("h%d" % i)):
            fail("%s: random groups were read" % what)
    elif kind == "tile":
        check_refusal(what + " readfitsextension", s, TILE_LINE, "tile compression")
        check_refusal(what + " readfitsbintable", segs.get("t%d" % i, []), TILE_LINE,
                      "tile compression")
    elif kind == "norows":
        for tag in ("e%d" % i, "t%d" % i):
            seg = segs.get(tag, [])
            said = [line for line in seg if re.search(r"holds no data \(a table with no rows\)", line)]
            if len(said) != 1 or FAILED_LINE in seg or seg[-1:] != ["1"]:
                fail("%s: a table without rows should read as data-less, saying so once: %r"
                     % (what, seg))
    elif kind == "table":
        if FAILED_LINE in " ".join(segs.get("e%d" % i, [])):
            fail("%s: readfitsextension of the table failed: %r" % (what, segs.get("e%d" % i)))
            if isinstance(extra, fits.TableHDU):
                TABLE_FAILS_HERE.append(what)
    elif kind == "box":
        check_box(path, label, units, out, i, *extra)
    elif kind == "image":
        hdu = extra
        if dataless(hdu.header):
            named = [line for line in s if NODATA_LINE.search(line)]
            if len(named) != 1:
                fail("%s: a unit without data should say so once: %r" % (what, s))
            check_written(what, out("h%d" % i), np.zeros(1), source=(path, i))
        else:
            raw = None
            if "BLANK" in hdu.header and hdu.header["BITPIX"] > 0:
                with fits.open(path, do_not_scale_image_data=True) as rawh:
                    raw = (first_cube(rawh[i].data, rawh[i].header), hdu.header["BLANK"])
            check_written(what, out("h%d" % i), first_cube(hdu.data, hdu.header), raw,
                          source=(path, i))
    else:
        j, col, name = extra
        what = "%s HDU %d column %d (%s)" % (label, i, j, col.name)
        before = len(failures)
        data = units[i].data.field(j - 1) if units[i].data is not None else np.zeros(0)
        if kind == "strings":
            rows = [line[1:] for line in segs.get(name + "_n", [])[1:] if line.startswith("=")]
            expect = [str(v) for v in np.asarray(data).reshape(-1)]
            got = [r.rstrip(" \0") for r in rows]
            if got != [e.rstrip(" \0") for e in expect]:
                fail("%s: strings differ: ours %r, astropy %r" % (what, got[:4], expect[:4]))
        elif kind == "numbers" and str(col.format).endswith("L"):
            # Logical cells come as their stored bytes: T, F or 0.
            expect = np.where(np.asarray(data), ord("T"), ord("F"))
            path_out = out(name)
            if os.path.exists(path_out):
                got = fits.getdata(path_out).reshape(-1)
                got = np.where(got == 0, ord("F"), got)
                if not same(got, expect):
                    fail("%s: logical values differ" % what)
                ok, text = verify_against(path_out, path, i)
                if not ok:
                    fail("%s: fitsverify: %s" % (what, text))
            else:
                fail("%s: nothing was written" % what)
        else:
            expect = np.asarray(data)
            if isinstance(units[i], fits.TableHDU):
                expect = ascii_nulls(path, units[i], j, expect)
            else:
                expect = binary_nulls(units[i], j, expect)
            check_written(what, out(name), expect, source=(path, i))
        if len(failures) > before and (isinstance(units[i], fits.TableHDU) or (
                str(col.format)[-1:] in "ED"
                    and (col.bscale not in (None, 1) or col.bzero not in (None, 0)))):
            TABLE_FAILS_HERE.append(what)


def binary_nulls(hdu, j, values):
    """The values of integer column j (B, I, J) of a binary table with NaN
    where the stored cell equals TNULLj (astropy's data give the stored
    number there)."""
    null = hdu.header.get("TNULL%d" % j)
    code = re.match(r"^\d*([A-Z])", hdu.header.get("TFORM%d" % j, ""))
    if null is None or not code or code.group(1) not in "BIJ" or hdu.data is None:
        return values
    raw = np.asarray(hdu.data.base[hdu.data.base.dtype.names[j - 1]])
    hit = raw == int(null)
    if not hit.any():
        return values
    out = np.asarray(values, dtype=np.float64).copy()
    out[hit] = np.nan
    return out


def ascii_nulls(path, hdu, j, values):
    """The values of numeric column j of an ASCII table with NaN where the
    cell holds the TNULLj text (astropy gives 0 there)."""
    null = hdu.header.get("TNULL%d" % j)
    if null is None:
        return values
    width = int(re.match(r"^[A-Z](\d+)", hdu.header["TFORM%d" % j]).group(1))
    start = hdu.header["TBCOL%d" % j] - 1
    rows, length = hdu.header["NAXIS2"], hdu.header["NAXIS1"]
    with open(path, "rb") as f:
        f.seek(hdu.fileinfo()["datLoc"])
        raw = f.read(rows * length)
    cells = [raw[r * length + start:r * length + start + width].decode("ascii", "replace").strip()
             for r in range(rows)]
    out = np.asarray(values, dtype=np.float64).copy()
    out[[c == str(null).strip() for c in cells]] = np.nan
    return out


def check_all(label, segs, groups, tiles):
    s = segs.get("all", [])
    if groups:
        check_refusal(label + " readfitsall", s, GROUPS_LINE, "random groups")
    elif tiles:
        check_refusal(label + " readfitsall", s, TILE_LINE, "tile compression")
    elif FAILED_LINE in " ".join(s):
        fail("%s readfitsall failed: %r" % (label, s))


# Where the Debian packages of the test dependencies keep FITS files: IRAF
# spectra and templates (iraf-rvsao), solar data (python3-sunpy).
PACKAGE_ROOTS = ["/usr/lib/iraf/extern/rvsao"]


def data_files():
    import astropy
    roots = [os.path.dirname(astropy.__file__)]
    import importlib.util
    for module in ("photutils", "sunpy"):
        # Found without importing them.
        spec = importlib.util.find_spec(module)
        if spec and spec.origin:
            roots.append(os.path.dirname(spec.origin))
    roots += [r for r in PACKAGE_ROOTS if os.path.isdir(r)]
    files = []
    for root in roots:
        for ext in ("fits", "fit", "fts"):
            for pattern in ("**/*.%s" % ext, "**/*.%s.gz" % ext):
                files += glob.glob(os.path.join(root, pattern), recursive=True)
    return sorted(set(files))


def case_walk(part=None):
    files = data_files()
    for mark, what in (("zerowidth.fits", "astropy's test data"),
                       ("hsi_obssumm_20120601_018_truncated.fits.gz", "sunpy's test data"),
                       ("hkabstemp.fits", "the IRAF templates of iraf-rvsao")):
        if not any(f.endswith(mark) for f in files):
            fail("%s were not found" % what)
    first, step = 0, 1
    if part:
        first, step = (int(n) for n in part.split("/"))
    for k in range(first, len(files), step):
        path = files[k]
        walk_file(path, "f%02d_%s" % (k, os.path.basename(path).split(".")[0]))


def header_block(cards):
    text = "".join(c.ljust(80) for c in cards + ["END"])
    return text.ljust((len(text) + 2879) // 2880 * 2880).encode()


def empty_header(shape, extension):
    """A file whose primary (or first IMAGE extension) declares `shape`
    (NAXIS1 first) with no data after it."""
    axes = ["NAXIS   = %20d" % len(shape)]
    axes += ["NAXIS%d  = %20d" % (i + 1, n) for i, n in enumerate(shape)]
    simple = ["SIMPLE  =                    T", "BITPIX  =                    8"]
    if not extension:
        return header_block(simple + axes)
    primary = header_block(simple + ["NAXIS   =                    0",
                                     "EXTEND  =                    T"])
    return primary + header_block(["XTENSION= 'IMAGE   '", "BITPIX  =                  -32"] +
                                  axes + ["PCOUNT  =                    0",
                                          "GCOUNT  =                    1"])


def case_empty():
    shapes = [(100, 0), (0, 5), (1000000, 0), (777777701, 0)]
    files = []
    for k, shape in enumerate(shapes):
        name = os.path.join(directory, "empty%d.fits" % k)
        open(name, "wb").write(empty_header(shape, False))
        files.append((name, 'readfits("%s")' % name))
    name = os.path.join(directory, "emptyext.fits")
    open(name, "wb").write(empty_header((7, 0), True))
    files.append((name, 'readfitsextension("%s", 1)' % name))
    for k, (name, read) in enumerate(files):
        out = os.path.join(directory, "empty_out%d" % k)
        lines = ["@@ read", "a = %s" % read, "print nelements(a)", "print naxis1(a)", "print naxis2(a)",
                 "@@ ops",
                 "b = transpose(a)", "b = rotate(a, 30)", "b = flip(a, 1)", "b = flip(a, 2)",
                 "b = shift(a, 1, 1)", "b = shift(a, 0.5, 0.5, /linear)", "b = boxcar(a, 3)",
                 "b = boxcar(a, 3, /median)",
                 'writefits "%s_a.fits", a' % out, 'writefits "%s_b.fits", b' % out,
                 "@@ procs", "transpose a", "rotate a, 30", "flip a, 1", "shift a, 1, 1",
                 "boxcar a, 3", 'writefits "%s_c.fits", a' % out, "print nelements(a)"]
        seg = run(lines, "empty fixture %d" % k)
        if seg is None:
            continue
        s = segments(seg)
        read_lines = s.get("read", [])
        if len([x for x in read_lines if NODATA_LINE.search(x)]) != 1 or \
                "1" not in [x.strip() for x in read_lines]:
            fail("empty fixture %d: not read as the data-less result: %r" % (k, read_lines))
        for tag in "abc":
            check_written("empty fixture %d written %s" % (k, tag), "%s_%s.fits" % (out, tag),
                          np.zeros(1))
        if s.get("procs", [""])[-1].strip() != "1":
            fail("empty fixture %d: procedures changed the element count: %r" % (k, s.get("procs")))


def case_blank():
    rng = np.random.default_rng(7)
    for bitpix, dtype, blank in ((8, np.uint8, 255), (16, np.int16, -32768),
                                 (32, np.int32, -2147483647), (64, np.int64, 2)):
        raw = rng.integers(0, 100, size=(6, 5)).astype(dtype)
        raw[1, 2] = raw[4, 0] = blank
        for scaled in (False, True):
            hdu = fits.PrimaryHDU(raw)
            hdu.header["BLANK"] = blank
            if scaled:
                hdu.header["BSCALE"] = 0.5
                hdu.header["BZERO"] = 10.0
            name = os.path.join(directory, "blank%d_%d.fits" % (bitpix, scaled))
            hdu.writeto(name, overwrite=True)
            out = os.path.join(directory, "blank%d_%d" % (bitpix, scaled))
            what = "BITPIX %d BLANK %s%s" % (bitpix, blank, " scaled" if scaled else "")
            run(['a = readfits("%s")' % name, 'writefits "%s_int.fits", a' % out,
                 "b = setbitpix(a, -32)", 'writefits "%s_r4.fits", b' % out,
                 "setbitpix a, -64", 'writefits "%s_r8.fits", a' % out], what)
            physical = raw.astype(np.float64) * (0.5 if scaled else 1.0) + (10.0 if scaled else 0.0)
            nan = np.where(raw == blank, np.nan, physical)
            for tag in ("r4", "r8"):
                path = "%s_%s.fits" % (out, tag)
                check_written("%s %s" % (what, tag), path, nan.astype(
                    np.float32 if tag == "r4" else np.float64))
                if os.path.exists(path) and "BLANK" in fits.getheader(path):
                    fail("%s %s: BLANK written with real data" % (what, tag))
            path = "%s_int.fits" % out
            # The integer copy keeps its blanks as BLANK (64-bit data are held
            # as 64-bit reals, with NaN).
            check_written(what + " as read", path,
                          nan if bitpix == 64 else fits.getdata(name).astype(np.float64),
                          None)


def case_structure():
    # A 4-D image with WCS keys for all axes; the first cube is read.
    data = np.arange(2 * 3 * 4 * 5, dtype=np.float32).reshape(2, 3, 4, 5)
    hdu = fits.ImageHDU(data)
    for i in range(1, 5):
        hdu.header["CTYPE%d" % i] = "LINEAR"
        hdu.header["CRPIX%d" % i] = 1.0
        hdu.header["CRVAL%d" % i] = 10.0 * i
        hdu.header["CDELT%d" % i] = 1.0
    name = os.path.join(directory, "four.fits")
    fits.HDUList([fits.PrimaryHDU(), hdu]).writeto(name, overwrite=True)
    # A primary image whose header still carries random-groups keywords
    # that describe nothing (no GROUPS = T).
    prim = fits.PrimaryHDU(np.arange(12, dtype=np.int16).reshape(3, 4))
    for k, v in (("PTYPE1", "UU"), ("PSCAL1", 1.0), ("PZERO1", 0.0)):
        prim.header[k] = v
    stale = os.path.join(directory, "stale.fits")
    prim.writeto(stale, overwrite=True)
    out = os.path.join(directory, "structure")
    seg = run(['a = readfitsextension("%s", 1)' % name, 'writefits "%s_four.fits", a' % out,
               'b = readfits("%s")' % stale, 'writefits "%s_stale.fits", b' % out], "structure")
    check_written("4-D first cube", out + "_four.fits", data[0])
    if os.path.exists(out + "_four.fits"):
        h = fits.getheader(out + "_four.fits")
        if "NAXIS4" in h:
            fail("4-D first cube: NAXIS4 written")
    check_written("stale groups keywords", out + "_stale.fits", prim.data)
    if os.path.exists(out + "_stale.fits"):
        h = fits.getheader(out + "_stale.fits")
        left = [k for k in ("PTYPE1", "PSCAL1", "PZERO1", "GROUPS") if k in h]
        if left:
            fail("random-groups keywords written: %r" % left)
    # Random groups and a tile-compressed image, made by astropy.
    groups = os.path.join(directory, "groups.fits")
    x = fits.GroupData(np.arange(12, dtype=np.float32).reshape(3, 1, 4), parnames=["UU", "VV"],
                       pardata=[np.zeros(3), np.ones(3)], bitpix=-32)
    fits.GroupsHDU(x).writeto(groups, overwrite=True)
    tiles = os.path.join(directory, "tiles.fits")
    fits.HDUList([fits.PrimaryHDU(), fits.CompImageHDU(np.arange(64, dtype=np.int16).reshape(8, 8))]
                 ).writeto(tiles, overwrite=True)
    seg = run(["@@ g", 'g = readfits("%s")' % groups, "@@ ga", 'g = readfitsall("%s")' % groups,
               "@@ t", 't = readfitsextension("%s", 1)' % tiles,
               "@@ tb", 't = readfitsbintable("%s", 1)' % tiles,
               "@@ ta", 't = readfitsall("%s")' % tiles], "refusals")
    if seg is not None:
        s = segments(seg)
        check_refusal("random groups readfits", s.get("g", []), GROUPS_LINE, "random groups")
        check_refusal("random groups readfitsall", s.get("ga", []), GROUPS_LINE, "random groups")
        for tag, fn in (("t", "readfitsextension"), ("tb", "readfitsbintable"),
                        ("ta", "readfitsall")):
            check_refusal("tile-compressed " + fn, s.get(tag, []), TILE_LINE, "tile compression")


def raw_cards(path, replace):
    """Rewrites header cards of the file in place: each (keyword, image)
    pair puts the 80-character image in the place of the keyword's card
    (astropy normalises values it writes; these are the cards as other
    programs write them)."""
    data = bytearray(open(path, "rb").read())
    for key, image in replace:
        at = 0
        while True:
            at = data.find(key.ljust(8).encode(), at)
            if at < 0 or at % 80 == 0:
                break
            at += 1
        if at < 0:
            raise ValueError("no card %s in %s" % (key, path))
        data[at:at + 80] = image.ljust(80).encode()
    open(path, "wb").write(bytes(data))


def table_hdu(columns, rows):
    return fits.BinTableHDU.from_columns(
        [fits.Column(name=n, format=f, array=a) for n, f, a in columns], nrows=rows)


def narrow_table(d):
    # Rows of one byte (NAXIS1 = 1): one 1B column, ten rows, as the
    # extension 24 of sunpy's hsi_obssumm file.
    path = os.path.join(d, "narrow.fits")
    rows = np.arange(10, dtype=np.uint8) * 7 + 3
    fits.HDUList([fits.PrimaryHDU(), table_hdu([("ROLL", "1B", rows)], 10),
                  table_hdu([("A", "1J", np.array([5], np.int32)), ("B", "2E", np.ones((1, 2)))], 1)]
                 ).writeto(path)
    return path, {"roll": rows, "a": np.array([5]), "b": np.ones(2)}


def continued_header(d):
    path = os.path.join(d, "continued.fits")
    title = "Multiwavelength Characterization of Candidate Black Holes in Nearby Dwarf Galaxies"
    quoted = "It's a text with 'quotes' " * 4 + "end"
    h = fits.PrimaryHDU(np.arange(6, dtype=np.int16).reshape(2, 3))
    h.header["TITLE"] = title
    h.header["QUOTED"] = quoted
    h.header["SHORT"] = "short"
    h.writeto(path)
    return path, {"TITLE": title, "QUOTED": quoted, "SHORT": "short"}


def digitless_reals(d):
    path = os.path.join(d, "digitless.fits")
    h = fits.PrimaryHDU(np.arange(5, dtype=np.float32))
    for key in ("CDELT1", "HALF", "PLUS", "NEG", "EXPD"):
        h.header[key] = 1.0
    h.writeto(path)
    raw_cards(path, [("CDELT1", "CDELT1  =                   .1 / as IRAF writes it"),
                     ("HALF", "HALF    =                  -.5"),
                     ("PLUS", "PLUS    =                +.5E3"),
                     ("NEG", "NEG     =               -.25E-2"),
                     ("EXPD", "EXPD    =                 .5D1")])
    return path, {"CDELT1": 0.1, "HALF": -0.5, "PLUS": 500.0, "NEG": -0.0025, "EXPD": 5.0}


def scaled_integers(d):
    path = os.path.join(d, "scaled.fits")
    raw = (np.arange(12, dtype=np.int32) * 1000003 - 5000000).reshape(3, 4)
    h = fits.PrimaryHDU(raw)
    h.header["BSCALE"] = 1.2915167899e-10
    h.header["BZERO"] = 0.0
    h.header["TINY"] = 1.5e-300
    h.writeto(path)
    return path, {"data": raw * 1.2915167899e-10}


def empty_tables(d):
    path = os.path.join(d, "norows.fits")
    cols = [("C%d" % i, f, np.zeros(0, t)) for i, (f, t) in
            enumerate((("1J", np.int32), ("1E", np.float32), ("8A", "S8"), ("1D", np.float64)) * 6)][:23]
    fits.HDUList([fits.PrimaryHDU(np.arange(4, dtype=np.float32)), table_hdu(cols, 0)]).writeto(path)
    # An ASCII table of no rows (which astropy does not make), then an image.
    ascii = header_block(["XTENSION= 'TABLE   '", "BITPIX  =                    8",
                          "NAXIS   =                    2", "NAXIS1  =                   13",
                          "NAXIS2  =                    0", "PCOUNT  =                    0",
                          "GCOUNT  =                    1", "TFIELDS =                    2",
                          "TTYPE1  = 'X       '", "TBCOL1  =                    1",
                          "TFORM1  = 'I5      '", "TTYPE2  = 'Y       '",
                          "TBCOL2  =                    6", "TFORM2  = 'F8.2    '"])
    import io
    image = io.BytesIO()
    fits.HDUList([fits.PrimaryHDU(), fits.ImageHDU(np.arange(6, dtype=np.int16).reshape(2, 3))]
                 ).writeto(image)
    with open(path, "ab") as f:
        f.write(ascii + image.getvalue()[2880:])
    return path, {}


def unread_columns(d):
    path = os.path.join(d, "kinds.fits")
    n = 3
    cols = [fits.Column(name="J", format="1J", array=np.arange(n, dtype=np.int32)),
            fits.Column(name="K", format="1K", array=np.arange(n, dtype=np.int64) << 40),
            fits.Column(name="X", format="32X", array=np.zeros((n, 32), bool)),
            fits.Column(name="C", format="1C", array=np.ones(n, np.complex64)),
            fits.Column(name="M", format="1M", array=np.ones(n, np.complex128)),
            fits.Column(name="P", format="PJ()", array=np.array([[1], [2, 3], [4, 5, 6]], dtype=object)),
            fits.Column(name="Q", format="QJ()", array=np.array([[1], [2, 3], [4, 5, 6]], dtype=object)),
            fits.Column(name="E", format="1E", array=np.arange(n, dtype=np.float32) / 4)]
    only = [fits.Column(name="ONLYK", format="1K", array=np.arange(n, dtype=np.int64))]
    fits.HDUList([fits.PrimaryHDU(), fits.BinTableHDU.from_columns(cols),
                  fits.BinTableHDU.from_columns(only)]).writeto(path)
    return path, {"J": np.arange(n), "E": np.arange(n) / 4}


def blank_scaled(d):
    path = os.path.join(d, "blankscaled.fits")
    raw = np.arange(-3, 9, dtype=np.int16).reshape(3, 4) * 100
    raw[1, 2] = -32768
    h = fits.PrimaryHDU(raw)
    h.header["BLANK"] = -32768
    h.header["BSCALE"] = 2
    h.header["BZERO"] = 10
    h.writeto(path)
    with fits.open(path) as got:
        physical = got[0].data.astype(np.float64)
    return path, {"data": physical}


def rows_case():
    """Small astropy-written fixtures of what archive files hold, a table of
    cases: each builds its file, runs its lines and checks the segments."""
    d = directory
    out = lambda name: os.path.join(d, name + ".fits")
    cases = []

    path, want = narrow_table(d)
    # The same column read after different calls that touch the table's
    # header first: the values never depend on them.
    for k, before in enumerate(["", 'k = getfitskey(buffer%d, "TFIELDS")', 'h = header(buffer%d)',
                                'print naxis1(buffer%d)']):
        # Each case runs in a console of its own: its buffer is buffer1.
        n, b = k + 1, 1
        lines = ['newbuffer "%s", 1' % path, before % b if before else "",
                 "x = bintablecol(buffer%d, 1)" % b, 'writefits "%s", x' % out("narrow%d" % n),
                 'y = bintablecol(buffer%d, "ROLL")' % b, 'writefits "%s", y' % out("narrowy%d" % n)]
        cases.append(("1-byte rows, first %r" % (before % b if before else "nothing"), lines,
                      [(out("narrow%d" % n), want["roll"]), (out("narrowy%d" % n), want["roll"])],
                      None))
    lines = ['newbuffer "%s", 2' % path, 'k = getfitskey(buffer1, "NAXIS2")',
             "x = bintablecol(buffer1, 1)", 'writefits "%s", x' % out("onerow_a"),
             "y = bintablecol(buffer1, 2)", 'writefits "%s", y' % out("onerow_b")]
    cases.append(("one row", lines, [(out("onerow_a"), want["a"]), (out("onerow_b"), want["b"])], None))

    path, want = continued_header(d)
    lines = ['a = readfits("%s")' % path]
    for key in want:
        lines += ["@@ key_" + key, 'print "=" + getfitskey(a, "%s")' % key,
                  'print "=" + getfitskey("%s", "%s")' % (path, key)]
    lines += ['writefits "%s", a' % out("continued_copy")]

    def check_continued(segs, want=want, path=path):
        for key, value in want.items():
            got = [line[1:] for line in segs.get("key_" + key, []) if line.startswith("=")]
            # Trailing blanks of a text are not significant (FITS 4.0).
            if [g.rstrip(" ") for g in got] != [value, value]:
                fail("CONTINUE %s: ours %r, astropy %r" % (key, got, value))
        copy = out("continued_copy")
        if os.path.exists(copy):
            # (astropy itself joins a continued text with doubled quotes
            # wrongly: QUOTED is compared card by card only.)
            h = fits.getheader(copy)
            for key in ("TITLE", "SHORT"):
                if h.get(key) != want[key]:
                    fail("CONTINUE %s written back as %r" % (key, h.get(key)))
            keys = ("TITLE", "QUOTED", "CONTINUE")
            written = [c.image for c in fits.getheader(copy).cards if c.keyword in keys]
            source = [c.image for c in fits.getheader(path).cards if c.keyword in keys]
            if written != source:
                fail("CONTINUE cards not written back unchanged: %r" % written)
    cases.append(("CONTINUE strings", lines,
                  [(out("continued_copy"), np.arange(6).reshape(2, 3), (path, 0))],
                  check_continued))

    path, want = digitless_reals(d)
    lines = ['a = readfits("%s")' % path]
    for key in want:
        lines += ["@@ real_" + key, 'v = getfitskey(a, "%s")' % key, "print v * 2",
                  'print getfitskey("%s", "%s") * 2' % (path, key)]

    def check_digitless(segs, want=want):
        for key, value in want.items():
            got = segs.get("real_" + key, [])
            try:
                numbers = [float(x) for x in got]
            except ValueError:
                numbers = []
            if len(numbers) != 2 or not np.allclose(numbers, 2 * value, rtol=1e-6, atol=0):
                fail("real %s without a leading digit: %r, astropy %r x 2" % (key, got, value))
    cases.append(("reals without a leading digit", lines, [], check_digitless))

    path, want = scaled_integers(d)
    lines = ['a = readfits("%s")' % path, 'setfitskey a, "SMALL", 1.25e-7',
             'writefits "%s", a' % out("scaled_copy"), "b = a * 1.0",
             'writefits "%s", b' % out("scaled_real")]

    def check_exponents(segs):
        for name in ("scaled_copy", "scaled_real"):
            if not os.path.exists(out(name)):
                continue
            for card in fits.getheader(out(name)).cards:
                if re.search(r"\d[e]", card.image[10:30]):
                    fail("%s: lower-case exponent in %r" % (name, card.image))
    cases.append(("upper-case exponents", lines, [(out("scaled_copy"), want["data"]),
                                                  (out("scaled_real"), want["data"])],
                  check_exponents))

    path, _ = empty_tables(d)
    lines = ["@@ ext1", 'e = readfitsextension("%s", 1)' % path, "print nelements(e)",
             "@@ ext2", 'f = readfitsextension("%s", 2)' % path, "print nelements(f)",
             "@@ bin1", 'g = readfitsbintable("%s", 1, 2)' % path, "print nelements(g)",
             "@@ all", 'l = readfitsall("%s")' % path, "print l",
             "m = l[3]", 'writefits "%s", m' % out("norows_last"),
             'writefits "%s", e' % out("norows_e")]

    def check_norows(segs):
        for tag in ("ext1", "ext2", "bin1"):
            seg = segs.get(tag, [])
            said = [x for x in seg if re.search(r"no rows", x)]
            if len(said) != 1 or FAILED_LINE in seg or seg[-1:] != ["1"]:
                fail("table without rows (%s): %r" % (tag, seg))
        seg = segs.get("all", [])
        if FAILED_LINE in seg or "List with 4 elements" not in seg:
            fail("readfitsall with a table without rows: %r" % seg)
    cases.append(("tables without rows", lines,
                  [(out("norows_last"), np.arange(6).reshape(2, 3)), (out("norows_e"), np.zeros(1))],
                  check_norows))

    path, want = unread_columns(d)
    lines = ["@@ whole", 'l = readfitsextension("%s", 1)' % path, "print l",
             "j = l[0]", "e = l[1]", 'writefits "%s", j' % out("kinds_j"),
             'writefits "%s", e' % out("kinds_e"),
             "@@ bycol", 'x = readfitsbintable("%s", 1, "E")' % path,
             'writefits "%s", x' % out("kinds_x"),
             "@@ onlyk", 'k = readfitsextension("%s", 2)' % path,
             "@@ askk", 'k = readfitsbintable("%s", 1, "K")' % path,
             "@@ allk", 'a = readfitsall("%s")' % path, "print a"]

    def check_kinds(segs):
        seg = segs.get("whole", [])
        named = [x for x in seg if re.search(r"Column \d+ '(K|X|C|M|P|Q)' .* is not read", x)]
        if len(named) != 6 or FAILED_LINE in seg or "readfitsbintable: " in seg or \
                seg[len(named):len(named) + 1] != ["List with 2 elements"]:
            fail("table with unread column types: %r" % seg)
        if segs.get("bycol", ["?"]) != []:
            fail("a readable column of that table: %r" % segs.get("bycol"))
        # A table whose one column is not read gives nothing: the line, and
        # the call fails (readfitsall leaves such a table out).
        seg = segs.get("onlyk", [])
        if len([x for x in seg if "'ONLYK'" in x]) != 1 or FAILED_LINE not in seg:
            fail("a table whose one column is not read: %r" % seg)
        seg = segs.get("askk", [])
        if len([x for x in seg if "Column 2 'K'" in x and "1K" in x]) != 1:
            fail("an unread column asked for by name: %r" % seg)
        seg = segs.get("allk", [])
        if FAILED_LINE in seg or seg[-1:] != ["List with 2 elements"]:
            fail("readfitsall of tables with unread columns: %r" % seg)
    cases.append(("unread column types", lines,
                  [(out("kinds_j"), want["J"]), (out("kinds_e"), want["E"]),
                   (out("kinds_x"), want["E"])], check_kinds))

    path, want = blank_scaled(d)
    lines = ['a = readfits("%s")' % path, "@@ total", "print total(a)", "print avg(a)",
             'writefits "%s", a' % out("blank_copy")]

    def check_blank(segs, want=want):
        got = segs.get("total", [])
        physical = want["data"]
        expect = [np.nansum(physical), np.nanmean(physical)]
        try:
            ok = np.allclose([float(x) for x in got], expect, rtol=1e-6)
        except ValueError:
            ok = False
        if not ok:
            fail("BLANK with integer scaling: total and avg %r, numpy %r" % (got, expect))
    cases.append(("BLANK with integer scaling", lines, [(out("blank_copy"), want["data"])],
                  check_blank))

    for what, lines, files, check in cases:
        seg = run([line for line in lines if line], what)
        if seg is None:
            continue
        segs = segments(["@@ "] + seg)
        if check:
            check(segs)
        for entry in files:
            check_written(what, entry[0], entry[1], source=entry[2] if len(entry) > 2 else None)


case, _, part = case.partition(":")
if case == "walk":
    case_walk(part)
else:
    {"empty": case_empty, "blank": case_blank, "structure": case_structure,
     "rows": rows_case}[case]()
if TABLE_FAILS_HERE:
    print("ASCII-table and scaled E/D cases among the checks:", ", ".join(TABLE_FAILS_HERE))
for f in failures:
    print(f)
sys.exit(1 if failures else 0)
