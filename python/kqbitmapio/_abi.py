# SPDX-License-Identifier: MIT
"""The library's exports and records through ctypes, and the global memory blocks a host owns.

Only this module knows handles, records and calling conventions. The exports are stdcall on
32-bit Windows (WinDLL, WINFUNCTYPE) and plain C calls elsewhere. Global memory blocks come
from kernel32 on Windows and from libkqwin32, the library's own Win32 layer, everywhere else;
the blocks the library hands over must be locked and released by the same layer that made them,
so on Linux the functions are looked up through the library's own handle, which searches the
libkqwin32 it was linked with.
"""

from __future__ import annotations

import ctypes
import os
import sys
import threading
from contextlib import contextmanager
from dataclasses import dataclass
from typing import Any, Callable, Iterator, Optional

if sys.platform == "win32":
    _Loader = ctypes.WinDLL
    _CALLBACK_TYPE = ctypes.WINFUNCTYPE
    _LIBRARY_NAME = "kqbitmapio.dll"
else:
    _Loader = ctypes.CDLL
    _CALLBACK_TYPE = ctypes.CFUNCTYPE
    _LIBRARY_NAME = "libkqbitmapio.so.1"

WORD = ctypes.c_uint16
DWORD = ctypes.c_uint32
HGLOBAL = ctypes.c_void_p

GHND = 0x0042  # GMEM_MOVEABLE | GMEM_ZEROINIT
MODE_BILEVEL = 0
MODE_DIB = 1
FORM_BILEVEL = 1
FORM_DIB = 3

# void WINAPI ReadProgressProc(LONG percent)
ProgressProc = _CALLBACK_TYPE(None, ctypes.c_int32)
_NO_PROGRESS = ctypes.cast(0, ProgressProc)  # a null callback: no reports


class ImageInf(ctypes.Structure):
    _fields_ = [
        ("wWidth", WORD),
        ("wHeight", WORD),
        ("wPageCount", WORD),
        ("wXRes", WORD),
        ("wYRes", WORD),
        ("wBitCount", WORD),
    ]


class ImageHolder(ctypes.Structure):
    _fields_ = [("hHostOwn", ctypes.c_void_p), ("hDesc", HGLOBAL)]


class ImageDesc(ctypes.Structure):
    _fields_ = [
        ("hBits", HGLOBAL),
        ("wRowBytes", WORD),
        ("wWidth", WORD),
        ("wHeight", WORD),
        ("wReserved", WORD),
        ("dwBitsSize", DWORD),
        ("wPage", WORD),
        ("wPageCount", WORD),
        ("wXRes", WORD),
        ("wYRes", WORD),
        ("wBitCount", WORD),
        ("wForm", WORD),
        ("hDib", HGLOBAL),
    ]


def _check_layout() -> None:
    """The records must have the header's offsets: each handle H bytes wide, the 16-bit fields
    of the descriptor from H on, with no padding anywhere."""
    h = ctypes.sizeof(HGLOBAL)
    expected = {
        ImageInf: (12, {"wBitCount": 10}),
        ImageHolder: (2 * h, {"hDesc": h}),
        ImageDesc: (2 * h + 0x18, {"wRowBytes": h, "dwBitsSize": h + 0x08,
                                   "wForm": h + 0x16, "hDib": h + 0x18}),
    }
    for record, (size, offsets) in expected.items():
        actual = {name: getattr(record, name).offset for name in offsets}
        if ctypes.sizeof(record) != size or actual != offsets:
            raise ImportError(f"kqbitmapio: {record.__name__} does not have the library's layout")


_check_layout()


@dataclass(frozen=True)
class PathArgument:
    """A path as one of the exports takes it: 8-bit for the ANSI exports, or UTF-16 with its
    terminator for the wide ones."""

    value: bytes
    wide: bool


@dataclass(frozen=True)
class RawPage:
    """What a successful read left in the descriptor, with the pixel block copied out."""

    form: int
    width: int
    height: int
    bit_count: int
    row_bytes: int
    x_res: int
    y_res: int
    page: int
    block: bytes  # the bilevel rows, or the packed DIB (header, colour table, pixel area)


class Library:
    """One loaded copy of the library: its six exports and the global memory functions that
    go with it. Its methods hold no state, so threads may call them at once."""

    def __init__(self, path: str) -> None:
        self.path = path
        self._platform = _load_platform_layer_beside(path)
        self._dll = _Loader(path)
        if sys.platform == "win32":
            memory = ctypes.WinDLL("kernel32")  # a copy of its own: its prototypes are set here
        else:
            memory = self._dll
        self._alloc = _prototype(memory.GlobalAlloc, HGLOBAL, ctypes.c_uint, ctypes.c_size_t)
        self._lock = _prototype(memory.GlobalLock, ctypes.c_void_p, HGLOBAL)
        self._unlock = _prototype(memory.GlobalUnlock, ctypes.c_int, HGLOBAL)
        self._free = _prototype(memory.GlobalFree, HGLOBAL, HGLOBAL)
        self._size = _prototype(memory.GlobalSize, ctypes.c_size_t, HGLOBAL)
        query = (ctypes.c_int, ctypes.c_char_p, ctypes.POINTER(ImageInf), ctypes.POINTER(WORD))
        self._query = {
            False: _prototype(self._dll.GetImageInf, *query),
            True: _prototype(self._dll.GetImageInfW, *query),
        }
        read = (ctypes.c_int, ctypes.c_char_p, HGLOBAL, WORD, ProgressProc, WORD,
                ctypes.POINTER(WORD))
        self._read = {
            False: _prototype(self._dll.KqReadImageA, *read),
            True: _prototype(self._dll.KqReadImageW, *read),
        }

    def query(self, path: PathArgument) -> tuple[Optional[ImageInf], int]:
        """The information query: (the record, 0) or (None, the result code)."""
        information = ImageInf()
        result = WORD(0)
        if self._query[path.wide](path.value, ctypes.byref(information), ctypes.byref(result)):
            return information, 0
        return None, result.value

    def read(self, path: PathArgument, page: int, mode: int,
             progress: Optional[Callable[[int], None]]) -> tuple[Optional[RawPage], int]:
        """One page into a fresh holder and descriptor: (the page, 0) or (None, the result
        code). Every block is released before this returns."""
        callback = ProgressProc(progress) if progress is not None else _NO_PROGRESS
        result = WORD(0)
        with self._host_blocks() as (holder, descriptor):
            ok = self._read[path.wide](path.value, holder, page, callback, mode,
                                       ctypes.byref(result))
            address = self._locked(descriptor)
            try:
                fields = ImageDesc.from_address(address)
                try:
                    return (self._take_page(fields), 0) if ok else (None, result.value)
                finally:
                    # Whatever the read left in the descriptor is ours to release.
                    for block in (fields.hBits, fields.hDib):
                        if block:
                            self._free(block)
            finally:
                self._unlock(descriptor)

    @contextmanager
    def _host_blocks(self) -> Iterator[tuple[int, int]]:
        """A zeroed descriptor and a holder that names it, released on the way out."""
        descriptor = self._new_block(ctypes.sizeof(ImageDesc))
        try:
            holder = self._new_block(ctypes.sizeof(ImageHolder))
            try:
                address = self._locked(holder)
                ImageHolder.from_address(address).hDesc = descriptor
                self._unlock(holder)
                yield holder, descriptor
            finally:
                self._free(holder)
        finally:
            self._free(descriptor)

    def _new_block(self, size: int) -> int:
        block = self._alloc(GHND, size)
        if not block:
            raise MemoryError("kqbitmapio: no global memory block for a read")
        return block

    def _take_page(self, d: ImageDesc) -> RawPage:
        if d.wForm == FORM_DIB:
            block = self._copy(d.hDib, self._size(d.hDib) if d.hDib else 0)
        elif d.wForm == FORM_BILEVEL:
            block = self._copy(d.hBits, d.dwBitsSize)
        else:
            block = b""  # a form no page has; the page's layout refuses it
        return RawPage(form=d.wForm, width=d.wWidth, height=d.wHeight, bit_count=d.wBitCount,
                       row_bytes=d.wRowBytes, x_res=d.wXRes, y_res=d.wYRes, page=d.wPage,
                       block=block)

    def _copy(self, block: Optional[int], count: int) -> bytes:
        """``count`` bytes of ``block``, at most as many as it holds."""
        if not block or count == 0:
            return b""
        count = min(count, self._size(block))
        address = self._locked(block)
        try:
            return ctypes.string_at(address, count)
        finally:
            self._unlock(block)

    def _locked(self, block: int) -> int:
        address = self._lock(block)
        if not address:
            raise MemoryError("kqbitmapio: a global memory block could not be locked")
        return address


def _load_platform_layer_beside(path: str) -> Optional[ctypes.CDLL]:
    """libkqwin32 from the library's own folder, loaded first so that the library's need of it
    is met by that copy whatever the library's run path says (a staged install tree, a copy)."""
    if sys.platform == "win32":
        return None
    # The name the library asks for: the platform layer's major version is the library's.
    version = _LIBRARY_NAME.rsplit(".so", 1)[1]
    beside = os.path.join(os.path.dirname(path), "libkqwin32.so" + version)
    return ctypes.CDLL(beside) if os.path.isfile(beside) else None


def _prototype(function: Any, restype: Any, *argtypes: Any) -> Any:
    function.restype = restype
    function.argtypes = argtypes
    return function


_loaded: Optional[Library] = None
_loading = threading.Lock()


def library() -> Library:
    """The library, loaded on first use: the file KQBITMAPIO_LIBRARY names, else the one of the
    install tree this package belongs to, else whatever the system's loader finds."""
    global _loaded
    with _loading:
        if _loaded is None:
            _loaded = _load()
        return _loaded


def _load() -> Library:
    named = os.environ.get("KQBITMAPIO_LIBRARY")
    if named:
        return _load_from(named, "named by KQBITMAPIO_LIBRARY")
    installed = _installed_library()
    if installed is not None and os.path.exists(installed):
        return _load_from(installed, "of this install tree")
    return _load_from(_LIBRARY_NAME, "on the loader's search path")


def _installed_library() -> Optional[str]:
    try:
        from . import _install
    except ImportError:  # running from the source tree
        return None
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.normpath(os.path.join(here, _install.LIBRARY))


def _load_from(path: str, where: str) -> Library:
    try:
        return Library(path)
    except (OSError, AttributeError) as error:
        raise OSError(f"kqbitmapio: cannot load the library {where} ({path}): {error}") from error
