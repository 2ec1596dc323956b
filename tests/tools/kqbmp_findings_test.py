#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""kqbmp check and the findings every command gives: one small fixture per way the library's
reading of a page differs from what its file means, in a table, each run through check, info,
read and pack --normalize; pages that read alike give none. Pillow (Debian's 9.4) stands for
other programs.

    kqbmp_findings_test.py KQBMP [unittest arguments]

KQBMP may be a Windows kqbmp.exe with the command that runs it before it, in one argument
("wine kqbmp.exe"); the Windows build runs the cases of LibraryAnswers so.
"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from typing import List

import numpy as np
from PIL import Image

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kqtest import Kqbmp, bmp_file as bmp, container_page, marked, rows_of  # noqa: E402

KQBMP: List[str] = []
run = Kqbmp("kqbmp")  # kqbmp with an expected exit status
GREYS16 = [(17 * i, 17 * i, 17 * i) for i in range(16)]

PIXELS = (np.arange(6 * 5).reshape(5, 6) % 16).astype(np.uint8)
# Two lines of six pixels, 1s then 2s, each closed by an end of line, then an end of bitmap.
RLE8_TWO_LINES = b"\x06\x01\x00\x00\x06\x02\x00\x00\x00\x01"


def cases() -> List[tuple]:
    """(name, file bytes, the finding's code or None, whether --normalize repairs it)."""
    rle4_odd_end = b"\x05\x12\x00\x00\x05\x34\x00\x01"
    return [
        ("plain 8-bit", bmp(6, 5, 8, rows_of(PIXELS, 8), GREYS16), None, False),
        ("RLE8 lines of the padded width",
         bmp(6, 2, 8, b"\x00\x08" + bytes(range(1, 9)) + b"\x00\x00" * 2 + b"\x08\x07\x00\x00"
             b"\x00\x01", GREYS16, compression=1), "rle-line-width", True),
        ("RLE8 00 02 as a delta",
         bmp(8, 2, 8, b"\x02\x01\x00\x02\x02\x00\x04\x02\x00\x00\x08\x03\x00\x00\x00\x01",
             GREYS16, compression=1), "rle-delta", True),
        ("RLE4 last line closed by end of bitmap",
         bmp(5, 2, 4, rle4_odd_end, GREYS16, compression=2), "rle4-end", True),
        ("8-bit top-down", bmp(6, -5, 8, rows_of(PIXELS, 8, True), GREYS16), "top-down", True),
        ("1-bit top-down", bmp(16, -3, 1, bytes(12), [(0, 0, 0), (255, 255, 255)]), "top-down",
         True),
        ("cut to 2 of 5 rows", bmp(6, 5, 8, rows_of(PIXELS, 8)[:16], GREYS16), "cut-short", True),
        ("24-bit marked RLE8",
         bmp(2, 2, 24, bytes(range(16)), compression=1), "compressed-24-bit", True),
        ("biSizeImage past the file",
         bmp(6, 2, 8, b"\x06\x01\x00\x00\x06\x02\x00\x01", GREYS16, compression=1,
             size_image=5000),
         "size-image", True),
        ("7873 pixels per metre", bmp(6, 5, 8, rows_of(PIXELS, 8), GREYS16, ppm=7873),
         "resolution", True),
        ("1-bit in two colours", bmp(16, 2, 1, bytes((0xF0, 0x0F, 0, 0)) * 2,
                                     [(64, 64, 255), (0, 0, 0)]), "bilevel-colours", True),
        ("16-bit", bmp(2, 2, 16, bytes(8)), "refused", False),
        ("bfOffBits past the table", bmp(6, 5, 8, bytes(4) + rows_of(PIXELS, 8), GREYS16,
                                         off_bits=54 + 64 + 4), "pixel-offset", True),
        # The last line runs past its padded row into the next, ended by an end of bitmap.
        ("RLE8 last line past its row",
         bmp(6, 3, 8, b"\x06\x01\x00\x00\x0a\x02\x00\x01", GREYS16, compression=1), "rle-line-width", True),
        ("RLE8 of biSizeImage 0",
         bmp(6, 2, 8, RLE8_TWO_LINES, GREYS16, compression=1, size_image=0), "rle-size-short", True),
        ("1-bit 65544 pixels wide", bmp(65544, 1, 1, bytes(8196), [(0, 0, 0), (255, 255, 255)]),
         "size-16-bit", False),
    ]


class InAFolder(unittest.TestCase):
    """Each test in a temporary folder of its own, self.dir."""

    def setUp(self) -> None:
        self._dir = tempfile.TemporaryDirectory()
        self.dir = Path(self._dir.name)

    def tearDown(self) -> None:
        self._dir.cleanup()


class Findings(InAFolder):

    def test_each_case_through_check_info_read_and_normalize(self) -> None:
        for name, data, code, repairable in cases():
            with self.subTest(name):
                path = self.dir / "case.bmp"
                path.write_bytes(data)
                done = run("check", "--json", path, status=None)
                self.assertEqual(done.returncode, 0 if code is None else 1, done.stderr)
                found = [f["code"] for f in json.loads(done.stdout)[0]["pages"][0]["findings"]]
                self.assertEqual(found, [] if code is None else [code])
                warned = run("info", path).stderr
                if code is None or code == "refused":
                    self.assertEqual(warned, "")
                    continue
                self.assertIn(f"({code})", warned)
                self.assertIn(f"({code})", run("read", path, status=None).stderr)
                extracted = run("extract", path, "-o", self.dir / "pages", "--quiet", status=None)
                self.assertIn(f"({code})", extracted.stderr)
                normal = self.dir / "normal.kq"
                said = run("pack", "--normalize", "-o", normal, path, status=None).stderr
                if repairable:
                    self.assertRegex(said, "stored as (they|kqbmp) shows? it")
                    self.assertEqual(run("check", normal, status=None).returncode, 0,
                                     run("check", normal, status=None).stdout)
                else:
                    self.assertIn("cannot repair", said)

    def test_top_down_pages_read_as_stored_in_a_plain_file_and_a_container(self) -> None:
        plain = self.dir / "top.bmp"
        plain.write_bytes(bmp(6, -5, 8, rows_of(PIXELS, 8, True), GREYS16))
        # A container page of the same rows: its mark, then the page with the 14-byte gap.
        container = self.dir / "top.kq"
        container.write_bytes(container_page(plain.read_bytes()))
        for source in (plain, container):
            for output in ("top.png", "top.bmp"):
                with self.subTest(f"{source.name} as {output}"):
                    run("read", source, "-o", self.dir / output)
                    with Image.open(self.dir / output) as shown:
                        # A grey ramp comes out as grey levels, the stored rows as the page.
                        np.testing.assert_array_equal(np.asarray(shown.convert("L")),
                                                      PIXELS * 17)

    def test_packing_a_top_down_page_costs_what_its_file_holds(self) -> None:
        # 64 stored rows of 4223 pixels, which the library reads as a DIB of 65472 rows, nearly
        # all blank (276 MB): packing takes the stored rows, never a copy of that block.
        pixels = (np.arange(64 * 4223).reshape(64, 4223) % 16).astype(np.uint8)
        source = self.dir / "top.bmp"
        source.write_bytes(bmp(4223, -64, 8, rows_of(pixels, 8, True), GREYS16))
        measure = ("import resource, subprocess, sys; subprocess.run(sys.argv[1:], check=True); "
                   "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
        for options in (["--normalize", "--rle"], ["--normalize", "--depth", "4"], ["--normalize"]):
            with self.subTest(options):
                packed = self.dir / "top.kq"
                peak_kib = subprocess.run(
                    [sys.executable, "-c", measure, *KQBMP, "pack", *options, "-o", str(packed),
                     str(source)], capture_output=True, text=True, check=True).stdout
                self.assertLess(int(peak_kib), 64 * 1024)
                self.assertIn("4223 x 64, ", run("info", packed).stdout)
        # Without --normalize it is refused whatever else is asked, as a plain pack refuses it.
        for options in ([], ["--rle"], ["--depth", "4"]):
            with self.subTest(options):
                said = run("pack", *options, "-o", self.dir / "refused.kq", source, status=1)
                self.assertIn("top-down files are not packed", said.stderr)

    def test_a_bad_page_stops_neither_info_nor_extract(self) -> None:
        good = bmp(6, 5, 8, rows_of(PIXELS, 8), GREYS16)
        bad = bmp(2, 2, 16, bytes(8))
        container = self.dir / "three.kq"
        container.write_bytes(b"".join(container_page(page) for page in (good, bad, good)))
        done = run("info", "--pages", "--json", container, status=1)
        entries = json.loads(done.stdout)[0]["pages"]
        self.assertEqual([p["page"] for p in entries], [1, 2, 3])
        self.assertEqual(entries[1]["code"], "RC_BAD_FORMAT")
        run("extract", container, "-o", self.dir / "out", "--quiet", status=1)
        self.assertEqual(sorted(p.name for p in (self.dir / "out").iterdir()),
                         ["page-001.bmp", "page-003.bmp"])
        self.assertEqual(run("check", container, status=1).stdout.count("refused"), 1)

    def test_info_of_huge_promises_reads_headers_only(self) -> None:
        # Three pages of 20000 x 10000 24-bit pixels (600 MB each) promised in 285 bytes.
        page = bmp(20000, 10000, 24, bytes(30))
        container = self.dir / "promises.kq"
        container.write_bytes(marked(page, page, page))
        self.assertEqual(container.stat().st_size, 285)
        child = subprocess.Popen([*KQBMP, "info", "--pages", "--json", str(container)],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        out = child.stdout.read()
        child.stdout.close()
        _, status, usage = os.wait4(child.pid, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        self.assertEqual([p["height"] for p in json.loads(out)[0]["pages"]], [10000] * 3)
        # A few MB (more under the sanitizers), where reading the pages took 600 MB each.
        self.assertLess(usage.ru_maxrss, 48 * 1024)  # KiB
        self.assertLess(usage.ru_utime + usage.ru_stime, 0.5)

    def test_a_top_down_1_bit_page_shows_as_the_library_reads_it(self) -> None:
        path = self.dir / "top1.bmp"
        path.write_bytes(bmp(16, -3, 1, bytes(12), [(0, 0, 0), (255, 255, 255)]))
        done = run("read", path, "-o", self.dir / "top1.png")
        self.assertIn("16 x 3 page to other programs", done.stderr)
        with Image.open(self.dir / "top1.png") as shown:
            self.assertEqual(shown.size, (16, 65533))

    def test_normalize_stores_pages_as_pillow_reads_them(self) -> None:
        bilevel = bytes((0xF0, 0x0F, 0, 0, 0x0F, 0xF0, 0, 0, 0xFF, 0x00, 0, 0))
        black_white = [(0, 0, 0), (255, 255, 255)]
        cases = [
            ("1-bit top-down", bmp(16, -3, 1, bilevel, black_white)),
            ("1-bit top-down, bfOffBits past its palette",
             bmp(16, -3, 1, bytes(4) + bilevel, black_white, off_bits=54 + 8 + 4)),
            ("8-bit, bfOffBits past the table",
             bmp(6, 5, 8, bytes(6) + rows_of(PIXELS, 8), GREYS16, off_bits=54 + 64 + 6)),
            # The first row begins with the last entry's bytes, which index the table.
            ("8-bit, bfOffBits inside the table",
             bmp(6, 5, 8, rows_of(PIXELS, 8), GREYS16[:15] + [(3, 2, 1)], off_bits=54 + 60)),
            ("8-bit top-down, bfOffBits past the table",
             bmp(6, -5, 8, bytes(2) + rows_of(PIXELS, 8, True), GREYS16, off_bits=54 + 64 + 2)),
            ("1-bit in two colours", bmp(16, 3, 1, bilevel, [(255, 64, 64), (64, 255, 64)])),
            ("1-bit top-down in two colours, black first",
             bmp(16, -3, 1, bilevel, [(0, 0, 0), (64, 255, 64)])),
        ]
        # The repaired copies go to a folder of this test's own, where no other kqbmp writes.
        scratch = self.dir / "tmp"
        scratch.mkdir()
        own_temporaries = {**os.environ, "TMPDIR": str(scratch)}
        for name, data in cases:
            with self.subTest(name):
                path = self.dir / "source.bmp"
                path.write_bytes(data)
                normal = self.dir / "normal.kq"
                said = run("pack", "--normalize", "-o", normal, path, env=own_temporaries).stderr
                self.assertNotIn("cannot repair", said)
                self.assertEqual(run("check", normal, status=None).returncode, 0)
                run("read", normal, "-o", self.dir / "normal.png")
                with Image.open(path) as theirs, Image.open(self.dir / "normal.png") as ours:
                    np.testing.assert_array_equal(np.asarray(ours.convert("RGB")),
                                                  np.asarray(theirs.convert("RGB")))
        self.assertEqual(list(scratch.iterdir()), [])

    def test_check_says_which_files_read_alike_and_which_cannot_be_read(self) -> None:
        alike, differs = self.dir / "alike.bmp", self.dir / "differs.bmp"
        alike.write_bytes(bmp(6, 5, 8, rows_of(PIXELS, 8), GREYS16))
        differs.write_bytes(bmp(6, 5, 8, rows_of(PIXELS, 8), GREYS16, ppm=7873))
        neither = self.dir / "neither.bmp"
        neither.write_bytes(b"not a picture, nor a page container")
        missing = self.dir / "missing.bmp"
        self.assertIn("each reads as other programs show it", run("check", alike).stdout)
        self.assertIn("page 1: resolution:", run("check", alike, differs, status=1).stdout)
        done = run("check", "--json", alike, neither, missing, status=1)
        entries = json.loads(done.stdout)
        self.assertEqual(entries[0]["findings"], [])
        self.assertEqual(entries[0]["pages"], [{"page": 1, "findings": []}])
        self.assertEqual([e.get("code") for e in entries[1:]], ["RC_BAD_FORMAT", "RC_OPEN_FAILED"])
        self.assertIn("No such file or directory", entries[2]["error"])
        # A folder, as info and read refuse it.
        self.assertIn("cannot open", run("check", self.dir, status=1).stderr)
        self.assertIn("Is a directory (RC_OPEN_FAILED 104)", run("check", self.dir, status=1).stderr)
        self.assertIn("missing.bmp", done.stderr)
        for usage in ((), ("--bogus", alike)):
            with self.subTest(usage=usage):
                self.assertEqual(run("check", *usage, status=2).stdout, "")

    def test_a_cut_container_says_how_many_rows_it_held(self) -> None:
        page = container_page(bmp(6, 5, 8, rows_of(PIXELS, 8), GREYS16))
        container = self.dir / "cut.kq"
        container.write_bytes(page[:-22])
        said = run("read", container, "-o", self.dir / "cut.png").stderr
        self.assertIn("the page holds 2 of its 5 rows; the library leaves the rest blank", said)

    def test_normalize_repairs_the_rle4_end_as_pillow_reads_it(self) -> None:
        path = self.dir / "end.bmp"
        path.write_bytes(bmp(5, 2, 4, b"\x05\x12\x00\x00\x05\x34\x00\x01", GREYS16,
                             compression=2))
        normal = self.dir / "end.kq"
        run("pack", "--normalize", "-o", normal, path)
        run("read", normal, "-o", self.dir / "end.png")
        with Image.open(path) as theirs, Image.open(self.dir / "end.png") as ours:
            np.testing.assert_array_equal(np.asarray(ours.convert("L")),
                                          np.asarray(theirs.convert("L")))

    def test_a_page_of_no_readers_depth_reads_as_the_library_reads_it(self) -> None:
        # biBitCount 0 on page 1: auto asks the bilevel reader, as the library's own choice
        # does, which refuses it; --mode dib would refuse it too, so no advice to use it.
        path = self.dir / "depth-0.bmp"
        path.write_bytes(bmp(2, 2, 0, bytes(8)))
        for mode in ("auto", "bilevel"):
            failed = run("read", path, "--mode", mode, "-o", self.dir / "x.png", status=1)
            self.assertIn(f"page 1 of {path} has a depth of 0 bits, which the library does not "
                          "read (RC_UNSUPPORTED 202)", failed.stderr)
            self.assertNotIn("--mode dib", failed.stderr)
        self.assertIn("(RC_BAD_FORMAT 201)",
                      run("read", path, "--mode", "dib", "-o", self.dir / "x.png",
                          status=1).stderr)

    def test_smaller_points(self) -> None:
        plain = self.dir / "plain.bmp"
        plain.write_bytes(bmp(6, 5, 8, rows_of(PIXELS, 8), GREYS16))
        self.assertIn("one page", run("read", plain, "-p", "2", status=1).stderr)
        run("read", plain, "-p", "0", status=2)
        bilevel = self.dir / "one.bmp"
        bilevel.write_bytes(bmp(8, 1, 1, b"\xf0\0\0\0", [(0, 0, 0), (255, 255, 255)]))
        self.assertIn("--mode bilevel", run("read", bilevel, "--mode", "dib", status=1).stderr)
        odd = self.dir / "caf\xe9.bmp".encode("latin-1").decode("utf-8", "surrogateescape")
        odd.write_bytes(b"not a picture, nor a page container")
        done = run("info", "--json", odd, status=1)
        done.stdout.encode("utf-8")  # no byte that is not UTF-8
        entry = json.loads(done.stdout)[0]
        self.assertEqual(entry["code"], "RC_BAD_FORMAT")
        self.assertIn("\ufffd", entry["path"])

    def test_rle4_pages_read_alike_in_pillow(self) -> None:
        # An 1800 x 540 page of text-like runs in 16 greys, as pack --rle --depth 4 writes it.
        rng = np.random.default_rng(4)
        pixels = np.repeat(rng.integers(0, 16, (540, 450)), 4, axis=1).astype(np.uint8)
        pixels[:, ::7] = rng.integers(0, 16, (540, (1800 + 6) // 7))
        source = self.dir / "text.png"
        image = Image.fromarray(pixels, "P")
        image.putpalette([v for g in GREYS16 for v in g])
        image.save(source)
        packed = self.dir / "text.kq"
        run("pack", "--rle", "--depth", "4", "-o", packed, source)
        run("extract", packed, "-o", self.dir / "pages", "--quiet")
        # The page's own BMP file, as pack stored it, through Pillow.
        data = packed.read_bytes()[11:]
        plain = data[:54] + data[68:]
        plain = plain[:2] + struct.pack("<II", len(plain), 0) + struct.pack("<I", 54 + 64) + \
            plain[14:]
        (self.dir / "page.bmp").write_bytes(plain)
        with Image.open(self.dir / "page.bmp") as theirs:
            np.testing.assert_array_equal(np.asarray(theirs), pixels)


def container(*pages: bytes, mark: bytes = b"Tessalinko\0") -> bytes:
    """Pages as a container holds them: 1-bit pages as they are, others with the 14-byte gap
    before their colour table; bfSize stays as each page has it."""
    held = []
    for page in pages:
        if page[28] != 1:
            page = page[:54] + bytes(14) + page[54:]
            page = page[:10] + struct.pack("<I", struct.unpack_from("<I", page, 10)[0] + 14) + \
                page[14:]
        held.append(mark + page)
    return b"".join(held)


def with_file_size(page: bytes, size: int) -> bytes:
    return page[:2] + struct.pack("<I", size) + page[6:]


class LibraryAnswers(InAFolder):
    """Where check, info and extract must give the library's own answer."""

    def readable_pages(self, path: Path) -> List[int]:
        return [page for page in range(1, 5)
                if run("read", path, "-p", page, status=None).returncode == 0]

    def test_a_last_rle8_line_past_its_row_is_found_and_repaired(self) -> None:
        lines = {"end of bitmap": b"\x0a\x02\x00\x01", "the data's end": b"\x0a\x02",
                 "end of line": b"\x0a\x02\x00\x00\x00\x01"}
        meant = [[0] * 6, [2] * 6, [1] * 6]
        for name, last in lines.items():
            with self.subTest(name):
                path = self.dir / "runs.bmp"
                path.write_bytes(bmp(6, 3, 8, b"\x06\x01\x00\x00" + last, GREYS16, compression=1))
                found = json.loads(run("check", "--json", path, status=1).stdout)[0]
                self.assertEqual([f["code"] for f in found["pages"][0]["findings"]],
                                 ["rle-line-width"])
                normal = self.dir / "runs.kq"
                run("pack", "--normalize", "-o", normal, path)
                run("read", normal, "-o", self.dir / "runs.png")
                with Image.open(self.dir / "runs.png") as ours:
                    shown = (np.asarray(ours.convert("L")) // 17).tolist()
                self.assertEqual(shown, meant)

    def test_a_short_bisizeimage_is_found_and_repaired_from_the_data(self) -> None:
        rle4_two_lines = b"\x06\x12\x00\x00\x06\x34\x00\x00\x00\x01"
        rle8 = {"compression": 1}
        cases = [("RLE8, biSizeImage 0",
                  bmp(6, 2, 8, RLE8_TWO_LINES, GREYS16, **rle8, size_image=0), 0),
                 ("RLE8, biSizeImage 4",
                  bmp(6, 2, 8, RLE8_TWO_LINES, GREYS16, **rle8, size_image=4), 4),
                 ("RLE4, biSizeImage 0",
                  bmp(6, 2, 4, rle4_two_lines, GREYS16, compression=2, size_image=0), 0)]
        for name, data, read in cases:
            for options in ((), ("--rle",)):
                with self.subTest(name, options=options):
                    path = self.dir / "short.bmp"
                    path.write_bytes(data)
                    found = json.loads(run("check", "--json", path, status=1).stdout)[0]
                    finding = found["pages"][0]["findings"]
                    self.assertEqual([(f["code"], f["count"]) for f in finding],
                                     [("rle-size-short", read)])
                    normal = self.dir / "short.kq"
                    said = run("pack", "--normalize", *options, "-o", normal, path).stderr
                    self.assertIn("(rle-size-short); stored as they show it", said)
                    run("read", normal, "-o", self.dir / "short.png")
                    with Image.open(path) as theirs, Image.open(self.dir / "short.png") as ours:
                        np.testing.assert_array_equal(np.asarray(ours.convert("L")),
                                                      np.asarray(theirs.convert("L")))

    def test_a_large_page_of_bisizeimage_0_packs_from_its_data(self) -> None:
        # 3000 lines of 2000 pixels of grey 5, in 18 bytes each: no biSizeImage to say so.
        line = b"\xfa\x05" * 8 + b"\x00\x00"
        path = self.dir / "large.bmp"
        path.write_bytes(bmp(2000, 3000, 8, line * 3000 + b"\x00\x01", GREYS16, compression=1,
                             size_image=0))
        normal = self.dir / "large.kq"
        run("pack", "--normalize", "-o", normal, path)
        run("read", normal, "-o", self.dir / "large.png")
        with Image.open(self.dir / "large.png") as ours:
            self.assertEqual(np.unique(np.asarray(ours.convert("L"))).tolist(), [5 * 17])

    def test_a_1_bit_page_past_65535_is_found(self) -> None:
        black_white = [(0, 0, 0), (255, 255, 255)]
        for width, height in ((65544, 2), (16, 65537)):
            with self.subTest(f"{width} x {height}"):
                stride = (width + 31) // 32 * 4
                path = self.dir / "wide.bmp"
                path.write_bytes(bmp(width, height, 1, bytes(stride * height), black_white))
                read = run("read", path).stdout
                self.assertIn(f"{width & 0xFFFF} x {height & 0xFFFF}", read)
                found = json.loads(run("check", "--json", path, status=1).stdout)[0]
                self.assertEqual([f["code"] for f in found["pages"][0]["findings"]],
                                 ["size-16-bit"])

    def test_a_plain_file_past_2_gib_has_the_librarys_answer(self) -> None:
        path = self.dir / "big.bmp"
        path.write_bytes(bmp(16, 2, 1, bytes((0xF0, 0x0F, 0, 0)) * 2, [(0, 0, 0), (255, 255, 255)]))
        with open(path, "r+b") as sparse:
            sparse.truncate(2 ** 31 + 4096)
        self.assertIn("16 x 2, 1 bit", run("read", path).stdout)
        checked = json.loads(run("check", "--json", path).stdout)[0]
        self.assertEqual((checked["kind"], checked["pageCount"]), ("bmp", 1))
        described = json.loads(run("info", "--json", path).stdout)[0]
        self.assertEqual((described["kind"], described["pages"][0]["width"]), ("bmp", 16))

    def test_check_info_and_extract_reach_every_page_the_library_reads(self) -> None:
        black_white = [(0, 0, 0), (255, 255, 255)]
        first = bmp(16, 2, 1, bytes(8), black_white)
        # bfSize carries the walk past 2 GiB: the page reads, and no count includes it.
        past = with_file_size(bmp(16, 3, 1, bytes(12), black_white), 0xFFFFFFF0)
        cases = [("the second page uncounted", container(first, past), [1, 2], 1),
                 ("no page counted", container(past), [1], 0)]
        for name, data, pages, counted in cases:
            with self.subTest(name):
                path = self.dir / "walk.kq"
                path.write_bytes(data)
                self.assertEqual(self.readable_pages(path), pages)
                checked = json.loads(run("check", "--json", path, status=1).stdout)[0]
                self.assertEqual(checked["pageCount"], counted)
                self.assertEqual([p["page"] for p in checked["pages"]], pages)
                self.assertEqual([f["code"] for f in checked["pages"][-1]["findings"]],
                                 ["uncounted-page"])
                described = json.loads(run("info", "--pages", "--json", path).stdout)[0]
                self.assertEqual([p["page"] for p in described["pages"]], pages)
                folder = self.dir / name
                run("extract", path, "-o", folder, "--quiet")
                self.assertEqual(sorted(p.name for p in folder.iterdir()),
                                 [f"page-{page:03}.bmp" for page in pages])


if __name__ == "__main__":
    KQBMP = sys.argv.pop(1).split()
    run = Kqbmp(KQBMP)
    if not KQBMP[-1].endswith(".exe"):
        unittest.main()
    from wine_session import WineSession  # kqbmp.exe: one wine session for the run

    with WineSession(KQBMP[0]):
        result = unittest.main(exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
