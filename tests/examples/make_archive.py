#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a folder of page containers of text pages, the page kinds taking turns, for the Dask
recipe: its test's archive, or A4 pages at 300 dpi to measure what a page costs.

    python3 tests/examples/make_archive.py FOLDER --kqbmp PREFIX/bin/kqbmp [--containers N] [--a4]

Run it with Debian's Python (numpy, Pillow) from the checkout.
"""

from __future__ import annotations

import argparse
import sys
import tempfile
from pathlib import Path
from typing import List, Sequence

TEST_BUILDERS = str(Path(__file__).resolve().parents[2] / "tests" / "support")  # kqtest
if TEST_BUILDERS not in sys.path:
    sys.path.append(TEST_BUILDERS)

import text_pages  # noqa: E402  (needs the path above)
from kqtest import Kqbmp  # noqa: E402

# Pixels at 300 dpi: A4 and one more column, so that no row fills its bytes exactly (and
# because the tests' BMP writer cannot yet pack an even width of 4-bit pixels).
A4 = (2481, 3508)


def write_archive(folder: Path, count: int, kqbmp: Path, a4: bool = False) -> List[Path]:
    """``count`` containers box-01.kq, ... of one to three pages each: small pages of one line,
    or A4 pages of the known text."""
    folder.mkdir(parents=True, exist_ok=True)
    kinds = text_pages.KINDS
    made = []
    with tempfile.TemporaryDirectory() as scratch:
        for number in range(1, count + 1):
            bmps: List[Path] = []
            for page in range(1, 2 + number % 3):
                kind = kinds[(number + 3 * page) % len(kinds)]
                heading = f"Container {number}, page {page}. {kind.says}"
                if a4:
                    grey = text_pages.render("\n\n".join([heading] + [text_pages.TEXT] * 3),
                                             width=A4[0], height=A4[1])
                else:
                    grey = text_pages.render(heading, width=1201, margin=40)
                bmps.append(Path(scratch) / f"{number:03}-{page}.bmp")
                text_pages.write_bmp(bmps[-1], kind, grey)
            made.append(folder / f"box-{number:02}.kq")
            Kqbmp(kqbmp)("pack", "-o", made[-1], *bmps)
    return made


def main(arguments: Sequence[str]) -> int:
    parser = argparse.ArgumentParser(description="A folder of page containers of text pages.")
    parser.add_argument("folder", type=Path)
    parser.add_argument("--kqbmp", type=Path, required=True, help="the kqbmp that packs them")
    parser.add_argument("--containers", type=int, default=50)
    parser.add_argument("--a4", action="store_true", help="A4 pages at 300 dpi, not one line")
    options = parser.parse_args(arguments)
    made = write_archive(options.folder, options.containers, options.kqbmp, options.a4)
    print(f"{len(made)} containers in {options.folder}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
