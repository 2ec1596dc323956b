#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the desktop's way in (desktop/gdk-pixbuf) as installed: the native build installed into
# a scratch prefix, GdkPixbuf pointed at a loader cache that gdk-pixbuf-query-loaders writes for
# the system's loaders and the prefix's, GIO at the prefix's MIME database; then
#   - the loader's tests (tests/desktop): page 1's pixels from a GdkPixbuf load equal kqbmp's
#     PNG of it for every kind of page, refusals, and gdk-pixbuf-thumbnailer's thumbnail of a
#     container equal to its thumbnail of that PNG;
#   - Eye of GNOME under Xvfb opens samples/pages.kq and shows page 1 pixel for pixel (found in
#     a screenshot of the screen, which is kept as docs/eog-container.png with --screenshot).
# A display that cannot start skips the viewer, saying so; every other failure fails.
#   tools/check-desktop.sh [--screenshot]
set -euo pipefail
cd "$(dirname "$0")/.."
unset LD_LIBRARY_PATH PYTHONPATH
export PYTHONDONTWRITEBYTECODE=1
prefix="$PWD/build/desktop-install"
scratch="$PWD/build/desktop-check"
rm -rf "$prefix" "$scratch"
mkdir -p "$scratch/tmp" "$scratch/data" "$scratch/cache" "$scratch/config"

fail() {
  echo "desktop: $*" >&2
  exit 1
}

cmake --install build/native --prefix "$prefix" >/dev/null
loaders_dir=$(pkg-config --variable=gdk_pixbuf_moduledir gdk-pixbuf-2.0)
query=$(pkg-config --variable=gdk_pixbuf_query_loaders gdk-pixbuf-2.0)
loader=$(find "$prefix" -path "*/gdk-pixbuf-2.0/*/loaders/libpixbufloader-kqbitmapio.so")
[ -n "$loader" ] || fail "the install has no libpixbufloader-kqbitmapio.so"
version=$(pkg-config --variable=gdk_pixbuf_binary_version gdk-pixbuf-2.0)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
[ "$loader" = "$prefix/lib/$multiarch/gdk-pixbuf-2.0/$version/loaders/libpixbufloader-kqbitmapio.so" ] ||
  fail "the loader is installed at $loader"
"$query" "$loaders_dir"/*.so "$loader" >"$scratch/loaders.cache"
grep -qxF "\"kqbitmapio\" 4 \"gdk-pixbuf\" \"Page container (first page)\" \"MIT\"" \
  "$scratch/loaders.cache" || fail "gdk-pixbuf-query-loaders does not list the loader"
update-mime-database "$prefix/share/mime" 2>/dev/null
[ -f "$prefix/share/thumbnailers/kqbitmapio.thumbnailer" ] || fail "no thumbnailer entry"

export GDK_PIXBUF_MODULE_FILE="$scratch/loaders.cache"
export XDG_DATA_DIRS="$prefix/share:/usr/share" XDG_DATA_HOME="$scratch/data"
export XDG_CACHE_HOME="$scratch/cache" XDG_CONFIG_HOME="$scratch/config" TMPDIR="$scratch/tmp"
KQ_INSTALL_PREFIX="$prefix" PYTHONPATH="$prefix/lib/python3/dist-packages" \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/desktop

bash tests/desktop/eog_shows_page.sh "$prefix" "$scratch/eog" "${1:-}"
