# SPDX-License-Identifier: MIT
"""What the information query and a read give, as Python values."""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import TYPE_CHECKING, Any, List, Optional, Tuple

from . import _findings
from ._abi import FORM_BILEVEL, FORM_DIB, RawPage
from ._findings import Finding
from ._format import INFO_HEADER

if TYPE_CHECKING:
    import numpy
    from PIL import Image

RGB = Tuple[int, int, int]


@dataclass(frozen=True)
class Info:
    """What the information query tells of a file.

    ``kind`` is ``"bmp"`` or ``"container"``; ``width``, ``height``, ``bit_count`` and ``dpi``
    (horizontal, vertical) describe page 1, with width and height as the low 16 bits of the
    page's header fields.
    """

    kind: str
    page_count: int
    width: int
    height: int
    bit_count: int
    dpi: Tuple[int, int]


class LayoutError(ValueError):
    """A packed DIB whose pixel area is not rows of pixels this package can lay out."""


@dataclass(frozen=True)
class Page:
    """One page as a read delivered it; the pixels are a copy that belongs to Python.

    ``form`` is ``"bilevel"`` (1 bit, a set pixel black) or ``"dib"`` (4, 8 or 24 bits).
    ``palette`` lists the colour table of a 4- or 8-bit page as (red, green, blue) and is None
    for the other depths. ``page`` is the page read (1 for a plain BMP file). ``findings``
    lists where the library's reading of the page differs from what its file means (what other
    programs show), as ``kqbitmapio.check`` gives them.
    """

    form: str
    width: int
    height: int
    bit_count: int
    dpi: Tuple[int, int]
    page: int
    palette: Optional[List[RGB]] = field(repr=False)
    _data: bytes = field(repr=False)  # the pixel block as read
    _offset: int = field(repr=False)  # where in it the rows begin, each _stride bytes
    _stride: int = field(repr=False)
    _top_row_first: bool = field(repr=False)
    findings: Tuple[Finding, ...] = ()

    def to_numpy(self) -> "numpy.ndarray":
        """The pixels, top row first: bilevel ``bool`` (height, width), True for black; 4 and 8
        bits ``uint8`` colour indices (height, width); 24 bits ``uint8`` (height, width, 3) in
        red, green, blue order."""
        import numpy as np

        rows = np.frombuffer(self._data, dtype=np.uint8, count=self.height * self._stride,
                             offset=self._offset).reshape(self.height, self._stride)
        if not self._top_row_first:
            rows = rows[::-1]
        if self.form == "bilevel":
            pixels = np.unpackbits(rows, axis=1)[:, : self.width].astype(bool)
        elif self.bit_count == 4:
            nibbles = np.stack((rows >> 4, rows & 0x0F), axis=2)
            pixels = nibbles.reshape(self.height, 2 * self._stride)[:, : self.width]
        elif self.bit_count == 8:
            pixels = rows[:, : self.width]
        else:
            pixels = rows[:, : self.width * 3].reshape(self.height, self.width, 3)[:, :, ::-1]
        return np.ascontiguousarray(pixels)

    def __array__(self, dtype: Optional[Any] = None,
                  copy: Optional[bool] = None) -> "numpy.ndarray":
        """NumPy's array protocol: ``np.asarray(page)`` is ``page.to_numpy()``, as ``dtype``
        when given. The pixels are laid out from the read's block each time, so ``copy=False``
        (never copy) cannot be honoured and raises ValueError; ``copy=True`` gives an array of
        its own."""
        if copy is False:
            raise ValueError("a page's pixels are laid out from its block: they cannot be "
                             "given without a copy")
        pixels = self.to_numpy()
        if dtype is not None:
            pixels = pixels.astype(dtype, copy=False)
        return pixels.copy() if copy and not pixels.flags.owndata else pixels

    def to_pil(self) -> "Image.Image":
        """The page as a Pillow image: mode ``"1"`` for bilevel pages, ``"P"`` with the palette
        for 4 and 8 bits, ``"RGB"`` for 24 bits; ``info["dpi"]`` holds the resolution."""
        from PIL import Image

        mode, raw_mode = self._pil_modes()
        size = (self.width, self.height)
        if self.width == 0 or self.height == 0:
            image = Image.new(mode, size)
        else:
            row_step = 1 if self._top_row_first else -1
            rows = self._data[self._offset:self._offset + self.height * self._stride]
            image = Image.frombytes(mode, size, rows, "raw", raw_mode, self._stride, row_step)
        if self.palette is not None:
            image.putpalette(bytes(value for entry in self.palette[:256] for value in entry))
        image.info["dpi"] = self.dpi
        return image

    def _pil_modes(self) -> Tuple[str, str]:
        if self.form == "bilevel":
            return "1", "1;I"  # Pillow's 1 is white; ours is black
        return {4: ("P", "P;4"), 8: ("P", "P"), 24: ("RGB", "BGR")}[self.bit_count]


def page_from(raw: RawPage, in_container: bool) -> Page:
    """The Page of what a read left in the descriptor, for a page of a container or of a plain
    file. Raises LayoutError for a packed DIB whose pixel area is not rows of pixels."""
    dpi = (raw.x_res, raw.y_res)
    if raw.form == FORM_BILEVEL:
        if len(raw.block) < raw.row_bytes * raw.height:
            raise LayoutError("the bilevel block is shorter than its rows")
        if raw.row_bytes * 8 < raw.width:
            raise LayoutError("the bilevel rows are narrower than the page")
        return Page("bilevel", raw.width, raw.height, 1, dpi, raw.page, None, raw.block, 0,
                    raw.row_bytes, True)
    if raw.form != FORM_DIB:
        raise LayoutError(f"a page of form {raw.form}")
    return _dib_page(raw, dpi, in_container)


def _dib_page(raw: RawPage, dpi: Tuple[int, int], in_container: bool) -> Page:
    # The findings' view says which rows of the block are the page (a top-down page's are not
    # all of it) and in what order.
    result, view = _findings.view_dib(raw.block, raw.height, in_container)
    if result != _findings.VIEW_OK:
        raise LayoutError(_layout_refusal(result, raw.block))
    bits = view.bitCount
    block = raw.block
    # A compressed 24-bit page comes as stored, unexpanded: its bytes are shown as rows, those
    # the file did not hold blank.
    block = block.ljust(view.firstRowAt + view.stride * view.rows, b"\0")
    table = raw.block[INFO_HEADER.size:INFO_HEADER.size + 4 * view.tableEntries]
    palette = None if bits == 24 else [
        (table[at + 2], table[at + 1], table[at]) for at in range(0, len(table), 4)]
    return Page("dib", view.width, view.rows, bits, dpi, raw.page, palette, block,
                view.firstRowAt, view.stride, bool(view.topRowFirst))


def _layout_refusal(result: int, block: bytes) -> str:
    if result == _findings.VIEW_SHORT_HEADER:
        return "the packed DIB is shorter than its header"
    _, width, _, _, bits, compression, _, _, _, _, _ = INFO_HEADER.unpack_from(block)
    if result in (_findings.VIEW_DEPTH, _findings.VIEW_NEGATIVE_WIDTH):
        return f"a packed DIB of {bits} bits and width {width}"
    if result == _findings.VIEW_RUN_LENGTH:
        return f"holds {bits}-bit pixel data stored with compression {compression}"
    return "the packed DIB is shorter than its header says"
