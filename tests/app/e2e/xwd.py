"""Reads an X window dump (xwd -silent, 24/32-bit TrueColor, ZPixmap) and
writes it as PNG, or prints the colour of pixels.

  xwd.py png DUMP OUT.png
  xwd.py pixel DUMP X Y [X Y ...]   -> "r g b" per pixel
  xwd.py painted DUMP               -> exit status 0 when the dump holds more
                                       than one colour (the window was painted)
"""
import struct
import sys
import zlib


def read_xwd(path):
    data = open(path, 'rb').read()
    fields = struct.unpack('>25I', data[:100])
    header_size, _, fmt, depth, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    ncolors = fields[19]
    if fmt != 2 or bits_per_pixel not in (24, 32):
        raise SystemExit('unsupported dump: format %d, %d bits' % (fmt, bits_per_pixel))
    offset = header_size + 12 * ncolors
    pixels = data[offset:offset + bytes_per_line * height]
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
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, body):
        c = struct.pack('>I', len(body)) + kind + body
        return c + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)

    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(bytes(rows), 6)) + chunk(b'IEND', b'')
    open(path, 'wb').write(png)


if __name__ == '__main__':
    width, height, pixel = read_xwd(sys.argv[2])
    if sys.argv[1] == 'png':
        write_png(sys.argv[3], width, height, pixel)
    elif sys.argv[1] == 'painted':
        colours = {pixel(x, y) for y in range(0, height, 7) for x in range(0, width, 7)}
        sys.exit(0 if len(colours) > 1 else 1)
    else:
        coords = list(map(int, sys.argv[3:]))
        for i in range(0, len(coords), 2):
            print('%d %d %d' % pixel(coords[i], coords[i + 1]))
