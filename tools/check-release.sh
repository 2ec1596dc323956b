#!/usr/bin/env bash
# Checks a preset's release packages, made by `cmake --build build/PRESET --target package`:
#   native  the .deb states its dependencies and holds the library, headers, kqbmp, pkg-config
#           and CMake files and documents; the .tar.gz holds the same files; unpacked into a
#           scratch root (dpkg -x), the example host builds there with pkg-config and runs, and
#           apt accepts the .deb for installing (simulated: nothing is installed).
#   win32, win64
#           the zip holds what it should; its DLL exports the names of its exports.def at their
#           ordinals; a host linked against the mingw import library and one linked the way
#           Visual C++ links (clang for *-pc-windows-msvc, lld-link, kqbitmapio.lib, no run-time)
#           load the zip's DLL under wine and read the sample.
#   tools/check-release.sh native|win32|win64
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1
version=$(sed -n 's/^#define KQBITMAPIO_VERSION_STRING "\(.*\)"$/\1/p' include/kqbitmapio_version.h)
scratch="$PWD/build/$preset-release"
rm -rf "$scratch"
mkdir -p "$scratch"

fail() {
  echo "release $preset: $*" >&2
  exit 1
}
# expect_files LISTING PATH...: every PATH is a line of LISTING.
expect_files() {
  local listing=$1
  shift
  for path in "$@"; do
    grep -qxF -- "$path" "$listing" || fail "$path is not in the package"
  done
}

check_deb() {
  local arch deb tgz root depends
  arch=$(dpkg --print-architecture)
  deb="$PWD/build/native/kqbitmapio_${version}_$arch.deb"
  tgz="$PWD/build/native/kqbitmapio_${version}_$arch.tar.gz"
  [ -f "$deb" ] || fail "no $deb"
  [ -f "$tgz" ] || fail "no $tgz"
  [ "$(dpkg-deb -f "$deb" Package)" = kqbitmapio ] || fail "package name"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
  depends=$(dpkg-deb -f "$deb" Depends)
  for package in libc6 libstdc++6; do
    sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends" | grep -qxF "$package" ||
      fail "Depends lacks $package: $depends"
  done

  # Files and links, without the folders; the archive holds the same under its top folder.
  dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '/$' | sort >"$scratch/deb.list"
  expect_files "$scratch/deb.list" usr/bin/kqbmp usr/include/kqbitmapio.h \
    usr/include/kqbitmapio_version.h usr/include/kqwin32.h usr/lib/libkqbitmapio.so \
    usr/lib/libkqbitmapio.so.1 usr/lib/libkqwin32.so usr/lib/libkqwin32.so.1 \
    usr/lib/pkgconfig/kqbitmapio.pc usr/lib/cmake/kqbitmapio/kqbitmapioConfig.cmake \
    usr/lib/cmake/kqbitmapio/kqbitmapioConfigVersion.cmake usr/share/doc/kqbitmapio/README.md \
    usr/share/doc/kqbitmapio/behaviour.md usr/share/doc/kqbitmapio/container-format.md
  tar -tzf "$tgz" | sed 's|^[^/]*/||' | grep -v '/$' | grep . | sort >"$scratch/tgz.list"
  sed 's|^usr/||' "$scratch/deb.list" | diff -u - "$scratch/tgz.list" ||
    fail "the .tar.gz and the .deb hold different files"

  root="$scratch/root"
  dpkg -x "$deb" "$root"
  # The libraries carry their own C++ run-time, so that a host loads none at start-up.
  local library
  for library in "$root"/usr/lib/libkqbitmapio.so.1 "$root"/usr/lib/libkqwin32.so.1; do
    if readelf -d "$library" | grep -E 'NEEDED.*(libstdc\+\+|libgcc_s)'; then
      fail "$library needs the shared C++ run-time"
    fi
  done
  if grep -rlF "$PWD/build" "$root"; then fail "files above name the build folder"; fi

  # pkg-config sees only the unpacked package, so the host cannot pick up another copy.
  local flags host pages
  flags=$(PKG_CONFIG_LIBDIR="$root/usr/lib/pkgconfig" pkg-config --cflags --libs kqbitmapio)
  grep -qF -- "-I$root/" <<<"$flags" || fail "pkg-config flags outside the root: $flags"
  host="$scratch/host"
  # shellcheck disable=SC2086
  cc -Wall -Werror examples/host/host.c -o "$host" $flags -Wl,-rpath,"$root/usr/lib"
  ldd "$host" | grep -qF "$root/usr/lib/libkqbitmapio.so.1" || fail "host links another library"
  pages=$("$root/usr/bin/kqbmp" info --json samples/pages.kq | sed -n 's/.*"pageCount": \([0-9]*\).*/\1/p')
  [ -n "$pages" ] || fail "the packaged kqbmp does not read the sample"
  "$host" samples/pages.kq >"$scratch/host.out"
  grep -q "^samples/pages.kq: $pages pages" "$scratch/host.out" || fail "host: $(cat "$scratch/host.out")"
  [ "$(grep -c '^page [0-9]*: 100% ' "$scratch/host.out")" -eq "$pages" ] || fail "host read"

  # The Python package of the unpacked root loads the root's library by its own location.
  PYTHONPATH="$root/usr/lib/python3/dist-packages" /usr/bin/python3 -c '
import sys, kqbitmapio
info = kqbitmapio.info(sys.argv[1])
assert kqbitmapio.__file__.startswith(sys.argv[2]), kqbitmapio.__file__
assert info.page_count == int(sys.argv[3]), info
assert kqbitmapio.read(sys.argv[1], page=info.page_count).page == info.page_count
' samples/pages.kq "$root" "$pages" || fail "the packaged Python package does not read the sample"

  apt-get install -s -q "$deb" >"$scratch/apt.out" 2>&1 || { cat "$scratch/apt.out"; fail "apt"; }
  grep -q "^Inst kqbitmapio " "$scratch/apt.out" || { cat "$scratch/apt.out"; fail "apt"; }
  echo "release: $(basename "$deb") ($depends) and $(basename "$tgz") unpack, build the host and run"
}

check_zip() {
  local zip top wine cc objdump triple machine format
  zip="$PWD/build/$preset/kqbitmapio-$version-$preset.zip"
  [ -f "$zip" ] || fail "no $zip"
  if [ "$preset" = win32 ]; then
    wine=wine cc=i686-w64-mingw32-gcc-posix objdump=i686-w64-mingw32-objdump
    triple=i686 machine=x86 format=pei-i386
  else
    wine=/usr/lib/wine/wine64 cc=x86_64-w64-mingw32-gcc-posix objdump=x86_64-w64-mingw32-objdump
    triple=x86_64 machine=x64 format=pei-x86-64
  fi
  export WINEDEBUG=-all WINEPREFIX="$PWD/build/$preset/wineprefix"
  unzip -q "$zip" -d "$scratch"
  top="$scratch/kqbitmapio-$version-$preset"
  (cd "$top" && find . -type f | sed 's|^\./||' | sort) >"$scratch/zip.list"
  expect_files "$scratch/zip.list" bin/kqbitmapio.dll bin/kqbmp.exe include/kqbitmapio.h \
    include/kqbitmapio_version.h exports.def lib/libkqbitmapio.dll.a lib/kqbitmapio.lib \
    README.txt lib/cmake/kqbitmapio/kqbitmapioConfig.cmake share/doc/kqbitmapio/README.md

  # The DLL exports exactly the names and ordinals of the definition file beside it, plain.
  local dll="$top/bin/kqbitmapio.dll"
  "$objdump" -f "$dll" | grep -q "file format $format" || fail "kqbitmapio.dll is not $format"
  sed -n 's/^ *\([A-Za-z]*\)\(@[0-9]*\)\{0,1\} @\([0-9]*\)$/\3 \1/p' "$top/exports.def" |
    sort >"$scratch/def.exports"
  [ "$(wc -l <"$scratch/def.exports")" -eq 6 ] || fail "exports.def names $(wc -l <"$scratch/def.exports") exports"
  "$objdump" -p "$dll" | awk '/^Ordinal Base/ {base = $3}
    /\[Ordinal\/Name Pointer\] Table/ {table = 1; next}
    table && /^\t\[/ {gsub(/[\[\]]/, ""); print $1 + base, $2; next}
    table {table = 0}' | sort >"$scratch/dll.exports"
  diff -u "$scratch/def.exports" "$scratch/dll.exports" || fail "the DLL's exports differ"

  # Microsoft's import library names what a Visual C++ caller references.
  "${objdump%objdump}nm" "$top/lib/kqbitmapio.lib" | awk '$2 == "T" || $2 == "I" {print $3}' |
    sort >"$scratch/lib.symbols"
  while read -r _ name; do
    local symbol=$name
    if [ "$preset" = win32 ]; then
      symbol="_$(grep -oE "\b$name@[0-9]+" "$top/exports.def")"
    fi
    expect_files "$scratch/lib.symbols" "$symbol" "__imp_$symbol"
  done <"$scratch/def.exports"

  cp samples/pages.kq "$top/bin/"
  local pages
  pages=$(cd "$top/bin" && "$wine" kqbmp.exe info --json pages.kq | tr -d '\r' |
    sed -n 's/.*"pageCount": \([0-9]*\).*/\1/p')
  [ -n "$pages" ] || fail "the zip's kqbmp.exe does not read the sample"

  # A mingw host, against the headers and libkqbitmapio.dll.a.
  "$cc" -Wall -Werror examples/host/host.c -I "$top/include" -L "$top/lib" -lkqbitmapio \
    -o "$top/bin/host.exe"
  (cd "$top/bin" && "$wine" host.exe pages.kq) | tr -d '\r' >"$scratch/host.out"
  grep -q "^pages.kq: $pages pages" "$scratch/host.out" || fail "mingw host: $(cat "$scratch/host.out")"
  [ "$(grep -c '^page [0-9]*: 100% ' "$scratch/host.out")" -eq "$pages" ] || fail "mingw host read"

  # A host linked as Visual C++ links, against kqbitmapio.lib (its exit status is the count).
  clang --target="$triple-pc-windows-msvc" -O1 -Wall -Wextra -Werror -isystem tests/package/msvc \
    -I "$top/include" -c tests/package/msvc_host.c -o "$scratch/msvc_host.obj"
  lld-link /nologo /machine:"$machine" /subsystem:console /entry:entry /nodefaultlib \
    /out:"$top/bin/msvc_host.exe" "$scratch/msvc_host.obj" "$top/lib/kqbitmapio.lib"
  local status=0
  (cd "$top/bin" && "$wine" msvc_host.exe) || status=$?
  [ "$status" -eq "$pages" ] || fail "the Visual C++ host exits with $status, not $pages"
  echo "release: $(basename "$zip") holds its files; mingw and Visual C++ hosts read the sample"
}

case "$preset" in
  native) check_deb ;;
  win32 | win64) check_zip ;;
  *) fail "unknown preset" ;;
esac
