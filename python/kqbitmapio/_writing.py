# SPDX-License-Identifier: MIT
"""Page containers written from Pillow images, laid out as the library reads them.

Each page is an 11-byte page mark and a BMP file: a 1-bit page's two palette entries and rows
follow its info header; a 4-, 8- or 24-bit page's colour table and rows lie 14 bytes further
on. Rows are stored top row first, each padded to 32 bits, and the whole groups of three bytes
of a 24-bit row in the order the file's first mark asks, so that the library gives back the
image's own pixels.
"""

from __future__ import annotations

import math
from numbers import Real
from typing import Iterable, List, Sequence, Tuple

from PIL import Image

from ._format import (BILEVEL_PALETTE_ENTRIES, BM_SIGNATURE, CONTAINER_COLOUR_GAP, FILE_HEADER,
                      INFO_HEADER, PAGE_MARK, dib_row_bytes, pixels_per_metre_read_as,
                      store_group_order)


def container_bytes(images: Iterable[Image.Image], dpi: Sequence[float] = ()) -> bytes:
    """The container of ``images``, one page each. ``dpi`` is every page's resolution, given
    as Pillow gives it; otherwise each image's ``info["dpi"]``, else 72."""
    return b"".join(PAGE_MARK + page_file(image, dpi) for image in images)


def page_file(image: Image.Image, dpi: Sequence[float] = ()) -> bytes:
    """One page's BMP file. Raises ValueError for an image the library cannot read back as it
    is: transparency, more than 8 bits a sample, a size outside 1 to 65535, or a resolution
    that does not round to 1 to 65535 dpi."""
    width, height = image.size
    if not (1 <= width <= 0xFFFF and 1 <= height <= 0xFFFF):
        raise ValueError(f"a page is 1 to 65535 pixels each way, not {width} x {height}")
    bits, table, rows = _pixels(image)
    resolution = tuple(dpi) or image.info.get("dpi") or (72, 72)
    ppm = [_pixels_per_metre(_storable_dpi(value)) for value in resolution[:2]]
    gap = CONTAINER_COLOUR_GAP if bits > 1 else 0
    off_bits = FILE_HEADER.size + INFO_HEADER.size + gap + len(table)
    info = INFO_HEADER.pack(INFO_HEADER.size, width, height, 1, bits, 0, len(rows), ppm[0],
                            ppm[1], len(table) // 4 if bits != 1 else BILEVEL_PALETTE_ENTRIES, 0)
    header = FILE_HEADER.pack(BM_SIGNATURE, off_bits + len(rows), 0, 0, off_bits)
    return header + info + bytes(gap) + table + rows


def _storable_dpi(dpi: object) -> int:
    """The resolution as the page stores it: the nearest whole dots per inch, which the
    library reads back only from 1 to 65535."""
    if isinstance(dpi, bool) or not isinstance(dpi, Real) or not math.isfinite(dpi):
        raise ValueError(f"a resolution is a number of dots per inch, not {dpi!r}")
    nearest = int(round(dpi))
    if not 1 <= nearest <= 0xFFFF:
        raise ValueError(f"a page holds a resolution of 1 to 65535 dpi, not {dpi!r}")
    return nearest


def _pixels_per_metre(dpi: float) -> int:
    """Pixels per metre that the library's conversion turns back into ``dpi``."""
    return pixels_per_metre_read_as(int(round(dpi)))


def _pixels(image: Image.Image) -> Tuple[int, bytes, bytes]:
    """Depth, colour table and rows (top first, padded) of ``image``."""
    if "transparency" in image.info or image.mode in ("RGBA", "LA", "PA", "La", "RGBa"):
        raise ValueError(f"a {image.mode} image with transparency; lay it over a background "
                         "first (Image.alpha_composite, or convert('RGB'))")
    if image.mode == "1":
        return 1, _entries([(0, 0, 0), (255, 255, 255)]), _rows(image.tobytes("raw", "1"),
                                                                 (image.width + 7) // 8, 1, image)
    if image.mode == "L":
        grey = [(v, v, v) for v in range(256)]
        return 8, _entries(grey), _rows(image.tobytes(), image.width, 8, image)
    if image.mode == "P":
        flat = image.getpalette() or []
        colours = [tuple(flat[i:i + 3]) for i in range(0, len(flat), 3)][:256]
        return 8, _entries(colours), _rows(image.tobytes(), image.width, 8, image)
    if image.mode == "RGB":
        rows = bytearray(_rows(image.tobytes("raw", "BGR"), 3 * image.width, 24, image))
        store_group_order(rows, dib_row_bytes(image.width, 24))
        return 24, b"", bytes(rows)
    raise ValueError(f"a {image.mode} image; the library reads 1-bit, grey, palette and RGB "
                     "pages (convert it first)")


def _entries(colours: List[Tuple[int, ...]]) -> bytes:
    return b"".join(bytes((blue, green, red, 0)) for red, green, blue in colours)


def _rows(data: bytes, row_bytes: int, bits: int, image: Image.Image) -> bytes:
    stride = dib_row_bytes(image.width, bits)
    fill = bytes(stride - row_bytes)
    return b"".join(data[at:at + row_bytes] + fill for at in range(0, len(data), row_bytes))
