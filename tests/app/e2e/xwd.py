"""Reads an X window dump (xwd -silent, 24/32-bit TrueColor, ZPixmap) and
writes it as PNG, or prints the colour of pixels, or waits until a window
shows what a test needs to see.

  xwd.py png DUMP OUT.png
  xwd.py pixel DUMP X Y [X Y ...]   -> "r g b" per pixel
  xwd.py await WINDOW DUMP [steady] [after FILE] [X Y KIND ...]
      dumps the window WINDOW to DUMP until the dump holds more than one
      colour (the window was painted) and every pixel (X, Y) is of its KIND:
      white, black, notwhite, or light (a grey of 200 or more: the window
      colour); with steady also until two dumps in a row are equal (only
      for a window without a clock in it), with after only once FILE exists.
      Exit status 0 once it does; after PATIENCE seconds without it, prints
      what was waited for and what the last dump showed, and exits with 1.
"""
import os
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'common'))
from png_write import write_rgb_png  # noqa: E402

# How long a window may take to show what is awaited: generous, so that a
# loaded machine only makes the wait longer.
PATIENCE = 60.0

# The xwd the tests were configured with, else the one on the search path.
XWD = os.environ.get('ZZ_XWD', 'xwd')


def read_xwd(path):
    return parse_xwd(open(path, 'rb').read())


def parse_xwd(data):
    if len(data) < 100:
        raise ValueError('no window dump')
    fields = struct.unpack('>25I', data[:100])
    header_size, _, fmt, depth, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    ncolors = fields[19]
    if fmt != 2 or bits_per_pixel not in (24, 32):
        raise SystemExit('unsupported dump: format %d, %d bits' % (fmt, bits_per_pixel))
    offset = header_size + 12 * ncolors
    pixels = data[offset:offset + bytes_per_line * height]
    if len(pixels) < bytes_per_line * height:
        raise ValueError('short window dump')
    order = '<' if byte_order == 0 else '>'

    def shift(mask):
        s = 0
        while mask and not mask & 1:
            mask >>= 1
            s += 1
        return s

    shifts = [(m, shift(m)) for m in (red_mask, green_mask, blue_mask)]

    step = bits_per_pixel // 8

    def pixel(x, y):
        at = y * bytes_per_line + step * x
        raw = pixels[at:at + step]
        v = int.from_bytes(raw, 'little' if byte_order == 0 else 'big')
        return tuple((v & m) >> s for m, s in shifts)

    return width, height, pixel


def write_png(path, width, height, pixel):
    write_rgb_png(path, width, height,
                  (b''.join(bytes(pixel(x, y)) for x in range(width)) for y in range(height)))


KINDS = {
    'white': lambda c: c == (255, 255, 255),
    'black': lambda c: c == (0, 0, 0),
    'notwhite': lambda c: c != (255, 255, 255),
    'light': lambda c: c[0] == c[1] == c[2] and c[0] >= 200,
}


def unmet(data, wanted):
    """What of the wanted picture the dump does not show ('' when it shows
    all of it)."""
    try:
        width, height, pixel = parse_xwd(data)
    except (ValueError, struct.error) as e:
        return str(e)
    colours = {pixel(x, y) for y in range(0, height, 7) for x in range(0, width, 7)}
    if len(colours) < 2:
        return 'one colour only (not painted)'
    for x, y, kind in wanted:
        if not (0 <= x < width and 0 <= y < height):
            return 'pixel %d %d outside the %d x %d window' % (x, y, width, height)
        c = pixel(x, y)
        if not KINDS[kind](c):
            return 'pixel %d %d is %d %d %d, not %s' % (x, y, c[0], c[1], c[2], kind)
    return ''


def await_window(window, dump, args):
    steady = after = None
    wanted = []
    i = 0
    while i < len(args):
        if args[i] == 'steady':
            steady = True
            i += 1
        elif args[i] == 'after':
            after = args[i + 1]
            i += 2
        else:
            if args[i + 2] not in KINDS:
                raise SystemExit('unknown pixel kind ' + args[i + 2])
            wanted.append((int(args[i]), int(args[i + 1]), args[i + 2]))
            i += 3
    what = ' '.join(args) or 'painted'
    start = time.monotonic()
    last = None
    why = 'no dump taken'
    while time.monotonic() - start < PATIENCE:
        if after and not os.path.exists(after):
            why = after + ' not written'
        else:
            data = subprocess.run([XWD, '-id', window, '-silent'], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL).stdout
            why = unmet(data, wanted)
            if not why and steady and data != last:
                why = 'the picture still changed'
            last = data
            if not why:
                with open(dump, 'wb') as out:
                    out.write(data)
                return 0
        time.sleep(0.1)
    if last is not None:
        with open(dump, 'wb') as out:
            out.write(last)
    print('waited %d s for window %s to show: %s; last seen: %s' % (PATIENCE, window, what, why))
    return 1


if __name__ == '__main__':
    if sys.argv[1] == 'await':
        sys.exit(await_window(sys.argv[2], sys.argv[3], sys.argv[4:]))
    width, height, pixel = read_xwd(sys.argv[2])
    if sys.argv[1] == 'png':
        write_png(sys.argv[3], width, height, pixel)
    else:
        coords = list(map(int, sys.argv[3:]))
        for i in range(0, len(coords), 2):
            print('%d %d %d' % pixel(coords[i], coords[i + 1]))
