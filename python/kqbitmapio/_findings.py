# SPDX-License-Identifier: MIT
"""The findings library through ctypes: how the library's reading of each page differs from
what its file means, from the same code that kqbmp uses.

It lies beside the library (libkqfindings.so.1 next to libkqbitmapio.so.1, kqfindings.dll next
to kqbitmapio.dll).
"""

from __future__ import annotations

import ctypes
import os
import sys
import threading
from dataclasses import dataclass
from typing import Any, List, Optional, Tuple

from . import _abi

if sys.platform == "win32":
    _NAME = "kqfindings.dll"
else:
    _NAME = "libkqfindings.so." + _abi._LIBRARY_NAME.rsplit(".so.", 1)[1]


class PageFacts(ctypes.Structure):
    _fields_ = [("page", ctypes.c_uint16), ("width", ctypes.c_uint16),
                ("height", ctypes.c_uint16), ("bitCount", ctypes.c_uint16),
                ("xDpi", ctypes.c_uint16), ("yDpi", ctypes.c_uint16),
                ("form", ctypes.c_uint16), ("refusal", ctypes.c_uint16)]


class _Finding(ctypes.Structure):
    _fields_ = [("page", ctypes.c_uint16), ("code", ctypes.c_char_p),
                ("text", ctypes.c_char_p), ("count", ctypes.c_uint64),
                ("unit", ctypes.c_char_p)]


class DibRows(ctypes.Structure):
    """Where the page lies in a packed DIB a read handed over (KqfDibRows)."""

    _fields_ = [("width", ctypes.c_uint32), ("rows", ctypes.c_uint32),
                ("bitCount", ctypes.c_uint32), ("tableEntries", ctypes.c_uint32),
                ("stride", ctypes.c_uint64), ("firstRowAt", ctypes.c_uint64),
                ("heldBytes", ctypes.c_uint64), ("topRowFirst", ctypes.c_int)]


VIEW_OK, VIEW_SHORT_HEADER, VIEW_DEPTH, VIEW_NEGATIVE_WIDTH, VIEW_RUN_LENGTH, VIEW_CUT_SHORT = \
    range(6)


@dataclass(frozen=True)
class Finding:
    """Where the library's reading of a page differs from what the file means (what other
    programs show): ``code`` is short and stable (``"rle-line-width"``, ``"top-down"``,
    ``"cut-short"``, ...), ``text`` a sentence, ``count`` the rows, pixels or bytes concerned
    in ``unit``. ``page`` 0 concerns the whole file."""

    page: int
    code: str
    text: str
    count: int
    unit: str


@dataclass(frozen=True)
class Survey:
    """A file's findings and each page's description as a read gives it."""

    kind: int
    refusal: int
    page_count: int
    pages: Tuple[PageFacts, ...]
    findings: Tuple[Finding, ...]


_loaded: Optional[Any] = None
_loading = threading.Lock()


def load() -> Any:
    """The findings library, loaded on first use. Raises OSError when it cannot be loaded."""
    global _loaded
    with _loading:
        if _loaded is None:
            _loaded = _load()
        return _loaded


def _load() -> Any:
    beside = os.path.join(os.path.dirname(_abi.library().path), _NAME)
    # The findings' C interface is cdecl on every system, 32-bit Windows too: unlike the
    # library's exports it is no stdcall interface.
    try:
        dll = ctypes.CDLL(beside if os.path.isfile(beside) else _NAME)
    except OSError as error:
        raise OSError(f"kqbitmapio: cannot load the findings library {_NAME}: {error}") from error
    survey = ctypes.c_void_p
    prototypes = {
        "KqfSurveyPageA": (survey, ctypes.c_char_p, ctypes.c_uint16,
                           ctypes.POINTER(ctypes.c_int)),
        "KqfFreeSurvey": (None, survey),
        "KqfFileKind": (ctypes.c_int, survey),
        "KqfFileRefusal": (ctypes.c_uint16, survey),
        "KqfPageCount": (ctypes.c_uint32, survey),
        "KqfPagesDescribed": (ctypes.c_size_t, survey),
        "KqfPageAt": (ctypes.POINTER(PageFacts), survey, ctypes.c_size_t),
        "KqfFindingCount": (ctypes.c_size_t, survey),
        "KqfFindingAt": (ctypes.POINTER(_Finding), survey, ctypes.c_size_t),
        "KqfViewDib": (ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_uint16,
                       ctypes.c_int, ctypes.POINTER(DibRows)),
        "KqfAutoReadMode": (ctypes.c_uint16, ctypes.c_uint16, ctypes.c_int, ctypes.c_uint16),
        "KqfModeReadingDepth": (ctypes.c_int, ctypes.c_uint16),
        "KqfResultName": (ctypes.c_char_p, ctypes.c_uint16),
        "KqfResultSentence": (ctypes.c_char_p, ctypes.c_uint16),
    }
    if sys.platform == "win32":
        prototypes["KqfSurveyPageW"] = (survey, ctypes.c_wchar_p, ctypes.c_uint16,
                                        ctypes.POINTER(ctypes.c_int))
    for name, (restype, *argtypes) in prototypes.items():
        function = getattr(dll, name)
        function.restype = restype
        function.argtypes = argtypes
    return dll


def survey(path: "os.PathLike[Any] | str | bytes", page: int = 0) -> Survey:
    """The survey of ``path``: every page, or only ``page`` (1 for the first). Raises the
    system's OSError (FileNotFoundError, ...) when the file cannot be opened."""
    dll = load()
    name = os.fspath(path)
    error = ctypes.c_int(0)
    if sys.platform == "win32":
        handle = dll.KqfSurveyPageW(os.fsdecode(name), page, ctypes.byref(error))
    else:
        handle = dll.KqfSurveyPageA(os.fsencode(name), page, ctypes.byref(error))
    if not handle:
        raise OSError(error.value, os.strerror(error.value), os.fsdecode(name))
    try:
        pages = tuple(_copy_facts(dll.KqfPageAt(handle, i).contents)
                      for i in range(dll.KqfPagesDescribed(handle)))
        findings = tuple(_finding(dll.KqfFindingAt(handle, i).contents)
                         for i in range(dll.KqfFindingCount(handle)))
        return Survey(dll.KqfFileKind(handle), dll.KqfFileRefusal(handle),
                      dll.KqfPageCount(handle), pages, findings)
    finally:
        dll.KqfFreeSurvey(handle)


def view_dib(block: bytes, read_height: int, in_container: bool) -> Tuple[int, DibRows]:
    """Which rows of a packed DIB a read handed over are the page, and in what order: the
    view's result (VIEW_OK, ...) and where the rows lie."""
    rows = DibRows()
    result = load().KqfViewDib(block, len(block), read_height, int(in_container),
                               ctypes.byref(rows))
    return result, rows


def auto_read_mode(page: int, queried: bool, bit_count: int) -> int:
    """The mode a read of ``page`` asks for under "auto" (``bit_count``: page 1's, as the
    information query gave it, when ``queried``)."""
    return load().KqfAutoReadMode(page, int(queried), bit_count)


def mode_reading_depth(bit_count: int) -> int:
    """The mode whose reader takes pages of ``bit_count`` bits, or -1 for none."""
    return load().KqfModeReadingDepth(bit_count)


def result_name(code: int) -> Optional[str]:
    """A result code's name ("RC_READ_FAILED"), None for a code the library does not store."""
    name = load().KqfResultName(code)
    return name.decode("ascii") if name else None


def result_sentence(code: int) -> Optional[str]:
    """What a result code means, None for a code the library does not store."""
    sentence = load().KqfResultSentence(code)
    return sentence.decode("ascii") if sentence else None


def _copy_facts(facts: PageFacts) -> PageFacts:
    copy = PageFacts()
    ctypes.pointer(copy)[0] = facts
    return copy


def _finding(raw: _Finding) -> Finding:
    text = (raw.text or b"").decode("utf-8", "replace")
    return Finding(raw.page, (raw.code or b"").decode("ascii"), text, raw.count,
                   (raw.unit or b"").decode("ascii"))
