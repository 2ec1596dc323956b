#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads of small files whose headers promise far more than they hold, timed one per process.

Every fixture is made here: 118 bytes to 1.3 KB, with a header of every depth (1, 4, 8 and
24 bits, RLE4 and RLE8) up to the largest sizes the readers accept, as a plain file and as
page 2 of a container. Each is read by scripts/hostile_read_probe.cpp as a host reads it
(KqReadImageA into a fresh descriptor, one read per process), natively and with the 32-bit DLL
under wine, and the wall time of the call and the growth of the process's peak resident memory
are taken (median of --runs runs). The return value, result code, descriptor fields and block
checksums must equal those of the baseline, recorded from an earlier tree with --record.

  scripts/hostile_reads.py                      build, measure, compare with the baseline
  scripts/hostile_reads.py --record --tree DIR  write the baseline from the tree in DIR
  scripts/hostile_reads.py --markdown FILE      also write the table as Markdown
"""
import argparse
import json
import os
import statistics
import struct
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "support"))
import kqtest  # noqa: E402  (the tests' fixtures)
from kqtest import _format  # noqa: E402
BASELINE = ROOT / "scripts" / "hostile_reads_baseline.json"
LIMIT_MS = 20.0
LIMIT_KB = 32 * 1024
# Outcomes that differ from the baseline on purpose. Under wine the baseline could not allocate
# a compressed block of the 4 GB that these headers promise, and failed (RC_NO_MEMORY); the read
# no longer asks for more than the file holds, so it succeeds, and it must then give what the
# baseline gives natively, where the allocation went through.
MENDED_UNDER_WINE = {"RLE8 200 x 150, 4 GB", "RLE8 200 x 150, 4 GB, page 2"}
MODE_BILEVEL, MODE_DIB = 0, 1


def bmp(width: int, height: int, bits: int, pixels: bytes, compression: int = 0,
        size_image: int = 0) -> bytes:
    """A BMP file: file header, 40-byte info header, a table of the depth's default size (and
    biClrUsed 0), `pixels`."""
    entries = _format.default_table_entries(bits)
    palette = b"".join(struct.pack("<4B", i % 256, 255 - i % 256, 0x40, 0) for i in range(entries))
    if bits == 1:
        palette = struct.pack("<8B", 0, 0, 0, 0, 255, 255, 255, 0)
    return kqtest.bmp_file(width, height, bits, pixels, palette, compression=compression,
                           size_image=size_image, clr_used=0)


def pattern(count: int) -> bytes:
    return bytes((7 + 13 * i) % 251 + 1 for i in range(count))


# Run-length codes with no end of bitmap: runs, an odd absolute run, ends of line.
RLE8_CODES = bytes([5, 0x11, 0, 3, 1, 2, 3, 0, 0, 0, 0, 9, 0x22, 0, 4, 9, 8, 7, 6, 3, 0x33])
RLE4_CODES = bytes([5, 0x12, 0, 3, 0x34, 0x50, 0, 0, 0, 0, 9, 0x67, 0, 4, 0x9A, 0xBC, 3, 0xDE])


@dataclass
class Fixture:
    name: str
    page: bytes
    mode: int


def largest_size_image(table_bytes: int) -> int:
    """The largest biSizeImage whose DIB as read (40 + table + it) still fits in 32 bits."""
    return 0xFFFFFFFE - 40 - table_bytes


def pages() -> list[Fixture]:
    few = pattern(64)
    rle8_max = largest_size_image(1024)
    rle4_max = largest_size_image(64)
    return [
        Fixture("1 bit 65535 x 65535", bmp(65535, 65535, 1, few), MODE_BILEVEL),
        Fixture("1 bit 20000 x 30000", bmp(20000, 30000, 1, few), MODE_BILEVEL),
        Fixture("4 bit 5000 x 20000", bmp(5000, 20000, 4, few), MODE_DIB),
        Fixture("4 bit 65535 x 65535", bmp(65535, 65535, 4, few), MODE_DIB),
        Fixture("8 bit 30000 x 65535", bmp(30000, 65535, 8, few), MODE_DIB),
        Fixture("8 bit 65532 x 65535", bmp(65532, 65535, 8, few), MODE_DIB),
        Fixture("24 bit 5000 x 20000", bmp(5000, 20000, 24, few), MODE_DIB),
        Fixture("24 bit 21844 x 65535", bmp(21844, 65535, 24, few), MODE_DIB),
        Fixture("24 bit RLE 21844 x 65535, 4 GB", bmp(21844, 65535, 24, few, 1, 0xFFFFFFFE - 40),
                MODE_DIB),
        Fixture("RLE4 127 x 64, 218 MB", bmp(127, 64, 4, RLE4_CODES, 2, 218_000_000), MODE_DIB),
        Fixture("RLE4 65535 x 65535, 2 GB", bmp(65535, 65535, 4, RLE4_CODES, 2, 0x7FFFFFFF),
                MODE_DIB),
        Fixture("RLE4 65528 x 65535, 2 GB", bmp(65528, 65535, 4, RLE4_CODES, 2, 0x7FFFFFFF),
                MODE_DIB),
        Fixture("RLE4 65535 x 65535, 4 GB", bmp(65535, 65535, 4, RLE4_CODES, 2, rle4_max),
                MODE_DIB),
        Fixture("RLE8 200 x 150, 200 MB", bmp(200, 150, 8, RLE8_CODES, 1, 200_000_000), MODE_DIB),
        Fixture("RLE8 200 x 150, 4 GB", bmp(200, 150, 8, RLE8_CODES, 1, rle8_max), MODE_DIB),
        Fixture("RLE8 65532 x 32767, 4 GB", bmp(65532, 32767, 8, RLE8_CODES, 1, rle8_max),
                MODE_DIB),
        Fixture("RLE8 65529 x 32767, 4 GB", bmp(65529, 32767, 8, RLE8_CODES, 1, rle8_max),
                MODE_DIB),
    ]


def fixtures(folder: Path) -> list[tuple[Fixture, Path, int]]:
    """Every page as a plain file (page 1) and as page 2 of a container: (fixture, file, page)."""
    folder.mkdir(parents=True, exist_ok=True)
    first = bmp(16, 8, 1, pattern(32))
    made = []
    for number, fixture in enumerate(pages()):
        plain = folder / f"hostile-{number:02d}.bmp"
        plain.write_bytes(fixture.page)
        made.append((fixture, plain, 1))
        container = folder / f"hostile-{number:02d}.kq"
        container.write_bytes(kqtest.marked(first, fixture.page))
        made.append((Fixture(fixture.name + ", page 2", fixture.page, MODE_DIB), container, 2))
    return made


def run(command: list[str], **options) -> None:
    subprocess.run(command, check=True, **options)


def build_probes(tree: Path, out: Path) -> dict[str, list[str]]:
    """Builds the library of `tree` natively and as the DLL, and the probe against each."""
    probe = ROOT / "scripts" / "hostile_read_probe.cpp"
    include = str(tree / "include")
    for preset in ("native", "win32"):
        run(["cmake", "--preset", preset], cwd=tree, stdout=subprocess.DEVNULL)
        run(["cmake", "--build", "--preset", preset, "-j4", "--target", "kqbitmapio"], cwd=tree,
            stdout=subprocess.DEVNULL)
    out.mkdir(parents=True, exist_ok=True)
    native_bin = tree / "build" / "native" / "bin"
    native = out / "probe"
    run(["g++", "-O2", "-std=c++17", "-I", include, "-I", str(tree / "src" / "platform"),
         str(probe), "-o", str(native),
         f"-L{native_bin}", "-lkqbitmapio", "-lkqwin32", f"-Wl,-rpath,{native_bin}"])
    win32 = tree / "build" / "win32"
    windows = out / "probe.exe"
    run(["i686-w64-mingw32-g++-posix", "-O2", "-std=c++17", "-I", include, str(probe), "-o",
         str(windows), str(win32 / "libkqbitmapio.dll.a"), "-lpsapi", "-static"])
    (out / "kqbitmapio.dll").write_bytes((win32 / "bin" / "kqbitmapio.dll").read_bytes())
    prefix = ROOT / "build" / "hostile" / "wineprefix"
    if not prefix.exists():
        run(["wineboot", "--init"], env={**os.environ, "WINEPREFIX": str(prefix),
                                         "WINEDEBUG": "-all"})
    return {"native": [str(native)], "wine": ["wine", str(windows)], "prefix": [str(prefix)]}


def probe_once(command: list[str], prefix: str, file: Path, page: int, mode: int) -> dict:
    wine = command[0] == "wine"
    path = "Z:" + str(file) if wine else str(file)
    env = {**os.environ, "WINEPREFIX": prefix, "WINEDEBUG": "-all"}
    line = subprocess.run(command + [path, str(page), str(mode)], check=True, env=env,
                          capture_output=True, text=True).stdout.strip()
    return dict(field.split("=", 1) for field in line.split())


def outcome(reading: dict) -> str:
    """What the host sees: everything but the time and the memory."""
    return " ".join(f"{k}={v}" for k, v in reading.items() if k not in ("ms", "peak_kb"))


def measure(probes: dict, made: list, runs: int) -> dict:
    results = {}
    for fixture, file, page in made:
        entry = {}
        for platform in ("native", "wine"):
            readings = [probe_once(probes[platform], probes["prefix"][0], file, page,
                                   fixture.mode) for _ in range(runs)]
            outcomes = {outcome(r) for r in readings}
            if len(outcomes) != 1:
                sys.exit(f"{fixture.name}, {platform}: the runs disagree: {outcomes}")
            entry[platform] = {
                "ms": statistics.median(float(r["ms"]) for r in readings),
                "peak_kb": statistics.median(int(r["peak_kb"]) for r in readings),
                "outcome": outcomes.pop(),
            }
        results[fixture.name] = entry
        print(f"{fixture.name}: " + "; ".join(
            f"{p} {e['ms']:.1f} ms +{e['peak_kb'] / 1024:.1f} MB" for p, e in entry.items()),
            flush=True)
    return results


def figures(reading: dict) -> str:
    ms = reading["ms"]
    return f"{ms:.0f} ms" if ms >= 10 else f"{ms:.1f} ms"


def short(text: str) -> str:
    fields = dict(field.split("=", 1) for field in text.split())
    return f"{fields['ret']}/{fields['result']}"


def table(results: dict, baseline: dict) -> tuple[str, list[str]]:
    lines = ["| file | natively: today | natively | DLL under wine: today | DLL under wine |",
             "|---|---|---|---|---|"]
    faults = []
    for name, entry in results.items():
        cells = [name]
        for platform in ("native", "wine"):
            now = entry[platform]
            then = baseline.get(name, {}).get(platform)
            result = short(now["outcome"])
            if now["ms"] > LIMIT_MS or now["peak_kb"] > LIMIT_KB:
                faults.append(f"{name}, {platform}: {now['ms']:.1f} ms, "
                              f"+{now['peak_kb'] / 1024:.1f} MB is over the limit")
            if then is None:
                cells += ["(no baseline)", f"{now['ms']:.1f} ms, +{now['peak_kb'] / 1024:.1f} MB"]
                faults.append(f"{name}, {platform}: no baseline to compare with (--record)")
                continue
            cells.append(f"{figures(then)}, +{then['peak_kb'] / 1024:.0f} MB, "
                         f"{short(then['outcome'])}")
            expected = then["outcome"]
            mended = platform == "wine" and name in MENDED_UNDER_WINE
            if mended:
                expected = baseline[name]["native"]["outcome"]
            same = now["outcome"] == expected
            note = " (as natively)" if mended and same else "" if same else " (differs)"
            cells.append(f"{figures(now)}, +{now['peak_kb'] / 1024:.1f} MB, {result}{note}")
            if not same:
                faults.append(f"{name}, {platform}: {expected} became {now['outcome']}")
        lines.append("| " + " | ".join(cells) + " |")
    return "\n".join(lines) + "\n", faults


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tree", type=Path, default=ROOT, help="source tree to build and read")
    parser.add_argument("--record", action="store_true", help="write the baseline from --tree")
    parser.add_argument("--runs", type=int, default=5, help="runs per file and platform")
    parser.add_argument("--markdown", type=Path, help="write the table here")
    parser.add_argument("--only", help="the files whose name holds this text")
    args = parser.parse_args()
    tree = args.tree.resolve()
    work = ROOT / "build" / "hostile"
    probes = build_probes(tree, work / ("baseline" if args.record else "current"))
    made = [m for m in fixtures(work / "fixtures") if args.only is None or args.only in m[0].name]
    if not made:
        sys.exit(f"no fixture's name holds {args.only!r}")
    results = measure(probes, made, 1 if args.record else args.runs)
    if not args.record and not BASELINE.exists():
        sys.exit(f"no baseline at {BASELINE}: record one from an earlier tree with --record")
    baseline = json.loads(BASELINE.read_text()) if BASELINE.exists() else {}
    if args.record:
        BASELINE.write_text(json.dumps({**baseline, **results}, indent=1) + "\n")
        print(f"baseline written to {BASELINE}")
        return
    markdown, faults = table(results, baseline)
    print(markdown)
    if args.markdown:
        args.markdown.write_text(markdown)
    for fault in faults:
        print("FAULT:", fault)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
