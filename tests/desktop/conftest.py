# SPDX-License-Identifier: MIT
"""Fixtures of the GdkPixbuf loader's tests (tools/check-desktop.sh runs them): the install's
kqbmp, the Python package's page builders, and GdkPixbuf seeing the install's loader only
through GDK_PIXBUF_MODULE_FILE."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path
from typing import Callable

import pytest

sys.path.insert(0, str(Path(__file__).parents[1] / "support"))


@pytest.fixture(scope="session")
def install_prefix() -> Path:
    prefix = os.environ.get("KQ_INSTALL_PREFIX")
    if not prefix or "GDK_PIXBUF_MODULE_FILE" not in os.environ:
        pytest.fail("run through tools/check-desktop.sh: KQ_INSTALL_PREFIX and "
                    "GDK_PIXBUF_MODULE_FILE name the install and its loader cache")
    return Path(prefix)


@pytest.fixture(scope="session")
def kqbmp(install_prefix: Path) -> Callable[..., subprocess.CompletedProcess]:
    """Runs the installed kqbmp; a failure fails the test."""
    def run(*arguments: str) -> subprocess.CompletedProcess:
        return subprocess.run([str(install_prefix / "bin" / "kqbmp"), *arguments], check=True,
                              capture_output=True)
    return run
