# SPDX-License-Identifier: MIT
"""Small BMP files written from pixel arrays, for the tests.

Pixels are given top row first: palette indices (1, 4 and 8 bits) or red, green, blue (24 bits).
The file stores them as BMP files do: rows bottom row first (top first with ``top_down``),
each padded to 4 bytes, 24-bit pixels as blue, green, red.
"""

from __future__ import annotations

import struct
from pathlib import Path
from typing import Optional, Sequence, Tuple

import numpy as np

from kqbitmapio import _format

RGB = Tuple[int, int, int]


def stride(width: int, bits: int) -> int:
    return (width * bits + 31) // 32 * 4


def bmp_bytes(pixels: np.ndarray, bits: int, palette: Sequence[RGB] = (),
              ppm: Tuple[int, int] = (2835, 2835), top_down: bool = False,
              compression: int = 0, size_image: Optional[int] = None,
              pixel_data: Optional[bytes] = None) -> bytes:
    """A BMP file with a 40-byte info header, its colour table and its rows (or
    ``pixel_data`` as given)."""
    height, width = pixels.shape[:2]
    data = pixel_data if pixel_data is not None else _rows(pixels, bits, top_down)
    table = b"".join(bytes((blue, green, red, 0)) for red, green, blue in palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits,
                       compression, len(data) if size_image is None else size_image,
                       ppm[0], ppm[1], len(palette), 0)
    body = info + table + data
    return struct.pack("<HIHHI", 0x4D42, 14 + len(body), 0, 0, 14 + len(info) + len(table)) + body


def container_page(plain: bytes, mark1: bool = False) -> bytes:
    """The page of a plain BMP file (40-byte info header, rows top row first as a container
    stores them: a top-down file's) as a container holds it: its mark, then the file with the
    14-byte gap after the info header of a colour page, and each whole group of three bytes of
    a 24-bit row in the order the first mark asks."""
    stated = list(_format.FILE_HEADER.unpack_from(plain))
    bits = _format.INFO_HEADER.unpack_from(plain, _format.FILE_HEADER_SIZE)[4]
    width = _format.INFO_HEADER.unpack_from(plain, _format.FILE_HEADER_SIZE)[1]
    start = stated[4]
    pixels = bytearray(plain[start:])
    if bits == 24:
        _format.store_group_order(pixels, _format.dib_row_bytes(width, 24), mark1)
    gap = bytes(_format.CONTAINER_COLOUR_GAP if bits > 1 else 0)
    headers = _format.BMP_HEADERS_SIZE
    body = plain[_format.FILE_HEADER_SIZE:headers] + gap + plain[headers:start] + bytes(pixels)
    stated[1] = _format.FILE_HEADER_SIZE + len(body)
    stated[4] = start + len(gap)
    mark = _format.PAGE_MARK1 if mark1 else _format.PAGE_MARK
    return mark + _format.FILE_HEADER.pack(*stated) + body


def write_bmp(path: Path, pixels: np.ndarray, bits: int, palette: Sequence[RGB] = (),
              **options) -> Path:
    path.write_bytes(bmp_bytes(pixels, bits, palette, **options))
    return path


def _rows(pixels: np.ndarray, bits: int, top_down: bool) -> bytes:
    height, width = pixels.shape[:2]
    padded = stride(width, bits)
    order = range(height) if top_down else reversed(range(height))
    out = bytearray()
    for y in order:
        row = pixels[y]
        if bits == 1:
            packed = np.packbits(row.astype(np.uint8)).tobytes()
        elif bits == 4:
            nibbles = np.append(row.astype(np.uint8), np.zeros(width % 2, np.uint8))
            packed = (nibbles[0::2] << 4 | nibbles[1::2]).astype(np.uint8).tobytes()
        elif bits == 8:
            packed = row.astype(np.uint8).tobytes()
        else:
            packed = row[:, ::-1].astype(np.uint8).tobytes()
        out += packed + bytes(padded - len(packed))
    return bytes(out)


def random_pixels(seed: int, width: int, height: int, bits: int,
                  colours: Optional[int] = None) -> np.ndarray:
    """Top-first pixels: indices below ``colours`` (default 2 ** bits), or RGB for 24 bits."""
    rng = np.random.default_rng(seed)
    if bits == 24:
        return rng.integers(0, 256, size=(height, width, 3), dtype=np.uint8)
    return rng.integers(0, colours or 1 << bits, size=(height, width), dtype=np.uint8)


def grey_palette(count: int) -> list:
    return [(v, v, v) for v in np.linspace(0, 255, count).astype(int).tolist()]


def colour_palette(seed: int, count: int) -> list:
    rng = np.random.default_rng(seed)
    return [tuple(entry) for entry in rng.integers(0, 256, size=(count, 3)).tolist()]
