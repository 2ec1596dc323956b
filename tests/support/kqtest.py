# SPDX-License-Identifier: MIT
"""The Python tests' fixtures and runner, one copy for every test and script: BMP files and
page containers with their header fields by name, TIFF and PNG files made by hand, run-length
data, and kqbmp run with an expected exit status. The format's facts come from the package's
own statement of them (kqbitmapio._format, which a test holds to the library's).

Pixels are given top row first: palette indices (1, 4 and 8 bits) or red, green, blue (24 bits).
A plain BMP file stores them as BMP files do: rows bottom row first (top first with
``top_down``), each padded to 4 bytes, 24-bit pixels as blue, green, red.
"""

from __future__ import annotations

import os
import struct
import subprocess
import tempfile
import unittest
import sys
import zlib
from pathlib import Path
from typing import Dict, Iterator, List, Mapping, Optional, Sequence, Tuple, Union

import numpy as np

# An installed package on the path comes first; the source tree's serves the tests that run
# without one.
sys.path.append(str(Path(__file__).resolve().parents[2] / "python"))
from kqbitmapio import _format  # noqa: E402

RGB = Tuple[int, int, int]
PPM = Union[int, Tuple[int, int]]


# ---- BMP files and page containers ----

def stride(width: int, bits: int) -> int:
    return _format.dib_row_bytes(width, bits)


def colour_table(palette: Union[Sequence[RGB], bytes]) -> bytes:
    """RGBQUAD entries of (red, green, blue) colours; bytes are taken as the table itself."""
    if isinstance(palette, (bytes, bytearray)):
        return bytes(palette)
    return b"".join(bytes((blue, green, red, 0)) for red, green, blue in palette)


def bmp_file(width: int, height: int, bits: int, data: bytes,
             palette: Union[Sequence[RGB], bytes] = (), *, compression: int = 0,
             size_image: Optional[int] = None, ppm: PPM = 2835, clr_used: Optional[int] = None,
             clr_important: int = 0, off_bits: Optional[int] = None, info_size: int = 40,
             planes: int = 1) -> bytes:
    """A plain BMP file of a 40-byte info header with these fields, its colour table and
    ``data`` as its pixel data. Fields not given: biSizeImage the data's length, biClrUsed the
    table's entries, bfOffBits where the data begins."""
    table = colour_table(palette)
    x_ppm, y_ppm = (ppm, ppm) if isinstance(ppm, int) else ppm
    info = _format.INFO_HEADER.pack(
        info_size, width, height, planes, bits, compression,
        len(data) if size_image is None else size_image, x_ppm, y_ppm,
        len(table) // _format.PALETTE_ENTRY_SIZE if clr_used is None else clr_used,
        clr_important)
    start = _format.BMP_HEADERS_SIZE + len(table)
    header = _format.FILE_HEADER.pack(_format.BM_SIGNATURE, start + len(data), 0, 0,
                                      start if off_bits is None else off_bits)
    return header + info + table + data


def bmp_bytes(pixels: np.ndarray, bits: int, palette: Sequence[RGB] = (),
              ppm: Tuple[int, int] = (2835, 2835), top_down: bool = False,
              compression: int = 0, size_image: Optional[int] = None,
              pixel_data: Optional[bytes] = None) -> bytes:
    """A BMP file of ``pixels`` with a 40-byte info header, its colour table and its rows (or
    ``pixel_data`` as given)."""
    height, width = pixels.shape[:2]
    data = pixel_data if pixel_data is not None else rows_of(pixels, bits, top_down)
    return bmp_file(width, -height if top_down else height, bits, data, palette,
                    compression=compression, size_image=size_image, ppm=ppm)


def write_bmp(path: Path, pixels: np.ndarray, bits: int, palette: Sequence[RGB] = (),
              **options) -> Path:
    path.write_bytes(bmp_bytes(pixels, bits, palette, **options))
    return path


def rows_of(pixels: np.ndarray, bits: int, top_down: bool = False) -> bytes:
    """The pixel rows as a plain file stores them: bottom row first unless ``top_down``."""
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


def container_page(plain: bytes, mark1: bool = False) -> bytes:
    """The page of a plain BMP file (40-byte info header, rows top row first as a container
    stores them: a top-down file's) as a container holds it: its mark, then the file with the
    14-byte gap after the info header of a colour page, and each whole group of three bytes of
    a 24-bit row in the order the first mark asks."""
    stated = list(_format.FILE_HEADER.unpack_from(plain))
    info = _format.INFO_HEADER.unpack_from(plain, _format.FILE_HEADER_SIZE)
    width, bits = info[1], info[4]
    start = stated[4]
    pixels = bytearray(plain[start:])
    if bits == 24:
        _format.store_group_order(pixels, _format.dib_row_bytes(width, 24), mark1)
    gap = bytes(_format.CONTAINER_COLOUR_GAP if bits > 1 else 0)
    headers = _format.BMP_HEADERS_SIZE
    body = plain[_format.FILE_HEADER_SIZE:headers] + gap + plain[headers:start] + bytes(pixels)
    stated[1] = _format.FILE_HEADER_SIZE + len(body)
    stated[4] = start + len(gap)
    return page_mark(mark1) + _format.FILE_HEADER.pack(*stated) + body


def page_mark(mark1: bool = False) -> bytes:
    return _format.PAGE_MARK1 if mark1 else _format.PAGE_MARK


def marked(*bmp_files: bytes, mark1: bool = False) -> bytes:
    """A container of BMP files as given, each after its page mark (no gap, no reordering)."""
    return b"".join(page_mark(mark1) + bmp for bmp in bmp_files)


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


# ---- run-length data ----

END_OF_LINE = b"\x00\x00"
END_OF_BITMAP = b"\x00\x01"
LONGEST_RUN = 255  # pixels in one run


def rle_encode(pixels: np.ndarray, bits: int) -> bytes:
    """RLE8 or RLE4 data of ``pixels`` (indices, top row first), bottom row first, as a plain
    file stores it. Repeats of three pixels or more become encoded runs, the pixels between
    them absolute runs (three pixels or more; shorter stretches are encoded runs of one pixel).
    Every row holds exactly its width in pixels and ends with an end of line, the last one
    followed by an end of bitmap: data that reads alike in this library and in other
    programs."""
    if bits not in (4, 8):
        raise ValueError(f"run-length data has 4 or 8 bits, not {bits}")
    out = bytearray()
    for row in pixels[::-1]:
        out += _rle_row(row.astype(np.uint8), bits) + END_OF_LINE
    return bytes(out + END_OF_BITMAP)


def _stretches(row: np.ndarray) -> Iterator[Tuple[int, int, int]]:
    """(start, length, value) of each stretch of equal pixels."""
    edges = np.flatnonzero(np.diff(row)) + 1
    starts = np.concatenate(([0], edges))
    ends = np.concatenate((edges, [len(row)]))
    for start, end in zip(starts.tolist(), ends.tolist()):
        yield start, end - start, int(row[start])


def _rle_row(row: np.ndarray, bits: int) -> bytes:
    out = bytearray()
    loose: List[int] = []  # pixels of short stretches, waiting for an absolute run
    for _, length, value in _stretches(row):
        if length < 3:
            loose += [value] * length
            continue
        out += _absolute_runs(loose, bits)
        loose = []
        while length:
            count = min(length, LONGEST_RUN)
            out += bytes((count, value * 0x11 if bits == 4 else value))
            length -= count
    return bytes(out + _absolute_runs(loose, bits))


def _absolute_runs(pixels: List[int], bits: int) -> bytes:
    out = bytearray()
    for at in range(0, len(pixels), LONGEST_RUN):
        chunk = pixels[at:at + LONGEST_RUN]
        if len(chunk) < 3:  # 00 01 and 00 02 are not absolute runs
            out += b"".join(bytes((1, value * 0x11 if bits == 4 else value)) for value in chunk)
            continue
        if bits == 4:
            padded = chunk + [0] * (len(chunk) % 2)
            data = bytes(high << 4 | low for high, low in zip(padded[0::2], padded[1::2]))
        else:
            data = bytes(chunk)
        out += bytes((0, len(chunk))) + data + b"\x00" * (len(data) % 2)
    return bytes(out)


# ---- TIFF and PNG files made by hand ----

TIFF_SHORT, TIFF_LONG = 3, 4
TiffValue = Union[int, Tuple[int, int], Sequence[int]]


def tiff_file(pages: Sequence[Tuple[Mapping[int, TiffValue], bytes]]) -> bytes:
    """A little-endian TIFF of one directory a page, each page (tags, strip). A tag's value is
    a number (SHORT below 65536, else LONG), (type, number), or a list of SHORTs stored after the
    strip (a colour map). StripOffsets (273) and StripByteCounts (279) are the page's strip
    unless given; a page with tag 273 given has no strip of its own written."""
    out = bytearray(b"II*\0\0\0\0\0")
    link = 4  # where the offset of the next directory goes
    for tags, strip in pages:
        fields: Dict[int, Tuple[int, int, int]] = {}
        if 273 not in tags:
            fields[273] = (TIFF_LONG, 1, len(out))
            out += strip
            fields[279] = (TIFF_LONG, 1, len(strip))
        for tag, value in tags.items():
            if isinstance(value, tuple) and len(value) == 2 and tag not in (320,):
                fields[tag] = (value[0], 1, value[1])
            elif isinstance(value, int):
                fields[tag] = (TIFF_SHORT if value < 0x10000 else TIFF_LONG, 1, value)
            else:
                fields[tag] = (TIFF_SHORT, len(value), len(out))
                out += struct.pack(f"<{len(value)}H", *value)
        if len(out) % 2:
            out += b"\0"
        struct.pack_into("<I", out, link, len(out))
        out += struct.pack("<H", len(fields))
        for tag in sorted(fields):
            kind, count, value = fields[tag]
            packed = struct.pack("<HH", value, 0) if kind == TIFF_SHORT and count == 1 else \
                struct.pack("<I", value)
            out += struct.pack("<HHI", tag, kind, count) + packed
        link = len(out)
        out += b"\0\0\0\0"
    return bytes(out)


def png_chunk(kind: bytes, data: bytes) -> bytes:
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_file(width: int, height: int, depth: int, colour_type: int, raw: bytes,
             chunks: Sequence[Tuple[bytes, bytes]] = (), level: int = 9) -> bytes:
    """A PNG of the given IHDR fields whose image data is ``raw`` (every row with its filter
    byte) compressed at ``level``, with ``chunks`` (kind, data) before the image data."""
    header = png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type,
                                            0, 0, 0))
    middle = b"".join(png_chunk(kind, data) for kind, data in chunks)
    return (b"\x89PNG\r\n\x1a\n" + header + middle + png_chunk(b"IDAT", zlib.compress(raw, level))
            + png_chunk(b"IEND", b""))


# ---- kqbmp ----

class Kqbmp:
    """kqbmp as a command (a list, so that "wine kqbmp.exe" runs too), run with an expected
    exit status."""

    def __init__(self, command: Union[str, Sequence[str]]) -> None:
        self.command = [command] if isinstance(command, (str, os.PathLike)) else list(command)
        self.command = [str(part) for part in self.command]

    def __call__(self, *args: object, status: Optional[int] = 0,
                 env: Optional[Dict[str, str]] = None, stdin: Optional[bytes] = None,
                 text: bool = True, cwd: Optional[Path] = None) -> subprocess.CompletedProcess:
        """The run of kqbmp with ``args``; an AssertionError unless it exits with ``status``
        (None: any)."""
        done = subprocess.run([*self.command, *map(str, args)], capture_output=True, env=env,
                              input=stdin if not text or stdin is None else stdin.decode(),
                              encoding="utf-8" if text else None,
                              errors="surrogateescape" if text else None, cwd=cwd)
        if status is not None and done.returncode != status:
            stderr = done.stderr if text else done.stderr.decode("utf-8", "replace")
            raise AssertionError(f"kqbmp {' '.join(map(str, args))} exited {done.returncode}, "
                                 f"not {status}: {stderr}")
        return done


class FolderCase(unittest.TestCase):
    """A test case with a temporary folder of its own, ``self.dir``, gone after each test."""

    def setUp(self) -> None:
        self.folder = tempfile.TemporaryDirectory()
        self.dir = Path(self.folder.name)

    def tearDown(self) -> None:
        self.folder.cleanup()
