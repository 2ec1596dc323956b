# SPDX-License-Identifier: MIT
"""The package's reads: what info() and read() give, the errors, paths, progress and threads."""

from __future__ import annotations

import os
import pickle
import shutil
import subprocess
import sys
import threading
from pathlib import Path

import numpy as np
import pytest

import kqbitmapio
from kqtest import bmp_bytes, random_pixels, write_bmp
from kqbitmapio import _paths

SAMPLE_NAMES = ["ink-black-first", "ink-white-first", "ink-neither-black", "four-bit",
                "eight-bit", "eight-bit-top-down", "rgb"]


@pytest.mark.parametrize("name", SAMPLE_NAMES)
def test_plain_pages_give_back_their_pixels(samples, name):
    sample = samples[name]
    page = kqbitmapio.read(sample.path)
    assert (page.form, page.bit_count) == (("bilevel", 1) if sample.bits == 1 else
                                           ("dib", sample.bits))
    assert (page.width, page.height, page.dpi, page.page) == (
        sample.pixels.shape[1], sample.pixels.shape[0], sample.dpi, 1)
    pixels = page.to_numpy()
    assert pixels.dtype == (bool if sample.bits == 1 else np.uint8)
    np.testing.assert_array_equal(pixels, sample.expected_numpy())
    assert page.palette == (None if sample.bits in (1, 24) else sample.palette)

    image = page.to_pil()
    assert image.mode == {1: "1", 4: "P", 8: "P", 24: "RGB"}[sample.bits]
    assert image.size == (page.width, page.height)
    assert image.info["dpi"] == sample.dpi
    np.testing.assert_array_equal(np.asarray(image.convert("RGB")), sample.expected_rgb())


@pytest.mark.parametrize("bits, width, height", [(1, 0, 3), (1, 8, 0), (4, 5, 0), (24, 0, 4)])
def test_pages_without_pixels(tmp_path, bits, width, height):
    shape = (height, width, 3) if bits == 24 else (height, width)
    palette = {1: [(0, 0, 0), (255, 255, 255)], 4: [(9, 9, 9)] * 16, 24: []}[bits]
    # A colour page reads only when the file goes on past its colour table.
    path = write_bmp(tmp_path / "empty.bmp", np.zeros(shape, np.uint8), bits, palette,
                     pixel_data=None if bits == 1 else b"\0")
    page = kqbitmapio.read(path)
    assert page.to_numpy().shape == shape
    assert page.to_pil().size == (width, height)


def test_container_pages_read_as_their_sources(samples, pack):
    names = ["ink-black-first", "four-bit", "eight-bit", "rgb"]
    for mark1 in (False, True):
        container = pack(*(samples[n].path for n in names), mark1=mark1)
        read = list(kqbitmapio.pages(container))
        assert [page.page for page in read] == [1, 2, 3, 4]
        for name, page in zip(names, read):
            np.testing.assert_array_equal(page.to_numpy(), samples[name].expected_numpy())
            assert page.dpi == samples[name].dpi


def test_info_describes_page_one(samples, pack):
    rgb = samples["rgb"]
    assert kqbitmapio.info(rgb.path) == kqbitmapio.Info("bmp", 1, 7, 6, 24, (96, 300))
    container = pack(samples["ink-white-first"].path, rgb.path, samples["four-bit"].path,
                     mark1=True)
    assert kqbitmapio.info(container) == kqbitmapio.Info("container", 3, 40, 3, 1, (300, 300))


@pytest.mark.parametrize("name, page, mode, form", [
    ("ink-black-first", 1, "auto", "bilevel"),
    ("rgb", 1, "auto", "dib"),
    ("four-bit", 1, "dib", "dib"),
    ("ink-black-first", 1, "bilevel", "bilevel"),
])
def test_modes_choose_the_form(samples, name, page, mode, form):
    read = kqbitmapio.read(samples[name].path, page=page, mode=mode)
    assert (read.form, read.page) == (form, 1)


def test_later_pages_follow_their_own_depth(samples, pack):
    container = pack(samples["rgb"].path, samples["ink-black-first"].path, samples["rgb"].path)
    assert kqbitmapio.read(container, page=2, mode="dib").form == "bilevel"
    assert kqbitmapio.read(container, page=3, mode="bilevel").form == "dib"


def _write(path: Path, data: bytes) -> Path:
    path.write_bytes(data)
    return path


def _cut(tmp_path, samples):
    return _write(tmp_path / "cut.bmp", samples["rgb"].path.read_bytes()[:10])


def _too_large(tmp_path, samples):
    # 8-bit run-length data claiming 4 GiB: the packed DIB would not fit in 32 bits.
    data = bmp_bytes(np.zeros((2, 2), np.uint8), 8, [(0, 0, 0)] * 256, compression=1,
                     size_image=0xFFFFFFFF, pixel_data=b"\0\1")
    return _write(tmp_path / "huge.bmp", data)


def _depth_zero(tmp_path, samples):
    # biBitCount 0: the library reads page 1 of so few bits with the bilevel reader, which
    # refuses it; no mode reads it.
    return _write(tmp_path / "depth-0.bmp",
                  bmp_bytes(np.zeros((2, 2), np.uint8), 0, pixel_data=bytes(8)))


def _info(path):
    return kqbitmapio.info(path)


def _read(mode):
    return lambda path: kqbitmapio.read(path, mode=mode)


ERRORS = [
    # (file, call, error class, code, name, sentence)
    (lambda tmp, s: tmp / "missing.bmp", _info, kqbitmapio.OpenFailed, 104, "RC_OPEN_FAILED",
     "cannot open"),
    (lambda tmp, s: tmp, _read("auto"), kqbitmapio.OpenFailed, 104, "RC_OPEN_FAILED",
     "cannot open"),
    (_cut, _info, kqbitmapio.ReadFailed, 105, "RC_READ_FAILED", "is cut short or damaged"),
    (lambda tmp, s: _write(tmp / "notes.txt", b"page notes\n" * 30), _info,
     kqbitmapio.BadFormat, 201, "RC_BAD_FORMAT", "is neither a BMP file nor a page container"),
    (lambda tmp, s: s["rgb"].path, _read("bilevel"), kqbitmapio.Unsupported, 202,
     "RC_UNSUPPORTED", 'is not a 1-bit page; read it with mode="dib"'),
    (lambda tmp, s: s["ink-white-first"].path, _read("dib"), kqbitmapio.BadFormat, 201,
     "RC_BAD_FORMAT", "is not a page this library reads"),
    (_too_large, _read("auto"), kqbitmapio.NoMemory, 101, "RC_NO_MEMORY",
     "not enough memory for page 1 of"),
    (_depth_zero, _read("auto"), kqbitmapio.Unsupported, 202, "RC_UNSUPPORTED",
     "has a depth of 0 bits, which the library does not read"),
]


@pytest.mark.parametrize("make, call, error_class, code, name, sentence", ERRORS, ids=[
    "missing", "folder", "cut short", "text", "24-bit as bilevel", "1-bit as DIB", "4 GiB DIB",
    "0-bit page under auto"])
def test_failures_raise_their_class_with_code_name_and_file(tmp_path, samples, live_blocks, make,
                                                            call, error_class, code, name,
                                                            sentence):
    path = make(tmp_path, samples)
    before = live_blocks()
    with pytest.raises(error_class) as caught:
        call(path)
    error = caught.value
    assert isinstance(error, kqbitmapio.KqError) and isinstance(error, OSError)
    assert (error.code, error.name, error.path) == (code, name, str(path))
    assert sentence in str(error) and str(path) in str(error)
    assert str(error).endswith(f"({name} {code})")
    copy = pickle.loads(pickle.dumps(error))  # across processes, as a pool hands it back
    assert isinstance(copy, error_class) and (copy.code, str(copy)) == (code, str(error))
    assert live_blocks() == before


def test_missing_pages_are_named(samples, pack):
    container = pack(samples["rgb"].path, samples["four-bit"].path)
    with pytest.raises(kqbitmapio.ReadFailed, match="^page 3 not found in "):
        kqbitmapio.read(container, page=3)


@pytest.mark.parametrize("arguments", [{"mode": "colour"}, {"page": -1}, {"page": 0},
                                       {"page": 65536},
                                       {"page": 1.0}, {"page": True}])
def test_arguments_out_of_range_are_refused(samples, arguments):
    with pytest.raises(ValueError):
        kqbitmapio.read(samples["rgb"].path, **arguments)


@pytest.mark.parametrize("path, error", [(3, TypeError), ("a\0b.bmp", ValueError),
                                         (b"a\0b.bmp", ValueError)])
def test_paths_that_name_no_file_are_refused(path, error):
    with pytest.raises(error):
        kqbitmapio.info(path)


# (name, whether the wide exports take it: UTF-16 spells every name but bytes not in UTF-8)
NAMES = [("страница.bmp", True), ("Seite ü €.bmp", True), ("📄 page.bmp", True),
         (os.fsdecode(b"caf\xe9.bmp"), False)]


@pytest.mark.parametrize("name, wide", NAMES)
def test_non_ascii_names_open(tmp_path, samples, name, wide):
    source = samples["four-bit"]
    target = tmp_path / name
    shutil.copyfile(source.path, target)
    expected = kqbitmapio.read(source.path).to_numpy()
    for spelling in (str(target), target, os.fsencode(target)):
        assert kqbitmapio.info(spelling).width == 9
        np.testing.assert_array_equal(kqbitmapio.read(spelling).to_numpy(), expected)
    assert _paths.path_argument(str(target))[0].wide == wide
    assert not _paths.path_argument(os.fsencode(target))[0].wide


def _progress_pages(tmp_path, pack):
    big_rgb = write_bmp(tmp_path / "big.bmp", random_pixels(1, 300, 200, 24), 24)
    big_ink = write_bmp(tmp_path / "ink.bmp", random_pixels(2, 500, 400, 1), 1,
                        [(0, 0, 0), (255, 255, 255)])
    return [(big_rgb, 1), (big_ink, 1), (pack(big_ink, big_rgb, name="progress.kq"), 2)]


def test_progress_rises_to_100(tmp_path, pack):
    for path, page in _progress_pages(tmp_path, pack):
        reports = []
        kqbitmapio.read(path, page=page, progress=reports.append)
        assert reports[0] == 0 and reports[-1] == 100
        assert all(a < b for a, b in zip(reports, reports[1:])), reports
        assert len(reports) > 50


def test_an_exception_in_progress_is_raised_after_the_read(samples, live_blocks):
    reports = []

    def stop_at_ten(percent):
        reports.append(percent)
        if percent >= 10:
            raise KeyboardInterrupt("enough")

    before = live_blocks()
    with pytest.raises(KeyboardInterrupt, match="enough"):
        kqbitmapio.read(samples["rgb"].path, progress=stop_at_ten)
    assert reports[-1] >= 10 and all(r < 10 for r in reports[:-1])
    assert live_blocks() == before


def test_threads_read_at_once(tmp_path, pack, live_blocks):
    pages = _progress_pages(tmp_path, pack)
    expected = [kqbitmapio.read(path, page).to_numpy() for path, page in pages]
    threads_count, rounds = 8, 4
    start = threading.Barrier(threads_count)
    failures = []
    before = live_blocks()

    def work(index):
        start.wait()
        for round_ in range(rounds):
            which = (index + round_) % len(pages)
            reports = []
            pixels = kqbitmapio.read(*pages[which], progress=reports.append).to_numpy()
            if not np.array_equal(pixels, expected[which]):
                failures.append(f"thread {index}: page {which} differs")
            if reports[0] != 0 or reports[-1] != 100 or sorted(set(reports)) != reports:
                failures.append(f"thread {index}: progress {reports}")

    workers = [threading.Thread(target=work, args=(i,)) for i in range(threads_count)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    assert failures == []
    assert live_blocks() == before


def _read_in_a_new_process(path, **environment):
    """Which library a fresh interpreter loads, and the width it reads."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("KQBITMAPIO_LIBRARY", "LD_LIBRARY_PATH")}
    env.update(environment)
    code = ("import sys, kqbitmapio; print(kqbitmapio.read(sys.argv[1]).width); "
            "print(kqbitmapio._abi.library().path)")
    return subprocess.run([sys.executable, "-c", code, str(path)], env=env, cwd="/",
                          capture_output=True, text=True)


def test_the_library_of_the_install_tree_is_found_by_location(installed_library, samples):
    run = _read_in_a_new_process(samples["rgb"].path)
    assert run.returncode == 0, run.stderr
    width, loaded = run.stdout.split()
    assert width == "7"
    assert Path(loaded).resolve() == installed_library.resolve()


def test_kqbitmapio_library_names_another_file(installed_library, samples, tmp_path):
    # A folder that no run path names: the platform layer is found beside the library all
    # the same.
    copy = tmp_path / "elsewhere" / "libraries"
    shutil.copytree(installed_library.parent, copy, symlinks=True,
                    ignore=shutil.ignore_patterns("python3", "cmake", "pkgconfig"))
    named = copy / installed_library.name
    run = _read_in_a_new_process(samples["rgb"].path, KQBITMAPIO_LIBRARY=str(named))
    assert run.returncode == 0, run.stderr
    assert run.stdout.split() == ["7", str(named)]

    missing = _read_in_a_new_process(samples["rgb"].path,
                                     KQBITMAPIO_LIBRARY=str(tmp_path / "none.so"))
    assert missing.returncode != 0
    assert "named by KQBITMAPIO_LIBRARY" in missing.stderr and "none.so" in missing.stderr


@pytest.mark.parametrize("name", SAMPLE_NAMES)
def test_the_array_protocol_gives_what_to_numpy_gives(samples, name):
    page = kqbitmapio.read(samples[name].path)
    wanted = page.to_numpy()
    for array in (np.asarray(page), np.array(page), page.__array__(copy=True)):
        assert (array.dtype, array.shape) == (wanted.dtype, wanted.shape)
        np.testing.assert_array_equal(array, wanted)
    assert page.__array__(copy=True).flags.owndata
    widened = np.asarray(page, dtype=np.int16)
    assert widened.dtype == np.int16
    np.testing.assert_array_equal(widened, wanted.astype(np.int16))
    with pytest.raises(ValueError, match="without a copy"):
        page.__array__(copy=False)
