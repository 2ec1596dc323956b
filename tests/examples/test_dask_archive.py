# SPDX-License-Identifier: MIT
"""The Dask recipe (examples/python/dask_archive.py) on a LocalCluster of two worker processes
over a folder of 50 containers: what it gathers equals a serial run, pages read on the workers
arrive as they were read, a Page pickles, and the task stream tells what each step cost."""

from __future__ import annotations

import io
import os
import pickle
import subprocess
import sys
from pathlib import Path
from typing import Dict

import numpy as np
import pytest
from distributed import get_task_stream, wait
from PIL import Image

import dask_archive
import kqbitmapio
import make_archive
from conftest import REPORT, ROOT

CONTAINERS = 50
WORKERS = 2


@pytest.fixture(scope="module")
def archive(tmp_path_factory, kqbmp: Path) -> Path:
    """50 containers of one to three small text pages, the kinds taking turns."""
    folder = tmp_path_factory.mktemp("archive")
    make_archive.write_archive(folder, CONTAINERS, kqbmp)
    return folder


@pytest.fixture(scope="module")
def client():
    with dask_archive.connect(None, WORKERS) as client:
        yield client


def all_pages(folder: Path) -> Dict[dask_archive.PageKey, kqbitmapio.Page]:
    return {(path, page.page): page for path in dask_archive.containers(folder)
            for page in kqbitmapio.pages(path)}


def test_the_cluster_is_two_worker_processes(client) -> None:
    pids = client.run(os.getpid)
    assert len(pids) == WORKERS and os.getpid() not in pids.values()
    assert len(set(pids.values())) == WORKERS


def test_pages_read_on_the_workers_arrive_as_read_here(client, archive: Path) -> None:
    here = all_pages(archive)
    futures = client.map(dask_archive.read_page, [path for path, _ in here],
                         [number for _, number in here])
    wait(futures)
    held_by = {worker for workers in client.who_has(futures).values() for worker in workers}
    assert len(held_by) == WORKERS  # both processes read pages
    assert client.gather(futures) == list(here.values())


def test_a_page_of_every_kind_pickles(archive: Path) -> None:
    seen = set()
    for page in all_pages(archive).values():
        copy = pickle.loads(pickle.dumps(page))
        assert copy == page and np.array_equal(copy.to_numpy(), page.to_numpy())
        seen.add((page.form, page.bit_count))
    assert seen == {("bilevel", 1), ("dib", 4), ("dib", 8), ("dib", 24)}


@pytest.mark.parametrize("to", sorted(dask_archive.CONVERSIONS))
def test_the_cluster_gives_what_a_serial_run_gives(to: str, client, archive: Path,
                                                   capsys) -> None:
    with get_task_stream(client) as stream:
        gathered = dask_archive.run_on_cluster(client, archive, to)
    assert "100% Completed" in capsys.readouterr().out  # Dask's progress bar
    serial = dask_archive.run_serial(archive, to)
    assert gathered == serial
    pages = all_pages(archive)
    assert list(gathered) == list(pages)
    costs = dask_archive.task_costs(stream.data)
    conversion = dask_archive.CONVERSIONS[to].__name__
    assert {name: count for name, (count, _) in costs.items()} == {
        "page_count": CONTAINERS, "read_page": len(pages), conversion: len(pages)}
    REPORT.append(f"dask {to:4}: {len(pages)} pages of {CONTAINERS} containers on {WORKERS} "
                  f"workers equal a serial run; read {costs['read_page'][1] * 1000:.1f} ms, "
                  f"{conversion} {costs[conversion][1] * 1000:.1f} ms a page")
    if to == "png":
        for key, png in gathered.items():
            with Image.open(io.BytesIO(png)) as picture:
                assert picture.size == (pages[key].width, pages[key].height)
    else:
        assert all(isinstance(text, str) for text in gathered.values())
        assert sum("Container" in text for text in gathered.values()) > len(pages) // 2


def test_the_command_writes_every_page(archive: Path, tmp_path: Path) -> None:
    done = subprocess.run([sys.executable, str(ROOT / "examples/python/dask_archive.py"),
                           str(archive), "--to", "png", "--out", str(tmp_path),
                           "--workers", str(WORKERS)], capture_output=True, check=True)
    serial = dask_archive.run_serial(archive, "png")
    written = {(str(archive / f"{file.parent.name}.kq"), int(file.stem.split("-")[1])):
               file.read_bytes() for file in tmp_path.glob("*/page-*.png")}
    assert written == serial
    assert f"{len(serial)} pages of {CONTAINERS} containers" in done.stdout.decode()
