# SPDX-License-Identifier: MIT
"""The benchmark's report: the whole-process table, the targets and the chart.

    report.py --inprocess TSV [--whole PEERBENCH_OUT] [--wine WIDTH=TSV]... [--png FILE]
              [--markdown FILE]

TSV is kq_bench --tsv's output (our reads in process). PEERBENCH_OUT is the OUT folder of a
peerbench run with --kq (its data/manifest.tsv and build/results/, and build/inproc/ when it was
also run with --inproc); without it the report has kq_bench's figures only. The chart and the
tables are drawn from these numbers alone. Each --wine gives kq_wine_bench's output for the
DLL of one width (32 or 64), run under wine on the peer benchmark's pages.
"""

from __future__ import annotations

import argparse
import csv
import json
import statistics
import sys
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Optional

TINY = "tiny-1x1.bmp"
OURS = "kqload"
PEERS = ("kqload", "raw-direct", "raw-direct-thp", "freeimage", "stb")
LABELS = {
    "kqload": "kqbitmapio (kqload)",
    "raw-direct": "raw-direct: one read() into fresh memory",
    "raw-direct-thp": "raw-direct-thp: the same into huge pages",
    "freeimage": "FreeImage",
    "stb": "stb_image",
}
PAGES = {
    "a4-300-1bit.bmp": "1-bit, 300 dpi",
    "a4-600-1bit.bmp": "1-bit, 600 dpi",
    "a4-300-8bit.bmp": "8-bit, 300 dpi",
    "a4-300-rle8.bmp": "RLE8, 300 dpi",
    "a4-300-24bit.bmp": "24-bit, 300 dpi",
    "a4-600-24bit.bmp": "24-bit, 600 dpi",
}


@dataclass
class Target:
    page: str
    text: str
    value: Callable[["WholeProcess"], Optional[float]]
    limit: float
    at_most: bool = True


class WholeProcess:
    """Medians of one peerbench run, by peer and page, in milliseconds."""

    def __init__(self, out: Path) -> None:
        self.median: dict[tuple[str, str], float] = {}
        # Our own pages that the peer benchmark found wrong or could not run.
        self.our_faults: list[str] = []
        index = out / "build" / "results" / "index.tsv"
        with open(index, newline="") as f:
            for peer, page, status, _note, json_path in csv.reader(f, delimiter="\t"):
                if peer == OURS and status in ("WRONG", "failed"):
                    self.our_faults.append(f"{page}: {status}")
                if json_path == "-" or status in ("WRONG", "unsupported", "failed"):
                    continue
                with open(out / json_path) as result:
                    times = json.load(result)["results"][0]["times"]
                self.median[(peer, page)] = statistics.median(times) * 1e3

    def whole(self, peer: str, page: str) -> Optional[float]:
        return self.median.get((peer, page))

    def net(self, peer: str, page: str) -> Optional[float]:
        page_ms, tiny_ms = self.whole(peer, page), self.whole(peer, TINY)
        return page_ms - tiny_ms if page_ms is not None and tiny_ms is not None else None

    def ratio(self, peer: str, other: str, page: str) -> Optional[float]:
        a, b = self.net(peer, page), self.net(other, page)
        return a / b if a is not None and b is not None and b > 0 else None

    def over_raw_limit(self, peer: str, page: str) -> Optional[float]:
        """net ms over the peer benchmark's raw limit: the fastest of its raw readers there."""
        limits = [v for v in (self.net(r, page) for r in ("raw-read", "raw-fread", "raw-direct")) if v]
        ours = self.net(peer, page)
        return ours / min(limits) if ours is not None and limits and min(limits) > 0 else None

    def startup_over_raw(self) -> Optional[float]:
        a, b = self.whole(OURS, TINY), self.whole("raw-direct", TINY)
        return a - b if a is not None and b is not None else None


TARGETS = [
    Target("a4-300-1bit.bmp", "kqload ÷ raw-direct", lambda w: w.ratio(OURS, "raw-direct", "a4-300-1bit.bmp"), 1.2),
    Target("a4-300-1bit.bmp", "FreeImage ÷ kqload", lambda w: w.ratio("freeimage", OURS, "a4-300-1bit.bmp"), 1.5,
           False),
    Target("a4-600-1bit.bmp", "kqload ÷ raw-direct-thp",
           lambda w: w.ratio(OURS, "raw-direct-thp", "a4-600-1bit.bmp"), 2.0),
    Target("a4-600-1bit.bmp", "FreeImage ÷ kqload", lambda w: w.ratio("freeimage", OURS, "a4-600-1bit.bmp"), 2.0,
           False),
    Target("a4-300-8bit.bmp", "kqload ÷ raw-direct-thp",
           lambda w: w.ratio(OURS, "raw-direct-thp", "a4-300-8bit.bmp"), 1.25),
    Target("a4-300-24bit.bmp", "kqload ÷ raw-direct-thp",
           lambda w: w.ratio(OURS, "raw-direct-thp", "a4-300-24bit.bmp"), 1.25),
    Target("a4-600-24bit.bmp", "kqload ÷ raw-direct-thp",
           lambda w: w.ratio(OURS, "raw-direct-thp", "a4-600-24bit.bmp"), 1.25),
    Target("a4-300-rle8.bmp", "kqload ÷ raw-direct-thp",
           lambda w: w.ratio(OURS, "raw-direct-thp", "a4-300-rle8.bmp"), 3.0),
    Target(TINY, "kqload − raw-direct, whole process (ms)", WholeProcess.startup_over_raw, 0.5),
] + [
    Target(page, "kqload ÷ raw limit (fastest of raw-read, raw-fread, raw-direct)",
           lambda w, page=page: w.over_raw_limit(OURS, page), 1.1)
    for page in PAGES if page != "a4-300-rle8.bmp"
]


WHOLE_PROCESS_INTRO = """## Whole process

Every loader is a process of its own, timed by the shared peer benchmark
(`bash ../shared/peerbench/run.sh --kq PREFIX`, hyperfine, page cache warm, medians), with
`kqload` reading page 1 through our exports from a Release build installed under PREFIX
(`cmake --install build/release --prefix PREFIX`; `bench/run.sh` does both). net ms is a
page's median less the same program's median on a 1 × 1 page, which holds process start,
loading the libraries and opening a file; the start-up row gives that 1 × 1 median itself.
Whole-process figures move by 20 % and more between runs on a shared machine: compare within
one run. The peer benchmark's own full table is left in `build/peerbench-table.md`.
"""

INPROCESS_TARGETS_INTRO = """## In process, the targets

From the in-process table below (`bench/run.sh`): the 1-bit plain files, and the memory of
every read.
"""


class HostScenario:
    """The shared benchmark's in-process run (--inproc): per-page medians and the batch."""

    PEERS = ("reused-limit", "kqload", "freeimage", "leptonica", "stb")

    def __init__(self, out: Path) -> None:
        folder = out / "build" / "inproc"
        self.median_us: dict[tuple[str, str], float] = {}
        self.our_faults: list[str] = []
        with open(folder / "index.tsv", newline="") as f:
            for peer, page, status, _note, _loads, median, _least in csv.reader(f, delimiter="\t"):
                if peer == OURS and status in ("WRONG", "failed"):
                    self.our_faults.append(f"in process, {page}: {status}")
                if status in ("n/a", "ok") and median != "-":
                    self.median_us[(peer, page)] = float(median)
        self.batch: dict[str, dict[str, float]] = {}
        with open(folder / "batch.tsv", newline="") as f:
            for peer, status, _note, loads, seconds, rss_start, rss_peak, _pages in csv.reader(f, delimiter="\t"):
                if peer == OURS and status in ("WRONG", "failed"):
                    self.our_faults.append(f"batch: {status}")
                if status in ("n/a", "ok") and seconds != "-":
                    self.batch[peer] = {"pages_per_s": float(loads) / float(seconds),
                                        "rss_growth_kib": float(rss_peak) - float(rss_start),
                                        "rss_peak_kib": float(rss_peak)}
        with open(out / "data" / "manifest.tsv", newline="") as f:
            pixels = [int(r["pixel_bytes"]) for r in csv.DictReader(f, delimiter="\t")
                      if r["file"] != TINY and r["compression"] == "none"]
        # The largest page's block: header and spare byte beside its pixels, in whole 4 KiB pages.
        self.largest_block_kib = (max(pixels) + 40 + 1 + 4095) // 4096 * 4

    def ratio(self, peer: str, other: str, page: str) -> Optional[float]:
        a, b = self.median_us.get((peer, page)), self.median_us.get((other, page))
        return a / b if a is not None and b else None

    def batch_ratio(self, peer: str, other: str) -> Optional[float]:
        a, b = self.batch.get(peer), self.batch.get(other)
        return a["pages_per_s"] / b["pages_per_s"] if a and b else None

    def markdown(self) -> str:
        lines = [HOST_SCENARIO_INTRO, "| page | " + " | ".join(f"{p} µs" for p in self.PEERS)
                 + " | ours ÷ reused limit | ours ÷ FreeImage | ours ÷ Leptonica |",
                 "|---|" + "---:|" * (len(self.PEERS) + 3)]
        for page, label in PAGES.items():
            cells = [fmt(self.median_us.get((p, page)), 1) for p in self.PEERS]
            ratios = [fmt(self.ratio(OURS, other, page)) for other in ("reused-limit", "freeimage", "leptonica")]
            lines.append(f"| {label} | " + " | ".join(cells + ratios) + " |")
        lines += ["", "| batch | pages/s | × reused limit's | peak RSS growth (KiB) |", "|---|---:|---:|---:|"]
        for peer in self.PEERS:
            if peer in self.batch:
                b = self.batch[peer]
                lines.append(f"| {peer} | {b['pages_per_s']:.1f} | {fmt(self.batch_ratio(peer, 'reused-limit'))} | "
                             f"{b['rss_growth_kib']:.0f} |")
        lines += ["", "| page | target | measured | |", "|---|---|---:|---|"]
        for page in ("a4-300-1bit.bmp", "a4-600-1bit.bmp"):
            for other, text, limit in (("reused-limit", "ours ÷ reused limit", 1.5), ("freeimage", "ours ÷ FreeImage", 1.0)):
                value = self.ratio(OURS, other, page)
                lines.append(f"| {PAGES[page]} | {text} ≤ {limit:g} | {fmt(value)} | {verdict(value, limit, True)} |")
        for page, label in PAGES.items():
            value = self.ratio(OURS, "leptonica", page)
            if value is not None:
                lines.append(f"| {label} | ours ÷ Leptonica < 1 | {fmt(value)} | {verdict(value, 0.999, True)} |")
        for other, limit in (("reused-limit", 0.85), ("freeimage", 3.0), ("leptonica", 10.0)):
            value = self.batch_ratio(OURS, other)
            lines.append(f"| batch | ours ÷ {other} pages/s ≥ {limit:g} | {fmt(value)} | {verdict(value, limit, False)} |")
        growth = self.batch.get(OURS, {}).get("rss_growth_kib")
        bound = self.largest_block_kib + 64
        lines.append(f"| batch | peak RSS growth ≤ the largest page's block + 64 KiB ({bound} KiB) | {fmt(growth, 0)} | "
                     f"{verdict(growth, bound, True)} |")
        return "\n".join(lines) + "\n"


HOST_SCENARIO_INTRO = """## In process, the host's scenario

From the shared benchmark's in-process mode, in the same run
(`bash ../shared/peerbench/run.sh --inproc --kq PREFIX`): each peer loads a page again and
again in one process, each load timed from the call to the release of what it returned, with
no progress callback; µs are medians per load. The batch is 1,000 loads in one process cycling
over the A4 pages every peer in it reads (RLE8 is left out: Leptonica refuses it), each load
finding out its page itself; peak RSS growth is getrusage's peak after the last load less that
before the first. The reused limit is one `read()` of the pixel bytes into a buffer allocated
once. Its own full table is left in `build/peerbench-inproc.md`.
"""


WINE_INTRO = """## The DLL under wine

`kq_wine_bench` (bench/wine_bench.cpp, built in the win32 and win64 builds) loads each of the
peer benchmark's pages through the DLL's `KqReadImageA` in one wine process, as a host does
(no callback, a fresh descriptor, the blocks freed), in turn with the limit in the same
process: the file opened, one `ReadFile` of the pixel bytes as stored into a `GlobalAlloc`
block, the block freed (for RLE8 also the expanded size written into a block of its own);
medians of at least 20 loads each.
"""


def read_wine(specs: list[str]) -> dict[str, dict[str, dict[str, str]]]:
    """kq_wine_bench's rows by width, then by page."""
    out: dict[str, dict[str, dict[str, str]]] = {}
    for spec in specs:
        width, _, path = spec.partition("=")
        with open(path, newline="") as f:
            out[width] = {r["page"]: r for r in csv.DictReader(f, delimiter="\t")}
    return out


def wine_markdown(wine: dict[str, dict[str, dict[str, str]]]) -> str:
    widths = sorted(wine)
    lines = [WINE_INTRO, "| page | " + " | ".join(f"{w}-bit ours µs | {w}-bit ReadFile µs | {w}-bit ours ÷ ReadFile"
                                                  for w in widths) + " |",
             "|---|" + "---:|---:|---:|" * len(widths)]
    for page, label in PAGES.items():
        cells = []
        for w in widths:
            r = wine[w].get(page)
            cells += [r["ours_us"], r["limit_us"], r["ratio"]] if r else ["–"] * 3
        lines.append(f"| {label} | " + " | ".join(cells) + " |")
    lines += ["", "| width | target | worst page | measured | |", "|---|---|---|---:|---|"]
    for w in widths:
        worst = max(wine[w].values(), key=lambda r: float(r["ratio"]), default=None)
        if worst:
            value = float(worst["ratio"])
            lines.append(f"| {w}-bit | ours ÷ ReadFile ≤ 1.2 on every page | {PAGES.get(worst['page'], worst['page'])} | "
                         f"{value:.2f} | {verdict(value, 1.2, True)} |")
    return "\n".join(lines) + "\n"


def fmt(value: Optional[float], digits: int = 2) -> str:
    return "–" if value is None else f"{value:.{digits}f}"


def verdict(value: Optional[float], limit: float, at_most: bool) -> str:
    if value is None:
        return "not measured"
    met = value <= limit if at_most else value >= limit
    return "met" if met else "**not met**"


def whole_process_markdown(w: WholeProcess) -> str:
    lines = ["| page | " + " | ".join(f"{p} net ms" for p in PEERS) + " | kqload whole ms |",
             "|---|" + "---:|" * (len(PEERS) + 1)]
    for page, label in PAGES.items():
        cells = [fmt(w.net(p, page)) for p in PEERS]
        lines.append(f"| {label} | " + " | ".join(cells) + f" | {fmt(w.whole(OURS, page))} |")
    cells = [fmt(w.whole(p, TINY)) for p in PEERS]
    lines.append("| start-up: 1 × 1 page, whole process | " + " | ".join(cells) + " | |")
    lines += ["", "| page | target | measured | |", "|---|---|---:|---|"]
    for t in TARGETS:
        value = t.value(w)
        bound = ("≤ " if t.at_most else "≥ ") + f"{t.limit:g}"
        label = PAGES.get(t.page, "start-up")
        lines.append(f"| {label} | {t.text} {bound} | {fmt(value)} | {verdict(value, t.limit, t.at_most)} |")
    lines.append("")
    for page in ("a4-300-1bit.bmp", "a4-600-1bit.bmp"):
        ours, theirs = w.whole(OURS, page), w.whole("freeimage", page)
        ratio = theirs / ours if ours and theirs else None
        lines.append(f"- {PAGES[page]}, whole-process medians (start-up included): FreeImage {fmt(theirs)} ms, "
                     f"kqload {fmt(ours)} ms, FreeImage ÷ kqload {fmt(ratio)}.")
    return "\n".join(lines) + "\n"


def read_inprocess(path: Path) -> list[dict[str, str]]:
    with open(path, newline="") as f:
        return list(csv.DictReader(f, delimiter="\t"))


def number(text: str) -> Optional[float]:
    return float(text) if text not in ("", None) and float(text) > 0 else None


def peak_beyond_blocks(rows: list[dict[str, str]]) -> Optional[float]:
    """The most any read held beyond its blocks, library code pages apart (KiB)."""
    held = [float(r["peak_extra_kib"]) - float(r["peak_code_kib"]) for r in rows
            if float(r["peak_extra_kib"]) >= 0 and float(r["peak_code_kib"]) >= 0]
    return max(held) if held else None


def inprocess_markdown(rows: list[dict[str, str]]) -> str:
    lines = ["| page | target | measured | |", "|---|---|---:|---|"]
    peak = peak_beyond_blocks(rows)
    lines.append(f"| every page | peak beyond its blocks, library code apart, ≤ 64 KiB | {fmt(peak, 0)} | "
                 f"{verdict(peak, 64, True)} |")
    for row in rows:
        if not row["page"].startswith("1-bit") or not row["page"].endswith("plain"):
            continue
        reused, freeimage = number(row["over_reused_limit"]), number(row["over_freeimage"])
        lines.append(f'| {row["page"]} | ours ÷ reused limit ≤ 1.5 | {fmt(reused)} | {verdict(reused, 1.5, True)} |')
        lines.append(f'| {row["page"]} | ours ÷ FreeImage ≤ 0.8 | {fmt(freeimage)} | '
                     f'{verdict(freeimage, 0.8, True)} |')
    return "\n".join(lines) + "\n"


def draw_host_scenario(ax, host: HostScenario) -> None:
    peers = [("kqload", "kqbitmapio (kqload)", "#1b6ac9"), ("freeimage", "FreeImage", "#e07b24"),
             ("leptonica", "Leptonica", "#8c564b")]
    groups = list(PAGES.items())
    width = 0.8 / len(peers)
    for i, (peer, label, colour) in enumerate(peers):
        values = [host.ratio(peer, "reused-limit", page) for page, _ in groups]
        xs = [g + (i - (len(peers) - 1) / 2) * width for g in range(len(groups))]
        ax.bar([x for x, v in zip(xs, values) if v], [v for v in values if v], width, label=label, color=colour)
    ax.axhline(1.0, color="black", linewidth=0.8)
    ax.set_yscale("log")
    ax.set_xticks(range(len(groups)), [label for _, label in groups])
    ax.set_ylabel("median load ÷ reused limit")
    ax.set_title("In process, the host's scenario (peerbench --inproc): each load against one read() into warm memory")
    ax.legend(fontsize=8)
    ax.grid(axis="y", which="both", alpha=0.3)


def draw_wine(ax, wine: dict[str, dict[str, dict[str, str]]]) -> None:
    groups = list(PAGES.items())
    widths = sorted(wine)
    colours = {"32": "#6a3d9a", "64": "#cab2d6"}
    bar = 0.8 / max(len(widths), 1)
    for i, w in enumerate(widths):
        values = [float(wine[w][page]["ratio"]) if page in wine[w] else None for page, _ in groups]
        xs = [g + (i - (len(widths) - 1) / 2) * bar for g in range(len(groups))]
        ax.bar([x for x, v in zip(xs, values) if v], [v for v in values if v], bar,
               label=f"{w}-bit DLL", color=colours.get(w, "#999999"))
    ax.axhline(1.0, color="black", linewidth=0.8)
    ax.axhline(1.2, color="#d62728", linewidth=0.8, linestyle="--", label="target 1.2")
    ax.set_xticks(range(len(groups)), [label for _, label in groups])
    ax.set_ylabel("ours ÷ one ReadFile")
    ax.set_title("The DLL under wine: each load against one ReadFile into a GlobalAlloc block, same process")
    ax.legend(fontsize=8)
    ax.grid(axis="y", alpha=0.3)


def draw(png: Path, rows: list[dict[str, str]], w: Optional[WholeProcess], host: Optional[HostScenario],
         wine: dict[str, dict[str, dict[str, str]]]) -> None:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    panels = 1 + (1 if w else 0) + (1 if host else 0) + (1 if wine else 0)
    fig, axes = plt.subplots(panels, 1, figsize=(11, 4.2 * panels), squeeze=False)
    colours = {"kqload": "#1b6ac9", "raw-direct": "#7f7f7f", "raw-direct-thp": "#c7c7c7",
               "freeimage": "#e07b24", "stb": "#3a9c4a"}
    if w:
        ax = axes[0][0]
        groups = list(PAGES.items()) + [(TINY, "start-up\n(1 × 1, whole process)")]
        width = 0.8 / len(PEERS)
        for i, peer in enumerate(PEERS):
            values = [(w.whole(peer, page) if page == TINY else w.net(peer, page)) for page, _ in groups]
            xs = [g + (i - (len(PEERS) - 1) / 2) * width for g in range(len(groups))]
            ax.bar([x for x, v in zip(xs, values) if v and v > 0], [v for v in values if v and v > 0],
                   width, label=LABELS[peer], color=colours[peer])
        ax.set_yscale("log")
        low, high = ax.get_ylim()
        ax.set_ylim(low, high * 12)  # room for the legend above the bars
        ax.set_xticks(range(len(groups)), [label for _, label in groups])
        ax.set_ylabel("ms, one process per page (net of start-up)")
        ax.set_title("Whole process: page load time less the same program's 1 × 1 page (lower is better)")
        ax.legend(fontsize=8, ncol=3)
        ax.grid(axis="y", which="both", alpha=0.3)
    if host:
        draw_host_scenario(axes[panels - 2 - (1 if wine else 0)][0], host)
    if wine:
        draw_wine(axes[panels - 2][0], wine)
    ax = axes[panels - 1][0]
    plain = [r for r in rows if r["page"].endswith("plain")]
    names = [r["page"].replace(", plain", "") for r in plain]
    series = [("ours ÷ reused limit", "over_reused_limit", "#1b6ac9"),
              ("FreeImage ÷ reused limit", "freeimage_over_reused", "#e07b24")]
    width = 0.38
    for i, (label, key, colour) in enumerate(series):
        values = [number(r[key]) for r in plain]
        xs = [g + (i - 0.5) * width for g in range(len(plain))]
        ax.bar([x for x, v in zip(xs, values) if v], [v for v in values if v], width, label=label, color=colour)
    ax.axhline(1.0, color="black", linewidth=0.8)
    ax.set_yscale("log")
    ax.set_xticks(range(len(plain)), names, rotation=20, ha="right", fontsize=8)
    ax.set_ylabel("× one read() into a warm block")
    ax.set_title("In process (bench/run.sh): each read against one read of the pixel bytes into warm memory")
    ax.legend(fontsize=8)
    ax.grid(axis="y", which="both", alpha=0.3)
    fig.tight_layout()
    fig.savefig(png, dpi=90, format="png")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--inprocess", type=Path, required=True)
    parser.add_argument("--whole", type=Path)
    parser.add_argument("--wine", action="append", default=[], metavar="WIDTH=TSV")
    parser.add_argument("--png", type=Path)
    parser.add_argument("--markdown", type=Path)
    args = parser.parse_args()
    rows = read_inprocess(args.inprocess)
    whole = None
    if args.whole and (args.whole / "build" / "results" / "index.tsv").exists():
        whole = WholeProcess(args.whole)
    host = None
    if args.whole and (args.whole / "build" / "inproc" / "batch.tsv").exists():
        host = HostScenario(args.whole)
    wine = read_wine(args.wine)
    if args.png:
        draw(args.png, rows, whole, host, wine)
    text = ""
    if whole:
        text += WHOLE_PROCESS_INTRO + "\n" + whole_process_markdown(whole) + "\n"
    if host:
        text += host.markdown() + "\n"
    if wine:
        text += wine_markdown(wine) + "\n"
    text += INPROCESS_TARGETS_INTRO + "\n" + inprocess_markdown(rows)
    if args.markdown:
        args.markdown.write_text(text)
    else:
        sys.stdout.write(text)
    faults = (whole.our_faults if whole else []) + (host.our_faults if host else [])
    for fault in faults:
        print(f"{OURS} {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
