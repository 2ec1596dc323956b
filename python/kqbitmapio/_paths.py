# SPDX-License-Identifier: MIT
"""Paths as the exports take them.

ASCII names go to the ANSI exports. Other names go to the wide exports as UTF-16, which the
library turns into the file system's own form (UTF-16 on Windows, UTF-8 elsewhere). Where a
name cannot be spelled in UTF-16 for that (bytes that are not UTF-8 on Linux, or a file system
encoding other than UTF-8), its bytes go to the ANSI export unchanged, as the file system
knows them.
"""

from __future__ import annotations

import os
import sys
from typing import Union

from ._abi import PathArgument

PathType = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


def path_argument(path: PathType) -> tuple[PathArgument, str]:
    """The argument for the exports and the name to show in messages."""
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError(f"a path is str, bytes or os.PathLike, not {type(path).__name__}")
    name = os.fspath(path)
    if (b"\0" in name) if isinstance(name, bytes) else ("\0" in name):
        raise ValueError("a path may not hold a NUL character")
    shown = os.fsdecode(name)
    if isinstance(name, bytes):
        if sys.platform != "win32":
            return PathArgument(name + b"\0", wide=False), shown
        name = shown  # bytes paths on Windows are UTF-8 spellings of the wide name
    if name.isascii():
        return PathArgument(name.encode("ascii") + b"\0", wide=False), shown
    if sys.platform == "win32" or sys.getfilesystemencoding().lower() in ("utf-8", "utf8"):
        try:
            return PathArgument(name.encode("utf-16-le") + b"\0\0", wide=True), shown
        except UnicodeEncodeError:  # a lone surrogate: bytes that were not UTF-8
            pass
    return PathArgument(os.fsencode(name) + b"\0", wide=False), shown
