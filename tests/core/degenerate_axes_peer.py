"""Fixtures and astropy's answers for the tests of length-1 axes, cuts and
unsigned 64-bit images (test_fits_degenerate_axes.cpp).

make DIR   writes the fixtures into DIR and DIR/cases.txt:
           "CASE name kept-axes" lines for cubes with length-1 axes,
           "CUT name hdu x1 x2 y1 y2 z1 z2 checked" lines for cuts.
cases DIR, cuts DIR
           compare the files the test wrote (name.hdr: the header an
           array holds after reading, name.copy.fits: its written copy,
           name.cutN.fits: the cuts) with astropy on the originals and
           prints one line per disagreement, then "done".
"""
import sys
import warnings

import numpy as np
from astropy.io import fits
from astropy.wcs import WCS, FITSFixedWarning

warnings.simplefilter('ignore', FITSFixedWarning)

CELESTIAL = {'RA': ('RA---TAN', 150.2, -2.5e-4, 'deg'), 'DEC': ('DEC--TAN', 20.4, 2.5e-4, 'deg'),
             'WAVE': ('WAVE', 5.0e-7, 1.0e-9, 'm'), 'X': ('LINEAR', 3.0, 0.5, 'mm'),
             'Y': ('LINEAR', -7.0, 0.25, 'mm')}


def header(order, form, shape, crpix_dropped_one=False):
    """World-coordinate cards of a cube whose axes are `order` (types) in
    the form `form`: CDELT, CD, PC with CDELT, or CROTA with CDELT. The two
    first non-spectral axes are a pair that CD, PC and CROTA couple."""
    h = fits.Header()
    pair = [i + 1 for i, t in enumerate(order) if t != 'WAVE']
    for i, t in enumerate(order, 1):
        ctype, crval, cdelt, cunit = CELESTIAL[t]
        h['CTYPE%d' % i] = ctype
        h['CUNIT%d' % i] = cunit
        h['CRVAL%d' % i] = crval
        crpix = 1.0 if shape[i - 1] == 1 and crpix_dropped_one else 2.5 + i
        h['CRPIX%d' % i] = crpix
        if form != 'cd':
            h['CDELT%d' % i] = cdelt
    a, b = pair
    ta, tb = order[a - 1], order[b - 1]
    da, db = CELESTIAL[ta][2], CELESTIAL[tb][2]
    if form == 'cd':
        for i, t in enumerate(order, 1):
            if t == 'WAVE':
                h['CD%d_%d' % (i, i)] = CELESTIAL[t][2]
        h['CD%d_%d' % (a, a)] = da * 0.96
        h['CD%d_%d' % (a, b)] = db * 0.28
        h['CD%d_%d' % (b, a)] = da * -0.21
        h['CD%d_%d' % (b, b)] = db * 0.97
    elif form == 'pc':
        h['PC%d_%d' % (a, a)] = 0.96
        h['PC%d_%d' % (a, b)] = 0.28
        h['PC%d_%d' % (b, a)] = -0.21
        h['PC%d_%d' % (b, b)] = 0.97
    elif form == 'crota':
        h['CROTA%d' % b] = 30.0
    # WCSAXES, as astropy's own headers have it, in front of the cards.
    if form in ('pc', 'cd'):
        h.insert(0, ('WCSAXES', 3))
    return h


def cube(path, shape, h, extension=False):
    data = np.arange(int(np.prod(shape)), dtype=np.float32).reshape(shape[::-1])
    if extension:
        fits.HDUList([fits.PrimaryHDU(), fits.ImageHDU(data, header=h)]).writeto(path)
    else:
        fits.PrimaryHDU(data, header=h).writeto(path)


def degenerate_cases():
    """(name, order, form, shape, crpix of dropped axes 1) of cubes with
    length-1 axes at every position. Celestial axes are dropped or kept in
    pairs (a lone celestial axis is no world coordinate astropy gives);
    the linear pair shows what a dropped axis coupled by CD or PC does."""
    out = []
    for form in ('cdelt', 'cd', 'pc', 'crota'):
        for order, shapes in ((('RA', 'DEC', 'WAVE'), ((6, 5, 1), (1, 1, 8))),
                              (('WAVE', 'RA', 'DEC'), ((1, 6, 5), (8, 1, 1))),
                              (('RA', 'WAVE', 'DEC'), ((6, 1, 5),))):
            for shape in shapes:
                out.append(('%s_%s_%d%d%d' % (form, ''.join(t[0] for t in order), *shape), order,
                            form, shape, False))
    for form in ('cdelt', 'cd', 'pc'):
        for shape in ((4, 1, 5), (1, 4, 5), (4, 5, 1)):
            out.append(('%s_XYW_%d%d%d' % (form, *shape), ('X', 'Y', 'WAVE'), form, shape, True))
    return out


def kept_axes(shape):
    last = max(i for i, n in enumerate(shape, 1) if n > 1)
    return [i for i, n in enumerate(shape, 1) if n > 1 or i > last]


def pixels(shape, kept):
    """Three pixels (1-based) over the axes kept with the data."""
    data_axes = [a for a in kept if shape[a - 1] > 1]
    lengths = [shape[a - 1] for a in data_axes]
    return [[1] * len(lengths), [min(2, n) for n in lengths], lengths]


def expected_world(h, shape, kept):
    """The world coordinates of the kept data axes at the three pixels:
    astropy with the dropped axes taken away (wcs.sub), or, where wcslib
    refuses that (a dropped axis coupled by the matrix), the full WCS at
    the dropped axes' one pixel."""
    full = WCS(h)
    data_axes = [a for a in kept if shape[a - 1] > 1]
    out = []
    try:
        sub = full.sub(data_axes)
        for p in pixels(shape, kept):
            out.append(list(sub.wcs_pix2world([p], 1)[0]))
    except Exception:
        for p in pixels(shape, kept):
            q = [1.0] * full.naxis
            for a, v in zip(data_axes, p):
                q[a - 1] = v
            w = full.wcs_pix2world([q], 1)[0]
            out.append([w[a - 1] for a in data_axes])
    return out


def world_of(h, count, p):
    w = WCS(h)
    q = list(p) + [1.0] * (w.naxis - len(p))
    return list(w.wcs_pix2world([q], 1)[0][:count])


def close(a, b):
    return np.allclose(a, b, rtol=1e-11, atol=1e-12)


def cut_cases():
    """(name, hdu, box) of cuts: boxes that keep every axis, single
    planes and a row of a plane (whose fixed trailing axes stay world
    axes: checked against astropy's wcs.slice), rows and columns of the
    whole (whose lone sky axis becomes a linear one: checked against the
    original axis's linear values)."""
    out = []
    for form in ('cdelt', 'cd', 'pc', 'crota'):
        name = 'full_%s' % form
        out.append((name, 0, (2, 5, 2, 4, 3, 6), True))
        out.append((name, 0, (0, 0, 0, 0, 4, 4), True))
        out.append((name, 0, (0, 0, 3, 3, 0, 0), False))
        out.append((name, 0, (0, 0, 3, 3, 2, 2), True))
        out.append((name, 0, (4, 4, 0, 0, 0, 0), False))
        name = 'four_%s' % form
        out.append((name, 1, (2, 5, 2, 4, 3, 6), True))
        out.append((name, 1, (0, 0, 0, 0, 4, 4), True))
        out.append((name, 1, (0, 0, 2, 2, 0, 0), False))
    return out


def make(d):
    lines = []
    for name, order, form, shape, one in degenerate_cases():
        h = header(order, form, shape, one)
        cube('%s/%s.fits' % (d, name), shape, h)
        lines.append('CASE %s %d' % (name, len([a for a in kept_axes(shape) if shape[a - 1] > 1])))
    for form in ('cdelt', 'cd', 'pc', 'crota'):
        cube('%s/full_%s.fits' % (d, form), (7, 6, 8), header(('RA', 'DEC', 'WAVE'), form, (7, 6, 8)))
        h = header(('RA', 'DEC', 'WAVE'), form, (7, 6, 8))
        for k, v in (('CTYPE4', 'STOKES'), ('CRVAL4', 1.0), ('CRPIX4', 1.0), ('CDELT4', 1.0)):
            h[k] = v
        if 'WCSAXES' in h:
            h['WCSAXES'] = 4
        data = np.arange(7 * 6 * 8, dtype=np.float32).reshape(1, 8, 6, 7)
        fits.HDUList([fits.PrimaryHDU(), fits.ImageHDU(data, header=h)]).writeto(
            '%s/four_%s.fits' % (d, form))
    for i, (name, hdu, box, checked) in enumerate(cut_cases()):
        lines.append('CUT %s %d %s %d' % (name, hdu, ' '.join(map(str, box)), int(checked)))
    # Unsigned and signed 64-bit images.
    u = np.array([[0, 1, 399], [2 ** 53, 2 ** 63, 2 ** 64 - 1]], dtype=np.uint64)
    fits.PrimaryHDU(u).writeto(d + '/u64.fits')
    s = np.array([[-2 ** 63, -2 ** 53, -1], [0, 2 ** 53, 2 ** 63 - 1]], dtype=np.int64)
    fits.PrimaryHDU(s).writeto(d + '/i64.fits')
    with fits.open(d + '/u64.fits') as f, fits.open(d + '/i64.fits') as g:
        for tag, data in (('U64', f[0].data), ('I64', g[0].data)):
            lines.append(tag + ' ' + ' '.join(str(int(v)) for v in data.ravel()))
    open(d + '/cases.txt', 'w').write('\n'.join(lines) + '\n')


def check_cases(d):
    bad = []
    for name, order, form, shape, one in degenerate_cases():
        h = header(order, form, shape, one)
        for k, v in (('NAXIS', 3), ('NAXIS1', shape[0]), ('NAXIS2', shape[1]), ('NAXIS3', shape[2])):
            h.insert(0, (k, v))
        kept = kept_axes(shape)
        want = expected_world(h, shape, kept)
        count = len(want[0])
        raw = open('%s/%s.hdr' % (d, name), 'rb').read().decode('ascii')
        for what, got_header in (('read', fits.Header.fromstring(raw)),
                                 ('copy', fits.getheader('%s/%s.copy.fits' % (d, name)))):
            for p, w in zip(pixels(shape, kept), want):
                try:
                    got = world_of(got_header, count, p)
                except Exception as e:
                    bad.append('%s %s: %s' % (name, what, e))
                    break
                if not close(got, w):
                    bad.append('%s %s at %s: %s, astropy %s' % (name, what, p, got, w))
        bad += blank_cards('%s copy' % name, fits.getheader('%s/%s.copy.fits' % (d, name)))
    print('\n'.join(bad + ['done']))


def blank_cards(what, h):
    """A disagreement when the header holds blank cards (astropy writes
    none; a dropped axis's cards leave none behind)."""
    n = sum(1 for c in h.cards if c.keyword == '' and not str(c.value).strip())
    return ['%s: %d blank cards' % (what, n)] if n else []


def axis_increment(h, a):
    """The diagonal term of axis a's linear map: CDa_a, else CDELTa times
    PCa_a (1 when missing)."""
    if 'CD%d_%d' % (a, a) in h:
        return h['CD%d_%d' % (a, a)]
    return h.get('CDELT%d' % a, 1.0) * h.get('PC%d_%d' % (a, a), 1.0)


def lone_sky_axis(what, h, box, copy_header):
    """A cut that keeps one sky axis of the pair: its header builds a WCS
    without celestial axes, the kept sky axis a linear one with its name
    (RA, DEC) whose values are the original axis's CRVAL + increment x
    (pixel - CRPIX); the spectral axis as the original's."""
    bad = blank_cards(what, copy_header)
    try:
        copy = WCS(copy_header)
    except Exception as e:
        return bad + ['%s: no WCS (%s)' % (what, e)]
    if copy.has_celestial:
        bad.append('%s: still celestial axes %s' % (what, list(copy.wcs.ctype)))
    full = WCS(h)
    kept = [a for a in range(1, 4) if box[2 * a - 2] == 0 or box[2 * a - 1] > box[2 * a - 2]]
    first = [1 if box[2 * a - 2] == 0 else box[2 * a - 2] for a in range(1, 4)]
    for p in ([1, 1], [2, 3], [3, 2]):
        q = [1.0] * full.naxis
        for a in range(1, 4):
            q[a - 1] = first[a - 1]
        for a, v in zip(kept, p):
            q[a - 1] = first[a - 1] + v - 1
        w0 = full.wcs_pix2world([q], 1)[0]
        w1 = copy.wcs_pix2world([(p + [1] * copy.naxis)[:copy.naxis]], 1)[0]
        for j, a in enumerate(kept):
            ctype = h['CTYPE%d' % a]
            if ctype.startswith(('RA', 'DEC')):
                want = h['CRVAL%d' % a] + axis_increment(h, a) * (q[a - 1] - h['CRPIX%d' % a])
                name = copy_header.get('CTYPE%d' % (j + 1))
                if name != ctype[:4].rstrip('-'):
                    bad.append('%s: CTYPE%d %r' % (what, j + 1, name))
            else:
                want = w0[a - 1]
            if not np.isclose(w1[j], want, rtol=1e-11, atol=1e-12):
                bad.append('%s axis %d at %s: %r, expected %r' % (what, j + 1, p, w1[j], want))
    return bad


def check_cuts(d):
    bad = []
    for i, (name, hdu, box, checked) in enumerate(cut_cases()):
        with fits.open('%s/%s.fits' % (d, name)) as f:
            h = f[hdu].header
        if not checked:
            for kind in ('cut', 'sub'):
                what = '%s %s %d' % (name, kind, i)
                bad += lone_sky_axis(what, h, box,
                                     fits.getheader('%s/%s.%s%d.fits' % (d, name, kind, i)))
            continue
        full = WCS(h)
        shape = [h['NAXIS%d' % (a + 1)] for a in range(h['NAXIS'])]
        view = []
        for a in range(full.naxis):
            lo, hi = (box[2 * a], box[2 * a + 1]) if a < 3 else (0, 0)
            view.append(slice(None) if lo == 0 else slice(lo - 1, hi))
        sliced = full.slice(tuple(view), numpy_order=False)
        for kind in ('cut', 'sub'):
            copy_header = fits.getheader('%s/%s.%s%d.fits' % (d, name, kind, i))
            bad += blank_cards('%s %s %d' % (name, kind, i), copy_header)
            bad += compare_cut('%s %s %d' % (name, kind, i), full, sliced, WCS(copy_header))
    print('\n'.join(bad + ['done']))


def compare_cut(what, full, sliced, copy):
    bad = []
    for p in ([1, 1, 1], [2, 3, 1], [3, 2, 2]):
        q = (p + [1] * full.naxis)[:full.naxis]
        r = (p + [1] * copy.naxis)[:copy.naxis]
        # A single plane is a 2-D copy whose third axis is a world axis
        # beyond its axes, at the plane's pixel.
        w0 = sliced.wcs_pix2world([q], 1)[0]
        w1 = copy.wcs_pix2world([r], 1)[0]
        if copy.naxis != full.naxis or not close(w0, w1):
            bad.append('%s at %s: %s, astropy %s' % (what, p, list(w1), list(w0)))
    return bad


if __name__ == '__main__':
    {'make': make, 'cases': check_cases, 'cuts': check_cuts}[sys.argv[1]](sys.argv[2])
