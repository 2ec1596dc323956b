#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the findings against what a reader of other programs shows: for every BMP file under
a folder (the public test images), the library's reading (kqbitmapio.read, pixels in colour)
is compared with Pillow's, and the file's findings (kqbitmapio.check) are listed beside the
verdict. A file is right when it has findings exactly when the two readings differ.

    scripts/findings_against_pillow.py [--markdown] [FOLDER]    (default ../shared/bmpsuite)

--markdown prints the list as a Markdown table: each file, the two readings, its findings and
how the verdict was reached.

Pixels the library's run-length expansion never reaches are left as the block held them; the
library is read into blocks filled with zeros, which is what other programs show there (through
the build's libkqwin32_testing, which the script preloads). Exit status 1 when a file's
findings and its verdict disagree.
"""

from __future__ import annotations

import ctypes
import os
import sys
from pathlib import Path
from typing import List, Optional, Tuple

import numpy as np
from PIL import Image

import kqbitmapio
from kqbitmapio import _format


def ours(path: Path) -> Optional[np.ndarray]:
    """The library's reading in colour, or None when it refuses the page."""
    try:
        page = kqbitmapio.read(path)
    except kqbitmapio.KqError:
        return None
    pixels = page.to_numpy()
    if page.form == "bilevel":
        return np.where(pixels[..., None], 0, 255).astype(np.uint8).repeat(3, axis=2)
    if page.palette is None:
        return pixels
    table = np.zeros((256, 3), np.uint8)
    table[: len(page.palette[:256])] = page.palette[:256]
    return table[pixels]


def theirs(path: Path) -> Optional[np.ndarray]:
    try:
        with Image.open(path) as image:
            image.load()
            return np.asarray(image.convert("RGB"))
    except (OSError, ValueError, SyntaxError, Image.DecompressionBombError):
        return None


def our_reading(path: Path) -> str:
    """The library's reading in a few words: its size and depth, or its refusal."""
    try:
        page = kqbitmapio.read(path)
    except kqbitmapio.KqError as error:
        return f"refused ({error.name})"
    return f"{page.width} x {page.height}, {page.bit_count} bit"


def their_reading(path: Path) -> str:
    """Pillow's reading in a few words: its size and mode, or why it refuses."""
    try:
        with Image.open(path) as image:
            image.load()
            return f"{image.width} x {image.height}, {image.mode}"
    except (OSError, ValueError, SyntaxError, Image.DecompressionBombError) as error:
        return f"refused ({type(error).__name__})"


def as_the_format_means(path: Path) -> Optional[np.ndarray]:
    """The colour indices of a run-length page decoded as the BMP format means it (the
    findings library's own decoder, from bfOffBits on), or None for any other page."""
    data = path.read_bytes()
    if len(data) < _format.BMP_HEADERS_SIZE or data[:2] != _format.BM:
        return None
    start = _format.FILE_HEADER.unpack_from(data)[4]
    info_size, width, height, _, bits, compression, size, *_ = _format.INFO_HEADER.unpack_from(
        data, _format.FILE_HEADER_SIZE)
    if info_size < _format.INFO_HEADER_SIZE:
        return None
    if (bits, compression) not in ((8, 1), (4, 2)) or not 0 < width <= 0xFFFF or \
            not 0 < height <= 0xFFFF or start >= len(data):
        return None
    stream = data[start:start + size] if size else data[start:]
    decode = kqbitmapio._findings.load().KqfDecodeRunLength
    decode.restype = None
    decode.argtypes = (ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_uint32,
                       ctypes.c_uint32, ctypes.c_void_p)
    indices = (ctypes.c_uint8 * (width * height))()
    decode(stream, len(stream), bits, width, height, indices)
    return np.frombuffer(bytes(indices), np.uint8).reshape(height, width)


def against_the_meaning(path: Path) -> str:
    """For a run-length page both readers take: how many of its pixels each reads unlike the
    format's meaning, which tells which reader a difference belongs to."""
    meant = as_the_format_means(path)
    if meant is None:
        return ""
    try:
        library = kqbitmapio.read(path).to_numpy()
        with Image.open(path) as image:
            pillow = np.asarray(image) if image.mode == "P" else None
    except (kqbitmapio.KqError, OSError, ValueError):
        return ""
    if pillow is None or library.shape != meant.shape or pillow.shape != meant.shape:
        return ""
    ours_off, theirs_off = int((library != meant).sum()), int((pillow != meant).sum())
    text = f"; against the format's meaning the library reads {ours_off} " \
           f"pixel{'' if ours_off == 1 else 's'} otherwise, Pillow {theirs_off}"
    if theirs_off and not ours_off:
        text += " (Pillow 9.4 misreads the page)"
    return text


def verdict(path: Path) -> Tuple[bool, str]:
    """Whether the two readings differ, and how."""
    a, b = ours(path), theirs(path)
    if a is None and b is None:
        return False, "both refuse"
    if a is None:
        return True, "the library refuses, Pillow reads"
    if b is None:
        return True, "Pillow refuses, the library reads"
    if a.shape != b.shape:
        return True, f"sizes differ: {a.shape[1]} x {a.shape[0]} and {b.shape[1]} x {b.shape[0]}"
    reported = kqbitmapio.info(path)
    if (reported.width, reported.height) != (b.shape[1], b.shape[0]):
        return True, (f"the library reports {reported.width} x {reported.height}, Pillow reads "
                      f"{b.shape[1]} x {b.shape[0]}")
    wrong = int((a != b).any(axis=2).sum())
    return (wrong != 0), (f"{wrong} of {a.shape[0] * a.shape[1]} pixels differ" if wrong
                          else "same pixels") + against_the_meaning(path)


# The platform layer's test hooks, which the library never carries: the build's
# libkqwin32_testing, preloaded in front of it.
HOOKS = Path(__file__).resolve().parents[1] / "build/native/bin/libkqwin32_testing.so"


def zero_filled_blocks() -> None:
    fill = getattr(ctypes.CDLL(None), "KqwFillUninitialisedBlocksWith", None)
    if fill is None and HOOKS.is_file() and "LD_PRELOAD" not in os.environ:
        os.execve(sys.executable, [sys.executable, *sys.argv],
                  {**os.environ, "LD_PRELOAD": str(HOOKS)})
    if fill is not None:
        fill.argtypes = (ctypes.c_int,)
        fill(0)


def codes_of(path: Path) -> List[str]:
    try:
        return sorted({f.code for f in kqbitmapio.check(path)})
    except kqbitmapio.KqError as error:
        return [f"not a page file ({error.name})"]


def markdown_row(name: str, path: Path, how: str, codes: List[str], right: bool) -> str:
    found = ", ".join(f"`{code}`" for code in codes) or "none"
    decided = f"{how}: {'a finding stands' if codes else 'no finding'}"
    if not right:
        decided += " (DISAGREES)"
    return f"| {name} | {our_reading(path)} | {their_reading(path)} | {found} | {decided} |"


def main() -> int:
    arguments = sys.argv[1:]
    markdown = "--markdown" in arguments
    arguments = [a for a in arguments if a != "--markdown"]
    folder = Path(arguments[0] if arguments else "../shared/bmpsuite")
    zero_filled_blocks()
    disagreements = 0
    if markdown:
        print("| file | library's reading | Pillow's reading | findings | how decided |")
        print("|---|---|---|---|---|")
    for path in sorted(folder.rglob("*.bmp")):
        differs, how = verdict(path)
        codes = codes_of(path)
        right = bool(codes) == differs or how == "both refuse"
        disagreements += not right
        name = str(path.relative_to(folder))
        if markdown:
            print(markdown_row(name, path, how, codes, right))
        else:
            print(f"{'ok ' if right else 'BAD'} {name}: {how}; {', '.join(codes) or 'no finding'}")
    print(f"\n{disagreements} disagreement(s)" if markdown else f"{disagreements} disagreement(s)")
    return 1 if disagreements else 0


if __name__ == "__main__":
    sys.exit(main())
