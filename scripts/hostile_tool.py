#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""kqbmp on small hostile files, each command timed in its own process.

The files: every fixture of scripts/hostile_reads.py (plain files and container pages whose
headers promise far more than they hold), the sources that pack once paid for in full (TIFF
pages that share one strip, BMP, PGM, PNG and TIFF headers that promise hundreds of megabytes,
a container of three 600 MB promises), and the inputs kept from the tool's fuzz targets
(tests/fuzz-regressions/tool_*). Each is run through `kqbmp info`, `info --pages`, `check`
(where this kqbmp has it) and `pack` plain and with --rle; the wall time and the peak resident
memory of the process (median of --runs runs) must stay within 50 ms and 64 MB. Whether the
command succeeds is shown, not judged: refusing such a file is right; but it must exit 0 or 1
(a signal, or kqbmp's usage status 2, is a fault), the same way every run.

  scripts/hostile_tool.py                     build kqbmp (release preset), measure, print
  scripts/hostile_tool.py --markdown FILE     also write the table as Markdown
  scripts/hostile_tool.py --preset native     measure another build

It exits 1 when any command passed either bound or ended otherwise than by exit 0 or 1.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import hostile_reads  # noqa: E402  (its fixtures)
import kqtest  # noqa: E402  (on the path hostile_reads sets)

ROOT = Path(__file__).resolve().parent.parent
LIMIT_MS = 50.0
LIMIT_KB = 64 * 1024


def shared_strip_tiff(width: int, height: int, count: int, strip_bytes: int = 0) -> bytes:
    """`count` directories of width x height grey pixels that all point at one strip, of the
    size the pixels need or of `strip_bytes`."""
    strip = bytes((7 * i) % 256 for i in range(strip_bytes or width * height))
    long = kqtest.TIFF_LONG
    tags = {256: (long, width), 257: (long, height), 258: 8, 259: 1, 262: 1, 277: 1,
            278: (long, height)}
    shared = {**tags, 273: (long, 8), 279: (long, len(strip))}
    return kqtest.tiff_file([(tags, strip)] + [(shared, b"")] * (count - 1))


def png_promise(width: int, height: int) -> bytes:
    """A PNG header of width x height RGB with a few bytes of image data."""
    return kqtest.png_file(width, height, 8, 2, b"\0" * 64, level=-1)


def tool_sources() -> dict[str, bytes]:
    bmp = hostile_reads.bmp
    promise = bmp(30000, 20000, 8, b"")[:54]  # 600 MB of 8-bit pixels, no table, no data
    container = kqtest.marked(*[promise + bytes(30)] * 3)
    return {
        "TIFF, 1,000 pages sharing a 16 KB strip": shared_strip_tiff(128, 128, 1000),
        "TIFF, 1,000 pages of 350 x 350 sharing a strip": shared_strip_tiff(350, 350, 1000),
        "TIFF, 100 pages sharing a 180 x 100 strip": shared_strip_tiff(180, 100, 100),
        "BMP 4 bit 23000 x 65535 in 64 bytes": bmp(23000, 65535, 4, b"")[:64],
        "BMP RLE8 63521 x 64004 (4 GB), end of bitmap": bmp(63521, 64004, 8, b"\0\1", 1, 2),
        "container of three 600 MB promises": container,
        "PGM 65535 x 65535 in 20 bytes": b"P5 65535 65535 255\n\0",
        "PNG 65535 x 65535 RGB": png_promise(65535, 65535),
        "TIFF 65535 x 65535 in one directory": shared_strip_tiff(65535, 65535, 1, 64),
    }


def all_files(folder: Path) -> list[tuple[str, Path]]:
    made = [(f.name, path) for f, path, _ in hostile_reads.fixtures(folder / "reads")]
    made = list(dict((str(p), (n.replace(", page 2", ", container"), p)) for n, p in made).values())
    for number, (name, data) in enumerate(tool_sources().items()):
        path = folder / f"tool-{number:02d}"
        path.write_bytes(data)
        made.append((name, path))
    for kept in sorted((ROOT / "tests" / "fuzz-regressions").glob("tool_*/*")):
        made.append((f"fuzz: {kept.name}", kept))
    return made


def timed(command: list[str], scratch: Path) -> tuple[float, int, int]:
    """Wall milliseconds, peak resident KiB and exit status of one run. GNU time takes the
    peak: a child of this process would count this process's own memory from before its exec."""
    report = scratch / "time.txt"
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%M %x", "-o", str(report), *command],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ms = (time.perf_counter() - start) * 1000
    peak, status = report.read_text().split()[-2:]
    return ms, int(peak), int(status) if done.returncode == int(status) else done.returncode


def commands(kqbmp: str, has_check: bool, file: Path, out: Path) -> dict[str, list[str]]:
    chosen = {"info": [kqbmp, "info", str(file)],
              "info --pages": [kqbmp, "info", "--pages", str(file)]}
    if has_check:
        chosen["check"] = [kqbmp, "check", str(file)]
    chosen["pack"] = [kqbmp, "pack", "-o", str(out), str(file)]
    chosen["pack --rle"] = [kqbmp, "pack", "--rle", "-o", str(out), str(file)]
    return chosen


def build_kqbmp(preset: str) -> str:
    """Builds kqbmp with the preset, as many jobs as this process has cores; its path."""
    jobs = str(len(os.sched_getaffinity(0)))
    subprocess.run(["cmake", "--preset", preset], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", preset, "-j", jobs, "--target", "kqbmp"],
                   cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    return str(ROOT / "build" / preset / "bin" / "kqbmp")


def measure(command: list[str], runs: int, scratch: Path) -> tuple[float, float, int, str]:
    """Median milliseconds and peak MB of `runs` runs, the exit status, and what breaks the
    bounds (empty when nothing does). Every run must end the same way, by exit 0 or 1: a
    signal, or a status that changes from run to run, is a fault whatever it cost."""
    results = [timed(command, scratch) for _ in range(runs)]
    ms = statistics.median(r[0] for r in results)
    mb = statistics.median(r[1] for r in results) / 1024
    statuses = sorted({r[2] for r in results})
    faults = []
    if ms > LIMIT_MS:
        faults.append(f"{ms:.0f} ms")
    if mb * 1024 > LIMIT_KB:
        faults.append(f"{mb:.0f} MB")
    if len(statuses) > 1 or statuses[0] not in (0, 1):
        faults.append("exit " + "/".join(map(str, statuses)))
    return ms, mb, statuses[0], ", ".join(faults)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3, help="runs per file and command")
    parser.add_argument("--preset", default="release", help="the CMake preset kqbmp is built with")
    parser.add_argument("--markdown", type=Path, help="write the table here")
    args = parser.parse_args()
    kqbmp = build_kqbmp(args.preset)
    has_check = subprocess.run([kqbmp, "check", "--help"], capture_output=True).returncode == 0
    names = list(commands(kqbmp, has_check, Path("x"), Path("y")))
    lines = ["| file | bytes | " + " | ".join(names) + " |", "|---|---:|" + "---|" * len(names)]
    faults = []
    with tempfile.TemporaryDirectory() as scratch:
        folder = Path(scratch)
        for name, file in all_files(folder):
            cells = [name, f"{file.stat().st_size:,}"]
            for label, command in commands(kqbmp, has_check, file, folder / "out.kq").items():
                ms, mb, status, fault = measure(command, args.runs, folder)
                over = " **(over)**" if fault else ""
                cells.append(f"{ms:.0f} ms, {mb:.1f} MB, exit {status}{over}")
                if fault:
                    faults.append(f"{name}: {label}: {fault}")
            lines.append("| " + " | ".join(cells) + " |")
            print(lines[-1], flush=True)
    if args.markdown:
        args.markdown.write_text("\n".join(lines) + "\n")
    for fault in faults:
        print("OVER THE BOUNDS:", fault)
    print(f"{len(lines) - 2} files, {len(faults)} commands over {LIMIT_MS:.0f} ms or "
          f"{LIMIT_KB // 1024} MB or not ending by exit 0 or 1")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
