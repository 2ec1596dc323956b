#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kqbmp end to end, as a user runs it: packs the samples and reads every page back, checks
# info --json, every error's sentence and status, nothing half-written, and the progress bar.
#   kqbmp_cli_test.sh KQBMP SAMPLES_DIR
set -uo pipefail
kqbmp=$1
samples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect_error STATUS TEXT COMMAND...: the command exits with STATUS and says TEXT on stderr.
expect_error() {
  local status=$1 text=$2
  shift 2
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" -eq "$status" ] || fail "$* exited $got, not $status"
  grep -qF -- "$text" "$work/err" || fail "$* did not say '$text': $(cat "$work/err")"
}

pages=("$samples/page-text-1bit.bmp" "$samples/page-grey-rle8.bmp" "$samples/page-colour-24bit.bmp")

# Help and usage.
"$kqbmp" --help >/dev/null || fail "--help"
for command in info check read extract pack; do
  "$kqbmp" "$command" --help | grep "kqbmp $command" >/dev/null || fail "$command --help"
done
expect_error 2 "unknown command" "$kqbmp" frobnicate
"$kqbmp" --version | grep "^library: kqbitmapio [0-9]" >/dev/null || fail "--version names no library"
expect_error 2 "unknown option --bogus" "$kqbmp" info --bogus x

# pack, then every page of the container reads as its source (mark and mark1).
for mark in "" --mark1; do
  "$kqbmp" pack $mark -o "$work/packed.kq" "${pages[@]}" || fail "pack $mark"
  for i in 0 1 2; do
    want=$("$kqbmp" read "${pages[$i]}" | cut -d: -f2-)
    got=$("$kqbmp" read "$work/packed.kq" -p $((i + 1)) | cut -d: -f2-)
    [ -n "$want" ] && [ "$want" = "$got" ] || fail "page $((i + 1)) $mark: '$got' is not '$want'"
  done
done

# info --json parses and says what the query says.
"$kqbmp" info --pages --json "$work/packed.kq" "${pages[1]}" >"$work/info.json" || fail "info --json"
python3 - "$work/info.json" <<'PY' || fail "info --json content"
import json, sys
files = json.load(open(sys.argv[1]))
assert files[0]["kind"] == "container-mark1" and files[0]["pageCount"] == 3, files[0]
assert [p["bitCount"] for p in files[0]["pages"]] == [1, 8, 24], files[0]
assert files[0]["pages"][0]["width"] == 640 and files[0]["pages"][0]["xDpi"] == 300
assert files[1]["kind"] == "bmp" and files[1]["pages"][0]["height"] == 96, files[1]
PY

# extract writes every page as a picture, and the pictures read back.
"$kqbmp" extract "$work/packed.kq" -o "$work/pictures" --quiet || fail "extract"
for n in 1 2 3; do
  "$kqbmp" info "$work/pictures/page-00$n.bmp" >/dev/null || fail "picture $n does not read"
done
"$kqbmp" read "$work/packed.kq" -p 1 -o "$work/page.pbm" && head -c 2 "$work/page.pbm" | grep P4 >/dev/null \
  || fail "pbm output"

# Every error: its sentence, its code, a non-zero status.
expect_error 1 "(RC_OPEN_FAILED 104)" "$kqbmp" read "$work/missing.bmp"
expect_error 1 "(RC_OPEN_FAILED 104)" "$kqbmp" info "$work"
expect_error 1 "neither a BMP file nor a page container (RC_BAD_FORMAT 201)" \
  "$kqbmp" info "$samples/not-an-image.txt"
expect_error 1 "page 9 not found" "$kqbmp" read "$work/packed.kq" -p 9
expect_error 1 "(RC_READ_FAILED 105)" "$kqbmp" read "$work/packed.kq" -p 9
expect_error 1 "(RC_UNSUPPORTED 202)" "$kqbmp" read "${pages[2]}" --mode bilevel
expect_error 1 "(RC_BAD_FORMAT 201)" "$kqbmp" read "${pages[0]}" --mode dib
head -c 54 "${pages[2]}" >"$work/cut.bmp"  # ends where its pixels begin
expect_error 1 "cut short or damaged (RC_READ_FAILED 105)" "$kqbmp" read "$work/cut.bmp"
expect_error 1 "cannot pack" "$kqbmp" pack -o "$work/bad.kq" "$samples/not-an-image.txt"
[ ! -e "$work/bad.kq" ] || fail "a failed pack left its output"
# Pages already made when a later source fails were written out as they came: none is left,
# and an output that was there stays as it was.
expect_error 1 "cannot pack" "$kqbmp" pack -o "$work/bad.kq" "${pages[@]}" "$samples/not-an-image.txt"
[ ! -e "$work/bad.kq" ] || fail "a pack that failed after its first pages left its output"
cp "$work/packed.kq" "$work/kept.kq"
expect_error 1 "cannot pack" "$kqbmp" pack -o "$work/kept.kq" "${pages[@]}" "$samples/not-an-image.txt"
cmp -s "$work/packed.kq" "$work/kept.kq" || fail "a failed pack changed the output it would replace"
expect_error 1 "cannot write" "$kqbmp" read "${pages[2]}" -o "$work/no/such/folder/x.bmp"
expect_error 2 "mode of dib, bilevel or auto" "$kqbmp" read "${pages[2]}" --mode colour
if [ "$(id -u)" != 0 ]; then
  cp "${pages[0]}" "$work/locked.bmp" && chmod 000 "$work/locked.bmp"
  expect_error 1 "(RC_OPEN_FAILED 104)" "$kqbmp" read "$work/locked.bmp"
fi
ls "$work" | grep -q '\.part$' && fail "a temporary output was left behind"

# extract on several threads: the same files, text and status as on one. The container has a
# page the library refuses (2 bits a pixel) and one cut short inside its run-length data.
cp "${pages[0]}" "$work/two-bit.bmp"
printf '\002' | dd of="$work/two-bit.bmp" bs=1 seek=28 conv=notrunc 2>/dev/null
{
  cat "$work/packed.kq"
  printf 'Tessalinko\000' && cat "$work/two-bit.bmp"
  printf 'Tessalinko\000' && head -c 300 "${pages[1]}"
} >"$work/mixed.kq"
for jobs in 1 2 7; do
  "$kqbmp" extract "$work/mixed.kq" -o "$work/jobs" -j $jobs --format png \
    >"$work/jobs-$jobs.out" 2>"$work/jobs-$jobs.err"
  echo $? >>"$work/jobs-$jobs.out"
  mv "$work/jobs" "$work/jobs-$jobs"
done
grep -q "page 4 .*RC_BAD_FORMAT" "$work/jobs-1.err" && grep -q "RC_READ_FAILED" "$work/jobs-1.err" \
  || fail "extract of the mixed container: $(cat "$work/jobs-1.err")"
for jobs in 2 7; do
  cmp -s "$work/jobs-1.out" "$work/jobs-$jobs.out" && cmp -s "$work/jobs-1.err" "$work/jobs-$jobs.err" \
    && diff -r "$work/jobs-1" "$work/jobs-$jobs" >/dev/null || fail "extract -j $jobs differs from -j 1"
done
# pack on several threads: the same container, text and status, and the same first failure.
for jobs in 1 5; do
  "$kqbmp" pack -o "$work/jobs-$jobs.kq" -j $jobs "${pages[@]}" "${pages[@]}" "$work/jobs-1/page-001.png" \
    >"$work/pack-$jobs.out" 2>&1
  echo $? >>"$work/pack-$jobs.out"
  "$kqbmp" pack -o "$work/jobs-bad-$jobs.kq" -j $jobs "${pages[@]}" "$work/two-bit.bmp" "${pages[@]}" \
    "$samples/not-an-image.txt" >>"$work/pack-$jobs.out" 2>&1
  echo $? >>"$work/pack-$jobs.out"
done
cmp -s "$work/jobs-1.kq" "$work/jobs-5.kq" && cmp -s "$work/pack-1.out" "$work/pack-5.out" \
  || fail "pack -j 5 differs from -j 1: $(cat "$work/pack-5.out")"
grep -q "cannot pack" "$work/pack-1.out" || fail "pack of a 2-bit page: $(cat "$work/pack-1.out")"
"$kqbmp" extract "$work/mixed.kq" -o "$work/jobs" -j 0 2>/dev/null
[ $? -eq 2 ] || fail "extract -j 0 is not a usage error"

# The progress bar: on a terminal only, and not with --quiet.
if command -v script >/dev/null; then
  script -qec "'$kqbmp' read '${pages[0]}' -o '$work/tty.bmp'" /dev/null >"$work/tty" 2>&1
  grep -q '100%' "$work/tty" || fail "no progress bar on a terminal"
  script -qec "'$kqbmp' read '${pages[0]}' -o '$work/tty.bmp' --quiet" /dev/null >"$work/tty" 2>&1
  grep -q '%' "$work/tty" && fail "a progress bar despite --quiet"
fi
"$kqbmp" read "${pages[0]}" -o "$work/notty.bmp" 2>"$work/err" || fail "read to a file"
[ ! -s "$work/err" ] || fail "progress on stderr that is not a terminal: $(cat "$work/err")"

[ "$failures" -eq 0 ] && echo "kqbmp: all checks passed"
exit $((failures != 0))
