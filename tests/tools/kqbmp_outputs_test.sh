#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kqbmp's inputs and outputs as the system sees them: standard output whose writes fail,
# outputs over symbolic links and files with their own permissions, a temporary name another
# program set a trap on, standard input and pipes, the page-count limit, and memory that runs
# out.
#   kqbmp_outputs_test.sh KQBMP SAMPLES_DIR
set -uo pipefail
kqbmp=$(realpath "$1")
samples=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
cd "$work" || exit 1  # an output named - that is not standard output lands here
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect STATUS TEXT OUT COMMAND...: the command, its standard output to OUT, exits with
# STATUS and says TEXT on stderr.
expect() {
  local status=$1 text=$2 out=$3
  shift 3
  "$@" >"$out" 2>"$work/err"
  local got=$?
  local words="${*:2:3}"
  [ "$got" -eq "$status" ] || fail "$words exited $got, not $status"
  grep -qF -- "$text" "$work/err" || fail "$words did not say '$text': $(head -c 300 "$work/err")"
}

# Standard output that takes nothing: every command that prints says so and fails.
full="cannot write to standard output: No space left on device"
expect 1 "$full" /dev/full "$kqbmp" info "$samples/pages.kq"
expect 1 "$full" /dev/full "$kqbmp" info --json --pages "$samples/pages.kq"
expect 1 "$full" /dev/full "$kqbmp" read "$samples/pages.kq" -p 2
expect 1 "cannot write -: No space left on device" /dev/full "$kqbmp" pack -o - \
  "$samples/page-text-1bit.bmp"
expect 1 "cannot write -: No space left on device" /dev/full "$kqbmp" read "$samples/pages.kq" -o -

# Over a symbolic link: the file it points at is replaced, the link stays, and so do the
# permissions of the file replaced.
echo old >"$work/target.bmp"
chmod 600 "$work/target.bmp"
ln -s target.bmp "$work/link.bmp"
"$kqbmp" read "$samples/pages.kq" -p 3 -o "$work/link.bmp" || fail "read -o over a link"
[ -L "$work/link.bmp" ] || fail "the link became a file"
[ "$(head -c 2 "$work/target.bmp")" = BM ] || fail "the link's target was not written"
[ "$(stat -c %a "$work/target.bmp")" = 600 ] || fail "mode 600 became $(stat -c %a "$work/target.bmp")"
umask 022
"$kqbmp" read "$samples/pages.kq" -o "$work/new.bmp" || fail "read -o a new file"
[ "$(stat -c %a "$work/new.bmp")" = 644 ] || fail "a new file is $(stat -c %a "$work/new.bmp"), not 644"
chmod 640 "$work/new.bmp"
"$kqbmp" read "$samples/pages.kq" -p 2 -o "$work/new.bmp" || fail "read -o over a file"
[ "$(stat -c %a "$work/new.bmp")" = 640 ] || fail "mode 640 became $(stat -c %a "$work/new.bmp")"

# A trap at the old temporary name: a link from out.bmp.part to another file is left alone.
echo precious >"$work/victim"
ln -s victim "$work/out.bmp.part"
"$kqbmp" read "$samples/pages.kq" -o "$work/out.bmp" || fail "read -o beside a trap"
[ "$(cat "$work/victim")" = precious ] || fail "the temporary followed a link into another file"
[ -f "$work/out.bmp" ] && [ ! -L "$work/out.bmp" ] || fail "out.bmp is not a file of its own"
ls "$work" | grep -v '^out.bmp.part$' | grep -q '\.part$' && fail "a temporary was left behind"

# Standard input and pipes are read through a copy, which is removed after.
want=$("$kqbmp" info "$samples/pages.kq" | tail -n +2)
[ "$("$kqbmp" info - <"$samples/pages.kq" | tail -n +2)" = "$want" ] || fail "info - from a file"
[ "$(cat "$samples/pages.kq" | "$kqbmp" info - | tail -n +2)" = "$want" ] || fail "info - from a pipe"
[ "$(cat "$samples/pages.kq" | "$kqbmp" info /dev/stdin | tail -n +2)" = "$want" ] ||
  fail "info /dev/stdin from a pipe"
"$kqbmp" pack -o - "${samples}/page-text-1bit.bmp" "$samples/page-colour-24bit.bmp" |
  "$kqbmp" info - | grep ", 2 pages" >/dev/null || fail "pack -o - into info -"
cat "$samples/page-grey-rle8.bmp" | "$kqbmp" pack -o "$work/piped.kq" - || fail "pack -"
cat "$samples/pages.kq" | "$kqbmp" read - -p 2 -o "$work/piped.bmp" || fail "read -"
[ -z "$(ls -A "$TMPDIR")" ] || fail "copies of standard input were left: $(ls "$TMPDIR")"
expect 2 "standard output cannot hold them apart" /dev/null "$kqbmp" extract "$samples/pages.kq" -o -

# A container holds at most 65535 pages: more sources are refused before anything is written.
printf 'P1\n1 1\n1\n' >"$work/dot.pbm"
mapfile -t many < <(yes dot.pbm | head -n 65536)
(cd "$work" && expect 1 "at most 65535 pages" /dev/null "$kqbmp" pack -o many.kq "${many[@]}"
  exit $failures) || failures=$((failures + 1))
[ -e "$work/many.kq" ] && fail "a container of 65536 pages was written"
# Pages, not sources, are counted: 65534 sources and a TIFF of two pages are too many.
if "$kqbmp" --version | grep TIFF >/dev/null; then
  python3 - "$work/two.tif" <<'PY'
import struct, sys
# Two 1 x 1 bilevel pages, uncompressed, each directory after its pixel byte.
def page(at, last):
    tags = [(256, 3, 1), (257, 3, 1), (258, 3, 1), (259, 3, 1), (262, 3, 0),
            (273, 4, at), (278, 3, 1), (279, 4, 1)]
    body = struct.pack("<H", len(tags)) + b"".join(
        struct.pack("<HHII", tag, kind, 1, value) for tag, kind, value in tags)
    return body + struct.pack("<I", 0 if last else at + 2 + len(body) + 4 + 1 + 1)
first = page(8, False)
second = page(8 + 2 + len(first), True)
with open(sys.argv[1], "wb") as out:
    out.write(b"II*\0" + struct.pack("<I", 10) + b"\x80\0" + first + b"\x80\0" + second)
PY
  [ "$("$kqbmp" pack -o - "$work/two.tif" | "$kqbmp" info - | head -n 1 | grep -c ', 2 pages')" = 1 ] ||
    fail "two.tif is not two pages"
  (cd "$work" && expect 1 "bring the count to 65536" /dev/null "$kqbmp" pack -o most.kq \
    "${many[@]:2}" two.tif
    exit $failures) || failures=$((failures + 1))
  [ -e "$work/most.kq" ] && fail "a container of 65536 pages was written"
fi
(cd "$work" && "$kqbmp" pack -o most.kq "${many[@]:1}") || fail "65535 pages were refused"

# Memory that runs out is a sentence and status 1, not an abort: a white 6000 x 6000 RGB PNG
# of 120 KB needs some 200 MB. (AddressSanitizer reserves its shadow beyond any ulimit -v: a
# sanitized build leaves this out.)
python3 - "$work/big.png" <<'PY'
import struct, sys, zlib
w = h = 6000
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = (b"\0" + b"\xff" * (3 * w)) * h
with open(sys.argv[1], "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
              + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
PY
grep -qa __asan_init "$kqbmp" || (
  ulimit -v 250000
  expect 1 "not enough memory" /dev/null "$kqbmp" pack -o "$work/big.kq" "$work/big.png"
  exit $failures
) || failures=$((failures + 1))

[ "$failures" -eq 0 ] && echo "kqbmp outputs: all checks pass"
exit $(( failures > 0 ))
