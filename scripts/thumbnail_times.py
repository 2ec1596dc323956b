#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What a thumbnail of a page container costs: gdk-pixbuf-thumbnailer on each container given,
through the installed GdkPixbuf loader, against the same thumbnailer on the PNG of its page 1
(GdkPixbuf's own PNG loader, the cost of a picture the desktop already shows). Prints the
median wall time of --runs runs of each, one process a run.

Run tools/check-desktop.sh first: its install and loader cache are used.

    scripts/thumbnail_times.py [--runs N] [--size PIXELS] CONTAINER...
"""

from __future__ import annotations

import argparse
import os
import statistics
import subprocess
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
PREFIX = ROOT / "build" / "desktop-install"
CACHE = ROOT / "build" / "desktop-check" / "loaders.cache"


def median_ms(source: Path, size: int, runs: int, out: Path) -> float:
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(["gdk-pixbuf-thumbnailer", "-s", str(size), str(source), str(out)],
                       check=True)
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def page_one(container: Path, folder: Path) -> tuple[Path, str]:
    png = folder / f"{container.stem}.png"
    subprocess.run([str(PREFIX / "bin" / "kqbmp"), "read", str(container), "-p", "1", "-o",
                    str(png)], check=True, capture_output=True)
    info = subprocess.run([str(PREFIX / "bin" / "kqbmp"), "info", str(container)], check=True,
                          capture_output=True, text=True).stdout.splitlines()[1]
    return png, info.strip().removeprefix("page 1: ")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--size", type=int, default=256)
    parser.add_argument("containers", type=Path, nargs="+")
    arguments = parser.parse_args()
    if not CACHE.is_file():
        parser.error(f"no {CACHE}: run tools/check-desktop.sh first")
    os.environ["GDK_PIXBUF_MODULE_FILE"] = str(CACHE)
    os.environ["XDG_DATA_DIRS"] = f"{PREFIX / 'share'}:/usr/share"
    print(f"| page 1 | container | thumbnail ({arguments.size} px) | of its PNG |")
    print("|---|---|---|---|")
    with tempfile.TemporaryDirectory() as folder:
        out = Path(folder) / "thumbnail.png"
        for container in arguments.containers:
            png, page = page_one(container, Path(folder))
            ours = median_ms(container, arguments.size, arguments.runs, out)
            theirs = median_ms(png, arguments.size, arguments.runs, out)
            size = container.stat().st_size / 1e6
            print(f"| {page} | {size:.1f} MB | {ours:.0f} ms | {theirs:.0f} ms |")


if __name__ == "__main__":
    main()
