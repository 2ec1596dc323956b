#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The findings library's two tables against what the project says of them: the result codes'
names, values and meanings against kqbitmapio.h and the library's manual page, the finding
codes against kqbmp's manual page, and every code named in kqbmp --help, the manual pages and
the README against the tables.

    vocabulary_test.py KQBMP LIBKQFINDINGS [unittest arguments]
"""
import ctypes
import re
import subprocess
import sys
import unittest
from pathlib import Path
from typing import Dict, List, Tuple

ROOT = Path(__file__).resolve().parents[2]
KQBMP = ""
FINDINGS = ""


class FindingKind(ctypes.Structure):
    _fields_ = [("code", ctypes.c_char_p), ("unit", ctypes.c_char_p),
                ("counts", ctypes.c_char_p), ("bilevelRepair", ctypes.c_int),
                ("colourRepair", ctypes.c_int)]


def findings() -> ctypes.CDLL:
    dll = ctypes.CDLL(FINDINGS)
    dll.KqfFindingKinds.restype = ctypes.c_size_t
    dll.KqfFindingKindAt.restype = ctypes.POINTER(FindingKind)
    dll.KqfFindingKindAt.argtypes = [ctypes.c_size_t]
    dll.KqfFindingKindOf.restype = ctypes.POINTER(FindingKind)
    dll.KqfFindingKindOf.argtypes = [ctypes.c_char_p]
    for name in ("KqfResultName", "KqfResultSentence"):
        getattr(dll, name).restype = ctypes.c_char_p
        getattr(dll, name).argtypes = [ctypes.c_uint16]
    return dll


def finding_codes(dll: ctypes.CDLL) -> List[str]:
    return [dll.KqfFindingKindAt(i).contents.code.decode() for i in range(dll.KqfFindingKinds())]


def header_codes() -> Dict[str, int]:
    text = (ROOT / "include" / "kqbitmapio.h").read_text()
    return {name: int(value) for name, value in re.findall(r"\b(RC_[A-Z_]+) = (\d+)", text)}


def manual_result_table() -> List[Tuple[str, int, str]]:
    text = (ROOT / "docs" / "man" / "kqbitmapio.3.scd").read_text()
    section = text.split("# RESULT CODES", 1)[1].split("\n# ", 1)[0]
    return [(name, int(value), meaning.strip()) for name, value, meaning in
            re.findall(r"\|\s+\*(RC_[A-Z_]+)\*\n:\s+(\d+)\n:\s+(.+)", section)]


def manual_finding_codes() -> List[str]:
    text = (ROOT / "docs" / "man" / "kqbmp.1.scd").read_text()
    listing = text.split("short\n\tcode and a sentence", 1)[1].split("Exit status", 1)[0]
    return re.findall(r"\*([a-z0-9-]+)\*", listing)


def readme_finding_codes() -> List[str]:
    text = (ROOT / "README.md").read_text()
    listing = text.split("bytes concerned\n(", 1)[1].split("...)", 1)[0]
    return re.findall(r"`([a-z0-9-]+)`", listing)


def documents() -> Dict[str, str]:
    shown = subprocess.run([KQBMP, "--help"], capture_output=True, text=True, check=True).stdout
    texts = {"kqbmp --help": shown, "README.md": (ROOT / "README.md").read_text()}
    for page in sorted((ROOT / "docs" / "man").glob("*.scd")):
        texts[page.name] = page.read_text()
    return texts


class ResultCodes(unittest.TestCase):
    def test_each_code_of_the_header_has_its_name_and_the_manuals_meaning(self) -> None:
        dll = findings()
        table = [(dll.KqfResultName(value).decode(), value,
                  dll.KqfResultSentence(value).decode())
                 for value in sorted(header_codes().values())]
        self.assertEqual(table, manual_result_table())
        self.assertEqual({name: value for name, value, _ in table}, header_codes())

    def test_a_code_the_library_never_stores_has_no_name(self) -> None:
        dll = findings()
        for value in (0, 100, 102, 106, 200, 203, 0xFFFF):
            self.assertIsNone(dll.KqfResultName(value), value)
            self.assertIsNone(dll.KqfResultSentence(value), value)

    def test_every_name_the_documents_use_is_a_code(self) -> None:
        known = set(header_codes())
        for document, text in documents().items():
            for name in set(re.findall(r"\bRC_[A-Z_]+[A-Z]\b", text)):
                self.assertIn(name, known, document)


class FindingCodes(unittest.TestCase):
    def test_kqbmps_manual_lists_the_table(self) -> None:
        self.assertEqual(sorted(manual_finding_codes()), sorted(finding_codes(findings())))

    def test_the_readmes_codes_are_codes(self) -> None:
        codes = set(finding_codes(findings()))
        listed = readme_finding_codes()
        self.assertTrue(listed)
        self.assertLessEqual(set(listed), codes)

    def test_each_row_is_found_by_its_code_and_a_stranger_by_none(self) -> None:
        dll = findings()
        for index, code in enumerate(finding_codes(dll)):
            row = dll.KqfFindingKindOf(code.encode()).contents
            self.assertEqual(ctypes.addressof(row),
                             ctypes.addressof(dll.KqfFindingKindAt(index).contents))
            self.assertTrue(row.counts, code)
        self.assertFalse(dll.KqfFindingKindOf(b"no-such-finding"))
        self.assertFalse(dll.KqfFindingKindAt(dll.KqfFindingKinds()))


if __name__ == "__main__":
    KQBMP, FINDINGS = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main()
