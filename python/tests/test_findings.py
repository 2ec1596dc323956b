# SPDX-License-Identifier: MIT
"""The findings through Python: the same ones kqbmp gives, on every page read and from check(),
top-down pages alike in a plain file and a container, the system's reason on a failed open,
and page 0 refused."""

from __future__ import annotations

import pickle
import struct

import numpy as np
import pytest

import kqbitmapio
from kqtest import bmp_bytes, container_page, grey_palette, random_pixels

GREYS = grey_palette(16)


@pytest.mark.parametrize("bits", [8, 24])
def test_top_down_pages_read_as_stored_in_both_kinds_of_file(tmp_path, bits):
    pixels = random_pixels(3, 7, 5, bits, 16)
    palette = GREYS if bits == 8 else ()
    plain = tmp_path / "top.bmp"
    plain.write_bytes(bmp_bytes(pixels, bits, palette, top_down=True))
    packed = tmp_path / "top.kq"
    packed.write_bytes(container_page(plain.read_bytes()))
    for path in (plain, packed):
        page = kqbitmapio.read(path)
        np.testing.assert_array_equal(page.to_numpy(), pixels)
        assert [f.code for f in page.findings] == ["top-down"]


def test_findings_name_what_differs(tmp_path):
    cases = [
        ("plain", bmp_bytes(random_pixels(1, 6, 4, 8, 16), 8, GREYS), []),
        ("cut", bmp_bytes(random_pixels(1, 6, 4, 8, 16), 8, GREYS)[:54 + 64 + 16],
         ["cut-short"]),
        ("rle4 end", bmp_bytes(np.zeros((2, 5)), 4, GREYS, compression=2,
                               pixel_data=b"\x05\x12\x00\x00\x05\x34\x00\x01"), ["rle4-end"]),
        ("24-bit compressed", bmp_bytes(random_pixels(1, 2, 2, 24), 24, compression=1),
         ["compressed-24-bit"]),
        ("16-bit", bmp_bytes(np.zeros((2, 2)), 16, pixel_data=bytes(8)), ["refused"]),
    ]
    for name, data, codes in cases:
        path = tmp_path / f"{name}.bmp"
        path.write_bytes(data)
        assert [f.code for f in kqbitmapio.check(path)] == codes, name
        if codes != ["refused"]:
            assert [f.code for f in kqbitmapio.read(path).findings] == codes, name


def test_a_compressed_24_bit_page_reads_as_its_bytes(tmp_path):
    pixels = random_pixels(2, 2, 2, 24)
    path = tmp_path / "c.bmp"
    path.write_bytes(bmp_bytes(pixels, 24, compression=3))
    np.testing.assert_array_equal(kqbitmapio.read(path).to_numpy(), pixels)


def test_open_failures_carry_the_systems_reason(tmp_path):
    missing = tmp_path / "missing.bmp"
    with pytest.raises(FileNotFoundError) as caught:
        kqbitmapio.read(missing)
    error = caught.value
    assert isinstance(error, kqbitmapio.OpenFailed)
    assert (error.errno, error.filename) == (2, str(missing))
    again = pickle.loads(pickle.dumps(error))
    assert isinstance(again, FileNotFoundError) and again.code == kqbitmapio.RC_OPEN_FAILED
    with pytest.raises(FileNotFoundError):
        kqbitmapio.info(missing)
    with pytest.raises(FileNotFoundError):
        kqbitmapio.check(missing)
    # A folder is refused alike by every call: the findings library opens none either.
    for call in (kqbitmapio.info, kqbitmapio.read, kqbitmapio.check):
        with pytest.raises(IsADirectoryError) as caught:
            call(tmp_path)
        assert isinstance(caught.value, kqbitmapio.OpenFailed), call.__name__


def test_page_0_and_later_pages_of_a_plain_file_are_refused(tmp_path):
    path = tmp_path / "one.bmp"
    path.write_bytes(bmp_bytes(random_pixels(1, 4, 4, 8, 16), 8, GREYS))
    with pytest.raises(ValueError):
        kqbitmapio.read(path, page=0)
    with pytest.raises(kqbitmapio.ReadFailed, match="one page"):
        kqbitmapio.read(path, page=2)


@pytest.mark.parametrize("case", ["rle8", "bitfields", "jpeg", "top-down", "top-down page"])
def test_kqbmp_and_python_give_one_answer(tmp_path, kqbmp, case):
    pixels = random_pixels(5, 3, 4, 24)
    compression = {"rle8": 1, "bitfields": 3, "jpeg": 4}.get(case, 0)
    data = bmp_bytes(pixels, 24, compression=compression, top_down=case.startswith("top"))
    path = tmp_path / "case.bmp"
    path.write_bytes(data)
    if case == "top-down page":
        path = tmp_path / "case.kq"
        path.write_bytes(container_page(data))
    shown = tmp_path / "shown.png"
    kqbmp("read", str(path), "-o", str(shown), "--quiet")
    from PIL import Image
    with Image.open(shown) as image:
        np.testing.assert_array_equal(np.asarray(image), kqbitmapio.read(path).to_numpy())
    np.testing.assert_array_equal(kqbitmapio.read(path).to_numpy(), pixels)


def test_each_pages_description_and_refusal_are_the_librarys(suite, tmp_path):
    """The survey describes every page as a read of it does, and refuses exactly the pages the
    library refuses, with its result code: the public images, each also cut short and with
    bytes changed."""
    from kqbitmapio import _abi, _findings
    from kqbitmapio._paths import path_argument

    rng = np.random.default_rng(11)
    files = []
    for source in sorted(suite.rglob("*.bmp")):
        data = source.read_bytes()
        variants = [data, data[:30], data[:54], data[: len(data) // 2]]
        changed = bytearray(data)
        for at, value in zip(rng.integers(0, len(data), 8), rng.integers(0, 256, 8)):
            changed[at] = value
        variants += [bytes(changed), b"Tessalinko\0" + bytes(changed) + b"Tessalinko\0" + data]
        for number, variant in enumerate(variants):
            path = tmp_path / f"{source.stem}-{number}.bmp"
            path.write_bytes(variant)
            files.append(path)
    library = _abi.library()
    compared = 0
    for path in files:
        survey = _findings.survey(path)
        argument, _ = path_argument(path)
        for facts in survey.pages:
            mode = _abi.MODE_DIB if facts.form == _abi.FORM_DIB else _abi.MODE_BILEVEL
            raw, code = library.read(argument, facts.page, mode, None)
            assert code == facts.refusal, (path.name, facts.page)
            if raw is not None:
                assert (raw.form, raw.width, raw.height, raw.bit_count, raw.x_res, raw.y_res) == \
                    (facts.form, facts.width, facts.height, facts.bitCount, facts.xDpi,
                     facts.yDpi), (path.name, facts.page)
            compared += 1
    assert compared > 500


class _RecordingLoader:
    """Stands in for ctypes' loaders: records that it loaded, and takes any prototype."""

    def __init__(self, calls: list, convention: str) -> None:
        self._calls = calls
        self._convention = convention

    def __call__(self, name: str) -> "_RecordingLoader":
        self._calls.append(self._convention)
        return self

    def __getattr__(self, name: str) -> "_RecordingLoader":
        return _RecordingLoader(self._calls, self._convention)


def test_findings_library_is_loaded_as_cdecl_on_windows_too(monkeypatch):
    from kqbitmapio import _abi, _findings
    _abi.library()  # loaded first, as on this system: only the findings' loading is watched
    calls: list = []
    monkeypatch.setattr(_findings.sys, "platform", "win32")
    monkeypatch.setattr(_findings.ctypes, "CDLL", _RecordingLoader(calls, "cdecl"),
                        raising=False)
    monkeypatch.setattr(_findings.ctypes, "WinDLL", _RecordingLoader(calls, "stdcall"),
                        raising=False)
    _findings._load()
    assert calls == ["cdecl"]


def test_an_os2_bitmap_is_named_and_refused(tmp_path):
    # bfType, bfSize, reserved, bfOffBits; bcSize 12, a 5 x 3 page, 1 plane, 24 bits; rows of
    # 5 pixels padded to 16 bytes.
    rows = bytes(range(15)).ljust(16, b"\0") * 3
    path = tmp_path / "os2.bmp"
    path.write_bytes(struct.pack("<2sIHHI", b"BM", 26 + len(rows), 0, 0, 26) +
                     struct.pack("<IHHHH", 12, 5, 3, 1, 24) + rows)
    with pytest.raises(kqbitmapio.KqError, match="OS/2 1.x bitmap") as refused:
        kqbitmapio.info(path)
    assert "5 x 3 pixels, 24 bits a pixel, which the library cannot read" in str(refused.value)
    codes = [finding.code for finding in kqbitmapio.check(path)]
    assert codes[0] == "os2-bitmap" and "refused" in codes
