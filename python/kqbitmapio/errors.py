# SPDX-License-Identifier: MIT
"""The library's result codes as exceptions, with the sentences kqbmp prints for them."""

from __future__ import annotations

from typing import Dict, Iterator, Mapping, Optional, Tuple

from . import _findings

RC_NO_MEMORY = 101
RC_OPEN_FAILED = 104
RC_READ_FAILED = 105
RC_BAD_FORMAT = 201
RC_UNSUPPORTED = 202


def code_name(code: int) -> str:
    """The result code's name as the findings library's table gives it; "result 42" for a code
    the library does not store."""
    return _findings.result_name(code) or f"result {code}"


class _CodeNames(Mapping[int, str]):
    """The result codes' names by code, looked up in the findings library's table when asked
    (importing the package loads no library)."""

    _CODES = (RC_NO_MEMORY, RC_OPEN_FAILED, RC_READ_FAILED, RC_BAD_FORMAT, RC_UNSUPPORTED)

    def __getitem__(self, code: int) -> str:
        name = _findings.result_name(code) if code in self._CODES else None
        if name is None:
            raise KeyError(code)
        return name

    def __iter__(self) -> Iterator[int]:
        return iter(self._CODES)

    def __len__(self) -> int:
        return len(self._CODES)


CODE_NAMES: Mapping[int, str] = _CodeNames()


class KqError(OSError):
    """A call of the library failed.

    ``code`` is the result code it stored (``RC_OPEN_FAILED`` is 104, ...), ``name`` the
    code's name, ``path`` the file as given and ``page`` the page asked for (None for the
    information query). The message names the file and the reason.
    """

    def __init__(self, message: str, code: int, path: str, page: Optional[int] = None) -> None:
        super().__init__(message)
        self.code = code
        self.name = code_name(code)
        self.path = path
        self.page = page

    def __str__(self) -> str:
        return str(self.args[0])

    def __reduce__(self) -> Tuple[object, tuple]:
        return _restore, (_CLASSES.get(self.code, KqError), self.args[0], self.code, self.path,
                          self.page, self.errno, self.strerror)


class NoMemory(KqError):
    """RC_NO_MEMORY (101): no block for the pixels, or a packed DIB too large to hold."""


class OpenFailed(KqError):
    """RC_OPEN_FAILED (104): missing, a folder, unreadable, or held open for writing.

    ``errno``, ``strerror`` and ``filename`` carry the system's reason where it gives one, and
    the error is then also the OSError subclass of that reason: ``except FileNotFoundError``
    catches a missing file."""


class ReadFailed(KqError):
    """RC_READ_FAILED (105): the file is cut short, or the page is not in it."""


class BadFormat(KqError):
    """RC_BAD_FORMAT (201): neither a BMP file nor a page container, or a depth or layout
    that is not read."""


class Unsupported(KqError):
    """RC_UNSUPPORTED (202): a bilevel read of a page that is not 1-bit."""


_CLASSES = {
    RC_NO_MEMORY: NoMemory,
    RC_OPEN_FAILED: OpenFailed,
    RC_READ_FAILED: ReadFailed,
    RC_BAD_FORMAT: BadFormat,
    RC_UNSUPPORTED: Unsupported,
}


def _label(code: int) -> str:
    name = _findings.result_name(code)
    return f"{name} {code}" if name else f"result {code}"


_OPEN_FAILED_AS: Dict[type, type] = {}


def _restore(kind: type, message: str, code: int, path: str, page: Optional[int],
             number: Optional[int], text: Optional[str]) -> KqError:
    """A KqError again from what pickling kept of it."""
    if number is not None:
        return _with_reason(OSError(number, text or ""), message, code, path, page)
    return kind(message, code, path, page)


def _with_reason(system: OSError, message: str, code: int, path: str,
                 page: Optional[int]) -> KqError:
    error = _open_failed_class(system)(message, code, path, page)
    error.errno = system.errno
    error.strerror = system.strerror
    error.filename = path
    return error


def _open_failed_class(system: OSError) -> type:
    """OpenFailed that is also the system error's own class (FileNotFoundError, ...)."""
    kind = type(OSError(system.errno, system.strerror)) if type(system) is OSError else type(system)
    if kind is OSError or not issubclass(kind, OSError):
        return OpenFailed
    if kind not in _OPEN_FAILED_AS:
        _OPEN_FAILED_AS[kind] = type(f"OpenFailed{kind.__name__}", (OpenFailed, kind),
                                     {"__module__": __name__, "__qualname__": "OpenFailed"})
    return _OPEN_FAILED_AS[kind]


def query_error(path: str, code: int, open_reason: Optional[OSError] = None) -> KqError:
    """The failure of the information query on ``path``."""
    if code == RC_BAD_FORMAT:
        message = f"{path} is neither a BMP file nor a page container ({_label(code)})"
        return BadFormat(message, code, path)
    error = read_error(path, 1, 0, code, open_reason=open_reason)
    error.page = None
    return error


def read_error(path: str, page: int, page_count: int, code: int,
               reason: Optional[str] = None, open_reason: Optional[OSError] = None) -> KqError:
    """The failure of a read of ``page`` of ``path``, a file of ``page_count`` pages (0 when
    not known). ``reason`` replaces the usual sentence; ``open_reason`` is why the system would
    not open the file."""
    of_page = f"page {page} of {path}"
    if reason is not None:
        sentence = f"{of_page} {reason}"
    elif code == RC_NO_MEMORY:
        sentence = f"not enough memory for {of_page}"
    elif code == RC_OPEN_FAILED and open_reason is not None:
        sentence = f"cannot open {path}: {open_reason.strerror}"
    elif code == RC_OPEN_FAILED:
        sentence = f"cannot open {path} (missing, a folder, unreadable or being written)"
    elif code == RC_READ_FAILED:
        missing = page_count != 0 and (page == 0 or page > page_count)
        sentence = f"page {page} not found in {path}" if missing else \
            f"{path} is cut short or damaged"
    elif code == RC_BAD_FORMAT:
        sentence = f"{of_page} is not a page this library reads (its format, depth or size)"
    elif code == RC_UNSUPPORTED:
        sentence = f'{of_page} is not a 1-bit page; read it with mode="dib"'
    else:
        sentence = f"reading {path} failed"
    message = f"{sentence} ({_label(code)})"
    if code == RC_OPEN_FAILED and open_reason is not None:
        return _with_reason(open_reason, message, code, path, page)
    return _CLASSES.get(code, KqError)(message, code, path, page)
