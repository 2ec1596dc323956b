# SPDX-License-Identifier: MIT
"""The Pillow plugin: page containers open as images of one frame per page."""

from __future__ import annotations

import gc
import io
import os

import numpy as np
import pytest
from PIL import Image, ImageSequence

import kqbitmapio
import kqbitmapio.pillow  # noqa: F401 - registers the container

FRAMES = ["ink-white-first", "four-bit", "rgb", "eight-bit", "ink-black-first"]
MODES = {1: "1", 4: "P", 8: "P", 24: "RGB"}


@pytest.fixture(params=[False, True], ids=["mark", "mark1"])
def container(request, samples, pack):
    return pack(*(samples[name].path for name in FRAMES), mark1=request.param)


def test_frames_are_the_pages(container, samples, tmp_path):
    with Image.open(container) as image:
        assert (image.format, image.n_frames, image.is_animated) == ("KQ", len(FRAMES), True)
        for index in reversed(range(len(FRAMES))):  # seeking back and forth
            image.seek(index)
            sample = samples[FRAMES[index]]
            assert image.tell() == index
            assert image.mode == MODES[sample.bits]
            assert image.size == sample.pixels.shape[1::-1]
            assert image.info["dpi"] == sample.dpi
            np.testing.assert_array_equal(np.asarray(image.convert("RGB")),
                                          sample.expected_rgb())
            # A frame saves as any image does, and reads back the same.
            image.save(tmp_path / "frame.png")
            with Image.open(tmp_path / "frame.png") as saved:
                np.testing.assert_array_equal(np.asarray(saved.convert("RGB")),
                                              sample.expected_rgb())
        with pytest.raises(EOFError):
            image.seek(len(FRAMES))


def test_frames_are_what_read_gives(container):
    with Image.open(container) as image:
        frames = [frame.copy() for frame in ImageSequence.Iterator(image)]
    assert len(frames) == len(FRAMES)
    for number, frame in enumerate(frames, start=1):
        page = kqbitmapio.read(container, page=number).to_pil()
        assert (frame.mode, frame.size, frame.info["dpi"]) == (page.mode, page.size,
                                                               page.info["dpi"])
        assert frame.tobytes() == page.tobytes()
        assert frame.getpalette() == page.getpalette()


def test_a_container_given_as_a_file_object(container, samples):
    with Image.open(io.BytesIO(container.read_bytes())) as image:
        copy = image._source
        assert os.path.exists(copy)
        image.seek(2)
        np.testing.assert_array_equal(np.asarray(image), samples["rgb"].expected_rgb())
    del image
    gc.collect()
    assert not os.path.exists(copy)  # the temporary copy goes with the image


def test_the_copy_goes_when_the_image_closes_or_the_copy_fails(container):
    with Image.open(io.BytesIO(container.read_bytes())) as image:
        copy = image._source
    assert not os.path.exists(copy)  # leaving the with block closes the image

    class FailingFile(io.BytesIO):
        def read(self, size: int = -1) -> bytes:
            if self.tell() > 20:
                raise OSError("the medium went away")
            return super().read(size)

    before = set(os.listdir(os.path.dirname(copy)))
    with pytest.raises(OSError):
        Image.open(FailingFile(container.read_bytes()))
    gc.collect()
    assert not [name for name in set(os.listdir(os.path.dirname(copy))) - before
                if name.endswith(".kq")]


def test_one_page_is_not_animated(samples, pack):
    with Image.open(pack(samples["eight-bit"].path, name="one.kq")) as image:
        assert (image.n_frames, image.is_animated, image.mode) == (1, False, "P")
        assert np.asarray(image).tolist() == samples["eight-bit"].pixels.tolist()


def test_plain_bmp_stays_pillows(samples):
    with Image.open(samples["rgb"].path) as image:
        assert image.format == "BMP"


def test_a_damaged_container_raises_the_librarys_error(samples, pack, tmp_path):
    whole = pack(samples["rgb"].path, name="whole.kq").read_bytes()
    cut = tmp_path / "cut.kq"
    cut.write_bytes(whole[:30])
    with pytest.raises(kqbitmapio.ReadFailed):
        Image.open(cut)


@pytest.mark.parametrize("dpi", [70000, -5, 65535.6, 0, 0.4, float("nan"), "300"])
def test_a_resolution_a_page_cannot_hold_is_refused(tmp_path, dpi):
    path = tmp_path / "page.kq"
    with pytest.raises(ValueError, match="resolution"):
        Image.new("L", (3, 2)).save(path, dpi=(dpi, 300))
    assert not path.exists() or path.stat().st_size == 0


@pytest.mark.parametrize("dpi, read_back", [(65535.4, 65535), (0.6, 1), (299.5, 300)])
def test_resolutions_round_to_what_the_page_holds(tmp_path, dpi, read_back):
    path = tmp_path / "page.kq"
    Image.new("L", (3, 2)).save(path, dpi=(dpi, dpi))
    assert kqbitmapio.read(path).dpi == (read_back, read_back)


def test_images_save_as_containers_that_read_back(samples, tmp_path):
    frames = []
    for name in FRAMES:
        with Image.open(samples[name].path) as image:
            image.load()
            frames.append(image.copy())
    frames.append(frames[2].convert("L"))
    one = tmp_path / "one.kq"
    frames[2].save(one, dpi=(200, 200))
    read = kqbitmapio.read(one)
    np.testing.assert_array_equal(np.asarray(read.to_pil().convert("RGB")),
                                  np.asarray(frames[2].convert("RGB")))
    assert (kqbitmapio.info(one).page_count, read.dpi) == (1, (200, 200))
    every = tmp_path / "every.kq"
    frames[0].save(every, save_all=True, append_images=frames[1:])
    pages = list(kqbitmapio.pages(every))
    assert len(pages) == len(frames)
    for frame, page in zip(frames, pages):
        np.testing.assert_array_equal(np.asarray(page.to_pil().convert("RGB")),
                                      np.asarray(frame.convert("RGB")))
        assert page.dpi == tuple(round(v) for v in frame.info.get("dpi", (72, 72)))
        assert page.findings == ()
    with pytest.raises(ValueError, match="transparency"):
        frames[2].convert("RGBA").save(tmp_path / "alpha.kq")
