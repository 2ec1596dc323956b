#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""kqbmp with the formats people already have: PNG, TIFF and PNM in, PNG, TIFF, BMP and PBM out,
run-length pages, refusals, warnings and the system's reasons in errors. Every fixture is made
here with Pillow (which writes TIFF through libtiff) or by hand; every page is compared pixel by
pixel with its source.

    kqbmp_formats_test.py KQBMP SAMPLES_DIR [--part I/N] [unittest arguments]

--part 2/4 runs the second of four parts of the test classes, dealt out in turn, so that the
parts can run side by side.

KQBMP may be a Windows kqbmp.exe with the command that runs it before it, in one argument
("wine64 kqbmp.exe"): the same cases then run against the Windows tool, whose PNG and TIFF come
from the system's codecs (WIC) rather than libpng and libtiff.
"""
import json
import os
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from typing import List, Tuple

import numpy as np
from PIL import Image, TiffImagePlugin

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kqtest import FolderCase, Kqbmp, bmp_file, marked, png_file, tiff_file  # noqa: E402

KQBMP: List[str] = []
WINDOWS = False  # the tool is kqbmp.exe, under wine
SAMPLES = Path()
RNG = np.random.default_rng(18)


def says(library: str) -> str:
    """How the tool names the codec behind a failure: "libpng:" or "libtiff:" on Linux, the
    Windows Imaging Component on Windows."""
    return "WIC:" if WINDOWS else f"{library}:"


def run(*args: object, status: int = 0) -> subprocess.CompletedProcess:
    """kqbmp with `args`, which must exit with `status`."""
    return Kqbmp(KQBMP)(*args, status=status)


def pages_of(container: Path) -> List[Tuple[int, int, int, int, int]]:
    """(width, height, bitCount, xDpi, yDpi) of every page, as info --pages --json says."""
    info = json.loads(run("info", "--pages", "--json", container).stdout)[0]
    return [(p["width"], p["height"], p["bitCount"], p["xDpi"], p["yDpi"]) for p in info["pages"]]


def peak_of(*args: object) -> Tuple[int, str, int]:
    """kqbmp with `args`: its exit status, what it wrote to stderr, and its peak memory in KiB."""
    child = subprocess.Popen([*KQBMP, *map(str, args)], stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True)
    stderr = child.stderr.read()
    child.stderr.close()
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    return child.returncode, stderr, usage.ru_maxrss


def opened(path: Path) -> Image.Image:
    """The picture at `path`, read whole and the file closed."""
    with Image.open(path) as image:
        image.load()
        return image


def extracted(container: Path, folder: Path, fmt: str = "png") -> List[Image.Image]:
    run("extract", container, "-o", folder, "--format", fmt, "--quiet")
    return [opened(p) for p in sorted(folder.iterdir())]


def rgb(image: Image.Image) -> np.ndarray:
    return np.asarray(image.convert("RGB"))


def text_like(width: int, height: int) -> np.ndarray:
    """A grey page of text: white paper with margins, lines of letter-like strokes 3 pixels
    wide, dark with a grey anti-aliased edge."""
    page = np.full((height, width), 255, np.uint8)
    margin, size = max(2, width // 10), max(4, min(24, height // 5))
    for top in range(margin // 2, height - size - margin // 2, size * 5 // 3):
        x = margin
        while x < width - margin - size:
            letter, ink = int(RNG.integers(size // 2, size)), int(RNG.choice([0, 30, 60]))
            stroke = max(1, size // 8)
            for left in (x, x + letter - stroke):
                page[top:top + size, left:left + stroke] = ink
            for bar in (top, top + size - stroke):
                page[bar:bar + stroke, x:x + letter] = ink
            page[top:top + size, x + letter] = 160
            x += letter + int(RNG.integers(2, size // 2 + 3))
    return page


def palette_tiff(bits: int, width: int = 8, height: int = 1) -> bytes:
    """An uncompressed palette TIFF of `bits`-bit samples, made by hand, whose one strip holds
    8 samples whatever size it claims."""
    data = bytes(range(1, bits + 1))  # 8 samples of `bits` bits fill `bits` bytes
    entries = 1 << bits
    ramp = [i * 65535 // (entries - 1) for i in range(entries)]
    return tiff_file([({256: width, 257: height, 258: bits, 259: 1, 262: 3, 277: 1,
                        278: height, 320: ramp * 3}, data)])


def damaged_strip_tiff(folder: Path) -> bytes:
    """A deflate RGB TIFF stored bottom row first (so read through libtiff's RGBA interface)
    whose strip is garbled."""
    path = folder / "whole.tif"
    tags = TiffImagePlugin.ImageFileDirectory_v2()
    tags[274] = 4
    Image.new("RGB", (16, 16), (10, 20, 30)).save(path, compression="tiff_deflate", tiffinfo=tags)
    with Image.open(path) as image:
        strip = image.tag_v2[273][0]
    content = bytearray(path.read_bytes())
    for i in range(strip + 2, strip + 12):
        content[i] ^= 0x5A
    return bytes(content)


def damaged_g4_tiff(folder: Path) -> bytes:
    """A Group 4 page of text-like strokes (read through libtiff's scanline interface) with
    200 bytes of its strip inverted."""
    path = folder / "fax.tif"
    rng = np.random.default_rng(7)
    strokes = np.repeat(rng.integers(0, 2, (300, 50)), 8, axis=1).astype(bool)
    Image.fromarray(strokes).save(path, compression="group4")
    with Image.open(path) as image:
        strip = image.tag_v2[273][0]
    content = bytearray(path.read_bytes())
    for i in range(strip + 40, strip + 240):
        content[i] ^= 0xFF
    return bytes(content)


def broken_link_tiff(folder: Path) -> bytes:
    """A two-page TIFF whose first page links to a second past the end of the file."""
    path = folder / "two.tif"
    first, second = Image.new("L", (4, 4), 100), Image.new("L", (4, 4), 200)
    first.save(path, save_all=True, append_images=[second])
    content = bytearray(path.read_bytes())
    ifd = struct.unpack_from("<I", content, 4)[0]
    link = ifd + 2 + 12 * struct.unpack_from("<H", content, ifd)[0]
    struct.pack_into("<I", content, link, len(content) + 1000)
    return bytes(content)


class Case(FolderCase):

    def assertNothingWritten(self, path: Path) -> None:
        self.assertFalse(path.exists(), f"{path} was written")
        self.assertEqual([p for p in path.parent.glob("*.part")], [])


class RoundTrips(Case):
    def test_three_page_tiff_packs_and_comes_back_as_png_and_tiff(self) -> None:
        bilevel = Image.fromarray(RNG.integers(0, 2, (61, 203)).astype(bool))
        grey = Image.fromarray(text_like(77, 40))
        colour = Image.fromarray(RNG.integers(0, 256, (21, 33, 3)).astype(np.uint8))
        source = self.dir / "scan.tif"
        with TiffImagePlugin.AppendingTiffWriter(str(source), True) as tiff:
            for image, options in ((bilevel, dict(compression="group4", dpi=(300, 300))),
                                   (grey, dict(compression="tiff_deflate", dpi=(200, 400))),
                                   (colour, dict(compression="tiff_lzw", dpi=(150, 150)))):
                image.save(tiff, format="TIFF", **options)
                tiff.newFrame()
        run("pack", "-o", self.dir / "scan.kq", source)
        self.assertEqual(pages_of(self.dir / "scan.kq"),
                         [(203, 61, 1, 300, 300), (77, 40, 8, 200, 400), (33, 21, 24, 150, 150)])
        sources = [bilevel, grey, colour]
        pngs = extracted(self.dir / "scan.kq", self.dir / "png")
        for page, (png, want) in enumerate(zip(pngs, sources), 1):
            with self.subTest(page=page):
                self.assertEqual(png.mode, want.mode)  # 1-bit grey, 8-bit grey, RGB
                np.testing.assert_array_equal(np.asarray(png), np.asarray(want))
                self.assertEqual(tuple(round(d) for d in png.info["dpi"]),
                                 pages_of(self.dir / "scan.kq")[page - 1][3:])
        tiffs = extracted(self.dir / "scan.kq", self.dir / "tif", "tiff")
        for page, (tif, want) in enumerate(zip(tiffs, sources), 1):
            with self.subTest(tiff_page=page):
                np.testing.assert_array_equal(np.asarray(tif), np.asarray(want))
        self.assertEqual(tiffs[0].info["dpi"], (300, 300))
        if WINDOWS:
            return  # WIC chooses the photometry; wine's encoder stores the strips uncompressed
        self.assertEqual(tiffs[0].info["compression"], "group4")
        self.assertEqual(tiffs[0].tag_v2[262], 0)  # min-is-white
        self.assertEqual(tiffs[1].info["compression"], "tiff_adobe_deflate")

    def test_png_and_pnm_sources_become_their_nearest_pages(self) -> None:
        palette = [255, 0, 0, 0, 128, 0, 10, 20, 30, 200, 200, 0, 0, 0, 255]  # 5 entries
        indexed = Image.fromarray(RNG.integers(0, 5, (13, 19)).astype(np.uint8), "P")
        indexed.putpalette(palette)
        sixteen = Image.fromarray(RNG.integers(0, 16, (9, 7)).astype(np.uint8), "P")
        sixteen.putpalette(list(RNG.integers(0, 256, 48)))
        grey = Image.fromarray(text_like(31, 20))
        colour = Image.fromarray(RNG.integers(0, 256, (11, 6, 3)).astype(np.uint8))
        bilevel = Image.fromarray(RNG.integers(0, 2, (5, 13)).astype(bool))
        plain_pgm = self.dir / "plain.pgm"
        plain_pgm.write_text("P2\n# a comment\n3 2\n15\n0 5 15\n7 1 0\n")
        cases = [  # file, image, Pillow's options, depth, dpi
            ("bilevel.png", bilevel, {}, 1, (72, 72)),
            ("palette.png", indexed, {"dpi": (96, 96)}, 4, (96, 96)),
            ("grey.png", grey, {"dpi": (300, 300)}, 8, (300, 300)),
            ("colour.png", colour, {"dpi": (120, 240)}, 24, (120, 240)),
            ("sixteen.png", sixteen, {}, 4, (72, 72)),
            ("bilevel.pbm", bilevel, {}, 1, (72, 72)),
            ("grey.pgm", grey, {}, 8, (72, 72)),
            ("colour.ppm", colour, {}, 24, (72, 72)),
        ]
        paths = []
        for name, image, options, _, _ in cases:
            image.save(self.dir / name, **options)
            paths.append(self.dir / name)
        run("pack", "--depth", "4", "-o", self.dir / "all.kq", *paths, plain_pgm)
        want_pages = [(c[1].width, c[1].height, c[3], *c[4]) for c in cases]
        self.assertEqual(pages_of(self.dir / "all.kq"), want_pages + [(3, 2, 4, 72, 72)])
        pngs = extracted(self.dir / "all.kq", self.dir / "out")
        for (name, image, _, _, _), png in zip(cases, pngs):
            with self.subTest(source=name):
                np.testing.assert_array_equal(rgb(png), rgb(image))
        np.testing.assert_array_equal(np.asarray(pngs[-1]), [[0, 85, 255], [119, 17, 0]])
        # Without --depth 4, small tables stay 8-bit pages.
        run("pack", "-o", self.dir / "eight.kq", self.dir / "sixteen.png")
        self.assertEqual(pages_of(self.dir / "eight.kq")[0][2], 8)

    def test_rle_pages_read_back_as_their_uncompressed_twins(self) -> None:
        grey = self.dir / "letter.png"
        Image.fromarray(text_like(413, 300)).save(grey)
        sixteen = self.dir / "sixteen.png"
        image = Image.fromarray(RNG.integers(0, 16, (37, 45)).astype(np.uint8), "P")
        image.putpalette(list(RNG.integers(0, 256, 48)))
        image.save(sixteen)
        for options, depth in (([], 8), (["--depth", "4"], 4)):
            with self.subTest(depth=depth):
                plain, rle = self.dir / f"plain{depth}.kq", self.dir / f"rle{depth}.kq"
                run("pack", *options, "-o", plain, grey, sixteen)
                run("pack", "--rle", *options, "-o", rle, grey, sixteen)
                self.assertEqual(pages_of(rle)[1][2], depth)
                for page in (1, 2):
                    twin = run("read", plain, "-p", page).stdout.split(":", 1)[1]
                    self.assertEqual(run("read", rle, "-p", page).stdout.split(":", 1)[1], twin)
                # The container's first page really is run-length: biCompression 1 (RLE8).
                self.assertEqual(struct.unpack_from("<I", rle.read_bytes(), 11 + 30)[0], 1)
        # A BMP source is re-encoded from the library's reading, its header kept.
        bmp = self.dir / "sixteen.bmp"
        image.save(bmp)
        run("pack", "-o", self.dir / "bmp.kq", bmp)
        run("pack", "--rle", "-o", self.dir / "bmp-rle.kq", bmp)
        self.assertEqual(run("read", self.dir / "bmp-rle.kq").stdout,
                         run("read", self.dir / "bmp.kq").stdout)
        self.assertEqual(struct.unpack_from("<I", (self.dir / "bmp-rle.kq").read_bytes(), 41)[0], 1)
        # A grey text page shrinks several times (about 6 times here).
        run("pack", "-o", self.dir / "letter.kq", grey)
        run("pack", "--rle", "-o", self.dir / "letter-rle.kq", grey)
        self.assertLess(os.path.getsize(self.dir / "letter-rle.kq") * 4,
                        os.path.getsize(self.dir / "letter.kq"))

    def test_tiff_palette_pages_keep_their_table(self) -> None:
        image = Image.fromarray(RNG.integers(0, 8, (9, 11)).astype(np.uint8), "P")
        image.putpalette(list(RNG.integers(0, 256, 24)))
        image.save(self.dir / "palette.tif", compression="tiff_deflate", dpi=(100, 100))
        run("pack", "-o", self.dir / "palette.kq", self.dir / "palette.tif")
        self.assertEqual(pages_of(self.dir / "palette.kq"), [(11, 9, 8, 100, 100)])
        for fmt in ("png", "tiff"):
            with self.subTest(output=fmt):
                page, = extracted(self.dir / "palette.kq", self.dir / fmt, fmt)
                self.assertEqual(page.mode, "P")
                np.testing.assert_array_equal(rgb(page), rgb(image))

    def test_tiff_pages_stored_bottom_up_keep_their_kind(self) -> None:
        bilevel = Image.fromarray(RNG.integers(0, 2, (17, 29)).astype(bool))
        grey = Image.fromarray(text_like(29, 17))
        paths = []
        for name, image in (("bilevel.tif", bilevel), ("grey.tif", grey)):
            tags = TiffImagePlugin.ImageFileDirectory_v2()
            tags[274] = 4  # orientation: the first row stored is the bottom one
            image.transpose(Image.FLIP_TOP_BOTTOM).save(self.dir / name, tiffinfo=tags)
            paths.append(self.dir / name)
        run("pack", "-o", self.dir / "turned.kq", *paths)
        self.assertEqual([p[2] for p in pages_of(self.dir / "turned.kq")], [1, 8])
        for page, want in zip(extracted(self.dir / "turned.kq", self.dir / "out"), (bilevel, grey)):
            np.testing.assert_array_equal(np.asarray(page), np.asarray(want))


class Refusals(Case):
    def test_what_is_refused_says_why_and_leaves_nothing(self) -> None:
        rgba = Image.fromarray(RNG.integers(0, 256, (4, 5, 4)).astype(np.uint8), "RGBA")
        rgba.save(self.dir / "alpha.png")
        keyed = Image.fromarray(RNG.integers(0, 3, (4, 4)).astype(np.uint8), "P")
        keyed.putpalette([0, 0, 0, 255, 0, 0, 0, 255, 0])
        keyed.save(self.dir / "keyed.png", transparency=1)
        deep = Image.fromarray(RNG.integers(0, 65536, (3, 4)).astype(np.uint16))
        deep.save(self.dir / "deep.png")
        (self.dir / "deep.pgm").write_bytes(b"P5 2 1 65535\n" + bytes([1, 2, 255, 255]))
        (self.dir / "notes.txt").write_text("not a picture\n")
        Image.fromarray(text_like(40, 30)).save(self.dir / "whole.png")
        (self.dir / "cut.png").write_bytes((self.dir / "whole.png").read_bytes()[:70])
        cases = [
            ("alpha.png", "alpha.png: it has transparency; --flatten lays it over white"),
            ("keyed.png", "it has transparency; --flatten"),
            ("deep.png", "its samples are 16 bits; --flatten reduces them to 8"),
            ("deep.pgm", "its samples are 16 bits"),
            ("notes.txt",
             "it is not an image kqbmp reads (BMP, PNG, TIFF, JPEG, PBM, PGM or PPM)"),
            ("cut.png", f"cut.png: {says('libpng')}"),
            ("missing.png", f"cannot read {self.dir / 'missing.png'}: No such file or directory"),
        ]
        for name, message in cases:
            with self.subTest(source=name):
                out = self.dir / "out.kq"
                done = run("pack", "-o", out, self.dir / name, status=1)
                self.assertIn(message, done.stderr)
                self.assertNothingWritten(out)

    def test_damaged_or_unusual_sources_are_refused_and_leave_nothing(self) -> None:
        # libtiff refuses palettes of 3, 5, 6 and 7 bits at the page, WIC at the file's header;
        # either way the refusal names the layout, the codec's words after it.
        cases = [(f"palette{bits}.tif", palette_tiff(bits),
                  f"page 1: its pixels are 1 sample of {bits} bits (palette), a layout kqbmp "
                  f"does not read; it reads grey of 1, 2, 4, 8 or 16 bits a sample, palettes of "
                  f"1, 2, 4 or 8 bits, RGB of 8 or 16 bits, CMYK and YCbCr of 8 bits "
                  f"({says('libtiff')}") for bits in (3, 5, 6, 7)]
        cases.append(("damaged.tif", damaged_strip_tiff(self.dir),
                      "page 1: WIC: decoding the pixels failed (HRESULT 0x" if WINDOWS else
                      "page 1: libtiff: Decoding"))
        cases.append(("broken.tif", broken_link_tiff(self.dir), "page 2: " + (
            "its directory lies past the end of the file" if WINDOWS else
            "libtiff: Failed to read")))
        if not WINDOWS:  # wine's decoder fills damaged Group 4 rows in without a failure
            cases.append(("fax.tif", damaged_g4_tiff(self.dir), "page 1: libtiff:"))
        for name, content, message in cases:
            with self.subTest(source=name):
                (self.dir / name).write_bytes(content)
                out = self.dir / "out.kq"
                self.assertIn(message, run("pack", "-o", out, self.dir / name, status=1).stderr)
                self.assertNothingWritten(out)

    def test_a_source_claiming_more_than_its_file_holds_costs_little(self) -> None:
        png = png_file(65535, 65535, 1, 0, bytes(10), level=-1)
        cases = [  # each would take 0.25 to 1 GB if given the room it claims
            ("wide.ppm", b"P6 21845 16384 255\n", "its samples are cut short"),
            ("wide.pbm", b"P1 65535 32767\n0", "its pixels are cut short"),
            ("wide.png", png, "its header claims more pixels than its data can hold"),
            ("wide.tif", palette_tiff(8, 32767, 32767), "page 1: its header claims more pixels"),
        ]
        for name, content, message in cases:
            with self.subTest(source=name):
                (self.dir / name).write_bytes(content)
                status, stderr, peak = peak_of("pack", "-o", self.dir / "out.kq", self.dir / name)
                self.assertEqual(status, 1)
                self.assertIn(message, stderr)
                if not WINDOWS:  # under wine the peak is wine's own
                    self.assertLess(peak, 100 * 1024)
                self.assertNothingWritten(self.dir / "out.kq")

    def test_flatten_lays_transparency_over_white_and_reduces_16_bits(self) -> None:
        def over_white(value: np.ndarray, alpha: np.ndarray) -> np.ndarray:
            return (value.astype(int) * alpha + 255 * (255 - alpha.astype(int)) + 127) // 255

        pixels = RNG.integers(0, 256, (4, 5, 4)).astype(np.uint8)
        grey_alpha = RNG.integers(0, 256, (3, 6, 2)).astype(np.uint8)
        samples = RNG.integers(0, 65536, (3, 4)).astype(np.uint16)
        keyed = Image.fromarray(RNG.integers(0, 3, (4, 4)).astype(np.uint8), "P")
        keyed.putpalette([10, 20, 30, 255, 0, 0, 0, 255, 0])
        eight_bits = (samples.astype(int) * 255 + 32767) // 65535
        cases = [  # file, image, depth, what the page holds
            ("alpha.png", Image.fromarray(pixels, "RGBA"), 24,
             over_white(pixels[..., :3], pixels[..., 3:])),
            ("grey-alpha.png", Image.fromarray(grey_alpha, "LA"), 8,
             over_white(grey_alpha[..., 0], grey_alpha[..., 1])),
            ("keyed.png", keyed, 8,
             np.array([[10, 20, 30], [255, 255, 255], [0, 255, 0]])[np.asarray(keyed)]),
            ("deep.png", Image.fromarray(samples), 8, eight_bits),
            ("alpha.tif", Image.fromarray(pixels, "RGBA"), 24,
             over_white(pixels[..., :3], pixels[..., 3:])),
            ("deep.tif", Image.fromarray(samples), 8, eight_bits),
        ]
        for name, image, _, _ in cases:
            image.save(self.dir / name, **({"transparency": 1} if name == "keyed.png" else {}))
        run("pack", "--flatten", "-o", self.dir / "flat.kq", *(self.dir / c[0] for c in cases))
        self.assertEqual([p[2] for p in pages_of(self.dir / "flat.kq")], [c[2] for c in cases])
        pages = extracted(self.dir / "flat.kq", self.dir / "out")
        for (name, _, _, want), page in zip(cases, pages):
            with self.subTest(source=name):
                got = rgb(page) if want.ndim == 3 else np.asarray(page.convert("L"))
                np.testing.assert_array_equal(got, want)

    def test_unknown_output_names_are_usage_errors(self) -> None:
        page = SAMPLES / "page-colour-24bit.bmp"
        for name in ("page.jpg", "page", "page.png.part"):
            with self.subTest(output=name):
                done = run("read", page, "-o", self.dir / name, status=2)
                self.assertIn("its name must end in .bmp, .pbm, .png, .tif or .tiff", done.stderr)
                self.assertNothingWritten(self.dir / name)
        done = run("extract", page, "-o", self.dir / "pages", "--format", "gif", status=2)
        self.assertIn("bmp, pbm, png or tiff, not gif", done.stderr)
        self.assertFalse((self.dir / "pages").exists())
        done = run("read", page, "-o", self.dir / "page.pbm", status=1)
        self.assertIn("24-bit page and a .pbm holds only bilevel ones", done.stderr)
        self.assertNothingWritten(self.dir / "page.pbm")
        run("read", page, "-o", self.dir / "PAGE.PNG")
        self.assertEqual(opened(self.dir / "PAGE.PNG").format, "PNG")


class RunLengthWarnings(Case):
    """Run-length BMP files as other encoders write them, with the indices the format means
    them to hold, top row first."""

    def padded_lines(self) -> Tuple[Path, np.ndarray]:
        # Width 10, row 12 bytes: every line holds the padded 12 pixels, as some encoders write.
        rows = RNG.integers(1, 4, (5, 10)).astype(np.uint8)
        stream = b"".join(b"\x00\x0c" + bytes(r) + b"\x00\x00" + b"\x00\x00" for r in rows[::-1])
        path = self.dir / "padded.bmp"
        greys = [(0, 0, 0), (90, 90, 90), (170, 170, 170), (255, 255, 255)]
        path.write_bytes(bmp_file(10, 5, 8, stream + b"\x00\x01", greys, compression=1))
        return path, rows

    def delta(self) -> Tuple[Path, np.ndarray]:
        # Bottom row: 2 pixels, a move of 2 along, 4 pixels; the rows above: 8 pixels each.
        # Read here, the move is two pixels, so every byte of the page is still written.
        stream = (b"\x02\x01" + b"\x00\x02\x02\x00" + b"\x04\x02" + b"\x00\x00" +
                  b"\x08\x03\x00\x00" + b"\x04\x01\x04\x02\x00\x00\x00\x01")
        path = self.dir / "delta.bmp"
        path.write_bytes(bmp_file(8, 3, 8, stream, [(0, 0, 0), (255, 0, 0), (0, 255, 0),
                                                    (0, 0, 255)], compression=1))
        return path, np.array([[1, 1, 1, 1, 2, 2, 2, 2], [3] * 8, [1, 1, 0, 0, 2, 2, 2, 2]])

    def test_info_and_pack_warn_and_normalize_stores_what_others_show(self) -> None:
        cases = [
            (self.padded_lines(), "page 1 reads here unlike in other programs: 5 of its 5 "
             "lines hold for instance 12 pixels, not its width 10; the library moves the rows "
             "after each 2 pixels right"),
            (self.delta(), "it moves with 00 02 1 time, which the library reads as two pixels"),
        ]
        for (source, meant), message in cases:
            with self.subTest(source=source.name):
                self.assertIn(message, run("info", source).stderr)
                as_read_here = run("read", source).stdout
                kept, normal = self.dir / "kept.kq", self.dir / "normal.kq"
                self.assertIn(message, run("pack", "-o", kept, source).stderr)
                self.assertIn("; stored as they show it",
                              run("pack", "--normalize", "-o", normal, source).stderr)
                self.assertEqual(run("read", kept).stdout.split(":")[1],
                                 as_read_here.split(":")[1])
                self.assertIn("reads here unlike", run("info", kept).stderr)
                self.assertEqual(run("info", normal).stderr, "")
                run("read", normal, "-o", self.dir / "normal.png")
                np.testing.assert_array_equal(np.asarray(opened(self.dir / "normal.png")), meant)
                run("read", source, "-o", self.dir / "here.png")
                self.assertFalse(np.array_equal(np.asarray(opened(self.dir / "here.png")), meant))

    def test_pages_that_read_alike_get_no_warning(self) -> None:
        samples = SAMPLES
        # RLE4 lines that code the padded row read alike here: the end of line adds nothing.
        stream = b"".join(b"\x00\x08\x12\x34\x56\x70" + b"\x00\x00" for _ in range(2)) + b"\x00\x01"
        rle4 = self.dir / "rle4.bmp"
        rle4.write_bytes(bmp_file(7, 2, 4, stream, [(i * 17,) * 3 for i in range(16)],
                                 compression=2))
        for source in (samples / "page-grey-rle8.bmp", samples / "pages.kq", rle4):
            with self.subTest(source=source.name):
                self.assertEqual(run("info", "--pages", source).stderr, "")

    def test_info_reads_each_page_of_a_long_container_within_its_own_bytes(self) -> None:
        # 3000 pages of 4 pixels, each claiming 4 GB of run-length data. Reading each page's
        # data to the end of the file would take about 400 MB; one page at a time, a few MB.
        stream = b"\x04\x01\x00\x01"
        # The gap and a table of one entry, as a container page holds them, before the data.
        bmp = bmp_file(4, 1, 8, bytes(14) + bytes(4) + stream, compression=1,
                       size_image=0xFFFFFFFF, clr_used=1, off_bits=54 + 14 + 4)
        container = self.dir / "long.kq"
        container.write_bytes(marked(*[bmp] * 3000))
        status, stderr, peak = peak_of("info", container)
        self.assertEqual((status, stderr), (0, ""))
        if not WINDOWS:
            self.assertLess(peak, 100 * 1024)


class FileNames(Case):
    # Names in several scripts, one outside the Basic Multilingual Plane (a UTF-16 pair).
    NAMES = ["façade ☃ 頁", "Ελληνικά", "кириллица", "עברית", "العربية", "한국어 ページ", "🙂 ok"]

    def tool(self, *args: object, status: int = 0, stdin: bytes = b"") -> Tuple[str, str]:
        """stdout and stderr of kqbmp with `args`, read as UTF-8 whatever the locale."""
        done = subprocess.run([*KQBMP, *map(str, args)], capture_output=True, input=stdin)
        stdout, stderr = (done.stdout.decode("utf-8").replace("\r\n", "\n"),
                          done.stderr.decode("utf-8").replace("\r\n", "\n"))
        self.assertEqual(done.returncode, status, f"kqbmp {args}: {stderr}")
        return stdout, stderr

    def test_every_command_takes_names_in_any_script(self) -> None:
        # Every name goes through every command: all at once where a command takes many files.
        folders = [self.dir / name for name in self.NAMES]
        greys = [Image.fromarray(text_like(23 + i, 17)) for i in range(len(folders))]
        sources = [folder / f"{folder.name}.png" for folder in folders]
        for folder, source, grey in zip(folders, sources, greys):
            folder.mkdir()
            grey.save(source, dpi=(150, 150))
        packed = self.dir / f"{' '.join(self.NAMES)}.kq"
        self.tool("pack", "-o", packed, *sources)
        containers = [folder / f"{folder.name}.kq" for folder in folders]
        for container in containers:
            shutil.copyfile(packed, container)
        kind = f"page container (first mark Tessalinko), {len(folders)} pages"
        stdout, _ = self.tool("info", *containers)
        self.assertEqual([line for line in stdout.splitlines() if not line.startswith(" ")],
                         [f"{container}: {kind}" for container in containers])
        stdout, _ = self.tool("check", *containers)
        self.assertEqual(stdout, "".join(f"{container}: {kind}, each reads as other programs "
                                         "show it\n" for container in containers))
        for command in ("info", "check"):
            stdout, _ = self.tool(command, "--json", *containers)
            self.assertEqual([o["path"] for o in json.loads(stdout)], list(map(str, containers)))
        outputs = []
        for page, (folder, source, container, grey) in enumerate(
                zip(folders, sources, containers, greys), 1):
            with self.subTest(name=folder.name):
                outputs.append(folder / f"{folder.name} {page}.{('bmp', 'png', 'tif')[page % 3]}")
                self.tool("read", container, "-p", page, "-o", outputs[-1])
                np.testing.assert_array_equal(np.asarray(opened(outputs[-1])), np.asarray(grey))
                stdout, _ = self.tool("extract", container, "-o", folder / f"{folder.name} pages")
                made = sorted(p.name for p in (folder / f"{folder.name} pages").iterdir())
                self.assertEqual(made, [f"page-{i:03}.bmp" for i in range(1, len(folders) + 1)])
                self.assertIn(f"{folder.name} pages", stdout)
                # every output was written under a temporary name beside it, then renamed
                self.assertEqual(sorted(p.name for p in folder.iterdir()), sorted(
                    [source.name, container.name, outputs[-1].name, f"{folder.name} pages"]))
        # standard output and input, the latter through a temporary copy
        page = subprocess.run([*KQBMP, "read", str(containers[2]), "-p", "3", "-o", "-"],
                              capture_output=True, check=True).stdout
        self.assertEqual(page, outputs[2].read_bytes())
        stdout, _ = self.tool("info", "-", stdin=packed.read_bytes())
        self.assertIn(f": {kind}\n", stdout)
        gone = [folder / f"{folder.name} gone.kq" for folder in folders]
        for command, names in (("info", gone), ("check", gone), ("read", gone[-1:])):
            _, stderr = self.tool(command, *names, status=1)
            for name in names:
                self.assertIn(f"cannot open {name}: No such file or directory "
                              "(RC_OPEN_FAILED 104)", stderr)
        for command in ("info", "check", "read"):  # a folder, which Windows does not open
            _, stderr = self.tool(command, folders[0], status=1)
            self.assertIn(f"cannot open {folders[0]}: Is a directory (RC_OPEN_FAILED 104)", stderr)
        _, stderr = self.tool("pack", "-o", self.dir / "out.kq", gone[0].with_suffix(".txt"),
                              status=1)
        self.assertIn(f"cannot read {gone[0].with_suffix('.txt')}: No such file", stderr)


class SystemReasons(Case):
    def test_errors_name_the_systems_reason(self) -> None:
        page = SAMPLES / "page-colour-24bit.bmp"
        out = self.dir / "no" / "such" / "page.png"
        self.assertIn(f"cannot write {out}: No such file or directory",
                      run("read", page, "-o", out, status=1).stderr)
        self.assertIn(f"cannot open {self.dir / 'gone.bmp'}: No such file or directory "
                      "(RC_OPEN_FAILED 104)", run("read", self.dir / "gone.bmp", status=1).stderr)
        if WINDOWS:
            return  # wine has neither file size limits nor a small file system of its own
        # A file size limit, with its signal ignored, makes the write fail as a full disk does.
        big = self.dir / "big.bmp"
        done = subprocess.run(["bash", "-c", f"ulimit -f 1; trap '' XFSZ; {shlex.join(KQBMP)} read "
                               f"'{page}' -o '{big}'"], capture_output=True, text=True)
        self.assertEqual(done.returncode, 1)
        self.assertIn(f"cannot write {big}: File too large", done.stderr)
        self.assertNothingWritten(big)
        full = self.dir / "full"
        full.mkdir()
        if os.geteuid() != 0 or subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs",
                                                str(full)], capture_output=True).returncode != 0:
            self.skipTest("no small file system to fill (needs root and mount)")
        try:
            done = run("read", page, "-o", full / "page.bmp", status=1)
            self.assertIn(f"cannot write {full / 'page.bmp'}: No space left on device", done.stderr)
            self.assertEqual(list(full.iterdir()), [])
        finally:
            subprocess.run(["umount", str(full)], check=True)


def part(spec: str) -> List[str]:
    """The names of the test classes in part I of N ("2/4")."""
    index, count = map(int, spec.split("/"))
    return [c.__name__ for i, c in enumerate(Case.__subclasses__()) if i % count == index - 1]


if __name__ == "__main__":
    KQBMP = sys.argv.pop(1).split()
    WINDOWS = KQBMP[-1].endswith(".exe")
    SAMPLES = Path(sys.argv.pop(1))
    if sys.argv[1:2] == ["--part"]:
        sys.argv[1:3] = part(sys.argv[2])
    if not WINDOWS:
        unittest.main()
    from wine_session import WineSession  # kqbmp.exe: one wine session for the run

    with WineSession(KQBMP[0]):
        result = unittest.main(exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
