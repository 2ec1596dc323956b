#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""kqbmp pack with the files other programs write at the edges of their formats: TIFF pages
turned by their Orientation tag, CMYK and sample layouts kqbmp does not read, PNM files of
several images, OS/2 and 16-bit BMP files, resolutions past what a page holds, run-length 4-bit
pages, PNG transparency that no pixel uses and JPEG. Each page is compared pixel for pixel with
the reading of the program the case names (Pillow, ImageMagick, libjpeg-turbo).

    kqbmp_other_files_test.py KQBMP [unittest arguments]

KQBMP may be "wine kqbmp.exe" in one argument: the same cases then run against the Windows
tool, whose PNG, TIFF and JPEG come from the system's codecs (WIC); where wine's codecs differ
from Windows' own, the case says so.
"""
import json
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from typing import List, Sequence, Tuple

import numpy as np
from PIL import Image, TiffImagePlugin

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kqtest import FolderCase, Kqbmp  # noqa: E402

KQBMP: List[str] = []
WINDOWS = False
RNG = np.random.default_rng(33)
CONVERT = "/usr/bin/convert"  # Debian's ImageMagick
PPMTOBMP = "/usr/bin/ppmtobmp"  # netpbm


def run(*args: object, status: int = 0) -> subprocess.CompletedProcess:
    """kqbmp with `args`, which must exit with `status`."""
    return Kqbmp(KQBMP)(*args, status=status)


def pages_of(container: Path) -> List[Tuple[int, int, int, int, int]]:
    """(width, height, bitCount, xDpi, yDpi) of every page, as info --pages --json says."""
    info = json.loads(run("info", "--pages", "--json", container).stdout)[0]
    return [(p["width"], p["height"], p["bitCount"], p["xDpi"], p["yDpi"]) for p in info["pages"]]


def loaded(path: Path) -> Image.Image:
    with Image.open(path) as image:
        image.load()
        return image.copy()


def rgb(image: Image.Image) -> np.ndarray:
    return np.asarray(image.convert("RGB"))


def tiff_file(width: int, height: int, fields: Sequence[Tuple[int, int, Sequence[int]]],
              data: bytes) -> bytes:
    """A little-endian TIFF of one uncompressed strip, `fields` as (tag, type, values) beside
    the strip's own; values of more than 4 bytes follow the strip."""
    fields = [(256, 4, [width]), (257, 4, [height]), (259, 3, [1]), (273, 4, [8]),
              (278, 4, [height]), (279, 4, [len(data)]), *fields]
    fields.sort()
    sizes = {3: "H", 4: "I"}
    extra = b""
    ifd_at = 8 + len(data)
    ifd_at += ifd_at % 2
    extra_at = ifd_at + 2 + 12 * len(fields) + 4
    entries = b""
    for tag, kind, values in fields:
        packed = struct.pack(f"<{len(values)}{sizes[kind]}", *values)
        if len(packed) <= 4:
            entries += struct.pack("<HHI", tag, kind, len(values)) + packed.ljust(4, b"\0")
        else:
            entries += struct.pack("<HHII", tag, kind, len(values), extra_at + len(extra))
            extra += packed
    head = b"II*\0" + struct.pack("<I", ifd_at) + data
    head = head.ljust(ifd_at, b"\0")
    return head + struct.pack("<H", len(fields)) + entries + b"\0\0\0\0" + extra


def bmp_file(width: int, height: int, bits: int, pixels: bytes, *, compression: int = 0,
             table: Sequence[Tuple[int, int, int]] = (), masks: Sequence[int] = (),
             per_metre: Tuple[int, int] = (2835, 2835)) -> bytes:
    """A BMP file with a BITMAPINFOHEADER, its colour table (r, g, b) or masks, and `pixels`."""
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels),
                       *per_metre, len(table), 0)
    between = struct.pack(f"<{len(masks)}I", *masks) + b"".join(
        bytes((b, g, r, 0)) for r, g, b in table)
    at = 14 + 40 + len(between)
    return struct.pack("<2sIHHI", b"BM", at + len(pixels), 0, 0, at) + info + between + pixels


def os2_bmp(width: int, height: int, bits: int, rows: np.ndarray,
            table: Sequence[Tuple[int, int, int]]) -> bytes:
    """An OS/2 1.x BMP file: a 12-byte BITMAPCOREHEADER and 3-byte table entries; `rows` of
    indices (or RGB) top row first."""
    stride = (width * bits + 31) // 32 * 4
    data = b""
    for row in rows[::-1]:
        if bits == 24:
            line = row[:, ::-1].tobytes()
        else:
            line = np.packbits(np.unpackbits(row.astype(np.uint8)[:, None], axis=1)[:, 8 - bits:]
                               ).tobytes()
        data += line.ljust(stride, b"\0")
    entries = b"".join(bytes((b, g, r)) for r, g, b in table)
    at = 14 + 12 + len(entries)
    return (struct.pack("<2sIHHI", b"BM", at + len(data), 0, 0, at) +
            struct.pack("<IHHHH", 12, width, height, 1, bits) + entries + data)


class Case(FolderCase):

    def packed(self, *sources: Path, options: Sequence[str] = ()) -> Tuple[Path, str]:
        """The container of the sources, and what pack warned."""
        out = self.dir / "out.kq"
        return out, run("pack", *options, "-o", out, *sources).stderr

    def pictures(self, container: Path) -> List[Image.Image]:
        folder = self.dir / f"{container.stem}-pages"
        shutil.rmtree(folder, ignore_errors=True)
        run("extract", container, "-o", folder, "--format", "png", "--quiet")
        return [loaded(p) for p in sorted(folder.iterdir())]

    def assertPagesAre(self, container: Path, wanted: Sequence[Image.Image]) -> None:
        got = self.pictures(container)
        self.assertEqual(len(got), len(wanted))
        for page, (picture, want) in enumerate(zip(got, wanted), 1):
            with self.subTest(page=page):
                self.assertEqual(picture.size, want.size)
                np.testing.assert_array_equal(rgb(picture), rgb(want))


class TiffEdges(Case):
    def test_every_orientation_shows_as_libtiff_and_pillow_show_it(self) -> None:
        colour = Image.fromarray(RNG.integers(0, 256, (5, 7, 3)).astype(np.uint8))
        bilevel = Image.fromarray(RNG.integers(0, 2, (9, 13)).astype(bool))
        palette = Image.fromarray(RNG.integers(0, 5, (4, 11)).astype(np.uint8), "P")
        palette.putpalette(list(RNG.integers(0, 256, 15)))
        for image, compression in ((colour, "tiff_lzw"), (bilevel, "group4"),
                                   (palette, "tiff_deflate")):
            sources = []
            for orientation in range(1, 9):
                tags = TiffImagePlugin.ImageFileDirectory_v2()
                tags[274] = orientation
                path = self.dir / f"{image.mode}-{orientation}.tif"
                image.save(path, compression=compression, tiffinfo=tags)
                sources.append(path)
            with self.subTest(mode=image.mode):
                container, _ = self.packed(*sources)
                # Pillow's TIFF reader turns the page as its tag says when it loads it.
                self.assertPagesAre(container, [loaded(p) for p in sources])
                sizes = {p[:2] for p in pages_of(container)[4:]}
                self.assertEqual(sizes, {(image.height, image.width)})  # 5 to 8: rows are columns
                depth = {"RGB": 24, "1": 1, "P": 8}[image.mode]  # turned, a page keeps its kind
                self.assertEqual({p[2] for p in pages_of(container)}, {depth})

    def test_cmyk_is_converted_rounded_and_said(self) -> None:
        inks = RNG.integers(0, 256, (40, 50, 4)).astype(np.uint8)
        Image.fromarray(inks, "CMYK").save(self.dir / "inks.tif", compression="tiff_lzw")
        container, warnings = self.packed(self.dir / "inks.tif")
        self.assertIn("page 1: its CMYK samples are converted to RGB", warnings)
        c = inks.astype(int)
        rounded = ((255 - c[..., :3]) * (255 - c[..., 3:]) + 127) // 255
        page, = self.pictures(container)  # the Windows tool converts WIC's CMYK alike
        np.testing.assert_array_equal(rgb(page), rounded)
        np.testing.assert_array_equal(rgb(page), rgb(Image.fromarray(inks, "CMYK")))

    def test_layouts_not_read_name_themselves_and_what_is_read(self) -> None:
        rgb12 = tiff_file(4, 2, [(258, 3, [12, 12, 12]), (262, 3, [2]), (277, 3, [3])],
                          bytes(4 * 2 * 3 * 12 // 8))
        cmyk1 = tiff_file(8, 2, [(258, 3, [1, 1, 1, 1]), (262, 3, [5]), (277, 3, [4])],
                          bytes(8 * 2 * 4 // 8))
        for name, content, layout in (("rgb12.tif", rgb12, "3 samples of 12 bits (RGB)"),
                                      ("cmyk1.tif", cmyk1, "4 samples of 1 bit (CMYK)")):
            with self.subTest(source=name):
                (self.dir / name).write_bytes(content)
                stderr = run("pack", "-o", self.dir / "no.kq", self.dir / name, status=1).stderr
                self.assertIn(f"page 1: its pixels are {layout}, a layout kqbmp does not read; "
                              "it reads grey of 1, 2, 4, 8 or 16 bits", stderr)
                self.assertFalse((self.dir / "no.kq").exists())


class ResolutionEdges(Case):
    def test_a_resolution_past_65535_is_stored_as_65535_and_said(self) -> None:
        picture = Image.fromarray(RNG.integers(0, 256, (3, 4, 3)).astype(np.uint8))
        picture.save(self.dir / "fine.tif", dpi=(70000, 300))
        picture.save(self.dir / "fine.png", dpi=(76200, 76200))  # 3,000,000 pixels a metre
        (self.dir / "fine.bmp").write_bytes(
            bmp_file(1, 1, 24, bytes(4), per_metre=(3000000, 11811)))
        sources = [self.dir / n for n in ("fine.tif", "fine.png", "fine.bmp")]
        container, warnings = self.packed(*sources)
        self.assertEqual([p[3:] for p in pages_of(container)],
                         [(65535, 300), (65535, 65535), (65535, 300)])
        for name, dpi in (("fine.tif", 70000), ("fine.png", 76200), ("fine.bmp", 76200)):
            self.assertIn(f"{name}, page 1: its resolution of {dpi} dpi is above 65535, the most "
                          "a page holds: the page says 65535 dpi", warnings)

    def test_a_bmp_without_resolution_gets_72_dpi_as_every_source(self) -> None:
        sources = []
        for bits, pixels in ((24, bytes(4)), (8, bytes(4)), (1, bytes(4))):
            path = self.dir / f"none{bits}.bmp"
            table = [(0, 0, 0), (255, 255, 255)] if bits <= 8 else []
            path.write_bytes(bmp_file(1, 1, bits, pixels, table=table, per_metre=(0, 0)))
            sources.append(path)
        container, _ = self.packed(*sources)
        self.assertEqual({p[3:] for p in pages_of(container)}, {(72, 72)})
        run("pack", "--rle", "-o", self.dir / "rle.kq", sources[1])
        self.assertEqual(pages_of(self.dir / "rle.kq")[0][3:], (72, 72))


class PnmEdges(Case):
    def test_every_image_of_a_pnm_file_is_a_page(self) -> None:
        images = [Image.fromarray(RNG.integers(0, 2, (5, 11)).astype(bool)),
                  Image.fromarray(RNG.integers(0, 256, (4, 6)).astype(np.uint8)),
                  Image.fromarray(RNG.integers(0, 256, (3, 5, 3)).astype(np.uint8))]
        joined = b""
        for i, image in enumerate(images):
            image.save(self.dir / f"part{i}.pnm")
            joined += (self.dir / f"part{i}.pnm").read_bytes()
        joined += b"P2\n2 1\n3\n0 3\n"  # a plain image after the binary ones
        (self.dir / "all.pnm").write_bytes(joined)
        container, _ = self.packed(self.dir / "all.pnm")
        plain = Image.fromarray(np.array([[0, 255]], np.uint8))
        self.assertPagesAre(container, [*images, plain])
        self.assertEqual([p[2] for p in pages_of(container)], [1, 8, 24, 8])
        # A later image cut short refuses the file, naming its page.
        (self.dir / "cut.pnm").write_bytes(joined[:len(joined) - 40])
        stderr = run("pack", "-o", self.dir / "cut.kq", self.dir / "cut.pnm", status=1).stderr
        self.assertIn("page 3: its samples are cut short", stderr)
        # More images than a container holds are refused before they cost their pictures.
        (self.dir / "many.pbm").write_bytes(b"P4 1 1 \x80" * 65536)
        stderr = run("pack", "-o", self.dir / "many.kq", self.dir / "many.pbm", status=1).stderr
        self.assertIn("it holds more than 65535 images, the most a container holds", stderr)

    @unittest.skipUnless(Path("/usr/bin/pnmcat").exists(), "netpbm is not installed")
    def test_netpbm_writes_images_one_after_another(self) -> None:
        grey = Image.fromarray(RNG.integers(0, 256, (6, 8)).astype(np.uint8))
        grey.save(self.dir / "grey.pgm")
        # pnmsplit's opposite: netpbm's programs read and write several images a file.
        with open(self.dir / "three.pgm", "wb") as out:
            for _ in range(3):
                out.write(subprocess.run(["/usr/bin/pnmflip", "-lr", self.dir / "grey.pgm"],
                                         capture_output=True, check=True).stdout)
        container, _ = self.packed(self.dir / "three.pgm")
        flipped = grey.transpose(Image.FLIP_LEFT_RIGHT)
        self.assertPagesAre(container, [flipped] * 3)


class PngEdges(Case):
    def test_a_transparency_key_that_no_pixel_uses_is_no_transparency(self) -> None:
        grey = Image.fromarray(RNG.integers(0, 200, (5, 7)).astype(np.uint8))
        colour = Image.fromarray(RNG.integers(0, 200, (4, 6, 3)).astype(np.uint8))
        palette = Image.fromarray(RNG.integers(0, 3, (5, 7)).astype(np.uint8), "P")
        palette.putpalette([0, 0, 0, 255, 0, 0, 0, 255, 0, 1, 2, 3])
        unused = [("grey.png", grey, 250, 8), ("colour.png", colour, (250, 250, 250), 24),
                  ("palette.png", palette, 3, 8)]
        used = [("grey-used.png", grey, int(np.asarray(grey)[2, 3])),
                ("colour-used.png", colour, tuple(int(v) for v in np.asarray(colour)[1, 1])),
                ("palette-used.png", palette, int(np.asarray(palette)[0, 0]))]
        for name, image, key, *_ in unused + used:
            image.save(self.dir / name, transparency=key)
        container, _ = self.packed(*(self.dir / c[0] for c in unused))
        self.assertEqual([p[2] for p in pages_of(container)], [c[3] for c in unused])
        self.assertPagesAre(container, [c[1] for c in unused])
        for name, _, _ in used:
            with self.subTest(source=name):
                stderr = run("pack", "-o", self.dir / "no.kq", self.dir / name, status=1).stderr
                self.assertIn("it has transparency; --flatten lays it over white", stderr)


class BmpEdges(Case):
    def test_os2_bitmaps_are_converted(self) -> None:
        grey = [(i * 17, i * 17, i * 17) for i in range(16)]
        colours = [tuple(int(v) for v in RNG.integers(0, 256, 3)) for _ in range(256)]
        cases = [  # name, bits, pixels, table, depth stored
            ("one.bmp", 1, RNG.integers(0, 2, (5, 19)), [(0, 0, 0), (255, 255, 255)], 1),
            ("four.bmp", 4, RNG.integers(0, 16, (4, 9)), grey, 8),
            ("eight.bmp", 8, RNG.integers(0, 256, (3, 5)), colours, 8),
            ("rgb.bmp", 24, RNG.integers(0, 256, (3, 7, 3)), [], 24),
        ]
        for name, bits, pixels, table, _ in cases:
            (self.dir / name).write_bytes(
                os2_bmp(pixels.shape[1], pixels.shape[0], bits, pixels.astype(np.uint8), table))
        container, _ = self.packed(*(self.dir / c[0] for c in cases))
        self.assertEqual([p[2:] for p in pages_of(container)],
                         [(c[4], 72, 72) for c in cases])
        self.assertPagesAre(container, [loaded(self.dir / c[0]) for c in cases])
        # info and check say what it is, and that the library cannot read it.
        what = ("it is an OS/2 1.x bitmap (a 12-byte BITMAPCOREHEADER) of 7 x 3 pixels, "
                "24 bits a pixel, which the library cannot read")
        rgb_file = self.dir / "rgb.bmp"
        for options in ([], ["--pages"]):
            with self.subTest(info=options):
                done = run("info", *options, rgb_file, status=1)
                self.assertIn("page 1: refused", done.stdout)
                self.assertIn(f"page 1 of {rgb_file}: {what}", done.stderr)
        listed = json.loads(run("info", "--json", rgb_file, status=1).stdout)[0]
        self.assertIn(what, listed["pages"][0]["error"])
        done = run("check", rgb_file, status=1)
        self.assertIn(f"page 1: os2-bitmap: {what}", done.stdout)

    @unittest.skipUnless(Path(PPMTOBMP).exists(), "netpbm is not installed")
    def test_netpbm_os2_bitmaps_and_its_unresolved_ones(self) -> None:
        image = Image.fromarray(RNG.integers(0, 256, (7, 9, 3)).astype(np.uint8))
        image.save(self.dir / "colour.ppm")
        sources = []
        for option in ("-os2", "-windows"):
            path = self.dir / f"colour{option}.bmp"
            path.write_bytes(subprocess.run([PPMTOBMP, option, self.dir / "colour.ppm"],
                                            capture_output=True, check=True).stdout)
            sources.append(path)
        container, _ = self.packed(*sources)
        self.assertEqual([p[3:] for p in pages_of(container)], [(72, 72), (72, 72)])
        self.assertPagesAre(container, [image, image])

    def test_16_bit_pages_become_24_bit(self) -> None:
        pixels = RNG.integers(0, 65536, (5, 7)).astype("<u2")
        stride = (7 * 2 + 3) // 4 * 4
        data = b"".join(row.tobytes().ljust(stride, b"\0") for row in pixels[::-1])

        def widened(mask: int) -> np.ndarray:
            if mask == 0:
                return np.zeros(pixels.shape, int)  # a colour without bits is none of it
            shift = (mask & -mask).bit_length() - 1
            bits = (mask >> shift).bit_length()
            value = (pixels.astype(int) & mask) >> shift
            wide, filled = np.zeros_like(value), 0
            while filled < 8:  # the channel's bits repeated, as ImageMagick widens them
                wide, filled = wide << bits | value, filled + bits
            return wide >> (filled - 8)

        cases = [  # name, compression, masks
            ("rgb555.bmp", 0, (0x7C00, 0x03E0, 0x001F)),
            ("rgb565.bmp", 3, (0xF800, 0x07E0, 0x001F)),
            ("bgr565.bmp", 3, (0x001F, 0x07E0, 0xF800)),
            ("rgb444.bmp", 3, (0x0F00, 0x00F0, 0x000F)),
            ("rg88.bmp", 3, (0xFF00, 0x00FF, 0)),
        ]
        for name, compression, masks in cases:
            (self.dir / name).write_bytes(bmp_file(7, 5, 16, data, compression=compression,
                                                   masks=masks if compression else ()))
        container, _ = self.packed(*(self.dir / c[0] for c in cases))
        self.assertEqual({p[2] for p in pages_of(container)}, {24})
        for (name, _, masks), page in zip(cases, self.pictures(container)):
            with self.subTest(source=name):
                want = np.stack([widened(m) for m in masks], axis=2).astype(np.uint8)
                np.testing.assert_array_equal(rgb(page), want)
                # ImageMagick repeats 5 and 6 bits but shifts 4 (15 becomes 240, not 255).
                if Path(CONVERT).exists() and name != "rgb444.bmp":
                    subprocess.run([CONVERT, self.dir / name, self.dir / "magick.png"], check=True)
                    np.testing.assert_array_equal(rgb(page), rgb(loaded(self.dir / "magick.png")))

    def test_rle_stores_a_4_bit_page_as_rle4(self) -> None:
        indices = RNG.integers(0, 16, (6, 10)).astype(np.uint8)
        stride = 8
        data = b"".join(bytes((row[0::2] << 4) | row[1::2]).ljust(stride, b"\0")
                        for row in indices[::-1])
        table = [tuple(int(v) for v in RNG.integers(0, 256, 3)) for _ in range(16)]
        (self.dir / "four.bmp").write_bytes(bmp_file(10, 5 + 1, 4, data, table=table))
        run("pack", "-o", self.dir / "plain.kq", self.dir / "four.bmp")
        container, _ = self.packed(self.dir / "four.bmp", options=["--rle"])
        self.assertEqual(pages_of(container)[0][2], 4)
        self.assertEqual(struct.unpack_from("<I", container.read_bytes(), 11 + 30)[0], 2)  # RLE4
        self.assertEqual(run("read", container).stdout.split(":", 1)[1],
                         run("read", self.dir / "plain.kq").stdout.split(":", 1)[1])
        palette = np.array(table, np.uint8)
        self.assertPagesAre(container, [Image.fromarray(palette[indices])])


class JpegSources(Case):
    def scan(self) -> np.ndarray:
        """A grey gradient with noise and a few strokes: what a scanner gives."""
        page = np.add.outer(np.arange(48), np.arange(61)) * 2 + RNG.integers(0, 40, (48, 61))
        page[10:14, 5:50] = 20
        return np.clip(page, 0, 255).astype(np.uint8)

    def test_jpeg_pages_are_the_pixels_libjpeg_turbo_decodes_with_their_resolution(self) -> None:
        grey = self.scan()
        colour = Image.fromarray(np.stack([grey, 255 - grey, grey // 2], axis=2))
        exif = Image.Exif()
        exif[282], exif[283], exif[296] = 600.0, 400.0, 2  # dots per inch
        exif_cm = Image.Exif()
        exif_cm[282], exif_cm[283], exif_cm[296] = 118.0, 118.0, 3  # dots per centimetre
        cases = [  # name, image, Pillow's options, depth, resolution
            ("colour.jpg", colour, {"dpi": (300, 300)}, 24, (300, 300)),
            ("grey.jpg", Image.fromarray(grey), {"dpi": (200, 150)}, 8, (200, 150)),
            ("progressive.jpg", colour, {"progressive": True, "subsampling": 0}, 24, (72, 72)),
            ("exif.jpg", colour, {"exif": exif.tobytes()}, 24, (600, 400)),
            ("exif-cm.jpg", colour, {"exif": exif_cm.tobytes(), "quality": 95}, 24, (300, 300)),
        ]
        for name, image, options, _, _ in cases:
            image.save(self.dir / name, **options)
        container, warnings = self.packed(*(self.dir / c[0] for c in cases))
        self.assertEqual(warnings, "")
        self.assertEqual([p[2:] for p in pages_of(container)], [(c[3], *c[4]) for c in cases])
        decoded = [loaded(self.dir / c[0]) for c in cases]  # Pillow decodes with libjpeg-turbo
        if not WINDOWS:
            self.assertPagesAre(container, decoded)
            return
        # wine's JPEG decoder is its own libjpeg, not libjpeg-turbo: grey pages decode alike,
        # colour ones differ where the chroma is upsampled (by up to some 30 levels at sharp
        # colour edges, a level or two on average). Windows' own decoder is not run here.
        for page, want in zip(self.pictures(container), decoded):
            difference = np.abs(rgb(page).astype(int) - rgb(want))
            if want.mode == "L":
                self.assertEqual(int(difference.max()), 0)
            self.assertLess(float(difference.mean()), 3)

    def test_cmyk_orientation_and_damage_are_said(self) -> None:
        grey = self.scan()
        inks = np.stack([grey, 255 - grey, grey // 3, grey // 2], axis=2)
        Image.fromarray(inks, "CMYK").save(self.dir / "inks.jpg", quality=95)
        exif = Image.Exif()
        exif[274] = 6
        Image.fromarray(grey).save(self.dir / "turned.jpg", exif=exif.tobytes())
        container, warnings = self.packed(self.dir / "inks.jpg", self.dir / "turned.jpg")
        self.assertIn("inks.jpg, page 1: its CMYK samples are converted to RGB", warnings)
        self.assertIn("turned.jpg, page 1: its EXIF orientation is 6, which kqbmp does not "
                      "apply: the page is stored as decoded", warnings)
        cmyk, turned = self.pictures(container)
        want = loaded(self.dir / "inks.jpg")
        np.testing.assert_array_equal(rgb(cmyk), rgb(want))
        self.assertEqual(turned.size, (61, 48))
        whole = (self.dir / "colour.jpg")
        Image.fromarray(grey).save(whole)
        (self.dir / "cut.jpg").write_bytes(whole.read_bytes()[:len(whole.read_bytes()) * 2 // 3])
        stderr = run("pack", "-o", self.dir / "cut.kq", self.dir / "cut.jpg", status=1).stderr
        self.assertIn("cut.jpg: " + ("WIC:" if WINDOWS else "libjpeg: Premature end"), stderr)

    def test_jpeg_compressed_tiff_pages(self) -> None:
        colour = Image.fromarray(np.stack([self.scan(), self.scan(), self.scan()], axis=2))
        colour.save(self.dir / "pillow.tif", compression="jpeg", dpi=(300, 300))
        Image.fromarray(self.scan()).save(self.dir / "grey.tif", compression="jpeg")
        sources = [self.dir / "pillow.tif", self.dir / "grey.tif"]
        if Path(CONVERT).exists():
            colour.save(self.dir / "colour.png")
            subprocess.run([CONVERT, self.dir / "colour.png", "-compress", "JPEG",
                            self.dir / "magick.tif"], check=True)
            sources.append(self.dir / "magick.tif")
        container, _ = self.packed(*sources)
        self.assertEqual([p[2] for p in pages_of(container)], [24, 8, 24][:len(sources)])
        self.assertPagesAre(container, [loaded(p) for p in sources])  # libtiff's, in Pillow


if __name__ == "__main__":
    KQBMP = sys.argv.pop(1).split()
    WINDOWS = KQBMP[-1].endswith(".exe")
    if WINDOWS:  # the skip above is decided when the class is made
        JpegSources.test_jpeg_compressed_tiff_pages = unittest.skip(
            "wine's TIFF codec is built without JPEG compression")(
                JpegSources.test_jpeg_compressed_tiff_pages)
    if not WINDOWS:
        unittest.main()
    sys.path.insert(0, str(Path(__file__).parent))
    from wine_session import WineSession

    with WineSession(KQBMP[0]):
        result = unittest.main(exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
