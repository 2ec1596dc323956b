# SPDX-License-Identifier: MIT
"""kqbitmapio from Python: plain BMP files and page containers read through the library.

    import kqbitmapio

    kqbitmapio.info("scan.kq")                 # Info(kind='container', page_count=3, ...)
    page = kqbitmapio.read("scan.kq", page=2)  # a Page: form, width, height, bit_count, dpi
    page.to_numpy()                            # bool for bilevel pages, uint8 for the others
    page.to_pil().save("page-2.png")
    for page in kqbitmapio.pages("scan.kq"):
        ...

Paths are str, bytes or os.PathLike. Failures raise KqError subclasses (OpenFailed,
ReadFailed, BadFormat, Unsupported, NoMemory) with the result code in ``code``. The library is
the one installed beside this package; KQBITMAPIO_LIBRARY names another file. Calls from
several threads run at once: each result depends on nothing but the file. ``import
kqbitmapio.pillow`` teaches Pillow to open page containers.
"""

from ._findings import Finding
from ._reading import check, info, pages, read
from .errors import (BadFormat, KqError, NoMemory, OpenFailed, ReadFailed, Unsupported,
                     RC_BAD_FORMAT, RC_NO_MEMORY, RC_OPEN_FAILED, RC_READ_FAILED,
                     RC_UNSUPPORTED)
from .page import Info, Page

try:
    from ._install import VERSION as __version__
except ImportError:  # the source tree
    __version__ = "0+source"

__all__ = [
    "info", "read", "pages", "check", "Finding", "Info", "Page", "KqError", "OpenFailed", "ReadFailed",
    "BadFormat", "Unsupported", "NoMemory", "RC_NO_MEMORY", "RC_OPEN_FAILED",
    "RC_READ_FAILED", "RC_BAD_FORMAT", "RC_UNSUPPORTED", "__version__",
]
