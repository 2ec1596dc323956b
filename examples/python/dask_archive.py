#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every page of a folder of page containers, across the worker processes of a Dask cluster.

    python3 dask_archive.py FOLDER --to png --out OUT               # a LocalCluster here
    python3 dask_archive.py FOLDER --to text --out OUT --scheduler tcp://HOST:8786

The workers count the pages of each container (the information query), read each page with
kqbitmapio and turn it into a PNG picture or into Ocrad's text of it; the conversion may run on
another worker than the read, the page crossing processes pickled. The results are gathered
here and written as OUT/CONTAINER/page-001.png (or .txt). Dask's own progress bar follows the
conversions on stdout, and Dask's task stream tells what a read and a conversion cost.

Without --scheduler the cluster is a LocalCluster of --workers processes on this machine. With
it, the cluster is the one whose scheduler listens there: its workers need kqbitmapio (and the
ocrad command, for text) installed and FOLDER at the same path; this file and ocr_pages.py are
sent to them.
"""

from __future__ import annotations

import argparse
import io
import sys
from collections import defaultdict
from pathlib import Path
from typing import Callable, Dict, Iterable, List, Optional, Sequence, Tuple, Union

from dask.utils import key_split
from distributed import Client, get_task_stream, progress

import kqbitmapio
import ocr_pages

PageKey = Tuple[str, int]  # a container's path, a page number
Result = Union[bytes, str]


def containers(folder: Path) -> List[str]:
    return [str(path) for path in sorted(folder.glob("*.kq"))]


def page_count(path: str) -> int:
    return kqbitmapio.info(path).page_count


def read_page(path: str, number: int) -> kqbitmapio.Page:
    return kqbitmapio.read(path, number)


def png_of(page: kqbitmapio.Page) -> bytes:
    out = io.BytesIO()
    page.to_pil().save(out, "PNG", dpi=page.dpi)
    return out.getvalue()


def text_of(page: kqbitmapio.Page) -> str:
    return ocr_pages.recognise(page)


CONVERSIONS: Dict[str, Callable[[kqbitmapio.Page], Result]] = {"png": png_of, "text": text_of}


def run_on_cluster(client: Client, folder: Path, to: str,
                   show_progress: bool = True) -> Dict[PageKey, Result]:
    """Every page of the folder's containers converted on the cluster's workers, by page."""
    paths = containers(folder)
    # What a file holds is no function of its name alone: every run reads it again.
    counts = client.gather(client.map(page_count, paths, pure=False))
    keys = [(path, number) for path, count in zip(paths, counts)
            for number in range(1, count + 1)]
    pages = client.map(read_page, [path for path, _ in keys], [number for _, number in keys],
                       pure=False)
    results = client.map(CONVERSIONS[to], pages)
    if show_progress:
        progress(results)
    return dict(zip(keys, client.gather(results)))


def run_serial(folder: Path, to: str) -> Dict[PageKey, Result]:
    """The same, one page after another in this process."""
    convert = CONVERSIONS[to]
    return {(path, number): convert(read_page(path, number))
            for path in containers(folder) for number in range(1, page_count(path) + 1)}


def connect(scheduler: Optional[str], workers: int) -> Client:
    """A client of the cluster at ``scheduler``, or of a LocalCluster of ``workers`` processes
    of one thread each. The workers import this module and ocr_pages by name: both are sent."""
    if scheduler:
        client = Client(scheduler)
    else:  # the client starts the cluster and stops it when it closes
        client = Client(n_workers=workers, threads_per_worker=1, processes=True,
                        dashboard_address=None)
    for module in (ocr_pages, sys.modules[__name__]):
        client.upload_file(module.__file__)
    return client


def task_costs(tasks: Iterable[dict]) -> Dict[str, Tuple[int, float]]:
    """Tasks and mean seconds of computing, by function, from a Dask task stream."""
    seconds: Dict[str, List[float]] = defaultdict(list)
    for task in tasks:
        for part in task["startstops"]:
            if part["action"] == "compute":
                seconds[key_split(task["key"])].append(part["stop"] - part["start"])
    return {name: (len(spans), sum(spans) / len(spans)) for name, spans in seconds.items()}


def write_results(results: Dict[PageKey, Result], out: Path) -> None:
    for (path, number), result in results.items():
        folder = out / Path(path).stem
        folder.mkdir(parents=True, exist_ok=True)
        if isinstance(result, bytes):
            (folder / f"page-{number:03}.png").write_bytes(result)
        else:
            (folder / f"page-{number:03}.txt").write_text(result, encoding="utf-8")


def main(arguments: Sequence[str]) -> int:
    parser = argparse.ArgumentParser(description="Every page of a folder of page containers, "
                                                 "on a Dask cluster.")
    parser.add_argument("folder", type=Path)
    parser.add_argument("--to", choices=sorted(CONVERSIONS), default="png")
    parser.add_argument("--out", type=Path, required=True)
    parser.add_argument("--scheduler", help="the address of a running cluster's scheduler")
    parser.add_argument("--workers", type=int, default=2, help="processes of a LocalCluster")
    options = parser.parse_args(arguments)
    with connect(options.scheduler, options.workers) as client:
        with get_task_stream(client) as stream:
            results = run_on_cluster(client, options.folder.resolve(), options.to)
        write_results(results, options.out)
        print(f"{len(results)} pages of {len(containers(options.folder))} containers "
              f"to {options.out}")
        for name, (count, mean) in sorted(task_costs(stream.data).items()):
            print(f"  {name:10} {count:5} tasks, {mean * 1000:8.1f} ms each on a worker")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
