# SPDX-License-Identifier: MIT
"""Where a screenshot holds a page, pixel for pixel: prints "x,y" of its top left corner and
exits 0, or exits 1 when it is nowhere.

    find_page.py SCREENSHOT PAGE
"""

from __future__ import annotations

import sys
from typing import Optional, Tuple

import numpy as np
from PIL import Image


def find(screen: np.ndarray, page: np.ndarray) -> Optional[Tuple[int, int]]:
    height, width = page.shape[:2]
    first_row = page[0].tobytes()
    for y in range(screen.shape[0] - height + 1):
        row = screen[y].tobytes()
        at = row.find(first_row)
        while at >= 0:
            if at % 3 == 0 and np.array_equal(screen[y:y + height, at // 3:at // 3 + width], page):
                return at // 3, y
            at = row.find(first_row, at + 1)
    return None


def main() -> int:
    with Image.open(sys.argv[1]) as screen, Image.open(sys.argv[2]) as page:
        where = find(np.asarray(screen.convert("RGB")), np.asarray(page.convert("RGB")))
    if where is None:
        return 1
    print(f"{where[0]},{where[1]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
