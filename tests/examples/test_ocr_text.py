# SPDX-License-Identifier: MIT
"""The OCR host (C++, Ocrad's library) and the OCR script (Python, the ocrad command) on pages of
a known text of every kind, plain and in a container: each page's text must be, character for
character, the engine's text of the source picture read without this library, and the picture
the engine got must be the source's pixels. The engine's own accuracy on the true text is
reported beside it (the summary at the end of the run)."""

from __future__ import annotations

import re
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Dict, List

import Levenshtein
import numpy as np
import pytest
from PIL import Image

import kqtest
import text_pages
from conftest import REPORT, ROOT, TextFiles

HEADING = re.compile(r"^== (?P<path>.+) page (?P<page>\d+) of (?P<count>\d+) \((?P<form>\w+), "
                     r"(?P<bits>\d+) bit, (?P<width>\d+) x (?P<height>\d+), (?P<dpi>\d+) dpi\)\n",
                     re.M)
KINDS = {kind.name: kind for kind in text_pages.KINDS}


@dataclass(frozen=True)
class PrintedPage:
    path: str
    page: int
    page_count: int
    form: str
    bits: int
    size: tuple
    dpi: int
    text: str


def printed_pages(output: str) -> List[PrintedPage]:
    headings = list(HEADING.finditer(output))
    assert headings and headings[0].start() == 0, f"no heading begins the output: {output[:200]!r}"
    ends = [heading.start() for heading in headings[1:]] + [len(output)]
    return [PrintedPage(h["path"], int(h["page"]), int(h["count"]), h["form"], int(h["bits"]),
                        (int(h["width"]), int(h["height"])), int(h["dpi"]),
                        output[h.end():end]) for h, end in zip(headings, ends)]


def pixels_of(picture: Path) -> np.ndarray:
    with Image.open(picture) as image:
        return np.asarray(image)


def character_error_rate(recognised: str, truth: str) -> float:
    """Edits from the recognised text to the true one, per character of the true text; runs of
    white space count as one space, since lines break where the page breaks them."""
    recognised, truth = " ".join(recognised.split()), " ".join(truth.split())
    return Levenshtein.distance(recognised, truth) / len(truth)


SCRIPT = ROOT / "examples" / "python" / "ocr_pages.py"
PROGRAMS = {
    "ocr-host": lambda host, *arguments: [str(host), "--progress", *map(str, arguments)],
    "ocr_pages.py": lambda host, *arguments: [sys.executable, str(SCRIPT), *map(str, arguments)],
}


@dataclass(frozen=True)
class Run:
    done: subprocess.CompletedProcess
    pictures: Path  # the engine's pictures, NAME.page-N.pnm


@pytest.fixture(scope="session")
def run(ocr_host: Path, text_files: TextFiles, tmp_path_factory) -> Callable[[str], Run]:
    """Each program once over every file of the text pages."""
    runs: Dict[str, Run] = {}

    def run_once(program: str) -> Run:
        if program not in runs:
            pictures = tmp_path_factory.mktemp(f"pictures-{program}")
            done = subprocess.run(PROGRAMS[program](ocr_host, "--pictures", pictures,
                                                    *text_files.files()),
                                  capture_output=True, check=True)
            runs[program] = Run(done, pictures)
        return runs[program]
    return run_once


@pytest.mark.parametrize("program", PROGRAMS)
def test_every_page_reads_as_the_engine_reads_its_source(program: str, run,
                                                         text_files: TextFiles) -> None:
    done = run(program)
    printed = printed_pages(done.done.stdout.decode("utf-8"))
    expected = text_files.expected_pages()
    assert [(page.path, page.page) for page in printed] == [(p, n) for p, n, _ in expected]
    equal: Dict[str, int] = {}
    for page, (_, _, name) in zip(printed, expected):
        where = f"{page.path} page {page.page} ({name})"
        kind = KINDS[name]
        source = pixels_of(text_files.pages[name].source)
        assert (page.form, page.bits, page.size, page.dpi) == (
            "bilevel" if kind.bits == 1 else "dib", kind.bits, source.shape[1::-1],
            text_pages.DPI), where
        got = pixels_of(done.pictures / f"{Path(page.path).name}.page-{page.page}.pnm")
        assert np.array_equal(got, source), where
        assert page.text == text_files.expected[name], where
        equal[name] = equal.get(name, 0) + 1
    for name, count in equal.items():
        rate = character_error_rate(text_files.expected[name], text_pages.text_of(KINDS[name]))
        REPORT.append(f"{program:12} {name:14} {count} pages, each the engine's text of the "
                      f"source; its character error rate {rate:.2%}")


def test_the_host_shows_the_library_progress_for_every_page(run,
                                                            text_files: TextFiles) -> None:
    shown = run("ocr-host").done.stderr.decode("utf-8")
    for path, number, _ in text_files.expected_pages():
        count = len(text_files.pages) if path == str(text_files.container) else 1
        assert re.search(rf"\r{re.escape(path)} page {number} of {count}:\s+0%", shown)
        assert f"\r{path} page {number} of {count}: 100%\n" in shown


def test_the_host_and_the_script_print_alike(run) -> None:
    assert run("ocr-host").done.stdout == run("ocr_pages.py").done.stdout


@pytest.mark.parametrize("program", PROGRAMS)
@pytest.mark.parametrize("pages", [1, 2], ids=["plain", "container"])
def test_a_top_down_page_reads_upright(program: str, pages: int, ocr_host: Path,
                                       text_files: TextFiles, tmp_path: Path) -> None:
    # The library hands a top-down page over as a block taller than its rows, which are at
    # the block's start in a plain file and at its end in a container: each page of the
    # container, and the plain file, must show the stored rows upright.
    kind = KINDS["8-bit grey"]
    grey = pixels_of(text_files.pages[kind.name].source)  # the rendered levels themselves
    bmp = tmp_path / "top-down.bmp"
    text_pages.write_bmp(bmp, kind, grey, top_down=True)
    if pages > 1:
        bmp = tmp_path / "top-down.kq"
        bmp.write_bytes(kqtest.container_page((tmp_path / "top-down.bmp").read_bytes()) *
                        pages)
    done = subprocess.run(PROGRAMS[program](ocr_host, "--pictures", tmp_path, bmp),
                          capture_output=True, check=True)
    printed = printed_pages(done.stdout.decode("utf-8"))
    assert [page.page for page in printed] == list(range(1, pages + 1))
    for page in printed:
        assert page.size == grey.shape[::-1]
        assert np.array_equal(pixels_of(tmp_path / f"{bmp.name}.page-{page.page}.pnm"), grey)
        assert page.text == text_files.expected[kind.name]


@pytest.mark.parametrize("program", PROGRAMS)
def test_a_page_not_read_is_told_and_the_rest_go_on(program: str, ocr_host: Path,
                                                    text_files: TextFiles,
                                                    tmp_path: Path) -> None:
    missing = tmp_path / "missing.kq"
    done = subprocess.run(PROGRAMS[program](ocr_host, missing, text_files.pages["1-bit"].bmp),
                          capture_output=True)
    assert done.returncode == 1
    assert str(missing) in done.stderr.decode("utf-8")
    assert printed_pages(done.stdout.decode("utf-8"))[0].text == text_files.expected["1-bit"]
