# SPDX-License-Identifier: MIT
"""The facts of the BMP format and the page container, for Python: the same facts as the
library's format core (src/format/bmp_format.h, container_format.h), which a test holds them
to. Only facts: pages are read through the exports."""

from __future__ import annotations

import struct
from typing import Dict, Tuple

FILE_HEADER = struct.Struct("<HIHHI")  # BITMAPFILEHEADER
INFO_HEADER = struct.Struct("<IiiHHIIiiII")  # BITMAPINFOHEADER
FILE_HEADER_SIZE = FILE_HEADER.size
INFO_HEADER_SIZE = INFO_HEADER.size
BMP_HEADERS_SIZE = FILE_HEADER_SIZE + INFO_HEADER_SIZE
PALETTE_ENTRY_SIZE = 4  # RGBQUAD: blue, green, red, reserved
BILEVEL_PALETTE_ENTRIES = 2
BILEVEL_PALETTE_SIZE = BILEVEL_PALETTE_ENTRIES * PALETTE_ENTRY_SIZE

FILE_HEADER_FIELDS: Dict[str, int] = {
    "bfType": 0, "bfSize": 2, "bfReserved1": 6, "bfReserved2": 8, "bfOffBits": 10}
INFO_HEADER_FIELDS: Dict[str, int] = {
    "biSize": 0, "biWidth": 4, "biHeight": 8, "biPlanes": 12, "biBitCount": 14,
    "biCompression": 16, "biSizeImage": 20, "biXPelsPerMeter": 24, "biYPelsPerMeter": 28,
    "biClrUsed": 32, "biClrImportant": 36}
RGB_QUAD_FIELDS: Dict[str, int] = {"blue": 0, "green": 1, "red": 2, "reserved": 3}

BM_SIGNATURE = 0x4D42  # b"BM" read little-endian
BM = b"BM"
BI_RGB, BI_RLE8, BI_RLE4, BI_BITFIELDS, BI_ALPHABITFIELDS = 0, 1, 2, 3, 6

PAGE_MARK = b"Tessalinko\0"
PAGE_MARK1 = b"Tessalinko1"
PAGE_MARK_SIZE = len(PAGE_MARK)
PAGE_MARKS = (PAGE_MARK, PAGE_MARK1)
# A colour page's table and pixels lie this much further on than in a plain file.
CONTAINER_COLOUR_GAP = 14
MOST_CONTAINER_PAGES = 0xFFFF
# A group of three stored 24-bit bytes is delivered as stored[order[0]], stored[order[1]],
# stored[order[2]]; a writer stores stored[i] = source[order[i]]. Indexed by whether the
# file's first mark is PAGE_MARK1.
GROUP_READ_ORDER: Tuple[Tuple[int, int, int], ...] = ((0, 2, 1), (1, 2, 0))
GROUP_STORE_ORDER: Tuple[Tuple[int, int, int], ...] = ((0, 2, 1), (2, 0, 1))


def dib_row_bytes(width: int, bit_count: int) -> int:
    """A DIB row: ``bit_count`` bits a pixel, padded to 32 bits."""
    return (width * bit_count + 31) // 32 * 4


def bilevel_row_bytes(width: int) -> int:
    """A row of the bilevel form the library hands over: padded to 16 bits."""
    return (width + 15) // 16 * 2


def default_table_entries(bit_count: int) -> int:
    """The entries a colour table holds when biClrUsed is 0."""
    return 1 << bit_count if bit_count <= 8 else 0


def file_table_entries(bit_count: int, clr_used: int) -> int:
    """The entries a file stores before its pixels: biClrUsed when set, else the default."""
    return clr_used if clr_used != 0 else default_table_entries(bit_count)


def block_table_entries(bit_count: int, clr_used: int) -> int:
    """The entries of the table in a DIB the library hands over: the file's, in 16 bits."""
    return 0 if bit_count > 8 else file_table_entries(bit_count, clr_used) & 0xFFFF


def _signed32(value: int) -> int:
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value & 0x80000000 else value


def dots_per_inch(pixels_per_metre: int) -> int:
    """Dots per inch as the library reads pixels per metre: (value + 1) * 254 / 10000 in
    32-bit two's-complement arithmetic, truncated toward zero, kept to its low 16 bits."""
    product = _signed32((pixels_per_metre + 1) * 254)
    dots = abs(product) // 10000 * (-1 if product < 0 else 1)
    return dots & 0xFFFF


def pixels_per_metre_read_as(dpi: int) -> int:
    """The fewest pixels per metre that the library reads back as ``dpi``."""
    return dpi * 10000 // 254


def store_group_order(rows: bytearray, stride: int, mark1: bool = False) -> None:
    """Stores every whole group of three bytes of each row of ``rows`` so that a container
    whose first mark is PAGE_MARK (PAGE_MARK1 when ``mark1``) reads them back as they were."""
    order = GROUP_STORE_ORDER[1 if mark1 else 0]
    for start in range(0, len(rows), stride):
        for at in range(start, start + stride - 2, 3):
            group = rows[at:at + 3]
            rows[at:at + 3] = bytes(group[i] for i in order)
