#!/usr/bin/env python3
"""Checks the findings against what a reader of other programs shows: for every BMP file under
a folder (the public test images), the library's reading (kqbitmapio.read, pixels in colour)
is compared with Pillow's, and the file's findings (kqbitmapio.check) are listed beside the
verdict. A file is right when it has findings exactly when the two readings differ.

    scripts/findings_against_pillow.py [FOLDER]    (default ../shared/bmpsuite)

Pixels the library's run-length expansion never reaches are left as the block held them; the
library is read into blocks filled with zeros, which is what other programs show there. Exit
status 1 when a file's findings and its verdict disagree.
"""

from __future__ import annotations

import ctypes
import sys
from pathlib import Path
from typing import Optional, Tuple

import numpy as np
from PIL import Image

import kqbitmapio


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
                          else "same pixels")


def zero_filled_blocks() -> None:
    fill = getattr(ctypes.CDLL(kqbitmapio._abi.library().path),
                   "KqwFillUninitialisedBlocksWith", None)
    if fill is not None:
        fill.argtypes = (ctypes.c_int,)
        fill(0)


def main() -> int:
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else "../shared/bmpsuite")
    zero_filled_blocks()
    disagreements = 0
    for path in sorted(folder.rglob("*.bmp")):
        differs, how = verdict(path)
        try:
            codes = sorted({f.code for f in kqbitmapio.check(path)})
        except kqbitmapio.KqError as error:
            codes = [f"not a page file ({error.name})"]
        right = bool(codes) == differs or how == "both refuse"
        disagreements += not right
        print(f"{'ok ' if right else 'BAD'} {path.relative_to(folder)}: {how}; "
              f"{', '.join(codes) or 'no finding'}")
    print(f"{disagreements} disagreement(s)")
    return 1 if disagreements else 0


if __name__ == "__main__":
    sys.exit(main())
