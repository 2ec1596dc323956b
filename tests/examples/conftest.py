# SPDX-License-Identifier: MIT
"""Fixtures of the examples' tests: the installed package and kqbmp, the OCR host built against
them, and the pages of a known text in every kind the library reads. tools/check-examples.sh
runs these tests with KQ_INSTALL_PREFIX and KQ_OCR_HOST set."""

from __future__ import annotations

import os
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path
from typing import Dict, List, Tuple

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path[:0] = [str(ROOT / "examples" / "python"), str(ROOT / "tests" / "support")]

import text_pages  # noqa: E402  (found through the path above)
from kqtest import Kqbmp  # noqa: E402

# Lines for the summary at the end of the run: what each test measured.
REPORT: List[str] = []


def pytest_configure(config) -> None:
    # Debian's distributed starts its event loops in a way that this tornado deprecates.
    config.addinivalue_line("filterwarnings",
                            "ignore:make_current is deprecated:DeprecationWarning")


def pytest_terminal_summary(terminalreporter) -> None:
    if REPORT:
        terminalreporter.section("examples")
        for line in REPORT:
            terminalreporter.write_line(line)


def _named_path(variable: str) -> Path:
    value = os.environ.get(variable)
    if not value:
        pytest.skip(f"{variable} is not set (tools/check-examples.sh sets it)")
    return Path(value)


@pytest.fixture(scope="session")
def install_prefix() -> Path:
    return _named_path("KQ_INSTALL_PREFIX")


@pytest.fixture(scope="session")
def kqbmp(install_prefix: Path) -> Path:
    return install_prefix / "bin" / "kqbmp"


@pytest.fixture(scope="session")
def ocr_host() -> Path:
    return _named_path("KQ_OCR_HOST")


def ocrad_text(picture: Path) -> str:
    """The engine's text of a picture file, read by the ocrad command alone."""
    return subprocess.run(["ocrad", "--format=utf8", str(picture)], check=True,
                          capture_output=True).stdout.decode("utf-8")


@dataclass(frozen=True)
class TextFiles:
    pages: Dict[str, text_pages.TextPage]  # by kind name, in the order of text_pages.KINDS
    container: Path                        # every kind's page, in that order
    expected: Dict[str, str]               # the engine's text of each kind's source picture

    def files(self) -> List[Path]:
        return [page.bmp for page in self.pages.values()] + [self.container]

    def expected_pages(self) -> List[Tuple[str, int, str]]:
        """(path, page, kind name) of every page that the files hold, in order."""
        plain = [(str(page.bmp), 1, name) for name, page in self.pages.items()]
        packed = [(str(self.container), number, name)
                  for number, name in enumerate(self.pages, 1)]
        return plain + packed


@pytest.fixture(scope="session")
def text_files(tmp_path_factory, kqbmp: Path) -> TextFiles:
    folder = tmp_path_factory.mktemp("text-pages")
    pages = text_pages.write_pages(folder)
    container = folder / "every-kind.kq"
    Kqbmp(kqbmp)("pack", "-o", container, *(page.bmp for page in pages.values()))
    expected = {name: ocrad_text(page.source) for name, page in pages.items()}
    return TextFiles(pages, container, expected)
