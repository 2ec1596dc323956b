#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the bundled plain sample pages into samples/, made from scratch (nothing here comes
from elsewhere): a 1-bit text-like page, an 8-bit grey page stored with RLE8, a 24-bit colour
page, and a file that is not an image. tools/make-samples.sh runs this and then packs the
pages into the sample containers with kqbmp; the files are committed."""
import os
import random
import struct
import sys


def stride(width, bits):
    return ((width * bits + 31) // 32) * 4


def bmp(width, height, bits, palette, pixels, ppm=(2835, 2835), compression=0):
    size_image = len(pixels) if compression else 0
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, size_image,
                       ppm[0], ppm[1], len(palette) if bits <= 8 else 0, 0)
    table = b"".join(bytes(entry) for entry in palette)
    off_bits = 14 + len(info) + len(table)
    body = info + table + pixels
    return struct.pack("<HIHHI", 0x4D42, 14 + len(body), 0, 0, off_bits) + body


def text_page(width, height):
    """Lines of word-like ink blobs with ascenders and descenders, like a scanned letter;
    rows bottom row first, black as bit 1 (the palette's entry 1 is black)."""
    rng = random.Random(1234)
    ink = [[0] * width for _ in range(height)]
    line_height, x_height, margin = 22, 9, 24
    for top in range(margin, height - margin - line_height, line_height):
        x = margin
        while x < width - margin - 20:
            for _ in range(rng.randint(2, 8)):
                letter = rng.randint(5, 9)
                rise = rng.choice((0, 0, 0, 5)) if x % 3 else 0
                drop = rng.choice((0, 0, 0, 0, 4))
                for y in range(top + 8 - rise, top + 8 + x_height + drop):
                    for dx in range(letter - 2):
                        if x + dx < width - margin and (dx in (0, letter - 3) or
                                                         y in (top + 8, top + 8 + x_height - 1)):
                            ink[y][x + dx] = 1
                x += letter
            x += rng.randint(6, 10)
    rows = []
    for y in reversed(range(height)):
        row = bytearray(stride(width, 1))
        for x in range(width):
            if ink[y][x]:
                row[x // 8] |= 0x80 >> (x % 8)
        rows.append(bytes(row))
    return b"".join(rows)


def rle8(rows, width):
    """Encoded runs for repeats; absolute runs of 3 or more for the rest. Every row holds its
    width in pixels and ends with an end of line, the last one with an end of bitmap too, so
    the usual decoders and this library's read it alike."""
    out = bytearray()
    for row in rows:
        x = 0
        while x < width:
            run = 1
            while x + run < width and run < 255 and row[x + run] == row[x]:
                run += 1
            if run >= 3 or width - x < 3:
                out += bytes((run, row[x]))
                x += run
                continue
            literal = x
            while literal < width and literal - x < 255 and not (
                    literal + 2 < width and row[literal] == row[literal + 1] == row[literal + 2]):
                literal += 1
            count = literal - x
            if count < 3:
                out += bytes((1, row[x]))
                x += 1
                continue
            out += bytes((0, count)) + bytes(row[x:literal]) + (b"\x00" if count % 2 else b"")
            x = literal
        out += b"\x00\x00"
    return bytes(out + b"\x00\x01")


def grey_page(width, height):
    rows = []
    for y in range(height):
        band = (y // 16) % 2
        rows.append([((x // 8) * 16 + band * 40) & 0xFF if x % 50 < 40 else (x * 5 + y) & 0xFF
                     for x in range(width)])
    return rows


def colour_page(width, height):
    colours = [(0, 0, 255), (0, 255, 0), (255, 0, 0), (255, 255, 255), (40, 90, 200)]
    rows = []
    for y in range(height):
        row = bytearray(stride(width, 24))
        for x in range(width):
            b, g, r = colours[(x * len(colours) // width + y // 20) % len(colours)]
            row[3 * x:3 * x + 3] = bytes((b, (g + y) & 0xFF, r))
        rows.append(bytes(row))
    return b"".join(rows)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    black_white = [(255, 255, 255, 0), (0, 0, 0, 0)]
    grey = [(i, i, i, 0) for i in range(256)]
    files = {
        "page-text-1bit.bmp": bmp(640, 240, 1, black_white, text_page(640, 240),
                                  (11811, 11811)),
        "page-grey-rle8.bmp": bmp(200, 96, 8, grey, rle8(grey_page(200, 96), 200),
                                  (7874, 7874), compression=1),
        "page-colour-24bit.bmp": bmp(160, 100, 24, [], colour_page(160, 100), (3780, 3780)),
        "not-an-image.txt": b"These bytes begin with neither 'BM' nor a page mark.\n" * 4,
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..",
                                                             "samples"))
