# SPDX-License-Identifier: MIT
"""Page containers in Pillow: ``import kqbitmapio.pillow`` registers them.

    import kqbitmapio.pillow
    from PIL import Image

    with Image.open("scan.kq") as image:
        for index in range(image.n_frames):
            image.seek(index)
            image.save(f"page-{index + 1}.png")

    image.save("out.kq", save_all=True, append_images=more)   # every frame a page

A file is taken for a page container when it begins with a page mark. Each frame is one page,
as ``kqbitmapio.read(path, page).to_pil()`` gives it (mode "1", "P" or "RGB", so the mode and
the size may change from frame to frame), with ``info["dpi"]``. Plain BMP files stay with
Pillow's own BMP plugin. A container given as a file object rather than a path is copied to a
temporary file, since the library reads files by name. Saving writes each frame as a page
the library reads back pixel for pixel: mode "1", "L" and "P" as 1- and 8-bit pages, "RGB" as
24-bit; other modes and transparency are refused (convert first). The resolution is the
``dpi`` given to ``save``, else the image's ``info["dpi"]``, else 72.
"""

from __future__ import annotations

import os
import shutil
import tempfile
import weakref
from typing import Any, Optional, Union

from PIL import Image, ImageFile, ImageSequence

from ._format import PAGE_MARK_SIZE, PAGE_MARKS
from ._reading import info, read
from ._writing import container_bytes


def _accept(prefix: bytes) -> bool:
    return prefix[:PAGE_MARK_SIZE] in PAGE_MARKS


class KqImageFile(ImageFile.ImageFile):
    """A page container opened by Pillow; every page is a frame."""

    format = "KQ"
    format_description = "kqbitmapio page container"
    _close_exclusive_fp_after_loading = False

    def _open(self) -> None:
        self._source = self._source_path()
        self._n_frames = info(self._source).page_count
        self._frame_index = 0
        self._decoded: Optional[Image.Image] = None
        self._show_frame(0)

    @property
    def n_frames(self) -> int:
        return self._n_frames

    @property
    def is_animated(self) -> bool:
        return self._n_frames > 1

    def seek(self, frame: int) -> None:
        if not self._seek_check(frame):
            return
        self._show_frame(frame)

    def tell(self) -> int:
        return self._frame_index

    def load(self) -> Any:
        if self._decoded is not None:
            self.im = self._decoded.im
            self.readonly = 0
            self._decoded = None
        return super().load()

    def _show_frame(self, index: int) -> None:
        # The page is read here, not in load(): only the read tells a later page's mode.
        decoded = read(self._source, index + 1).to_pil()
        self._frame_index = index
        self._decoded = decoded
        self.im = None
        self._set_mode(decoded.mode)
        self._size = decoded.size
        self.palette = decoded.palette.copy() if decoded.mode == "P" else None
        self.info["dpi"] = decoded.info["dpi"]
        no_tiles: list = []
        self.tile = no_tiles

    def _set_mode(self, mode: str) -> None:
        # Newer Pillow keeps the mode behind a read-only property.
        if isinstance(getattr(type(self), "mode", None), property):
            self._mode = mode
        else:
            self.mode = mode

    def _source_path(self) -> Union[str, bytes]:
        if self.filename and os.path.isfile(self.filename):
            return os.path.abspath(self.filename)
        with tempfile.NamedTemporaryFile(suffix=".kq", delete=False) as copy:
            # Registered first, so that a copy that fails half way is removed too.
            self._remove_copy = weakref.finalize(self, os.remove, copy.name)
            self.fp.seek(0)
            shutil.copyfileobj(self.fp, copy)
        return copy.name

    def close(self) -> None:
        """Closes the image and removes the copy of a container given as a file object."""
        super().close()
        self._forget_copy()

    def __exit__(self, *args: Any) -> None:
        # Pillow's own leaves the image open for a file object that it did not open itself.
        super().__exit__(*args)
        self._forget_copy()

    def _forget_copy(self) -> None:
        remove_copy = getattr(self, "_remove_copy", None)
        if remove_copy is not None:
            remove_copy()


def _save(image: Image.Image, fp: Any, filename: Union[str, bytes]) -> None:
    fp.write(container_bytes([image], image.encoderinfo.get("dpi", ())))


def _save_all(image: Image.Image, fp: Any, filename: Union[str, bytes]) -> None:
    frames = []
    for source in [image, *image.encoderinfo.get("append_images", [])]:
        for frame in ImageSequence.Iterator(source):
            frame.load()
            frames.append(frame.copy())
    fp.write(container_bytes(frames, image.encoderinfo.get("dpi", ())))


Image.register_open(KqImageFile.format, KqImageFile, _accept)
Image.register_save(KqImageFile.format, _save)
Image.register_save_all(KqImageFile.format, _save_all)
Image.register_extension(KqImageFile.format, ".kq")
