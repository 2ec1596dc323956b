#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes the pages the JavaScript package and the viewer are tested on, and what reading them
must give, into FOLDER/manifest.json.

The pages are the Python package's own test pages (python/tests: the same builders and the
same samples), containers and run-length pages that kqbmp packs of them, hand-made pages with
findings, damaged files, and the repository's samples. What each must give comes from the
native build: its pixels from `kqbmp extract` (the PNGs turned into RGBA bytes, FOLDER/*.rgba),
its findings from `kqbmp check --json`, and its information, its forms and the sentences of
its failures from the Python package over the native library. FOLDER/thousand-pages.kq, a
container of 1,000 small pages, is there for the viewer alone.

    make_fixtures.py FOLDER KQBMP NATIVE_LIBRARY
"""

from __future__ import annotations

import json
import os
import shutil
import subprocess
import sys
from pathlib import Path
from typing import Any, Dict, List

ROOT = Path(__file__).resolve().parents[2]
sys.path[:0] = [str(ROOT / "python"), str(ROOT / "tests" / "support"),
                str(ROOT / "python" / "tests")]

from kqtest import bmp_bytes, random_pixels, write_bmp  # noqa: E402
from conftest import DPI, SAMPLES  # noqa: E402

import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402

BI_RLE8 = 1


def write_samples(folder: Path) -> List[str]:
    """The Python package's sample pages, as its tests write them."""
    names = []
    for seed, (name, (bits, width, height, palette, ppm, top_down)) in enumerate(SAMPLES.items()):
        pixels = random_pixels(seed, width, height, bits, len(palette) or None)
        write_bmp(folder / f"{name}.bmp", pixels, bits, palette, ppm=ppm, top_down=top_down)
        assert ppm[0] in DPI
        names.append(f"{name}.bmp")
    return names


def write_run_length_findings(folder: Path) -> str:
    """An RLE8 page whose first line ends two pixels short of its width: the library places the
    next line where the short one ended (finding rle-line-width)."""
    data = bytes([2, 5, 0, 0,          # two pixels of index 5, then an end of line
                  4, 7, 0, 0,          # a whole line of index 7
                  4, 1, 0, 1])         # a whole line of index 1, then the end of the bitmap
    palette = [(16 * i, 255 - 16 * i, 128) for i in range(16)]
    page = bmp_bytes(np.zeros((3, 4), np.uint8), 8, palette, compression=BI_RLE8,
                     pixel_data=data)
    (folder / "rle8-short-line.bmp").write_bytes(page)
    return "rle8-short-line.bmp"


def write_palette_index_findings(folder: Path) -> str:
    """An 8-bit page whose indices run past its colour table of 4 entries (finding
    palette-index): kqbmp's PNG shows those pixels black, and so must every other view."""
    pixels = np.array([[0, 1, 2, 3, 4, 5], [6, 7, 8, 9, 10, 255]], np.uint8)
    write_bmp(folder / "palette-index.bmp", pixels, 8,
              [(255, 0, 0), (0, 255, 0), (0, 0, 255), (9, 9, 9)])
    return "palette-index.bmp"


def pack(kqbmp: str, folder: Path, out: str, *sources: str, options: tuple = ()) -> str:
    subprocess.run([kqbmp, "pack", "-o", out, *options, *sources], cwd=folder, check=True)
    return out


def write_top_down_container(folder: Path, source: str) -> str:
    """A one-page container of a top-down plain file (kqbmp does not pack those): the page mark,
    the file with the 14-byte gap of a colour page after its info header, bfSize counting it."""
    plain = bytearray((folder / source).read_bytes())
    page = plain[:54] + bytes(14) + plain[54:]
    page[2:6] = len(page).to_bytes(4, "little")
    (folder / "top-down.kq").write_bytes(b"Tessalinko\0" + bytes(page))
    return "top-down.kq"


def write_damaged(folder: Path, source: str) -> List[str]:
    """A container cut short in its last page's pixels, one cut in its second page's headers,
    and a file that is no image."""
    whole = (folder / source).read_bytes()
    (folder / "cut-short.kq").write_bytes(whole[: len(whole) - 40])
    mark = 11
    first_page = mark + int.from_bytes(whole[mark + 2:mark + 6], "little")  # bfSize
    (folder / "damaged.kq").write_bytes(whole[: first_page + mark + 20])
    shutil.copy(ROOT / "samples" / "not-an-image.txt", folder / "not-an-image.txt")
    return ["cut-short.kq", "damaged.kq", "not-an-image.txt"]


def expected_pixels(kqbmp: str, folder: Path, name: str) -> Dict[int, Dict[str, Any]]:
    """Each page kqbmp extracts, as RGBA bytes in FOLDER/NAME.N.rgba."""
    out = folder / f"{name}.pages"
    shutil.rmtree(out, ignore_errors=True)
    subprocess.run([kqbmp, "extract", name, "-o", str(out), "--format", "png"], cwd=folder,
                   capture_output=True)
    pages = {}
    for png in sorted(out.glob("page-*.png")):
        number = int(png.stem.split("-")[1])
        with Image.open(png) as image:
            rgba = image.convert("RGBA")
        target = f"{name}.{number}.rgba"
        (folder / target).write_bytes(rgba.tobytes())
        pages[number] = {"rgba": target, "png": f"{name}.pages/{png.name}",
                         "width": rgba.width, "height": rgba.height}
    return pages


def error_of(call) -> Dict[str, Any]:
    import kqbitmapio
    try:
        call()
    except kqbitmapio.KqError as error:
        return {"code": error.code, "message": str(error)}
    raise AssertionError("no failure")


def describe(kqbmp: str, folder: Path, name: str) -> Dict[str, Any]:
    import kqbitmapio
    entry: Dict[str, Any] = {"name": name}
    checked = subprocess.run([kqbmp, "check", "--json", name], cwd=folder, capture_output=True,
                             text=True)
    entry["check"] = json.loads(checked.stdout)[0]
    try:
        facts = kqbitmapio.info(name)
    except kqbitmapio.KqError as error:
        entry["info"] = {"error": {"code": error.code, "message": str(error)}}
        return entry
    entry["info"] = {"kind": facts.kind, "pages": facts.page_count, "width": facts.width,
                     "height": facts.height, "depth": facts.bit_count, "xDpi": facts.dpi[0],
                     "yDpi": facts.dpi[1]}
    pixels = expected_pixels(kqbmp, folder, name)
    entry["pages"] = []
    for number in range(1, facts.page_count + 2):  # and one past the last
        try:
            page = kqbitmapio.read(name, page=number)
        except kqbitmapio.KqError as error:
            entry["pages"].append({"page": number,
                                   "error": {"code": error.code, "message": str(error)}})
            continue
        entry["pages"].append({
            "page": number, "form": page.form, "width": page.width, "height": page.height,
            "depth": page.bit_count, "xDpi": page.dpi[0], "yDpi": page.dpi[1],
            "findings": [f.__dict__ for f in page.findings], **pixels[number]})
    other = "dib" if facts.bit_count == 1 else "bilevel"
    entry["otherMode"] = {"mode": other}
    try:
        kqbitmapio.read(name, page=1, mode=other)
        entry["otherMode"]["reads"] = True
    except kqbitmapio.KqError as error:
        entry["otherMode"]["error"] = {"code": error.code, "message": str(error)}
    return entry


def main() -> None:
    folder, kqbmp, library = Path(sys.argv[1]).resolve(), str(Path(sys.argv[2]).resolve()), \
        sys.argv[3]
    os.environ["KQBITMAPIO_LIBRARY"] = str(Path(library).resolve())
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    os.chdir(folder)
    names = write_samples(folder)
    names.append(pack(kqbmp, folder, "samples.kq",
                      *(name for name in names if "top-down" not in name)))
    names.append(write_top_down_container(folder, "eight-bit-top-down.bmp"))
    names.append(pack(kqbmp, folder, "rle8.kq", "eight-bit.bmp", "rgb.bmp", options=("--rle",)))
    names.append(pack(kqbmp, folder, "rle4.kq", "four-bit.bmp",
                      options=("--rle", "--depth", "4")))
    names.append(write_run_length_findings(folder))
    names.append(write_palette_index_findings(folder))
    names += write_damaged(folder, "samples.kq")
    for sample in ("pages.kq", "pages-mark1.kq"):
        shutil.copy(ROOT / "samples" / sample, folder / sample)
        names.append(sample)
    manifest = [describe(kqbmp, folder, name) for name in names]
    # A long container for the viewer's thumbnails, outside the manifest: its pages are two of the
    # samples again and again.
    pack(kqbmp, folder, "thousand-pages.kq", *["rgb.bmp", "ink-black-first.bmp"] * 500)
    (folder / "manifest.json").write_text(json.dumps(manifest, indent=1) + "\n")


if __name__ == "__main__":
    main()
