"""An RGB picture written as a PNG file, with no library beyond Python's own:
the scripts that drive the real program keep screen grabs to look at."""
import struct
import zlib


def write_rgb_png(path, width, height, rows):
    """Writes the picture whose rows (height of them, top first) are each
    width RGB triples as bytes."""
    data = b''.join(b'\0' + bytes(row) for row in rows)

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
                  chunk(b'IDAT', zlib.compress(data)) + chunk(b'IEND', b''))
