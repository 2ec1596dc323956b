#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building and testing kqbitmapio needs on a Debian machine: the native
# toolchain and ninja (the presets' generator), clang with its sanitizer run-time, GoogleTest's sources, python3, pkg-config and
# script (for the tool's and the package's checks), valgrind, the 32-bit and 64-bit mingw-w64
# cross compilers and 32-bit and 64-bit wine, dpkg-dev and file (for the .deb's dependencies),
# LLVM's dlltool and lld (the import library for Microsoft's linker, and a host linked the way
# it links), scdoc, Python's wheel building, lintian and man for the release packages,
# gdk-pixbuf, Eye of GNOME and Xvfb for the desktop's loader, and emscripten, Node and
# chromium for the WebAssembly build and its tests. Does nothing when all of it is there
# already.
#   tools/setup.sh          everything
#   tools/setup.sh native   only what the native build needs
#   tools/setup.sh native PACKAGE...   that, and these packages too
#   tools/setup.sh bench    what the native build needs, and the archive benchmark's peers
#                           (bench/archive.sh): libvips' tools, ImageMagick and tiffcp
set -euo pipefail

native=(cmake ninja-build make g++ clang libclang-rt-14-dev googletest python3 pkg-config bsdutils valgrind)
# Debian's own pytest, numpy and Pillow, for the Python package's tests (/usr/bin/python3).
native+=(python3-pytest python3-numpy python3-pil)
native+=(dpkg-dev file)
windows=(g++-mingw-w64-i686-posix wine wine32:i386 g++-mingw-w64-x86-64-posix wine64)
windows+=(llvm-14 lld unzip)
windows+=(imagemagick) # the Windows kqbmp's test: a Group 4 TIFF made by ImageMagick
# kqbmp's PNG, TIFF and JPEG
native+=(libpng-dev libtiff-dev libjpeg-dev)
# The other programs' files of kqbmp's source tests and the newcomer's run
# (scripts/newcomer_run.py): netpbm, libtiff's tools, Ghostscript, GraphicsMagick, ImageMagick.
native+=(netpbm libtiff-tools ghostscript graphicsmagick imagemagick)
native+=(python3-matplotlib) # the benchmark's chart (bench/report.py)
# The manual pages (scdoc), the wheel (built offline; installed into a venv for its check),
# and the release check's lintian, man and bash completion.
native+=(scdoc python3-build python3-wheel python3-setuptools python3-venv lintian man-db)
native+=(bash-completion)
# The OCR and Dask examples (tools/check-examples.sh): GNU Ocrad, the font of their test pages,
# Dask, and the edit distance behind the character error rate.
native+=(libocrad-dev ocrad fonts-dejavu-core python3-dask python3-distributed python3-levenshtein)
# The GdkPixbuf loader (desktop/gdk-pixbuf) and its check (tools/check-desktop.sh): gdk-pixbuf's
# headers, its thumbnailer and the MIME database, GdkPixbuf from Python, and Eye of GNOME
# under Xvfb with a session bus, its window found by xwininfo and shot by ImageMagick's import.
native+=(libgdk-pixbuf-2.0-dev libgdk-pixbuf2.0-bin shared-mime-info python3-gi)
native+=(gir1.2-gdkpixbuf-2.0 eog xvfb dbus-daemon x11-utils imagemagick)
# The WebAssembly build, the npm package's tests and the viewer's test in a real browser:
# emscripten, Node with npm (a Node that brings its own npm needs no Debian npm), chromium.
web=(emscripten nodejs chromium)
command -v npm >/dev/null || web+=(npm)
# The archive benchmark's peers, besides Pillow (above); not needed by any test.
bench=(libvips-tools imagemagick libtiff-tools)
wanted=("${native[@]}")
case "${1:-all}" in
  native) ;;
  bench) wanted+=("${bench[@]}") ;;
  *) wanted+=("${windows[@]}" "${web[@]}") ;;
esac
wanted+=("${@:2}")

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
echo "installing: ${missing[*]}"
# Another install under way holds dpkg's lock: wait for it rather than fail.
apt=(apt-get -o DPkg::Lock::Timeout=600)
"${sudo[@]}" "${apt[@]}" update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" "${apt[@]}" install -y -qq --no-install-recommends \
  "${missing[@]}" >/dev/null
