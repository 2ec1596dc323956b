#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints the text of every page of BMP files and page containers: each page read with
kqbitmapio and handed to GNU Ocrad's command line (Debian: ocrad) as a PNM picture on its
standard input. The output is the one examples/ocr-host prints for the same files.

    python3 ocr_pages.py [--pictures DIR] FILE...

--pictures writes the picture the engine got for each page as DIR/NAME.page-N.pnm.

The picture Ocrad gets is the one the C++ host builds: a bilevel page as a bitmap (PBM), a 4-
or 8-bit page through its colour table as grey levels (PGM) when every entry is grey and as
red, green, blue (PPM) otherwise, a 24-bit page as RGB (PPM).
"""

from __future__ import annotations

import argparse
import io
import subprocess
import sys
from pathlib import Path
from typing import List, Optional, Sequence

import numpy as np
from PIL import Image

import kqbitmapio

OCRAD = ("ocrad", "--format=utf8", "-")  # text in UTF-8; the picture on standard input


def engine_picture(page: kqbitmapio.Page) -> Image.Image:
    """The page as the picture Ocrad takes: mode "1", "L" or "RGB"."""
    if page.form == "bilevel" or page.bit_count == 24:
        return page.to_pil()
    # An index past the end of the colour table reads as black, as in the C++ host.
    table = np.zeros((256, 3), dtype=np.uint8)
    entries = (page.palette or [])[: 1 << page.bit_count]
    if entries:
        table[: len(entries)] = entries
    pixels = table[page.to_numpy()]
    if all(red == green == blue for red, green, blue in entries):
        return Image.fromarray(np.ascontiguousarray(pixels[:, :, 0]), "L")
    return Image.fromarray(pixels, "RGB")


def pnm_bytes(picture: Image.Image) -> bytes:
    """Pillow writes a PBM for mode "1", a PGM for "L" and a PPM for "RGB"."""
    out = io.BytesIO()
    picture.save(out, "PPM")
    return out.getvalue()


def recognise(page: kqbitmapio.Page, picture_path: Optional[Path] = None) -> str:
    """Ocrad's text of the page, as the ocrad command prints it; the picture it got is written
    to ``picture_path`` if given."""
    picture = pnm_bytes(engine_picture(page))
    if picture_path is not None:
        picture_path.write_bytes(picture)
    done = subprocess.run(OCRAD, input=picture, capture_output=True, check=True)
    return done.stdout.decode("utf-8")


def heading(path: str, page: kqbitmapio.Page, page_count: int) -> str:
    return (f"== {path} page {page.page} of {page_count} ({page.form}, {page.bit_count} bit, "
            f"{page.width} x {page.height}, {page.dpi[0]} dpi)\n")


def main(arguments: Sequence[str]) -> int:
    parser = argparse.ArgumentParser(description="Prints the text of every page.")
    parser.add_argument("--pictures", type=Path, help="writes the engine's pictures here")
    parser.add_argument("files", nargs="+", metavar="FILE")
    options = parser.parse_args(arguments)
    failed: List[str] = []
    for path in options.files:
        try:
            page_count = kqbitmapio.info(path).page_count
            for page in kqbitmapio.pages(path):
                picture = (options.pictures / f"{Path(path).name}.page-{page.page}.pnm"
                           if options.pictures else None)
                sys.stdout.write(heading(path, page, page_count) + recognise(page, picture))
                sys.stdout.flush()
        except (kqbitmapio.KqError, subprocess.CalledProcessError) as error:
            print(f"ocr_pages.py: {error}", file=sys.stderr)
            failed.append(path)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
