# SPDX-License-Identifier: MIT
"""Every page of a large container against the same pages as plain files, read in one process.

Writes N small 1-bit pages (64 x 64) as one container and as N plain BMP files, lets them
settle (the library indexes a container only once its times are older than the file system's
clock can blur), and times, each the best of a few runs:

- the library's reads through the exports (the Python package's ctypes binding), page 1 to N
  of the container against page 1 of each plain file;
- the Python package's pages() over the container against read() of each plain file;
- kqbmp extract -j 1 of the container (a plain file's extract is a process of its own, whose
  start would be most of its time, so the reads above stand for extract's).

    PYTHONPATH=build/python-install/lib/python3/dist-packages \\
        /usr/bin/python3 bench/archive_reads.py --pages 20000 --kqbmp build/release/bin/kqbmp
"""

from __future__ import annotations

import argparse
import shutil
import struct
import subprocess
import sys
import time
from pathlib import Path
from typing import Callable, Sequence

import kqbitmapio
from kqbitmapio import _abi
from kqbitmapio._paths import path_argument

SIDE = 64


def small_page(seed: int) -> bytes:
    stride = (SIDE + 31) // 32 * 4
    pixels = bytes(((seed * 7 + row * 3) & 0xFF) for row in range(SIDE) for _ in range(stride))
    palette = b"\0\0\0\0\xff\xff\xff\0"
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, SIDE, SIDE, 1, 1, 0, len(pixels), 11811, 11811, 2, 0)
    header = struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    return b"BM" + header + info + palette + pixels


def best(run: Callable[[], None], rounds: int) -> float:
    times = []
    for _ in range(rounds):
        started = time.perf_counter()
        run()
        times.append(time.perf_counter() - started)
    return min(times)


def main(argv: Sequence[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pages", type=int, default=20000)
    parser.add_argument("--kqbmp", required=True)
    parser.add_argument("--work", type=Path, default=Path("build/archive-reads"))
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args(argv)
    plain = args.work / "plain"
    plain.mkdir(parents=True, exist_ok=True)
    container = args.work / "pages.kq"
    with open(container, "wb") as out:
        for i in range(args.pages):
            page = small_page(i)
            out.write(b"Tessalinko\0" + page)
            (plain / f"page-{i + 1:05d}.bmp").write_bytes(page)
    files = sorted(str(p) for p in plain.iterdir())
    time.sleep(2.5)

    library = _abi.library()
    whole = path_argument(str(container))[0]
    each = [path_argument(f)[0] for f in files]
    reads_container = best(lambda: [library.read(whole, n, _abi.MODE_BILEVEL, None)
                                    for n in range(1, args.pages + 1)], args.rounds)
    reads_plain = best(lambda: [library.read(f, 1, _abi.MODE_BILEVEL, None) for f in each],
                       args.rounds)
    pages_container = best(lambda: [p for p in kqbitmapio.pages(str(container))], args.rounds)
    pages_plain = best(lambda: [kqbitmapio.read(f) for f in files], args.rounds)
    out = args.work / "out"

    def extract() -> None:
        shutil.rmtree(out, ignore_errors=True)
        subprocess.run([args.kqbmp, "extract", str(container), "-o", str(out), "-q", "-j", "1"],
                       check=True)
    extract_container = best(extract, args.rounds)
    print(f"library reads, {args.pages} pages: container {reads_container:.2f} s, plain files "
          f"{reads_plain:.2f} s, ratio {reads_container / reads_plain:.2f}")
    print(f"pages() {pages_container:.2f} s against read() of the plain files "
          f"{pages_plain:.2f} s, ratio {pages_container / pages_plain:.2f}")
    print(f"kqbmp extract -j 1 of the container: {extract_container:.2f} s")
    shutil.rmtree(args.work)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
