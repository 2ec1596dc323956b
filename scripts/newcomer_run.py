#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A newcomer's run: files as Ghostscript, netpbm, libtiff's tools, ImageMagick, GraphicsMagick
and Pillow write them, each packed by kqbmp and its pages compared pixel for pixel with another
program's reading of the file. Every page must come out exact, or its file be refused with a
reason; the same files go through each Windows kqbmp.exe given, under wine.

    scripts/newcomer_run.py [--kqbmp build/native/bin/kqbmp]
                            [--windows "wine build/win32/bin/kqbmp.exe" ...] [--keep DIR]

The reference reading is ImageMagick's for BMP and PNM files (it reads OS/2 headers, 16-bit
pages by repeating their bits, and every image of a PNM file) and Pillow's for the others
(libtiff, libpng and libjpeg-turbo underneath; TIFF pages turned by their Orientation tag).
Prints, for each tool, the files and pages, how many pages are exact, which differ, and each
refusal with its reason; exits 1 when a page differs or a refusal gives no reason. Under
wine, colour JPEG pages differ where wine's own libjpeg upsamples the colour otherwise than
libjpeg-turbo, and wine's TIFF codec refuses JPEG-compressed and separate-plane pages: gaps of
wine's codecs, which Windows' own are not measured against here.
"""
from __future__ import annotations

import argparse
import shlex
import shutil
import subprocess
import sys
import tempfile
from collections import Counter
from contextlib import ExitStack
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, List, Optional, Sequence, Tuple

import numpy as np
from PIL import Image, ImageSequence

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "tools"))
from wine_session import WineSession  # noqa: E402 - one wine server for a tool's whole run

CONVERT = "/usr/bin/convert"
GM = "/usr/bin/gm"
GS = "/usr/bin/gs"

PAGE_PS = """%!PS
/page {{ /n exch def
  0.9 setgray 0 0 moveto 200 0 rlineto 0 150 rlineto -200 0 rlineto fill
  0 1 19 {{ /i exch def i 20 div 0.2 n mul 0.5 sethsbcolor
           i 10 mul 10 10 120 rectfill }} for
  0 setgray /Helvetica findfont 18 scalefont setfont 20 100 moveto (Page ) show
  n 10 string cvs show 3 setlinewidth 30 30 moveto 170 60 lineto stroke showpage }} def
1 page 2 page 3 page
"""


def sh(*command: object, stdout: Optional[Path] = None) -> None:
    """Runs a generator; its output to `stdout` when given."""
    args = [str(c) for c in command]
    if stdout is None:
        subprocess.run(args, check=True, capture_output=True)
        return
    with open(stdout, "wb") as out:
        subprocess.run(args, check=True, stdout=out, stderr=subprocess.DEVNULL)


@dataclass
class Source:
    path: Path
    program: str


def ghostscript(folder: Path) -> List[Source]:
    ps = folder / "pages.ps"
    ps.write_text(PAGE_PS.format())
    devices = {  # device: extension
        "pngmono": "png", "pnggray": "png", "png16": "png", "png256": "png", "png16m": "png",
        "tiffg4": "tif", "tiffg3": "tif", "tiffgray": "tif", "tiff24nc": "tif",
        "tiff32nc": "tif", "tifflzw": "tif", "tiffpack": "tif", "jpeg": "jpg", "jpeggray": "jpg",
        "bmpmono": "bmp", "bmpgray": "bmp", "bmp16": "bmp", "bmp256": "bmp", "bmp16m": "bmp",
        "pbmraw": "pbm", "pgmraw": "pgm", "ppmraw": "ppm", "pbm": "pbm",
    }
    sources = []
    for device, extension in devices.items():
        # TIFF and PNM hold every page in one file; the others take the first page.
        many = extension in ("tif", "pbm", "pgm", "ppm")
        out = folder / f"gs-{device}.{extension}"
        sh(GS, "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", f"-sDEVICE={device}", "-r72",
           "-g200x150", *([] if many else ["-dLastPage=1"]), f"-sOutputFile={out}", ps)
        sources.append(Source(out, "Ghostscript"))
    return sources


def netpbm(folder: Path) -> List[Source]:
    def made(name: str, *command: object) -> Path:
        sh(*command, stdout=folder / name)
        return folder / name

    ramp = made("ramp.pgm", "pgmramp", "-lr", "53", "31")
    pattern = made("pattern.ppm", "ppmpat", "-g2", "47", "29")
    text = made("text.pbm", "pbmtext", "Other people's files")
    small = made("small.ppm", "pnmquant", "12", pattern)
    outputs = [
        made("nb-os2.bmp", "ppmtobmp", "-os2", pattern),
        made("nb-os2-8.bmp", "ppmtobmp", "-os2", small),
        made("nb-win.bmp", "ppmtobmp", "-windows", pattern),
        made("nb-win-4.bmp", "ppmtobmp", "-windows", "-bpp", "4", small),
        made("nb-text.bmp", "ppmtobmp", text),
        made("nb-ramp.bmp", "ppmtobmp", ramp),
        made("nb-lzw.tif", "pnmtotiff", "-lzw", pattern),
        made("nb-packbits.tif", "pnmtotiff", "-packbits", ramp),
        made("nb-g4.tif", "pnmtotiff", "-g4", text),
        made("nb-flate.tif", "pnmtotiff", "-flate", small),
        made("nb.png", "pnmtopng", pattern),
        made("nb-ramp.png", "pnmtopng", ramp),
        made("nb.jpg", "pnmtojpeg", pattern),
        made("nb-grey.jpg", "pnmtojpeg", ramp),
        made("nb-plain.pgm", "pnmtoplainpnm", ramp),
        made("nb-plain.pbm", "pnmtoplainpnm", text),
    ]
    joined = folder / "nb-three.ppm"  # netpbm's programs write images one after another
    joined.write_bytes(pattern.read_bytes() + small.read_bytes() + pattern.read_bytes())
    outputs.append(joined)
    return [Source(p, "netpbm") for p in outputs]


def libtiff_tools(folder: Path) -> List[Source]:
    base = folder / "base.tif"
    sh("pnmtotiff", "-truecolor", folder / "pattern.ppm", stdout=base)
    grey = folder / "grey-base.tif"
    sh("pnmtotiff", folder / "ramp.pgm", stdout=grey)
    text = folder / "text-base.tif"
    sh("pnmtotiff", folder / "text.pbm", stdout=text)
    sources = []
    for name, source, options in [
        ("lzw", base, ["-c", "lzw"]), ("zip", base, ["-c", "zip"]),
        ("packbits", grey, ["-c", "packbits"]), ("jpeg", base, ["-c", "jpeg"]),
        ("jpeg-grey", grey, ["-c", "jpeg"]), ("g3", text, ["-c", "g3"]),
        ("g4", text, ["-c", "g4"]), ("tiled", base, ["-t", "-w", "16", "-l", "16"]),
        ("planes", base, ["-p", "separate"]), ("strips", grey, ["-r", "3"]),
    ]:
        out = folder / f"tc-{name}.tif"
        sh("tiffcp", *options, source, out)
        sources.append(out)
    for orientation in range(2, 9):
        out = folder / f"tc-orientation-{orientation}.tif"
        shutil.copy(base, out)
        sh("tiffset", "-s", "274", str(orientation), out)
        sources.append(out)
    pages = folder / "tc-pages.tif"
    sh("tiffcp", base, grey, text, pages)
    sources.append(pages)
    ppm2tiff = folder / "tc-ppm2tiff.tif"
    sh("ppm2tiff", "-R", "300", folder / "pattern.ppm", ppm2tiff)
    sources.append(ppm2tiff)
    return [Source(p, "libtiff's tools") for p in sources]


def magick(folder: Path, program: List[str], tag: str, name: str) -> List[Source]:
    variants = [  # file, options before the output
        ("rose.bmp", []), ("rose-bmp2.bmp", ["BMP2:"]), ("rose-bmp3.bmp", ["BMP3:"]),
        ("rose-565.bmp", ["-define", "bmp:subtype=RGB565"]),
        ("rose-555.bmp", ["-define", "bmp:subtype=RGB555"]),
        ("rose-16.bmp", ["-colors", "16", "-type", "Palette"]),
        ("rose-mono.bmp", ["-monochrome"]),
        ("rose-grey.png", ["-colorspace", "Gray"]), ("rose-palette.png", ["-colors", "40"]),
        ("rose-deep.png", ["-depth", "16"]), ("rose-alpha.png", ["-alpha", "on"]),
        ("rose.jpg", ["-density", "300", "-units", "PixelsPerInch"]),
        ("rose-grey.jpg", ["-colorspace", "Gray"]),
        ("rose-cmyk.jpg", ["-colorspace", "CMYK"]), ("rose-cmyk.tif", ["-colorspace", "CMYK"]),
        ("rose-g4.tif", ["-monochrome", "-compress", "Group4"]),
        ("rose-lzw.tif", ["-compress", "LZW"]), ("rose-zip.tif", ["-compress", "Zip"]),
        ("rose-jpeg.tif", ["-compress", "JPEG"]), ("rose-rle.tif", ["-compress", "RLE"]),
        ("rose-turned.tif", ["-orient", "RightTop"]),
        ("rose-dpcm.tif", ["-density", "40", "-units", "PixelsPerCentimeter"]),
        ("rose.pgm", ["-colorspace", "Gray"]), ("rose.ppm", []), ("rose.pbm", ["-monochrome"]),
    ]
    sources = []
    for file_name, options in variants:
        out = folder / f"{tag}-{file_name}"
        prefix = next((o for o in options if o.endswith(":")), "")
        rest = [o for o in options if not o.endswith(":")]
        try:
            sh(*program, "rose:", *rest, f"{prefix}{out}")
        except subprocess.CalledProcessError:
            continue  # an option this program lacks (GraphicsMagick has no -alpha or -orient)
        sources.append(Source(out, name))
    pages = folder / f"{tag}-pages.tif"
    sh(*program, "rose:", "logo:", "-resize", "70x46!", "-compress", "LZW", pages)
    sources.append(Source(pages, name))
    return sources


def pillow(folder: Path) -> List[Source]:
    rng = np.random.default_rng(33)
    # Grey levels up to 200, so that the key 254 below is one no pixel has.
    grey = np.clip(np.add.outer(np.arange(40), np.arange(60)) * 2 + rng.integers(0, 20, (40, 60)),
                   0, 200).astype(np.uint8)
    colour = np.stack([grey, 255 - grey, grey // 2], axis=2)
    palette = Image.fromarray(rng.integers(0, 4, (20, 30)).astype(np.uint8), "P")
    palette.putpalette([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9])
    exif = Image.Exif()
    exif[282], exif[283], exif[296] = 600.0, 600.0, 2
    files = [
        ("pil-keyed.png", palette, {"transparency": 4}),  # an entry no pixel uses
        ("pil-grey-keyed.png", Image.fromarray(grey), {"transparency": 254}),
        ("pil.jpg", Image.fromarray(colour), {"exif": exif.tobytes()}),
        ("pil-progressive.jpg", Image.fromarray(colour), {"progressive": True}),
        ("pil-cmyk.tif", Image.fromarray(np.dstack([colour, grey]), "CMYK"),
         {"compression": "tiff_lzw"}),
        ("pil-jpeg.tif", Image.fromarray(colour), {"compression": "jpeg"}),
        ("pil-16.bmp", Image.fromarray(grey).convert("RGB"), {}),
    ]
    sources = []
    for name, image, options in files:
        image.save(folder / name, **options)
        sources.append(Source(folder / name, "Pillow"))
    return sources


def reference(path: Path, scratch: Path) -> List[np.ndarray]:
    """Each page of the file as the reference program reads it, as RGB."""
    if path.suffix in (".bmp", ".pbm", ".pgm", ".ppm"):
        out = scratch / "magick"
        shutil.rmtree(out, ignore_errors=True)
        out.mkdir()
        sh(CONVERT, path, "-colorspace", "sRGB", "-type", "TrueColor", out / "page-%03d.png")
        return [np.asarray(Image.open(p).convert("RGB")) for p in sorted(out.iterdir())]
    with Image.open(path) as image:
        return [np.asarray(frame.convert("RGB")) for frame in ImageSequence.Iterator(image)]


@dataclass
class Tally:
    files: int = 0
    pages: int = 0
    exact: int = 0
    differ: List[str] = field(default_factory=list)
    refused: List[Tuple[str, str]] = field(default_factory=list)


def packed_pages(tool: List[str], source: Path, scratch: Path) -> Tuple[Optional[str],
                                                                         List[np.ndarray]]:
    """The pages of the source as `tool` packs and extracts them, or its refusal."""
    container = scratch / "packed.kq"
    container.unlink(missing_ok=True)
    done = subprocess.run([*tool, "pack", "-o", container, source], capture_output=True,
                          text=True)
    if done.returncode != 0:
        lines = [line for line in done.stderr.splitlines() if line.startswith("kqbmp:")]
        return (lines[-1] if lines else done.stderr.strip()), []
    pages = scratch / "pages"
    shutil.rmtree(pages, ignore_errors=True)
    subprocess.run([*tool, "extract", container, "-o", pages, "--format", "png", "--quiet"],
                   check=True, capture_output=True)
    return None, [np.asarray(Image.open(p).convert("RGB")) for p in sorted(pages.iterdir())]


def judge(tool: List[str], sources: Sequence[Source], scratch: Path) -> Tally:
    tally = Tally()
    for source in sources:
        tally.files += 1
        refusal, pages = packed_pages(tool, source.path, scratch)
        if refusal is not None:
            tally.refused.append((source.path.name, refusal))
            continue
        wanted = reference(source.path, scratch)
        tally.pages += len(pages)
        if len(pages) != len(wanted):
            tally.differ.append(f"{source.path.name}: {len(pages)} pages, the reference "
                                f"{len(wanted)}")
            continue
        for number, (got, want) in enumerate(zip(pages, wanted), 1):
            if got.shape == want.shape and np.array_equal(got, want):
                tally.exact += 1
                continue
            detail = (f"{got.shape[1]} x {got.shape[0]}, not {want.shape[1]} x {want.shape[0]}"
                      if got.shape != want.shape else
                      f"{int((got != want).any(axis=2).sum())} pixels differ, by up to "
                      f"{int(np.abs(got.astype(int) - want).max())}")
            if tool[-1].endswith(".exe") and source.path.suffix == ".jpg":
                detail += " (wine's JPEG decoder is its own libjpeg, not libjpeg-turbo)"
            tally.differ.append(f"{source.path.name} page {number} ({source.program}): {detail}")
    return tally


def report(name: str, tally: Tally) -> bool:
    print(f"== {name}: {tally.files} files, {tally.pages} pages packed; {tally.exact} exact, "
          f"{len(tally.differ)} differ; {len(tally.refused)} files refused")
    for line in tally.differ:
        print(f"  differs: {line}")
    for file_name, why in tally.refused:
        print(f"  refused: {file_name}: {why.split(': ', 2)[-1]}")
    reasonless = [f for f, why in tally.refused if why.rstrip().endswith(":") or not why]
    return not tally.differ and not reasonless


def main(argv: Sequence[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kqbmp", default="build/native/bin/kqbmp")
    parser.add_argument("--windows", action="append", default=[],
                        help='a Windows tool and what runs it, e.g. "wine kqbmp.exe"')
    parser.add_argument("--keep", type=Path, help="make the files in DIR and leave them")
    args = parser.parse_args(argv)
    folder = args.keep or Path(tempfile.mkdtemp(prefix="kqbmp-newcomer-"))
    folder.mkdir(parents=True, exist_ok=True)
    scratch = folder / "scratch"
    scratch.mkdir(exist_ok=True)
    makers: List[Tuple[str, Callable[[Path], List[Source]]]] = [
        ("Ghostscript", ghostscript), ("netpbm", netpbm), ("libtiff's tools", libtiff_tools),
        ("ImageMagick", lambda f: magick(f, [CONVERT], "im", "ImageMagick")),
        ("GraphicsMagick", lambda f: magick(f, [GM, "convert"], "gm", "GraphicsMagick")),
        ("Pillow", pillow),
    ]
    sources: List[Source] = []
    for _, make in makers:
        sources += make(folder)
    made = Counter(s.program for s in sources)
    print("files: " + ", ".join(f"{count} from {program}" for program, count in made.items()))
    tools = [("kqbmp (native)", [args.kqbmp])]
    tools += [(f"kqbmp.exe ({w})", shlex.split(w)) for w in args.windows]
    sound = True
    try:
        for name, tool in tools:
            with ExitStack() as session:
                if tool[-1].endswith(".exe"):
                    session.enter_context(WineSession(tool[0]))
                sound = report(name, judge(tool, sources, scratch)) and sound
    finally:
        if args.keep is None:
            shutil.rmtree(folder, ignore_errors=True)
    return 0 if sound else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
