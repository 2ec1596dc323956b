# SPDX-License-Identifier: MIT
"""The GdkPixbuf loader of page containers, installed: a load gives page 1's pixels exactly as
kqbmp's PNG of it holds them, for every kind of page; a plain BMP file given to the loader by
its name reads as a plain file; a refusal carries the library's result code, as kqbmp gives it,
and what the code means in the findings' words;
no temporary copy outlives a load, and a temporary folder that is missing fails a load with
the system's reason; gdk-pixbuf-thumbnailer draws a container as it draws the PNG
of its page 1, and under valgrind's memcheck reads every container and refusal with no error
and no leak."""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import tempfile
from pathlib import Path
from typing import Dict, List, Tuple

import gi
import numpy as np
import pytest
from PIL import Image

from kqbitmapio import _findings
from kqtest import (bmp_bytes, colour_palette, container_page, grey_palette, random_pixels,
                    write_bmp)

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib  # noqa: E402

BLACK_WHITE = [(0, 0, 0), (255, 255, 255)]
SIZE = (37, 23)  # an odd width, so that every depth's rows are padded

# name: (bits, palette, kqbmp pack's options); page 2 of each is a 24-bit page
PACKED = {
    "bilevel": (1, BLACK_WHITE, []),
    "bilevel-white-first": (1, BLACK_WHITE[::-1], []),
    "four-bit": (4, colour_palette(4, 16), ["--depth", "4"]),
    "grey": (8, grey_palette(256), []),
    "palette": (8, colour_palette(8, 200), []),
    "rle4": (4, colour_palette(5, 16), ["--rle", "--depth", "4"]),
    "rle8": (8, colour_palette(9, 256), ["--rle"]),
    "rgb": (24, [], []),
    "rgb-mark1": (24, [], ["--mark1"]),
}
# name: (bits, palette, colours the pixels use, bmp_bytes options), written page by page
WRITTEN = {
    "top-down-8": (8, grey_palette(256), 256, {"top_down": True}),
    "top-down-24": (24, [], None, {"top_down": True}),
    "compressed-24": (24, [], None, {"compression": 1}),
    "short-table": (4, colour_palette(6, 3), 16, {}),
}


def rgb_of_pixbuf(pixbuf: GdkPixbuf.Pixbuf) -> np.ndarray:
    width, height, row = pixbuf.get_width(), pixbuf.get_height(), pixbuf.get_rowstride()
    channels = pixbuf.get_n_channels()
    data = pixbuf.read_pixel_bytes().get_data()
    # GdkPixbuf's last row ends at its last pixel, unpadded.
    rows = np.frombuffer(data.ljust(row * height, b"\0"), np.uint8).reshape(height, row)
    return rows[:, :width * channels].reshape(height, width, channels)[:, :, :3]


def rgb_of_png(path: Path) -> np.ndarray:
    with Image.open(path) as image:
        return np.asarray(image.convert("RGB"))


def assert_no_copy_left() -> None:
    left = list(Path(tempfile.gettempdir()).glob("kqbitmapio-*"))
    assert not left, f"temporary copies left: {left}"


def page_one_png(kqbmp, path: Path) -> Path:
    out = path.with_name(path.name + ".page-1.png")
    kqbmp("read", str(path), "-p", "1", "-o", str(out))
    return out


def second_page() -> bytes:
    data = bmp_bytes(random_pixels(99, 5, 4, 24), 24)
    return container_page(data)


@pytest.fixture(scope="session")
def containers(kqbmp, tmp_path_factory) -> Dict[str, Path]:
    folder = tmp_path_factory.mktemp("containers")
    made = {}
    page2 = write_bmp(folder / "page-2.bmp", random_pixels(99, 5, 4, 24), 24)
    for seed, (name, (bits, palette, options)) in enumerate(PACKED.items()):
        pixels = random_pixels(seed, *SIZE, bits, len(palette) or None)
        source = write_bmp(folder / f"{name}.bmp", pixels, bits, palette)
        made[name] = folder / f"{name}.kq"
        kqbmp("pack", "-o", str(made[name]), str(source), str(page2), *options)
    for seed, (name, (bits, palette, colours, options)) in enumerate(WRITTEN.items(), 50):
        data = bmp_bytes(random_pixels(seed, *SIZE, bits, colours), bits, palette, **options)
        made[name] = folder / f"{name}.kq"
        made[name].write_bytes(container_page(data) + second_page())
    return made


@pytest.mark.parametrize("name", [*PACKED, *WRITTEN])
def test_a_load_gives_page_one_as_kqbmp_shows_it(kqbmp, containers, name):
    path = containers[name]
    found, width, height = GdkPixbuf.Pixbuf.get_file_info(str(path))
    assert found is not None and found.get_name() == "kqbitmapio"
    pixbuf = GdkPixbuf.Pixbuf.new_from_file(str(path))
    assert_no_copy_left()
    expected = rgb_of_png(page_one_png(kqbmp, path))
    assert (width, height) == (expected.shape[1], expected.shape[0])
    assert not pixbuf.get_has_alpha()
    np.testing.assert_array_equal(rgb_of_pixbuf(pixbuf), expected)
    info = kqbmp("info", "--json", str(path)).stdout.decode()
    assert pixbuf.get_option("x-dpi") == re.search(r'"xDpi": (\d+)', info).group(1)


def load_by_type(data: bytes, piece: int = 7) -> GdkPixbuf.Pixbuf:
    """``data`` through a loader of our type, in pieces, as a stream gives them."""
    loader = GdkPixbuf.PixbufLoader.new_with_type("kqbitmapio")
    try:
        for at in range(0, len(data), piece):
            loader.write(data[at:at + piece])
    finally:
        try:
            loader.close()
        finally:
            assert_no_copy_left()
    return loader.get_pixbuf()


@pytest.mark.parametrize("bits, options", [(1, {}), (8, {"top_down": True}),
                                           (24, {"top_down": True})])
def test_a_plain_file_given_to_the_loader_reads_as_a_plain_file(kqbmp, tmp_path, bits, options):
    palette = BLACK_WHITE if bits == 1 else grey_palette(256) if bits == 8 else []
    path = write_bmp(tmp_path / "plain.bmp", random_pixels(bits, *SIZE, bits), bits, palette,
                     **options)
    pixbuf = load_by_type(path.read_bytes())
    np.testing.assert_array_equal(rgb_of_pixbuf(pixbuf), rgb_of_png(page_one_png(kqbmp, path)))


def refusals() -> List[Tuple[str, bytes]]:
    page = container_page(bmp_bytes(random_pixels(1, *SIZE, 8), 8, grey_palette(256)))
    sixteen = container_page(bmp_bytes(np.zeros((2, 2)), 16, pixel_data=bytes(8)))
    return [("not a page file", b"a few words of text, which no reader takes for a page"),
            ("header cut", page[:40]),
            ("16-bit page", sixteen)]


@pytest.mark.parametrize("name, data", refusals())
def test_a_refusal_carries_the_result_code_kqbmp_gives(kqbmp, tmp_path, name, data):
    path = tmp_path / "refused.kq"
    path.write_bytes(data)
    with pytest.raises(GLib.Error) as raised:
        load_by_type(data)
    code = re.search(r"\((RC_[A-Z_]+) (\d+)\)$", raised.value.message)
    assert code, raised.value.message
    kqbmp_says = read_refusal(kqbmp, path)
    label = f"{code.group(1)} {code.group(2)}"
    assert label in kqbmp_says, (raised.value.message, kqbmp_says)
    # The reason is the findings' own words for the code, as every host takes them.
    meaning = _findings.result_sentence(int(code.group(2)))
    assert meaning and meaning in raised.value.message, raised.value.message


def read_refusal(kqbmp, path: Path) -> str:
    with pytest.raises(subprocess.CalledProcessError) as raised:
        kqbmp("read", str(path), "-o", str(path.with_suffix(".png")))
    return raised.value.stderr.decode()


def test_a_temporary_folder_that_is_missing_fails_the_load_with_the_system_reason(tmp_path):
    missing = tmp_path / "missing"
    failed = subprocess.run(["gdk-pixbuf-thumbnailer", "-s", "64", "samples/pages.kq",
                             str(tmp_path / "thumbnail.png")], capture_output=True, text=True,
                            env=dict(os.environ, TMPDIR=str(missing), LC_ALL="C.UTF-8"), timeout=60,
                            cwd=Path(__file__).parents[2])
    assert failed.returncode != 0
    assert f"{missing}/kqbitmapio-" in failed.stderr and "No such file" in failed.stderr, \
        failed.stderr
    assert not (tmp_path / "thumbnail.png").exists()


def thumbnail(source: Path, out: Path, size: int) -> np.ndarray:
    subprocess.run(["gdk-pixbuf-thumbnailer", "-s", str(size), str(source), str(out)], check=True,
                   timeout=60)
    return rgb_of_png(out)


@pytest.mark.parametrize("bits, palette", [(1, BLACK_WHITE), (8, grey_palette(256)), (24, [])])
def test_the_thumbnailer_draws_a_container_as_the_png_of_page_one(kqbmp, tmp_path, bits,
                                                                  palette):
    source = write_bmp(tmp_path / "page.bmp", random_pixels(7, 300, 180, bits), bits, palette)
    container = tmp_path / "page.kq"
    kqbmp("pack", "-o", str(container), str(source), str(source))
    png = page_one_png(kqbmp, container)
    drawn = thumbnail(container, tmp_path / "container-thumbnail.png", 128)
    assert drawn.shape == (77, 128, 3)  # 300 x 180 to 128 pixels across
    np.testing.assert_array_equal(drawn, thumbnail(png, tmp_path / "png-thumbnail.png", 128))


@pytest.mark.parametrize("name", [*PACKED, *WRITTEN, "refused"])
def test_the_loader_reads_under_memcheck_with_no_error_and_no_leak(containers, tmp_path, name):
    if shutil.which("valgrind") is None:
        pytest.fail("valgrind is missing (tools/setup.sh installs it)")
    source = containers.get(name)
    if source is None:
        source = tmp_path / "refused.kq"
        source.write_bytes(refusals()[1][1])
    checked = subprocess.run(
        ["valgrind", "-q", "--error-exitcode=9", "--leak-check=full",
         "--errors-for-leak-kinds=definite",
         f"--suppressions={Path(__file__).with_name('thumbnailer.supp')}",
         "gdk-pixbuf-thumbnailer", "-s", "64", str(source), str(tmp_path / "thumbnail.png")],
        capture_output=True, text=True, timeout=300)
    assert checked.returncode != 9, checked.stderr
    assert (checked.returncode == 0) == (name != "refused"), checked.stderr
