#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs a build of the library and builds the example host against the installed package,
# then runs it on the sample container: what a host project does with find_package. The native
# package then serves the OCR and Dask examples too (tools/check-examples.sh).
#   tools/check-package.sh native|win32|win64      (after the preset's build)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1
prefix="$PWD/build/$preset-install"
host="$PWD/build/$preset-host"
rm -rf "$prefix" "$host"
cmake --install "build/$preset" --prefix "$prefix" >/dev/null
libdir=lib
[ "$preset" = native ] && libdir=lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
extra=()
[ "$preset" = win32 ] && extra=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-i686.cmake")
[ "$preset" = win64 ] && extra=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-x86_64.cmake")
cmake -S examples/host -B "$host" -Dkqbitmapio_DIR="$prefix/$libdir/cmake/kqbitmapio" "${extra[@]}" \
  >/dev/null
cmake --build "$host" >/dev/null
if [ "$preset" = win32 ] || [ "$preset" = win64 ]; then
  cp "$prefix/bin/kqbitmapio.dll" "$prefix/bin/kqfindings.dll" "$host/"
  wine=wine
  [ "$preset" = win64 ] && wine=/usr/lib/wine/wine64
  WINEARCH=win64 WINEDEBUG=-all WINEPREFIX="$PWD/build/wineprefix" "$wine" "$host/host.exe" samples/pages.kq
else
  "$host/host" samples/pages.kq
  # The pkg-config file builds the same host.
  flags=$(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags --libs kqbitmapio)
  # shellcheck disable=SC2086
  cc examples/host/host.c -o "$host/host-pkgconfig" $flags -lkqfindings -Wl,-rpath,"$prefix/$libdir"
  "$host/host-pkgconfig" samples/pages.kq >/dev/null
  bash tools/check-examples.sh "$prefix"
fi
echo "package: the example host builds against the installed $preset package and runs"
