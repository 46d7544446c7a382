"""Writes the broken and oversized FITS files of the hostile-input tests
into the directory given as the only argument (cards written by hand: no
FITS library writes such files)."""
import os
import sys


def card(key, value=None):
    if value is None:
        return key.ljust(80)
    if isinstance(value, str):
        text = "'" + value.ljust(8) + "'"
    elif value is True:
        text = "T".rjust(20)
    else:
        text = str(value).rjust(20)
    return (key.ljust(8) + "= " + text).ljust(80)


def header(cards):
    text = "".join(cards) + card("END")
    text += " " * ((-len(text)) % 2880)
    return text.encode("ascii")


def main(directory):
    def write(name, data):
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)

    for n, bitpix in ((2097152, 8), (2147483647, -64)):
        write("naxis%d.fits" % n, header([card("SIMPLE", True), card("BITPIX", bitpix),
                                          card("NAXIS", 3), card("NAXIS1", n),
                                          card("NAXIS2", n), card("NAXIS3", n)]))
    primary = header([card("SIMPLE", True), card("BITPIX", 8), card("NAXIS", 0),
                      card("EXTEND", True)])

    def table(form, rows, extra=()):
        return header([card("XTENSION", "BINTABLE"), card("BITPIX", 8), card("NAXIS", 2),
                       card("NAXIS1", 8), card("NAXIS2", rows), card("PCOUNT", 0),
                       card("GCOUNT", 1), card("TFIELDS", 1), card("TFORM1", form),
                       card("TTYPE1", "X")] + list(extra)) + b"\0" * 2880

    for form in ("2147483647A", "2147483647E", "1000000000D"):
        write("table_%s.fits" % form, primary + table(form, 4))
    write("table_tdim.fits",
          primary + table("2J", 1, [card("TDIM1", "(4294967296,4294967296)")]))
    image = header([card("XTENSION", "IMAGE"), card("BITPIX", 8), card("NAXIS", 0),
                    card("PCOUNT", 0), card("GCOUNT", 1)])
    for n in (100, 2000):
        write("extensions_%d.fits" % n, primary + image * n)
    fifo = os.path.join(directory, "fifo")
    if not os.path.exists(fifo):
        os.mkfifo(fifo)


if __name__ == "__main__":
    main(sys.argv[1])
