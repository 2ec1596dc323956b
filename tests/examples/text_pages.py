# SPDX-License-Identifier: MIT
"""Pages of a known text, rendered at 300 dpi in DejaVu Sans (Debian: fonts-dejavu-core) with
Pillow, as every kind of page the library reads.

Each kind gives two things: the source picture, which the engine reads straight from a PNM
file, and the plain BMP file that holds the same pixels, which the engine gets through the
library.
"""

from __future__ import annotations

from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Dict, List, Sequence, Tuple

import numpy as np
from PIL import Image, ImageDraw, ImageFont

from kqtest import bmp_bytes, rle_encode

FONT = Path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
DPI = 300
PIXELS_PER_METRE = 11811  # 300 dpi
POINTS = 11
PAGE_WIDTH = 2481  # A4 at 300 dpi, one more so that no row fills its bytes exactly
MARGIN = 150

TEXT = """\
Every page of an archive passes through the same few steps. The file is opened, its pages \
are counted, and each page is read into memory blocks that the host owns. The host then hands \
the pixels to a recognition engine and keeps the text it returns.

A page container holds many pages one after another. Each page begins with a short mark and \
is followed by a complete picture file, so that a scanner can append pages as it goes and a \
reader can walk from one page to the next without an index.

Pages come in several kinds: bilevel rows for text scanned in black and white, grey levels \
and tinted palettes of sixteen or two hundred and fifty six entries, run-length data, and full \
colour. Each kind must give the engine the very same picture, whatever way it was stored."""

RGB = Tuple[int, int, int]
PAPER = np.array((247, 240, 220))
INK = np.array((25, 45, 120))
WHITE, BLACK = (255, 255, 255), (0, 0, 0)


def lines_of(text: str, font: ImageFont.FreeTypeFont, width: int) -> List[str]:
    """The text's paragraphs wrapped to ``width`` pixels, an empty line between them."""
    lines: List[str] = []
    for paragraph in text.split("\n\n"):
        if lines:
            lines.append("")
        line = ""
        for word in paragraph.split():
            candidate = f"{line} {word}" if line else word
            if line and font.getlength(candidate) > width:
                lines.append(line)
                candidate = word
            line = candidate
        lines.append(line)
    return lines


def render(text: str, width: int = PAGE_WIDTH, margin: int = MARGIN,
           height: int = 0) -> np.ndarray:
    """The text in black on white, antialiased: grey levels (height, width), top row first; at
    least ``height`` rows, more if the text needs them."""
    font = ImageFont.truetype(str(FONT), round(POINTS * DPI / 72))
    lines = lines_of(text, font, width - 2 * margin)
    line_height = round(font.size * 1.5)
    height = max(height, 2 * margin + line_height * len(lines) + 1)
    image = Image.new("L", (width, height), 255)
    draw = ImageDraw.Draw(image)
    for number, line in enumerate(lines):
        draw.text((margin, margin + number * line_height), line, font=font, fill=0)
    return np.asarray(image)


def tinted(lightness: np.ndarray) -> np.ndarray:
    """Ink blended into paper by lightness (0 ink, 1 paper), as red, green, blue."""
    return np.rint(INK + (PAPER - INK) * lightness[..., None]).astype(np.uint8)


# What a kind makes of the rendered grey levels: the BMP file's pixels (indices, or RGB), its
# colour table, and the source picture with the same pixels for the engine alone.
Made = Tuple[np.ndarray, Sequence[RGB], Image.Image]


@dataclass(frozen=True)
class Kind:
    name: str
    says: str  # the page's first line, which tells the kinds' pages apart
    bits: int
    compression: int  # 0, 1 (RLE8) or 2 (RLE4)
    make: Callable[[np.ndarray], Made]


def _bilevel(grey: np.ndarray) -> Made:
    ink = grey < 128
    return ink.astype(np.uint8), [WHITE, BLACK], Image.fromarray(~ink)


def _levels(count: int, tint: bool) -> Callable[[np.ndarray], Made]:
    def make(grey: np.ndarray) -> Made:
        step = 255 // (count - 1)
        indices = np.rint(grey / step).astype(np.uint8)
        lightness = np.arange(count) / (count - 1)
        table = tinted(lightness) if tint else np.repeat(np.arange(count) * step, 3).reshape(-1, 3)
        table = table.astype(np.uint8)
        picture = table[indices]
        source = Image.fromarray(picture) if tint else Image.fromarray(picture[:, :, 0])
        return indices, [tuple(entry) for entry in table.tolist()], source
    return make


def _colour(grey: np.ndarray) -> Made:
    # A tint that drifts across the page, so that no two channels move alike.
    height, width = grey.shape
    rgb = tinted(grey / 255.0).astype(np.int16)
    rgb[:, :, 0] += (np.arange(width) * 40 // width).astype(np.int16)
    rgb[:, :, 2] -= (np.arange(height) * 30 // height)[:, None].astype(np.int16)
    rgb = np.clip(rgb, 0, 255).astype(np.uint8)
    return rgb, [], Image.fromarray(rgb)


KINDS = [
    Kind("1-bit", "One bit to a pixel, black on white.", 1, 0, _bilevel),
    Kind("4-bit grey", "Four bits to a pixel, sixteen grey levels.", 4, 0,
         _levels(16, tint=False)),
    Kind("4-bit palette", "Four bits to a pixel, sixteen tinted colours.", 4, 0,
         _levels(16, tint=True)),
    Kind("8-bit grey", "Eight bits to a pixel, a whole grey ramp.", 8, 0,
         _levels(256, tint=False)),
    Kind("8-bit palette", "Eight bits to a pixel, a whole tinted palette.", 8, 0,
         _levels(256, tint=True)),
    Kind("RLE4 palette", "Runs of four-bit pixels, sixteen tinted colours.", 4, 2,
         _levels(16, tint=True)),
    Kind("RLE8 grey", "Runs of eight-bit pixels, a whole grey ramp.", 8, 1,
         _levels(256, tint=False)),
    Kind("24-bit", "Full colour, red, green and blue in three bytes.", 24, 0, _colour),
]


def text_of(kind: Kind) -> str:
    return f"{kind.says}\n\n{TEXT}"


@dataclass(frozen=True)
class TextPage:
    kind: Kind
    bmp: Path     # the plain BMP file
    source: Path  # the same pixels as a PNM file, for the engine alone


def write_bmp(path: Path, kind: Kind, grey: np.ndarray, top_down: bool = False) -> Image.Image:
    """Writes the rendered page as a plain BMP file of the kind (its rows top row first, with a
    negative height, if ``top_down``); the source picture."""
    pixels, palette, source = kind.make(grey)
    data = rle_encode(pixels, kind.bits) if kind.compression else None
    path.write_bytes(bmp_bytes(pixels, kind.bits, palette, ppm=(PIXELS_PER_METRE,) * 2,
                               top_down=top_down, compression=kind.compression,
                               pixel_data=data))
    return source


def write_pages(folder: Path) -> Dict[str, TextPage]:
    """Every kind of page, its text rendered, as plain BMP files and PNM sources."""
    pages = {}
    for number, kind in enumerate(KINDS, 1):
        stem = f"{number}-{kind.name.replace(' ', '-')}"
        bmp = folder / f"{stem}.bmp"
        source = write_bmp(bmp, kind, render(text_of(kind)))
        suffix = {"1": ".pbm", "L": ".pgm", "RGB": ".ppm"}[source.mode]
        source_path = folder / f"{stem}{suffix}"
        source.save(source_path)
        pages[kind.name] = TextPage(kind, bmp, source_path)
    return pages
