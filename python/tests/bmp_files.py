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


def container_page(data: bytes, bits: int, row: int) -> bytes:
    """A plain file's page as a container holds it, its mark first: the 14-byte gap, and each
    whole group of three bytes of a 24-bit row stored b0 b2 b1, as the first mark asks."""
    if bits == 24:
        start = struct.unpack_from("<I", data, 10)[0]
        pixels = bytearray(data[start:])
        for at in range(0, len(pixels), row):
            for i in range(at, at + row - 2, 3):
                pixels[i + 1], pixels[i + 2] = pixels[i + 2], pixels[i + 1]
        data = data[:start] + bytes(pixels)
    gapped = data[:54] + bytes(14) + data[54:]
    return b"Tessalinko\0" + gapped[:2] + struct.pack("<I", len(gapped)) + gapped[6:10] + \
        struct.pack("<I", struct.unpack_from("<I", data, 10)[0] + 14) + gapped[14:]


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
