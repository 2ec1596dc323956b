# SPDX-License-Identifier: MIT
"""The public BMP test images: every page that the library and Pillow both read comes out the
same, pixel by pixel, through to_pil() and through to_numpy(). Run-length pages follow this
library's expansion, so they are judged by the BMP file kqbmp read writes of them."""

from __future__ import annotations

import ctypes
from contextlib import contextmanager
from pathlib import Path

import numpy as np
from PIL import Image

import kqbitmapio
from kqbitmapio import _format

BLACK = (0, 0, 0)


def _suite_pages(suite: Path):
    """(name, file bytes, our page, Pillow's image) for every file both read."""
    for path in sorted(suite.rglob("*.bmp")):
        try:
            page = kqbitmapio.read(path)
            theirs = Image.open(path)
            theirs.load()
        except (kqbitmapio.KqError, OSError, ValueError, Image.DecompressionBombError):
            continue
        yield path.relative_to(suite).as_posix(), path, page, theirs


def _header(data: bytes) -> dict:
    off_bits = _format.FILE_HEADER.unpack_from(data)[4]
    size, width, height, _, bits, compression, _, _, _, colours, _ = \
        _format.INFO_HEADER.unpack_from(data, _format.FILE_HEADER_SIZE)
    return dict(off_bits=off_bits, size=size, width=width, height=height, bits=bits,
                compression=compression, colours=colours)


def _laid_out_as_read(data: bytes) -> bool:
    """Whether the rows sit where this library takes them, right after the colour table (it
    does not use bfOffBits), and the file holds them all."""
    h = _header(data)
    if h["size"] < 40 or h["compression"] != 0:
        return False
    if h["bits"] == 1:
        table = _format.BILEVEL_PALETTE_SIZE  # the bilevel reader takes two entries
    else:
        table = _format.PALETTE_ENTRY_SIZE * _format.file_table_entries(h["bits"], h["colours"])
    start = _format.FILE_HEADER_SIZE + h["size"] + table
    rows = _format.dib_row_bytes(h["width"], h["bits"]) * abs(h["height"])
    return h["off_bits"] == start and len(data) >= start + rows


def _palette(data: bytes) -> list:
    at = _format.FILE_HEADER_SIZE + _header(data)["size"]
    return [(data[at + 4 * i + 2], data[at + 4 * i + 1], data[at + 4 * i]) for i in range(2)]


def _ours_as_rgb(page: kqbitmapio.Page) -> tuple:
    """to_numpy() in colours: bilevel black on white, indices through the palette, 24 bits as
    they are; with where the colour is known (an index past the palette has none)."""
    pixels = page.to_numpy()
    if page.form == "bilevel":
        rgb = np.where(pixels[..., None], 0, 255).astype(np.uint8).repeat(3, axis=2)
        return rgb, np.ones(pixels.shape, bool)
    if page.palette is None:
        return pixels, np.ones(pixels.shape[:2], bool)
    table = np.zeros((256, 3), np.uint8)
    table[: len(page.palette[:256])] = page.palette[:256]
    return table[pixels], pixels < len(page.palette)


def _theirs_as_rgb(theirs: Image.Image, page: kqbitmapio.Page, data: bytes) -> np.ndarray:
    rgb = np.asarray(theirs.convert("RGB"))
    if page.form != "bilevel":
        return rgb
    # A set bit is black: entry 0 when entry 0 is black, entry 1 otherwise.
    entries = _palette(data)
    ink = entries[0] if entries[0] == BLACK else entries[1]
    black = (rgb == np.array(ink, np.uint8)).all(axis=2)
    return np.where(black[..., None], 0, 255).astype(np.uint8).repeat(3, axis=2)


def _differences(page: kqbitmapio.Page, expected: np.ndarray, where=None) -> list:
    """Which of to_pil() and to_numpy() differ from the expected colours (where ``where``)."""
    through_numpy, known = _ours_as_rgb(page)
    where = known | True if where is None else where
    through_pil = np.asarray(page.to_pil().convert("RGB"))
    if through_pil.shape != expected.shape or through_numpy.shape != expected.shape:
        return ["size"]
    found = []
    for way, ours, compared in (("to_pil", through_pil, where),
                                ("to_numpy", through_numpy, known & where)):
        if not np.array_equal(ours[compared], expected[compared]):
            found.append(way)
    return found


def test_plain_pages_equal_pillows_decoding(suite):
    compared, mismatches = set(), []
    for name, path, page, theirs in _suite_pages(suite):
        data = path.read_bytes()
        if not _laid_out_as_read(data):
            continue
        compared.add(name)
        for way in _differences(page, _theirs_as_rgb(theirs, page, data)):
            mismatches.append(f"{name} through {way}")
    assert mismatches == []
    # Every depth and both row orders took part.
    assert {"g/pal1.bmp", "g/pal1bg.bmp", "g/pal1wb.bmp", "g/pal4.bmp", "g/pal8.bmp",
            "g/pal8topdown.bmp", "g/pal8w125.bmp", "g/rgb24.bmp", "g/pal8v5.bmp"} <= compared


@contextmanager
def _uninitialised_blocks_filled_with(hooks: ctypes.CDLL, byte: int):
    fill = hooks.KqwFillUninitialisedBlocksWith
    fill.argtypes = (ctypes.c_int,)
    fill(byte)
    try:
        yield
    finally:
        fill(-1)


def test_run_length_pages_equal_what_kqbmp_read_writes(suite, kqbmp, tmp_path, platform_hooks):
    compared, mismatches = set(), []
    for name, path, page, _ in _suite_pages(suite):
        h = _header(path.read_bytes())
        if h["compression"] == 0 or h["bits"] not in (4, 8):
            continue
        # Pixels the runs never reach hold whatever the block held; two reads into blocks
        # filled differently tell them apart, and only the others are compared.
        with _uninitialised_blocks_filled_with(platform_hooks, 0x00):
            page = kqbitmapio.read(path)
        with _uninitialised_blocks_filled_with(platform_hooks, 0xFF):
            reached = page.to_numpy() == kqbitmapio.read(path).to_numpy()
        written = tmp_path / "written.bmp"
        kqbmp("read", str(path), "-o", str(written), "--quiet")
        with Image.open(written) as reference:
            expected = np.asarray(reference.convert("RGB"))
        compared.add(name)
        mismatches += [f"{name} through {way}" for way in _differences(page, expected, reached)]
    assert mismatches == []
    assert {"g/pal4rle.bmp", "g/pal8rle.bmp", "q/pal4rlecut.bmp", "q/pal8rletrns.bmp"} <= compared
