#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""kqbmp.exe under wine against the Linux kqbmp: PNG and TIFF files that the Linux tool writes
through libpng and libtiff read by the Windows tool (through WIC) into the same pages, the
Windows tool's PNG and TIFF files read by the Linux tool pixel for pixel, and a three-page
Group 4 TIFF made by ImageMagick packed by the Windows tool and read back by the Linux one.

wine's TIFF encoder takes the Group 4 and Deflate options but stores the strips uncompressed,
where Windows compresses them: the compression of the Windows tool's TIFF files is not checked
here, only what they decode to.

    kqbmp_windows_test.py "WINE KQBMP.EXE" LINUX_KQBMP SAMPLES_DIR [unittest arguments]
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from typing import List

import numpy as np
from PIL import Image
from wine_session import WineSession

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kqtest import FolderCase, Kqbmp  # noqa: E402

WINDOWS: List[str] = []
LINUX: List[str] = []
SAMPLES = Path()
CONVERT = "/usr/bin/convert"  # Debian's ImageMagick, which writes TIFF through libtiff
RNG = np.random.default_rng(24)


def run(tool: List[str], *args: object) -> str:
    """stdout of `tool` with `args`, which must succeed."""
    return Kqbmp(tool)(*args).stdout


def summaries(tool: List[str], container: Path) -> List[str]:
    """What `read` says of every page: kind, size, depth and a fingerprint of the page's
    whole packed DIB or bilevel rows."""
    count = len(run(tool, "info", "--pages", container).splitlines()) - 1
    return [run(tool, "read", container, "-p", page).strip() for page in range(1, count + 1)]


def pixels(path: Path) -> np.ndarray:
    with Image.open(path) as image:
        return np.asarray(image.convert("RGB"))


class Case(FolderCase):

    def sources(self) -> Path:
        """A container of a bilevel, a grey, a 4-bit palette and a colour page, at several
        resolutions, packed by the Linux tool from PNG files."""
        palette = Image.fromarray(RNG.integers(0, 11, (13, 21)).astype(np.uint8), "P")
        palette.putpalette(list(RNG.integers(0, 256, 33)))
        pictures = [
            (Image.fromarray(RNG.integers(0, 2, (37, 203)).astype(bool)), (300, 300)),
            (Image.fromarray(RNG.integers(0, 256, (29, 37)).astype(np.uint8)), (200, 400)),
            (palette, (96, 96)),
            (Image.fromarray(RNG.integers(0, 256, (11, 17, 3)).astype(np.uint8)), (150, 150)),
        ]
        for i, (picture, dpi) in enumerate(pictures):
            picture.save(self.dir / f"source{i}.png", dpi=dpi)
        container = self.dir / "sources.kq"
        run(LINUX, "pack", "--depth", "4", "-o", container,
            *(self.dir / f"source{i}.png" for i in range(len(pictures))))
        return container


class BothWays(Case):
    def test_linux_files_read_on_windows_into_the_same_pages(self) -> None:
        container = self.sources()
        for fmt in ("png", "tiff"):
            with self.subTest(made_by=f"libpng and libtiff, {fmt}"):
                folder = self.dir / f"linux-{fmt}"
                run(LINUX, "extract", container, "-o", folder, "--format", fmt, "--quiet")
                files = sorted(folder.iterdir())
                run(WINDOWS, "pack", "--depth", "4", "-o", self.dir / "windows.kq", *files)
                run(LINUX, "pack", "--depth", "4", "-o", self.dir / "linux.kq", *files)
                self.assertEqual(summaries(LINUX, self.dir / "windows.kq"),
                                 summaries(LINUX, self.dir / "linux.kq"))
                # and the Windows tool reads the container as the Linux one does
                self.assertEqual(summaries(WINDOWS, self.dir / "windows.kq"),
                                 summaries(LINUX, self.dir / "windows.kq"))

    def test_windows_files_read_on_linux_pixel_for_pixel(self) -> None:
        container = self.sources()
        for fmt in ("png", "tiff"):
            with self.subTest(made_by=f"WIC, {fmt}"):
                linux, windows = self.dir / f"linux-{fmt}", self.dir / f"windows-{fmt}"
                run(LINUX, "extract", container, "-o", linux, "--format", fmt, "--quiet")
                run(WINDOWS, "extract", container, "-o", windows, "--format", fmt, "--quiet")
                made, want = sorted(windows.iterdir()), sorted(linux.iterdir())
                self.assertEqual([p.name for p in made], [p.name for p in want])
                for file, twin in zip(made, want):
                    np.testing.assert_array_equal(pixels(file), pixels(twin))
                # The Linux tool packs them into the pages it packs from its own files.
                run(LINUX, "pack", "--depth", "4", "-o", self.dir / "windows.kq", *made)
                run(LINUX, "pack", "--depth", "4", "-o", self.dir / "linux.kq", *want)
                self.assertEqual(summaries(LINUX, self.dir / "windows.kq"),
                                 summaries(LINUX, self.dir / "linux.kq"))
        with Image.open(self.dir / "windows-tiff" / "page-001.tif") as bilevel:
            self.assertEqual(bilevel.mode, "1")  # a BlackWhite frame
            self.assertEqual(bilevel.info["dpi"], (300, 300))

    def test_three_page_group4_tiff_from_imagemagick(self) -> None:
        pages = [RNG.integers(0, 2, shape).astype(bool) for shape in ((40, 61), (97, 8), (5, 130))]
        for i, page in enumerate(pages):
            Image.fromarray(page).save(self.dir / f"page{i}.pbm")
        scan = self.dir / "scan.tif"
        subprocess.run([CONVERT, *(str(self.dir / f"page{i}.pbm") for i in range(3)), "-units",
                        "PixelsPerInch", "-density", "300", "-compress", "Group4", str(scan)],
                       check=True)
        with Image.open(scan) as made:
            self.assertEqual((made.n_frames, made.info["compression"]), (3, "group4"))
        run(WINDOWS, "pack", "-o", self.dir / "scan.kq", scan)
        info = run(LINUX, "info", "--pages", self.dir / "scan.kq").splitlines()[1:]
        self.assertEqual(info, [f"  page {i + 1}: {p.shape[1]} x {p.shape[0]}, 1 bit, "
                                "300 x 300 dpi" for i, p in enumerate(pages)])
        run(LINUX, "extract", self.dir / "scan.kq", "-o", self.dir / "back", "--format", "pbm",
            "--quiet")
        for i, page in enumerate(pages):
            with Image.open(self.dir / "back" / f"page-{i + 1:03}.pbm") as back:
                np.testing.assert_array_equal(np.asarray(back), page)


class Console(Case):
    def test_text_reaches_a_console_in_utf16(self) -> None:
        # Under a terminal wine gives the tool a console, which shows what WriteConsoleW hands
        # it in the terminal's UTF-8; bytes written to it would be read in a code page.
        name = self.dir / "façade ☃ 頁 кот.kq"
        name.write_bytes((SAMPLES / "pages.kq").read_bytes())
        command = " ".join(f"'{word}'" for word in [*WINDOWS, "info", str(name)])
        done = subprocess.run(["script", "-qec", command, "/dev/null"], capture_output=True,
                              env={**os.environ, "LANG": "C.UTF-8"})
        shown = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", done.stdout).decode("utf-8")
        self.assertEqual(done.returncode, 0, shown)
        self.assertIn(f"{name}: page container", shown)


if __name__ == "__main__":
    WINDOWS = sys.argv.pop(1).split()
    LINUX = [sys.argv.pop(1)]
    SAMPLES = Path(sys.argv.pop(1))
    with WineSession(WINDOWS[0]):
        result = unittest.main(exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
