# SPDX-License-Identifier: MIT
"""Fixtures of the Python package's tests: the installed package, the installed kqbmp, the BMP
suite when it is there, and small pages written from known pixels."""

from __future__ import annotations

import ctypes
import os
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Dict, List, Optional

import numpy as np
import pytest

import kqbitmapio

# The tests' one module of fixtures; the package above is the installed one, imported first.
sys.path.append(str(Path(__file__).resolve().parents[2] / "tests" / "support"))
from kqtest import Kqbmp, colour_palette, grey_palette, random_pixels, write_bmp  # noqa: E402

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)


def pytest_sessionstart(session) -> None:
    prefix = os.environ.get("KQ_INSTALL_PREFIX")
    if prefix and not Path(kqbitmapio.__file__).resolve().is_relative_to(Path(prefix).resolve()):
        raise pytest.UsageError(f"kqbitmapio comes from {kqbitmapio.__file__}, not from {prefix}")


@pytest.fixture(scope="session")
def install_prefix() -> Path:
    prefix = os.environ.get("KQ_INSTALL_PREFIX")
    if not prefix:
        pytest.skip("KQ_INSTALL_PREFIX does not name the install tree")
    return Path(prefix)


@pytest.fixture(scope="session")
def installed_library(install_prefix: Path) -> Path:
    """The library file of the install, wherever its library folder is (the multiarch folder
    of an install tree, the package's own folder in a wheel)."""
    found = sorted(install_prefix.rglob(kqbitmapio._abi._LIBRARY_NAME))
    if len(found) != 1:
        pytest.fail(f"not one {kqbitmapio._abi._LIBRARY_NAME} under {install_prefix}: {found}")
    return found[0]


@pytest.fixture(scope="session")
def kqbmp(install_prefix: Path) -> Callable[..., subprocess.CompletedProcess]:
    """Runs the installed kqbmp; a failure fails the test."""
    return Kqbmp(install_prefix / "bin" / "kqbmp")


@pytest.fixture(scope="session")
def suite() -> Path:
    folder = Path(os.environ.get("KQ_BMPSUITE_DIR", Path(__file__).parents[3] / "shared/bmpsuite"))
    if not folder.is_dir():
        pytest.skip(f"no BMP suite at {folder} (KQ_BMPSUITE_DIR names it)")
    return folder


def _preloaded_hooks() -> Optional[ctypes.CDLL]:
    hooks = ctypes.CDLL(None)
    return hooks if hasattr(hooks, "KqwLiveGlobalBlocks") else None


@pytest.fixture(scope="session", autouse=True)
def _package_memory_through_the_hooks() -> None:
    """The library's calls on global memory meet the preloaded hooks; the package's own calls
    name the platform layer's functions through the library's handle, past them. They are
    pointed at the hooks too (which hand every call on to the same functions), so that the
    hooks count every block, whoever allocates or releases it."""
    hooks = _preloaded_hooks()
    if hooks is None:
        return
    library = kqbitmapio._abi.library()
    for name, attribute in (("GlobalAlloc", "_alloc"), ("GlobalLock", "_lock"),
                            ("GlobalFree", "_free")):
        ours = getattr(library, attribute)
        function = getattr(hooks, name)
        function.restype, function.argtypes = ours.restype, ours.argtypes
        setattr(library, attribute, function)


@pytest.fixture(scope="session")
def platform_hooks() -> ctypes.CDLL:
    """The platform layer's test hooks: libkqwin32_testing, which the library never carries,
    preloaded in front of it (tools/check-python.sh names it in LD_PRELOAD)."""
    hooks = _preloaded_hooks()
    if hooks is None:
        pytest.fail("the platform layer's test hooks are not loaded: "
                    "LD_PRELOAD=build/native/bin/libkqwin32_testing.so")
    return hooks


@pytest.fixture()
def live_blocks(platform_hooks: ctypes.CDLL) -> Callable[[], int]:
    """How many global memory blocks the library's platform layer holds, on every thread."""
    counter = platform_hooks.KqwLiveGlobalBlocks
    counter.restype = ctypes.c_size_t
    return counter


@dataclass(frozen=True)
class Sample:
    """A page written from known pixels: what reading it must give back."""

    path: Path
    bits: int
    pixels: np.ndarray  # top row first: indices, or RGB
    palette: List[tuple]
    dpi: tuple

    def expected_numpy(self) -> np.ndarray:
        if self.bits == 1:
            # A set bit is black: entry 0 when entry 0 is black, else entry 1.
            return self.pixels == (0 if self.palette[0] == BLACK else 1)
        return self.pixels

    def expected_rgb(self) -> np.ndarray:
        if self.bits == 1:
            return np.where(self.expected_numpy()[..., None], 0, 255).astype(np.uint8) * \
                np.ones(3, np.uint8)
        if self.bits == 24:
            return self.pixels
        return np.array(self.palette, dtype=np.uint8)[self.pixels]


# name: (bits, width, height, palette, pixels per metre, written top row first)
SAMPLES = {
    "ink-black-first": (1, 37, 5, [BLACK, WHITE], (3780, 3780), False),
    "ink-white-first": (1, 40, 3, [WHITE, BLACK], (11811, 11811), False),
    "ink-neither-black": (1, 17, 2, [(0, 0, 255), (0, 255, 0)], (2835, 2835), False),
    "four-bit": (4, 9, 4, colour_palette(4, 16), (2835, 5670), False),
    "eight-bit": (8, 13, 3, grey_palette(200), (3780, 3780), False),
    "eight-bit-top-down": (8, 6, 5, colour_palette(8, 256), (2835, 2835), True),
    "rgb": (24, 7, 6, [], (3780, 11811), False),
}
DPI = {2835: 72, 3780: 96, 5670: 144, 11811: 300}


@pytest.fixture(scope="session")
def samples(tmp_path_factory) -> Dict[str, Sample]:
    folder = tmp_path_factory.mktemp("samples")
    made = {}
    for seed, (name, (bits, width, height, palette, ppm, top_down)) in enumerate(SAMPLES.items()):
        pixels = random_pixels(seed, width, height, bits, len(palette) or None)
        path = write_bmp(folder / f"{name}.bmp", pixels, bits, palette, ppm=ppm,
                         top_down=top_down)
        made[name] = Sample(path, bits, pixels, palette, (DPI[ppm[0]], DPI[ppm[1]]))
    return made


@pytest.fixture(scope="session")
def pack(kqbmp, tmp_path_factory) -> Callable[..., Path]:
    """A page container of the given plain BMP files, made by kqbmp pack."""
    folder = tmp_path_factory.mktemp("containers")

    def make(*sources: Path, mark1: bool = False, name: Optional[str] = None) -> Path:
        out = folder / (name or f"{'-'.join(s.stem for s in sources)}{'-1' if mark1 else ''}.kq")
        kqbmp("pack", "-o", str(out), *map(str, sources), *(["--mark1"] if mark1 else []))
        return out
    return make
