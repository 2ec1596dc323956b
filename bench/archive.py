# SPDX-License-Identifier: MIT
"""The archive benchmark: A4 pages of mixed kinds converted by kqbmp and by its peers.

Pages at 300 dpi (2481 x 3508) take turns: three 1-bit text pages, an 8-bit grey page and a
24-bit colour page in every five. For each container size the same pages are held three ways:
a page container (what kqbmp extract reads), one plain BMP file per page (what the peers read
fastest, none of them reading containers) and one multi-page TIFF, Group 4 for bilevel pages
and Deflate for the others (what pack, and the peers in its place, read). Conversions:

- to PNG: every page to a PNG file;
- to TIFF: every page to a TIFF file, Group 4 for bilevel pages, Deflate for the others;
- pack: the multi-page TIFF to a container (kqbmp) or to BMP files (the peers).

Each is one process timed by /usr/bin/time (wall time and peak resident memory; for a peer run
as a process a page, the peak of the largest). Run with Debian's Python, which has Pillow:

    /usr/bin/python3 bench/archive.py --kqbmp build/release/bin/kqbmp --sizes 1 20 200
"""

from __future__ import annotations

import argparse
import dataclasses
import os
import shlex
import shutil
import struct
import subprocess
import sys
import time
from pathlib import Path
from typing import Dict, List, Optional, Sequence

import numpy as np

WIDTH, HEIGHT, DPI = 2481, 3508, 300
PIXELS_PER_METRE = round(DPI / 0.0254)
KINDS = ("bilevel", "bilevel", "bilevel", "grey", "colour")
CONVERT = "/usr/bin/convert"  # ImageMagick's own, not a wrapper earlier on PATH
MOGRIFY = "/usr/bin/mogrify"


@dataclasses.dataclass
class Run:
    conversion: str
    pages: int
    tool: str
    seconds: float
    peak_kib: int
    cpu_seconds: float  # user and system, of every process

    @property
    def pages_per_second(self) -> float:
        return self.pages / self.seconds if self.seconds > 0 else 0.0


# ---- the pages ----

def text_rows(seed: int) -> np.ndarray:
    """A page of printed lines: rows of word-like black bars on white, True for black."""
    rng = np.random.default_rng(seed)
    ink = np.zeros((HEIGHT, WIDTH), dtype=bool)
    for top in range(200, HEIGHT - 200, 60):
        left = 200
        while left < WIDTH - 300:
            word = int(rng.integers(40, 220))
            ink[top:top + 28, left:min(left + word, WIDTH - 200)] = True
            left += word + 30
    return ink


def bmp_file(pixels: np.ndarray, bits: int, palette: bytes) -> bytes:
    """A bottom-up BMP file of `pixels` (rows top first: bool for 1 bit, uint8 otherwise)."""
    if bits == 1:
        rows = np.packbits(~pixels, axis=1)  # 1 is white in the palette below
    elif bits == 8:
        rows = pixels
    else:
        rows = pixels[:, :, ::-1].reshape(HEIGHT, WIDTH * 3)  # BGR
    stride = (rows.shape[1] + 3) // 4 * 4
    padded = np.zeros((HEIGHT, stride), dtype=np.uint8)
    padded[:, :rows.shape[1]] = rows
    data = padded[::-1].tobytes()
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, bits, 0, len(data),
                       PIXELS_PER_METRE, PIXELS_PER_METRE, len(palette) // 4, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + palette + data


def page_of(kind: str, seed: int) -> bytes:
    ink = text_rows(seed)
    if kind == "bilevel":
        return bmp_file(ink, 1, b"\0\0\0\0\xff\xff\xff\0")
    shade = np.linspace(200, 255, WIDTH, dtype=np.float32)[None, :]
    grey = np.where(ink, 30, shade + np.zeros((HEIGHT, 1), np.float32)).astype(np.uint8)
    ramp = b"".join(bytes((i, i, i, 0)) for i in range(256))
    if kind == "grey":
        return bmp_file(grey, 8, ramp)
    colour = np.stack([grey, np.clip(grey.astype(np.int16) - 20, 0, 255).astype(np.uint8),
                       np.flipud(grey)], axis=2)
    colour[400:1400, 300:2100] = (40, 90, 200)  # a picture on the page
    return bmp_file(colour, 24, b"")


def make_pages(folder: Path, count: int, kqbmp: str) -> Dict[str, Path]:
    """The plain files, the container and the multi-page TIFF of `count` pages."""
    plain = folder / "plain"
    plain.mkdir(parents=True, exist_ok=True)
    variants: Dict[tuple, bytes] = {}
    names: List[str] = []
    for i in range(count):
        kind = KINDS[i % len(KINDS)]
        key = (kind, i % 10)
        if key not in variants:
            variants[key] = page_of(kind, seed=i % 10)
        name = str(plain / f"page-{i + 1:05d}.bmp")
        Path(name).write_bytes(variants[key])
        names.append(name)
    container = folder / "pages.kq"
    subprocess.run([kqbmp, "pack", "-o", str(container), *names], check=True)
    tiffs = folder / "tiff-pages"
    subprocess.run([kqbmp, "extract", str(container), "-o", str(tiffs), "--format", "tiff",
                    "--quiet"], check=True)
    multi = folder / "pages.tif"
    subprocess.run(["tiffcp", *sorted(str(p) for p in tiffs.iterdir()), str(multi)], check=True)
    shutil.rmtree(tiffs)
    # Settled files, as an archive's are: the library indexes a container only once its
    # times are older than the file system's clock can blur.
    time.sleep(2.5)
    return {"plain": plain, "container": container, "multi": multi}


# ---- the runs ----

def timed(command: Sequence[str], pages: int, conversion: str, tool: str,
          out: Path, env: Optional[Dict[str, str]] = None) -> Run:
    if out.exists():
        shutil.rmtree(out)
    out.mkdir(parents=True)
    report = out.parent / f"{out.name}.time"
    started = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-f", "%M %U %S", "-o", str(report), *command],
                   check=True, stdout=subprocess.DEVNULL, env=env)
    seconds = time.perf_counter() - started
    peak, user, system = report.read_text().split()[-3:]
    report.unlink()
    shutil.rmtree(out)
    return Run(conversion, pages, tool, seconds, int(peak), float(user) + float(system))


PILLOW_PNG = """
import sys, pathlib
from PIL import Image
out = pathlib.Path(sys.argv[1])
for name in sys.argv[2:]:
    with Image.open(name) as page:
        page.save(out / (pathlib.Path(name).stem + ".png"), compress_level=6)
"""

PILLOW_TIFF = """
import sys, pathlib
from PIL import Image
out = pathlib.Path(sys.argv[1])
for name in sys.argv[2:]:
    with Image.open(name) as page:
        kind = "group4" if page.mode == "1" else "tiff_adobe_deflate"
        page.save(out / (pathlib.Path(name).stem + ".tif"), compression=kind)
"""

PILLOW_PACK = """
import sys, pathlib
from PIL import Image, ImageSequence
out = pathlib.Path(sys.argv[1])
with Image.open(sys.argv[2]) as pages:
    for i, page in enumerate(ImageSequence.Iterator(pages)):
        page.save(out / f"page-{i + 1:05d}.bmp")
"""


def peer_runs(files: List[str], multi: Path, pages: int, work: Path,
              conversion: str) -> List[Run]:
    python = "/usr/bin/python3"
    runs: List[Run] = []
    out = work / "out"
    limits = ["-limit", "memory", "8GiB", "-limit", "map", "16GiB", "-limit", "disk", "64GiB",
              "-limit", "area", "4GiB", "-limit", "width", "1MP", "-limit", "height", "1MP"]
    if conversion == "png":
        runs.append(timed([python, "-c", PILLOW_PNG, str(out), *files], pages, conversion,
                          "Pillow", out))
        runs.append(timed([MOGRIFY, *limits, "-path", str(out), "-format", "png", *files], pages,
                          conversion, "ImageMagick", out))
        script = f'for f in "$@"; do vips copy "$f" "{out}/$(basename "$f" .bmp).png"; done'
        runs.append(timed(["sh", "-c", script, "sh", *files], pages, conversion, "libvips", out))
    elif conversion == "tiff":
        runs.append(timed([python, "-c", PILLOW_TIFF, str(out), *files], pages, conversion,
                          "Pillow", out))
        bilevel = [f for i, f in enumerate(files) if KINDS[i % len(KINDS)] == "bilevel"]
        others = [f for i, f in enumerate(files) if KINDS[i % len(KINDS)] != "bilevel"]
        im = [shlex.join([MOGRIFY, *limits, "-path", str(out), "-format", "tif", "-compress",
                          compression, *group])
              for compression, group in (("Group4", bilevel), ("Zip", others)) if group]
        runs.append(timed(["sh", "-c", " && ".join(im)], pages, conversion, "ImageMagick", out))
        # vips loads a 1-bit BMP as three bands; Group 4 wants one.
        vips = (f'for f in "$@"; do to="{out}/$(basename "$f" .bmp).tif"; '
                f'case "$f" in {" | ".join(bilevel) or "none"}) vips extract_band "$f" '
                f'"$to[compression=ccittfax4,bitdepth=1]" 0 ;; '
                f'*) vips tiffsave "$f" "$to" --compression deflate ;; esac; done')
        runs.append(timed(["sh", "-c", vips, "sh", *files], pages, conversion, "libvips", out))
    else:
        runs.append(timed([python, "-c", PILLOW_PACK, str(out), str(multi)], pages, conversion,
                          "Pillow", out))
        # convert holds every frame of a multi-page file at once (8 bytes a pixel): a page
        # a process is what finishes on an archive.
        script = (f'for i in $(seq 0 {pages - 1}); do {CONVERT} {" ".join(limits)} '
                  f'"{multi}[$i]" "{out}/page-$i.bmp"; done')
        runs.append(timed(["sh", "-c", script], pages, conversion, "ImageMagick", out))
        script = (f'for i in $(seq 0 {pages - 1}); do vips copy "{multi}[page=$i]" '
                  f'"{out}/page-$i.bmp"; done')
        runs.append(timed(["sh", "-c", script], pages, conversion, "libvips", out))
    return runs


def kqbmp_runs(kqbmp: str, held: Dict[str, Path], pages: int, work: Path, conversion: str,
               jobs: Sequence[int]) -> List[Run]:
    runs: List[Run] = []
    out = work / "out"
    for j in jobs:
        tool = f"kqbmp -j {j}"
        if conversion in ("png", "tiff"):
            command = [kqbmp, "extract", str(held["container"]), "-o", str(out), "--format",
                       conversion, "--quiet", "-j", str(j)]
        else:
            command = [kqbmp, "pack", "-o", str(out / "pages.kq"), str(held["multi"]), "-j",
                       str(j)]
        runs.append(timed(command, pages, conversion, tool, out))
    return runs


# ---- the report ----

def load_text() -> str:
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def markdown(runs: List[Run], command: str, loads: List[str], cores: int) -> str:
    lines = [
        "<!-- archive benchmark -->",
        "## Archives: every page of a container, and pack",
        "",
        f"Written by `{command}` on {time.strftime('%Y-%m-%d')}; one run of each. A4 pages at "
        f"300 dpi of mixed kinds (three 1-bit text pages, an 8-bit grey page and a 24-bit "
        f"colour page in every five), held as a page container, as plain BMP files (what the "
        f"peers read, none of them reading containers) and as one multi-page TIFF. to PNG and "
        f"to TIFF convert every page to a file (TIFF: Group 4 for bilevel pages, Deflate for "
        f"the others); pack makes a container of the multi-page TIFF (the peers, which cannot "
        f"write one, write a BMP file a page). kqbmp reads the container; Pillow 9.4, "
        f"ImageMagick 6.9 (`mogrify` over all the files in one process, its resource limits "
        f"raised; for pack, `convert` a page, since one `convert` of a multi-page TIFF holds "
        f"every frame at 8 bytes a pixel) and libvips 8.14 (`vips` a page, as its tools offer) "
        f"read the plain files or the TIFF. Peak memory is the largest process's resident peak "
        f"(`/usr/bin/time`). The machine has {cores} cores shared with other work; its load "
        f"average (1, 5, 15 minutes) was {loads[0]} at the start and {loads[-1]} at the end.",
        "",
        "| conversion | pages | tool | pages/s | peak MB | CPU s | fastest kqbmp ÷ tool |",
        "|---|---:|---|---:|---:|---:|---:|",
    ]
    fastest: Dict[tuple, float] = {}
    for r in runs:
        if r.tool.startswith("kqbmp"):
            key = (r.conversion, r.pages)
            fastest[key] = max(fastest.get(key, 0.0), r.pages_per_second)
    for r in runs:
        ours = fastest.get((r.conversion, r.pages), 0.0)
        ratio = ours / r.pages_per_second if r.pages_per_second > 0 else 0.0
        lines.append(f"| {r.conversion} | {r.pages} | {r.tool} | {r.pages_per_second:.2f} | "
                     f"{r.peak_kib / 1024:.0f} | {r.cpu_seconds:.1f} | {ratio:.2f} |")
    lines += ["", "<!-- end of the archive benchmark -->", ""]
    return "\n".join(lines)


def write_into(doc: Path, section: str) -> None:
    """Puts the section in place of the last one, or at the end."""
    text = doc.read_text() if doc.exists() else "# Performance\n"
    start, end = "<!-- archive benchmark -->", "<!-- end of the archive benchmark -->"
    if start in text and end in text:
        before = text[:text.index(start)]
        after = text[text.index(end) + len(end):].lstrip("\n")
        text = before + section + after
    else:
        text = text.rstrip("\n") + "\n\n" + section
    doc.write_text(text)


def main(argv: Sequence[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kqbmp", required=True)
    parser.add_argument("--sizes", type=int, nargs="+", default=[1, 100, 10000])
    parser.add_argument("--jobs", type=int, nargs="+", default=[1, 8])
    parser.add_argument("--work", type=Path, default=Path("build/archive-bench"))
    parser.add_argument("--conversions", nargs="+", default=["png", "tiff", "pack"])
    parser.add_argument("--markdown", type=Path, default=Path("docs/performance.md"))
    args = parser.parse_args(argv)
    kqbmp = os.path.abspath(args.kqbmp)
    loads = [load_text()]
    runs: List[Run] = []
    for size in args.sizes:
        folder = args.work / f"{size}"
        held = make_pages(folder, size, kqbmp)
        files = sorted(str(p) for p in held["plain"].iterdir())
        for conversion in args.conversions:
            runs += kqbmp_runs(kqbmp, held, size, folder, conversion, args.jobs)
            runs += peer_runs(files, held["multi"], size, folder, conversion)
            for r in runs[-len(args.jobs) - 3:]:
                print(f"{r.conversion}\t{r.pages}\t{r.tool}\t{r.pages_per_second:.2f} pages/s"
                      f"\t{r.peak_kib / 1024:.0f} MB\t{r.cpu_seconds:.1f} CPU s", flush=True)
        shutil.rmtree(folder)
        loads.append(load_text())
    command = "/usr/bin/python3 bench/archive.py " + " ".join(argv)
    write_into(args.markdown, markdown(runs, command, loads, os.cpu_count() or 0))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
