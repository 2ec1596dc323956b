#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks a preset's release packages, made by `cmake --build build/PRESET --target package`:
#   native  the five .debs (libkqbitmapio1, libkqbitmapio-dev, kqbmp, python3-kqbitmapio,
#           kqbitmapio-gdk-pixbuf) state their dependencies, hold their files with copyright
#           and changelog, and together the whole install, as the .tar.gz does; its shared
#           libraries export nothing but their interface (no test hook); the run-time
#           one has the ldconfig trigger and shlibs, none has maintainer scripts; lintian finds
#           no error and no warning; unpacked into a scratch root (dpkg -x), the manual pages
#           render with man -l, kqbmp --version prints the version, kqbmp's commands and
#           options are all in its manual page and completion, the example host builds with
#           pkg-config and runs, the GdkPixbuf loader is listed by gdk-pixbuf-query-loaders and
#           loads the sample; apt takes kqbmp and the loader with libkqbitmapio1 (simulated:
#           nothing is installed); the wheel installs into fresh venvs and passes the Python
#           tests (tools/check-python.sh --wheel).
#   win32, win64
#           the zip holds what it should, the wheel for Windows Python with the zip's own DLLs
#           among it (Windows Python itself cannot run here); its DLL exports the names of its
#           exports.def at their ordinals, and kqfindings.dll nothing but its C interface; a
#           host linked against the mingw import library and one linked the way Visual C++
#           links (clang for *-pc-windows-msvc, lld-link,
#           kqbitmapio.lib, no run-time) load the zip's DLL under wine and read the sample.
#   tools/check-release.sh native|win32|win64
set -euo pipefail
# Pipes into grep read to the end (no -q): with pipefail, a grep that quits at its first match
# can kill the writer with SIGPIPE and fail the check at random.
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

# interface_names MACRO HEADER...: the functions the headers declare with MACRO (their
# export macro), one a line, sorted.
interface_names() {
  local macro=$1
  shift
  grep -hE "^$macro " "$@" | sed -E 's/^[^(]*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*)\(.*/\1/' | sort -u
}
# def_names: the names exports.def gives the DLL's exports, sorted.
def_names() {
  sed -n 's/^ *\([A-Za-z]*\)\(@[0-9]*\)\{0,1\} @\([0-9]*\)$/\1/p' exports.def | sort -u
}
# expect_only_exports LIBRARY EXPORTED ALLOWED: LIBRARY exports no name (EXPORTED, a sorted
# list) that is not in ALLOWED (its interface, a sorted list): no test hook, no helper.
expect_only_exports() {
  local others
  others=$(comm -23 "$2" "$3")
  [ -z "$others" ] || fail "$(basename "$1") exports names outside its interface: $others"
}
# expect_interface_exports LIBRARY MACRO HEADER...: an ELF library's exports against the
# functions its headers declare with MACRO (kqbitmapio: the names of exports.def).
expect_interface_exports() {
  local library=$1 macro=$2
  shift 2
  nm -D --defined-only "$library" | awk '{print $3}' | sort -u >"$scratch/exported"
  if [ "$macro" = exports.def ]; then def_names; else interface_names "$macro" "$@"; fi \
    >"$scratch/allowed"
  expect_only_exports "$library" "$scratch/exported" "$scratch/allowed"
}

# deb_depends DEB: the package's dependencies, one a line, without versions.
deb_depends() {
  dpkg-deb -f "$1" Depends | sed 's/ *([^)]*)//g; s/, */\n/g'
}
# expect_depends DEB PACKAGE...: DEB depends on every PACKAGE (a name, or "name (= version)").
expect_depends() {
  local deb=$1 depends
  shift
  depends=$(dpkg-deb -f "$deb" Depends | sed 's/, */\n/g')
  for package in "$@"; do
    if [[ $package == *"("* ]]; then
      grep -qxF "$package" <<<"$depends" || fail "$(basename "$deb") lacks $package: $depends"
    else
      deb_depends "$deb" | grep -xF "$package" >/dev/null || fail "$(basename "$deb") lacks $package: $depends"
    fi
  done
}

# complete_words COMPLETION WORD...: what bash completion offers for the last WORD.
complete_words() {
  # shellcheck disable=SC2016
  bash -c 'source /usr/share/bash-completion/bash_completion && source "$0"
    COMP_WORDS=("$@") COMP_CWORD=$(($# - 1)) COMP_LINE="$*" COMP_POINT=${#COMP_LINE}
    _kqbmp kqbmp "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
    printf "%s\n" "${COMPREPLY[@]}"' "$@"
}

check_deb() {
  local arch multiarch lib tgz root runtime dev tool python pixbuf deb package
  arch=$(dpkg --print-architecture)
  multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  lib=usr/lib/$multiarch
  tgz="$PWD/build/native/kqbitmapio_${version}_$arch.tar.gz"
  runtime="$PWD/build/native/libkqbitmapio1_${version}_$arch.deb"
  dev="$PWD/build/native/libkqbitmapio-dev_${version}_$arch.deb"
  tool="$PWD/build/native/kqbmp_${version}_$arch.deb"
  python="$PWD/build/native/python3-kqbitmapio_${version}_$arch.deb"
  pixbuf="$PWD/build/native/kqbitmapio-gdk-pixbuf_${version}_$arch.deb"
  local debs=("$runtime" "$dev" "$tool" "$python" "$pixbuf")
  [ -f "$tgz" ] || fail "no $tgz"
  for deb in "${debs[@]}"; do
    [ -f "$deb" ] || fail "no $deb"
    package=$(basename "$deb" "_${version}_$arch.deb")
    [ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "$deb: package name"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb: package version"
    # ldconfig runs through the trigger, so no package has maintainer scripts.
    if dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'post|pre'; then
      fail "$(basename "$deb") has maintainer scripts"
    fi
  done

  # What each package depends on.
  expect_depends "$runtime" libc6
  local same="libkqbitmapio1 (= $version)"
  expect_depends "$dev" "$same"
  expect_depends "$tool" "$same" libc6 libstdc++6 libpng16-16 libtiff6 libjpeg62-turbo
  expect_depends "$python" "$same" python3:any
  expect_depends "$pixbuf" "$same" libc6 libglib2.0-0 libgdk-pixbuf-2.0-0
  [ "$(dpkg-deb -I "$runtime" triggers)" = "activate-noawait ldconfig" ] || fail "no ldconfig trigger"
  dpkg-deb -I "$runtime" shlibs >"$scratch/shlibs"
  for name in libkqbitmapio libkqwin32 libkqfindings; do
    grep -qxF "$name 1 libkqbitmapio1 (>= $version)" "$scratch/shlibs" || fail "shlibs lacks $name"
  done

  # Each package's files and links, without the folders.
  for deb in "${debs[@]}"; do
    package=$(basename "$deb" "_${version}_$arch.deb")
    dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '/$' | sort >"$scratch/$package.list"
    expect_files "$scratch/$package.list" "usr/share/doc/$package/copyright" \
      "usr/share/doc/$package/changelog.gz"
  done
  expect_files "$scratch/libkqbitmapio1.list" "$lib/libkqbitmapio.so.1" "$lib/libkqwin32.so.1" \
    "$lib/libkqfindings.so.1"
  expect_files "$scratch/libkqbitmapio-dev.list" usr/include/kqbitmapio.h usr/include/kqfindings.h \
    usr/include/kqbitmapio_version.h usr/include/kqwin32.h "$lib/libkqbitmapio.so" \
    "$lib/libkqwin32.so" "$lib/pkgconfig/kqbitmapio.pc" \
    "$lib/cmake/kqbitmapio/kqbitmapioConfig.cmake" \
    "$lib/cmake/kqbitmapio/kqbitmapioConfigVersion.cmake" usr/share/man/man3/kqbitmapio.3.gz \
    usr/share/doc/libkqbitmapio-dev/README.md usr/share/doc/libkqbitmapio-dev/behaviour.md \
    usr/share/doc/libkqbitmapio-dev/container-format.md
  expect_files "$scratch/kqbmp.list" usr/bin/kqbmp usr/share/man/man1/kqbmp.1.gz \
    usr/share/bash-completion/completions/kqbmp usr/share/doc/kqbmp/container-format.md
  expect_files "$scratch/python3-kqbitmapio.list" \
    usr/lib/python3/dist-packages/kqbitmapio/__init__.py \
    usr/lib/python3/dist-packages/kqbitmapio/_install.py
  # Where Debian's gdk-pixbuf and shared-mime-info watch with their triggers.
  local loader
  loader="$lib/gdk-pixbuf-2.0/$(pkg-config --variable=gdk_pixbuf_binary_version gdk-pixbuf-2.0)/loaders/libpixbufloader-kqbitmapio.so"
  expect_files "$scratch/kqbitmapio-gdk-pixbuf.list" "$loader" \
    usr/share/mime/packages/kqbitmapio.xml usr/share/thumbnailers/kqbitmapio.thumbnailer
  # Together the packages hold the whole install, and the archive holds the same.
  cmake --install build/native --prefix "$scratch/install/usr" >/dev/null
  (cd "$scratch/install" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$scratch/install.list"
  sort -m "$scratch"/libkqbitmapio1.list "$scratch"/libkqbitmapio-dev.list "$scratch"/kqbmp.list \
    "$scratch"/python3-kqbitmapio.list "$scratch"/kqbitmapio-gdk-pixbuf.list | sort >"$scratch/debs.list"
  diff -u "$scratch/install.list" "$scratch/debs.list" || fail "the packages and the install differ"
  tar -tzf "$tgz" | sed 's|^[^/]*/||' | grep -v '/$' | grep . | sort >"$scratch/tgz.list"
  sed 's|^usr/||' "$scratch/debs.list" | diff -u - "$scratch/tgz.list" ||
    fail "the .tar.gz and the .deb packages hold different files"

  # Debian's package checker: nothing at error or warning level on any package.
  local status=0
  lintian --fail-on error,warning "${debs[@]}" >"$scratch/lintian.out" 2>&1 || status=$?
  grep -v '^running with root privileges' "$scratch/lintian.out" || true
  if [ "$status" -ne 0 ] || grep -q '^[EW]:' "$scratch/lintian.out"; then fail "lintian"; fi

  root="$scratch/root"
  for deb in "${debs[@]}"; do dpkg -x "$deb" "$root"; done
  local library
  # The libraries a host loads carry their own C++ run-time, so that it loads none at start-up.
  for library in "$root/$lib/libkqbitmapio.so.1" "$root/$lib/libkqwin32.so.1" "$root/$loader"; do
    if readelf -d "$library" | grep -E 'NEEDED.*(libstdc\+\+|libgcc_s)'; then
      fail "$library needs the shared C++ run-time"
    fi
  done
  if grep -rlF "$PWD/build" "$root"; then fail "files above name the build folder"; fi
  # What ships exports its interface and nothing else.
  expect_interface_exports "$root/$lib/libkqbitmapio.so.1" exports.def
  expect_interface_exports "$root/$lib/libkqwin32.so.1" KQWIN32_API src/platform/kqwin32.h \
    src/platform/kqwin32_memory_hints.h
  expect_interface_exports "$root/$lib/libkqfindings.so.1" KQF_API src/findings/kqfindings.h

  # The manual pages render without a warning; the completion parses.
  local page
  for page in man1/kqbmp.1.gz:"kqbmp - show" man3/kqbitmapio.3.gz:"kqbitmapio - load"; do
    MANWIDTH=80 man --warnings -P cat -l "$root/usr/share/man/${page%%:*}" >"$scratch/man.out" \
      2>"$scratch/man.err"
    [ ! -s "$scratch/man.err" ] || fail "man -l ${page%%:*}: $(cat "$scratch/man.err")"
    grep -qF "${page#*:}" "$scratch/man.out" || fail "man -l ${page%%:*} renders no NAME"
  done
  bash -n "$root/usr/share/bash-completion/completions/kqbmp" || fail "bash completion"
  # Every command and option kqbmp's --help names is in its manual page, and completing
  # "kqbmp COMMAND --" offers every option of the command's own --help.
  local completion="$root/usr/share/bash-completion/completions/kqbmp" word command
  MANWIDTH=80 man -P cat -l "$root/usr/share/man/man1/kqbmp.1.gz" >"$scratch/kqbmp.1.txt"
  for word in $("$root/usr/bin/kqbmp" --help | sed -n 's/^kqbmp \([a-z-]*\).*/\1/p') \
    $("$root/usr/bin/kqbmp" --help | grep -oE -- '(^|[ [(|])--?[a-z][a-z0-9-]*' | sed 's/^[ [(|]*//'); do
    grep -qE -- "(^|[^a-z-])$word([^a-z-]|$)" "$scratch/kqbmp.1.txt" ||
      fail "kqbmp(1) does not name $word"
  done
  for command in $("$root/usr/bin/kqbmp" --help | sed -n 's/^kqbmp \([a-z]*\) .*/\1/p'); do
    complete_words "$completion" kqbmp "$command" -- >"$scratch/completion.out"
    for word in $("$root/usr/bin/kqbmp" "$command" --help | grep -oE -- '--[a-z][a-z0-9-]*'); do
      grep -qxF -- "$word" "$scratch/completion.out" ||
        fail "completing kqbmp $command -- does not offer $word"
    done
  done
  [ "$("$root/usr/bin/kqbmp" --version | head -n 1)" = "kqbmp $version" ] || fail "kqbmp --version"

  # pkg-config sees only the unpacked package, so the host cannot pick up another copy.
  local flags host pages
  flags=$(PKG_CONFIG_LIBDIR="$root/$lib/pkgconfig" pkg-config --cflags --libs kqbitmapio)
  grep -qF -- "-I$root/" <<<"$flags" || fail "pkg-config flags outside the root: $flags"
  host="$scratch/host"
  # shellcheck disable=SC2086
  cc -Wall -Werror examples/host/host.c -o "$host" $flags -lkqfindings -Wl,-rpath,"$root/$lib"
  ldd "$host" | grep -F "$root/$lib/libkqbitmapio.so.1" >/dev/null || fail "host links another library"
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

  # The unpacked loader: gdk-pixbuf-query-loaders lists it, it finds the root's library, and
  # GdkPixbuf loads page 1 of the sample through it.
  "$(pkg-config --variable=gdk_pixbuf_query_loaders gdk-pixbuf-2.0)" "$root/$loader" \
    >"$scratch/loaders.cache" 2>"$scratch/loaders.err"
  grep -F '"kqbitmapio" ' "$scratch/loaders.cache" >/dev/null || fail "gdk-pixbuf-query-loaders: $(cat "$scratch/loaders.err")"
  local linked
  linked=$(ldd "$root/$loader" | sed -n 's/^\s*libkqbitmapio\.so\.1 => \(.*\) (.*$/\1/p')
  [ "$(realpath "$linked")" = "$(realpath "$root/$lib/libkqbitmapio.so.1")" ] ||
    fail "the loader links another library: $linked"
  local size
  size=$("$root/usr/bin/kqbmp" info --json samples/pages.kq |
    sed -n 's/.*"width": \([0-9]*\), "height": \([0-9]*\).*/\1 \2/p')
  # shellcheck disable=SC2086 # the width and the height, two arguments
  GDK_PIXBUF_MODULE_FILE="$scratch/loaders.cache" /usr/bin/python3 -c '
import sys, gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf
loader = GdkPixbuf.PixbufLoader.new_with_type("kqbitmapio")
loader.write(open(sys.argv[1], "rb").read())
loader.close()
page = loader.get_pixbuf()
assert (page.get_width(), page.get_height()) == (int(sys.argv[2]), int(sys.argv[3])), page
' samples/pages.kq $size ||
    fail "the packaged loader does not load the sample"

  # apt takes the tool and the loader with the run-time package they need (simulated: nothing
  # is installed).
  apt-get install -s -q "$tool" "$runtime" "$pixbuf" >"$scratch/apt.out" 2>&1 || { cat "$scratch/apt.out"; fail "apt"; }
  for package in kqbmp libkqbitmapio1 kqbitmapio-gdk-pixbuf; do
    grep -q "^Inst $package " "$scratch/apt.out" || { cat "$scratch/apt.out"; fail "apt: $package"; }
  done

  # The wheel: the library inside, by the name it is loaded by; installed and tested in a venv.
  local wheel
  wheel="$PWD/build/native/kqbitmapio-$version-py3-none-linux_$(uname -m).whl"
  check_wheel "$wheel" kqbitmapio/libkqbitmapio.so.1 kqbitmapio/libkqwin32.so.1 \
    kqbitmapio/libkqfindings.so.1
  bash tools/check-python.sh --wheel "$wheel" "$root/usr/bin/kqbmp"
  echo "release: $(basename -a "${debs[@]}" | tr '\n' ' ')lintian-clean, unpack, build the host and run;" \
    "$(basename "$tgz") holds them all; $(basename "$wheel") installs and passes the Python tests"
}

# check_wheel WHEEL FILE...: the wheel holds the package, every FILE, the licence and MIT
# metadata, and its platform tag is the one of its name.
check_wheel() {
  local wheel=$1 tag
  shift
  [ -f "$wheel" ] || fail "no $wheel"
  unzip -Z1 "$wheel" | sort >"$scratch/wheel.list"
  expect_files "$scratch/wheel.list" kqbitmapio/__init__.py kqbitmapio/pillow.py \
    kqbitmapio/_install.py "kqbitmapio-$version.dist-info/LICENSE" "$@"
  unzip -p "$wheel" "kqbitmapio-$version.dist-info/METADATA" | grep -xF "License: MIT" >/dev/null ||
    fail "$(basename "$wheel"): no MIT licence in its metadata"
  tag=$(basename "$wheel" .whl)
  tag=${tag#kqbitmapio-"$version"-}
  unzip -p "$wheel" "kqbitmapio-$version.dist-info/WHEEL" | tr -d '\r' | grep -xF "Tag: $tag" >/dev/null ||
    fail "$(basename "$wheel") is not tagged $tag"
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
  export WINEARCH=win64 WINEDEBUG=-all WINEPREFIX="$PWD/build/wineprefix"
  unzip -q "$zip" -d "$scratch"
  top="$scratch/kqbitmapio-$version-$preset"
  (cd "$top" && find . -type f | sed 's|^\./||' | sort) >"$scratch/zip.list"
  expect_files "$scratch/zip.list" bin/kqbitmapio.dll bin/kqbmp.exe include/kqbitmapio.h \
    include/kqfindings.h \
    include/kqbitmapio_version.h exports.def lib/libkqbitmapio.dll.a lib/kqbitmapio.lib \
    README.txt lib/cmake/kqbitmapio/kqbitmapioConfig.cmake share/doc/kqbitmapio/README.md \
    LICENSE share/doc/kqbitmapio/CHANGELOG.md share/man/man1/kqbmp.1.gz \
    share/man/man3/kqbitmapio.3.gz

  # The wheel for Windows Python holds the zip's own DLL and loads it from beside its modules.
  # (Loading it needs a Windows Python, which cannot run here.)
  local platform=win32
  [ "$preset" = win64 ] && platform=win_amd64
  local wheel="$top/python/kqbitmapio-$version-py3-none-$platform.whl"
  check_wheel "$wheel" kqbitmapio/kqbitmapio.dll kqbitmapio/kqfindings.dll
  local dll
  for dll in kqbitmapio.dll kqfindings.dll; do
    unzip -p "$wheel" "kqbitmapio/$dll" | cmp -s - "$top/bin/$dll" ||
      fail "the wheel's $dll is not the zip's"
  done
  unzip -p "$wheel" kqbitmapio/_install.py | grep -xF 'LIBRARY = "kqbitmapio.dll"' >/dev/null ||
    fail "the wheel's package does not name the DLL beside it"

  # The DLL exports exactly the names and ordinals of the definition file beside it, plain.
  local dll="$top/bin/kqbitmapio.dll"
  "$objdump" -f "$dll" | grep "file format $format" >/dev/null || fail "kqbitmapio.dll is not $format"
  sed -n 's/^ *\([A-Za-z]*\)\(@[0-9]*\)\{0,1\} @\([0-9]*\)$/\3 \1/p' "$top/exports.def" |
    sort >"$scratch/def.exports"
  [ "$(wc -l <"$scratch/def.exports")" -eq 6 ] || fail "exports.def names $(wc -l <"$scratch/def.exports") exports"
  "$objdump" -p "$dll" | awk '/^Ordinal Base/ {base = $3}
    /\[Ordinal\/Name Pointer\] Table/ {table = 1; next}
    table && /^\t\[/ {gsub(/[\[\]]/, ""); print $1 + base, $2; next}
    table {table = 0}' | sort >"$scratch/dll.exports"
  diff -u "$scratch/def.exports" "$scratch/dll.exports" || fail "the DLL's exports differ"
  # The findings' DLL exports its C interface and nothing else.
  "$objdump" -p "$top/bin/kqfindings.dll" | awk '/\[Ordinal\/Name Pointer\] Table/ {table = 1; next}
    table && /^\t\[/ {print $NF; next}
    table {table = 0}' | sort -u >"$scratch/findings.exports"
  [ -s "$scratch/findings.exports" ] || fail "kqfindings.dll exports nothing"
  interface_names KQF_API src/findings/kqfindings.h >"$scratch/findings.interface"
  expect_only_exports kqfindings.dll "$scratch/findings.exports" "$scratch/findings.interface"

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
  [ "$(cd "$top/bin" && "$wine" kqbmp.exe --version | tr -d '\r' | head -n 1)" = "kqbmp $version" ] ||
    fail "kqbmp.exe --version"

  # A mingw host, against the headers and libkqbitmapio.dll.a.
  "$cc" -Wall -Werror examples/host/host.c -I "$top/include" -L "$top/lib" -lkqbitmapio \
    -lkqfindings -o "$top/bin/host.exe"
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
  echo "release: $(basename "$zip") holds its files and $(basename "$wheel");" \
    "mingw and Visual C++ hosts read the sample"
}

case "$preset" in
  native) check_deb ;;
  win32 | win64) check_zip ;;
  *) fail "unknown preset" ;;
esac
