# SPDX-License-Identifier: MIT
"""The information query and page reads, through the exports."""

from __future__ import annotations

import dataclasses
import heapq
from typing import Callable, Dict, Iterator, List, Optional, Tuple

from . import _abi, _findings
from ._findings import Finding
from ._format import BM
from ._paths import PathType, path_argument
from .errors import (RC_BAD_FORMAT, RC_OPEN_FAILED, RC_READ_FAILED, RC_UNSUPPORTED,
                     query_error, read_error)
from .page import Info, LayoutError, Page, page_from

ProgressCallback = Callable[[int], object]

_MODES = ("auto", "bilevel", "dib")


def info(path: PathType) -> Info:
    """What the information query tells of ``path``: its kind, its page count, and page 1's
    width, height, bit count and resolution. Raises a KqError subclass on failure."""
    argument, shown = path_argument(path)
    information, code = _abi.library().query(argument)
    if information is None:
        raise query_error(shown, code, _open_reason(path, code))
    if information.wBitCount not in _READ_DEPTHS:
        # An answer of a depth no page has: the findings say whether the header is one the
        # library cannot read at all.
        _refuse_unread_header(path, shown)
    return Info(kind=_kind_of(path), page_count=information.wPageCount,
                width=information.wWidth, height=information.wHeight,
                bit_count=information.wBitCount, dpi=(information.wXRes, information.wYRes))


def read(path: PathType, page: int = 1, mode: str = "auto",
         progress: Optional[ProgressCallback] = None) -> Page:
    """Reads one page of ``path`` (1 for the first) as the exports do.

    ``mode`` ``"auto"`` reads page 1 as the library reads a later page: a depth above 1 bit
    into a packed DIB, any other through the bilevel reader; ``"bilevel"`` and ``"dib"`` ask
    for one form. As the library does, pages after
    the first are read as their own depth asks, whatever the mode. ``progress``, if given, is
    called on this thread with each percentage from 0 to 100 as the read goes on; an exception
    it raises is raised again once the read has ended.

    The page's ``findings`` say where the library's reading differs from what the file
    means: a top-down page is given as its stored rows, and a 24-bit page stored compressed,
    which the library hands over unexpanded, as its bytes taken as rows.

    Raises a KqError subclass when the library refuses (``Unsupported`` for a page that is
    not 1-bit read as bilevel, ``BadFormat`` for a 1-bit page read as a DIB, ...), and
    ``ReadFailed`` for a page after the first of a plain BMP file, which has one page.
    """
    _check_arguments(page, mode)
    survey = _survey_or_none(path, page)
    found = () if survey is None else tuple(f for f in survey.findings if f.page in (0, page))
    return _read_surveyed(path, page, mode, progress, survey, found)


def _check_arguments(page: int, mode: str) -> None:
    if mode not in _MODES:
        raise ValueError(f"mode is one of {', '.join(_MODES)}, not {mode!r}")
    if not isinstance(page, int) or isinstance(page, bool) or not 1 <= page <= 0xFFFF:
        raise ValueError(f"page is a whole number from 1 to 65535, not {page!r}")


def _read_surveyed(path: PathType, page: int, mode: str,
                   progress: Optional[ProgressCallback],
                   survey: Optional[_findings.Survey], found: Tuple[Finding, ...]) -> Page:
    """``read``, with ``survey`` (of ``page`` or of every page, None when the file cannot be
    opened) already taken, and ``found`` the findings of the page and of the whole file."""
    argument, shown = path_argument(path)
    library = _abi.library()
    if survey is not None and survey.kind == 1 and page > 1:
        raise read_error(shown, page, 1, RC_READ_FAILED,
                         reason=f"is not there: {shown} is a plain BMP file, which has one page")
    mode_value = _mode_value(library, argument, page, mode)
    errors: List[BaseException] = []
    raw, code = library.read(argument, page, mode_value,
                             _reporter(progress, errors) if progress is not None else None)
    if errors:
        raise errors[0]
    if raw is None:
        page_count = 0
        if code == RC_READ_FAILED:
            information, _ = library.query(argument)
            page_count = information.wPageCount if information is not None else 0
        reason = _no_reader_reason(survey, page) if code == RC_UNSUPPORTED else None
        raise read_error(shown, page, page_count, code, reason=reason,
                         open_reason=_open_reason(path, code))
    in_container = survey is not None and survey.kind != 1
    try:
        result = page_from(raw, in_container)
    except LayoutError as error:
        raise read_error(shown, page, 0, RC_BAD_FORMAT, reason=str(error)) from None
    return dataclasses.replace(result, findings=found)


def check(path: PathType) -> List[Finding]:
    """Every finding of every page of ``path``: where the library's reading differs from what
    the file means, which is how other programs show it. An empty list means every page reads
    as they show it. A page the library refuses is a finding of code ``"refused"``; a file that
    is neither a BMP file nor a page container raises ``BadFormat``, one that cannot be opened
    ``OpenFailed`` with the system's reason, as ``info`` does (``except FileNotFoundError``
    catches a missing file)."""
    shown = path_argument(path)[1]
    try:
        survey = _findings.survey(path)
    except OSError as error:
        raise query_error(shown, RC_OPEN_FAILED, error) from None
    if survey.refusal != 0:
        raise query_error(shown, survey.refusal)
    return list(survey.findings)


# The finding of a page whose OS/2 1.x header the library cannot read: the query's answer for
# it comes from other fields, so info() refuses it for what it is.
_OS2_BITMAP = "os2-bitmap"
_READ_DEPTHS = (1, 4, 8, 24)


def _refuse_unread_header(path: PathType, shown: str) -> None:
    survey = _survey_or_none(path, 1)
    if survey is None:
        return
    for finding in survey.findings:
        if finding.page == 1 and finding.code == _OS2_BITMAP:
            refusal = survey.pages[0].refusal if survey.pages else 0
            error = read_error(shown, 1, 0, refusal or RC_UNSUPPORTED,
                               reason=f"refused: {finding.text}")
            error.page = None
            raise error


def _survey_or_none(path: PathType, page: int) -> Optional[_findings.Survey]:
    # A findings library that cannot be loaded is an install's fault, and is raised.
    _findings.load()
    try:
        return _findings.survey(path, page)
    except OSError:
        return None  # the file cannot be opened: the read itself tells why


def _no_reader_reason(survey: Optional[_findings.Survey], page: int) -> Optional[str]:
    """For a page of a depth neither reader takes, which no mode reads, what to say of it."""
    facts = [p for p in survey.pages if p.page == page] if survey is not None else []
    if not facts or _findings.mode_reading_depth(facts[0].bitCount) >= 0:
        return None
    return f"has a depth of {facts[0].bitCount} bits, which the library does not read"


def _open_reason(path: PathType, code: int) -> Optional[OSError]:
    """Why the system would not open ``path``, when the library could not."""
    if code != RC_OPEN_FAILED:
        return None
    try:
        with open(path, "rb"):
            return None
    except OSError as error:
        return error


def pages(path: PathType, mode: str = "auto") -> Iterator[Page]:
    """Every page of ``path`` in order, each read as ``read(path, page, mode)`` reads it."""
    page_count = info(path).page_count
    if page_count == 0:
        return
    _check_arguments(1, mode)
    # One survey of every page gives each page its findings: a survey for each page would walk
    # the whole container again for each.
    survey = _survey_or_none(path, 0)
    findings = () if survey is None else tuple(survey.findings)
    by_page: Dict[int, List[int]] = {}
    for index, finding in enumerate(findings):
        by_page.setdefault(finding.page, []).append(index)
    for number in range(1, page_count + 1):
        # In the survey's order, as read() gives them.
        indices = heapq.merge(by_page.get(0, []), by_page.get(number, []))
        found = tuple(findings[i] for i in indices)
        yield _read_surveyed(path, number, mode, None, survey, found)


def _mode_value(library: _abi.Library, argument: _abi.PathArgument, page: int,
                mode: str) -> int:
    if mode == "dib":
        return _abi.MODE_DIB
    if mode == "bilevel":
        return _abi.MODE_BILEVEL
    information = library.query(argument)[0] if page == 1 else None
    bit_count = information.wBitCount if information is not None else 0
    return _findings.auto_read_mode(page, information is not None, bit_count)


def _reporter(progress: ProgressCallback, errors: List[BaseException]) -> Callable[[int], None]:
    """The callback the library calls. An exception cannot cross the library's frames, so the
    first one is kept for the caller and the reports after it are dropped."""
    def report(percent: int) -> None:
        if errors:
            return
        try:
            progress(percent)
        except BaseException as error:  # noqa: B902 - raised again after the read
            errors.append(error)
    return report


def _kind_of(path: PathType) -> str:
    # The query has told that the file is a plain BMP file or a page container; its first
    # two bytes tell which.
    with open(path, "rb") as stream:
        return "bmp" if stream.read(2) == BM else "container"
