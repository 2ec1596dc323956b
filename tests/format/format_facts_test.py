# SPDX-License-Identifier: MIT
"""python/kqbitmapio/_format.py against the library's format core: every size, offset, mark
and order, and every rule over the C++ program's table of inputs, must agree.

    format_facts_test.py FORMAT_FACTS    (the program tests/format/format_facts.cpp builds)
"""

from __future__ import annotations

import json
import struct
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "python"))
from kqbitmapio import _format as fmt  # noqa: E402

PROGRAM = ""


def facts() -> dict:
    return json.loads(subprocess.run([PROGRAM], check=True, capture_output=True,
                                     text=True).stdout)


class RecordsAgree(unittest.TestCase):
    def setUp(self) -> None:
        self.facts = facts()

    def test_sizes(self) -> None:
        self.assertEqual(self.facts["sizes"], {
            "file": fmt.FILE_HEADER_SIZE, "info": fmt.INFO_HEADER_SIZE,
            "headers": fmt.BMP_HEADERS_SIZE, "entry": fmt.PALETTE_ENTRY_SIZE,
            "bilevelPalette": fmt.BILEVEL_PALETTE_SIZE})

    def test_offsets(self) -> None:
        self.assertEqual(self.facts["fileHeader"], fmt.FILE_HEADER_FIELDS)
        self.assertEqual(self.facts["infoHeader"], fmt.INFO_HEADER_FIELDS)
        self.assertEqual(self.facts["rgbQuad"], fmt.RGB_QUAD_FIELDS)

    def test_structs_lay_fields_where_the_records_do(self) -> None:
        self.assertEqual(bytes(self.facts["encodedFileHeader"]), fmt.FILE_HEADER.pack(
            fmt.BM_SIGNATURE, 0x0A0B0C0D, 0x1112, 0x2122, 0x31323334))
        self.assertEqual(bytes(self.facts["encodedInfoHeader"]), fmt.INFO_HEADER.pack(
            40, -2, -3, 4, 5, 6, 7, -8, 9, 10, 0x01020304))
        self.assertEqual(struct.pack("<H", fmt.BM_SIGNATURE), fmt.BM)

    def test_container(self) -> None:
        self.assertEqual(self.facts["signature"], fmt.BM_SIGNATURE)
        self.assertEqual(self.facts["compression"], {
            "rgb": fmt.BI_RGB, "rle8": fmt.BI_RLE8, "rle4": fmt.BI_RLE4,
            "bitfields": fmt.BI_BITFIELDS, "alphaBitfields": fmt.BI_ALPHABITFIELDS})
        self.assertEqual([bytes(mark) for mark in self.facts["marks"]], list(fmt.PAGE_MARKS))
        self.assertEqual(self.facts["gap"], fmt.CONTAINER_COLOUR_GAP)
        self.assertEqual(self.facts["mostPages"], fmt.MOST_CONTAINER_PAGES)
        self.assertEqual([tuple(o) for o in self.facts["groupReadOrder"]],
                         list(fmt.GROUP_READ_ORDER))
        self.assertEqual([tuple(o) for o in self.facts["groupStoreOrder"]],
                         list(fmt.GROUP_STORE_ORDER))

    def test_stored_groups_read_back(self) -> None:
        for mark1 in (False, True):
            rows = bytearray(b"abcdefgh\0\0\0\0")
            fmt.store_group_order(rows, 12, mark1)
            order = fmt.GROUP_READ_ORDER[1 if mark1 else 0]
            read = bytes(rows[start + i] for start in (0, 3) for i in order)
            self.assertEqual(read, b"abcdef")


class RulesAgree(unittest.TestCase):
    def setUp(self) -> None:
        self.facts = facts()

    def test_strides(self) -> None:
        for width, bits, expected in self.facts["dibRowBytes"]:
            self.assertEqual(fmt.dib_row_bytes(width, bits), expected, (width, bits))
        for width, expected in self.facts["bilevelRowBytes"]:
            self.assertEqual(fmt.bilevel_row_bytes(width), expected, width)

    def test_colour_tables(self) -> None:
        for bits, used, default, in_file, in_block in self.facts["tableEntries"]:
            case = (bits, used)
            self.assertEqual(fmt.default_table_entries(bits), default, case)
            self.assertEqual(fmt.file_table_entries(bits, used), in_file, case)
            self.assertEqual(fmt.block_table_entries(bits, used), in_block, case)

    def test_resolution(self) -> None:
        for per_metre, dpi in self.facts["dotsPerInch"]:
            self.assertEqual(fmt.dots_per_inch(per_metre), dpi, per_metre)
        for dpi, per_metre in self.facts["pixelsPerMetreReadAs"]:
            self.assertEqual(fmt.pixels_per_metre_read_as(dpi), per_metre, dpi)
            self.assertEqual(fmt.dots_per_inch(per_metre), dpi, dpi)


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main()
