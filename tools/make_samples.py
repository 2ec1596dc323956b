#!/usr/bin/env python3
"""Writes the bundled sample pages into samples/: small plain BMP files and page containers,
made from scratch (nothing here comes from elsewhere). Run it again after changing it; the
files it writes are committed."""
import os
import struct
import sys

MARK = b"Tessalinko\x00"
MARK1 = b"Tessalinko1"


def stride(width, bits):
    return ((width * bits + 31) // 32) * 4


def bmp(width, height, bits, palette, pixels, ppm=(2835, 2835), compression=0, size_image=0):
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, size_image,
                       ppm[0], ppm[1], len(palette) if bits <= 8 else 0, 0)
    table = b"".join(bytes(entry) for entry in palette)
    off_bits = 14 + len(info) + len(table)
    body = info + table + pixels
    return struct.pack("<HIHHI", 0x4D42, 14 + len(body), 0, 0, off_bits) + body


def bilevel_letter(width, height, top_first):
    """A framed diagonal stripe: easy to recognise when printed."""
    rows = []
    for y in range(height):
        bits = [1 if (x == 0 or y == 0 or x == width - 1 or y == height - 1 or
                      abs(x - y * width // height) < 2) else 0 for x in range(width)]
        row = bytearray(stride(width, 1))
        for x, bit in enumerate(bits):
            if bit:
                row[x // 8] |= 0x80 >> (x % 8)
        rows.append(bytes(row))
    if not top_first:
        rows.reverse()
    return b"".join(rows)


def grey_ramp(width, height):
    rows = []
    for y in range(height):
        row = bytearray(stride(width, 8))
        for x in range(width):
            row[x] = (x * 255 // max(1, width - 1)) & 0xFF
        rows.append(bytes(row))
    return b"".join(rows)


def colour_bars(width, height):
    colours = [(0, 0, 255), (0, 255, 0), (255, 0, 0), (255, 255, 255)]
    rows = []
    for _ in range(height):
        row = bytearray(stride(width, 24))
        for x in range(width):
            b, g, r = colours[x * len(colours) // width]
            row[3 * x:3 * x + 3] = bytes((b, g, r))
        rows.append(bytes(row))
    return b"".join(rows)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    black_white = [(0, 0, 0, 0), (255, 255, 255, 0)]
    grey = [(i, i, i, 0) for i in range(256)]
    files = {
        # A plain bilevel page at 300 dpi: rows stored bottom row first.
        "letter-300dpi.bmp": bmp(96, 64, 1, black_white, bilevel_letter(96, 64, False),
                                 (11811, 11811)),
        "greyramp-8bit.bmp": bmp(64, 16, 8, grey, grey_ramp(64, 16), (3780, 3780)),
        "colourbars-24bit.bmp": bmp(40, 10, 24, [], colour_bars(40, 10)),
        # A three-page container: pages store their rows top row first.
        "three-pages.kq": MARK + bmp(96, 64, 1, black_white, bilevel_letter(96, 64, True),
                                     (7874, 7874))
        + MARK + bmp(64, 16, 8, grey, grey_ramp(64, 16))
        + MARK + bmp(40, 10, 24, [], colour_bars(40, 10)),
        "one-page-mark1.kq": MARK1 + bmp(32, 32, 1, black_white, bilevel_letter(32, 32, True)),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    # Something that is not an image at all, to show a refusal.
    with open(os.path.join(folder, "not-an-image.txt"), "wb") as out:
        out.write(b"These bytes begin with neither 'BM' nor a page mark.\n" * 4)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..",
                                                             "samples"))
