# SPDX-License-Identifier: MIT
"""RLE8 and RLE4 data of pixel rows, as a plain BMP file stores it.

Repeats of three pixels or more become encoded runs, the pixels between them absolute runs
(three pixels or more; shorter stretches are encoded runs of one pixel). Every row holds exactly
its width in pixels and ends with an end of line, the last one followed by an end of bitmap:
data that reads alike in this library and in other programs.
"""

from __future__ import annotations

from typing import Iterator, List, Tuple

import numpy as np

END_OF_LINE = b"\x00\x00"
END_OF_BITMAP = b"\x00\x01"
LONGEST = 255  # pixels in one run


def encode(pixels: np.ndarray, bits: int) -> bytes:
    """The run-length data of ``pixels`` (indices, top row first), bottom row first."""
    if bits not in (4, 8):
        raise ValueError(f"run-length data has 4 or 8 bits, not {bits}")
    out = bytearray()
    for row in pixels[::-1]:
        out += _row(row.astype(np.uint8), bits) + END_OF_LINE
    return bytes(out + END_OF_BITMAP)


def _runs(row: np.ndarray) -> Iterator[Tuple[int, int, int]]:
    """(start, length, value) of each stretch of equal pixels."""
    edges = np.flatnonzero(np.diff(row)) + 1
    starts = np.concatenate(([0], edges))
    ends = np.concatenate((edges, [len(row)]))
    for start, end in zip(starts.tolist(), ends.tolist()):
        yield start, end - start, int(row[start])


def _row(row: np.ndarray, bits: int) -> bytes:
    out = bytearray()
    loose: List[int] = []  # pixels of short stretches, waiting for an absolute run
    for _, length, value in _runs(row):
        if length < 3:
            loose += [value] * length
            continue
        out += _absolute(loose, bits)
        loose = []
        while length:
            count = min(length, LONGEST)
            out += bytes((count, value * 0x11 if bits == 4 else value))
            length -= count
    return bytes(out + _absolute(loose, bits))


def _absolute(pixels: List[int], bits: int) -> bytes:
    out = bytearray()
    for at in range(0, len(pixels), LONGEST):
        chunk = pixels[at:at + LONGEST]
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
