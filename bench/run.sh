#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The benchmark in one command: installs the peers (FreeImage, stb_image, Leptonica) and matplotlib,
# builds a Release build, measures our reads in process, times whole processes with the shared
# peer benchmark when it is there (and the host's scenario, its --inproc mode), times the 32-
# and 64-bit DLLs under wine on its pages where wine is installed, and writes
# docs/performance.md with its chart,
# docs/performance.png, drawn from the numbers of this run.
#   bench/run.sh            A4 pages at 300 and 600 dpi, 10,000-page container
#   bench/run.sh --smoke    the smallest pages only, to keep it building and running, on the
#                           native build (no docs; the chart is drawn into build/ from the
#                           smoke run's numbers)
#   bench/run.sh --report   writes the docs again from the last full run's numbers (in build/)
# The archive benchmark, whole conversions of containers against the peers, is bench/archive.sh.
# KQ_PEERBENCH_DIR names the peer benchmark (default ../shared/peerbench beside the checkout);
# without it the report has the in-process figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh native libfreeimage-dev libstb-dev hyperfine libleptonica-dev >/dev/null
python=/usr/bin/python3 # Debian's interpreter, with Debian's matplotlib
peerbench=${KQ_PEERBENCH_DIR:-$(cd .. && pwd)/shared/peerbench}
table=build/bench-inprocess.md
values=build/bench-inprocess.tsv

# A full run: our reads in process, then whole processes with the peer benchmark, the
# library installed as a host gets it, in folders of this build.
measure() {
  date -u +%Y-%m-%d >build/bench-date.txt
  build/release/bin/kq_bench --markdown "$table" --tsv "$values"
  rm -rf build/peerbench/build/results
  [ -f "$peerbench/run.sh" ] || return 0
  local prefix=$PWD/build/release-prefix
  rm -rf "$prefix"
  cmake --install build/release --prefix "$prefix" >/dev/null
  mkdir -p build/peerbench/tmp
  OUT=$PWD/build/peerbench TMPDIR=$PWD/build/peerbench/tmp bash "$peerbench/run.sh" --kq "$prefix" \
    >build/peerbench-table.md 2>build/peerbench.log || { cat build/peerbench.log; exit 1; }
  rm -rf build/peerbench/build/inproc
  OUT=$PWD/build/peerbench TMPDIR=$PWD/build/peerbench/tmp bash "$peerbench/run.sh" --inproc --kq "$prefix" \
    >build/peerbench-inproc.md 2>build/peerbench-inproc.log || { cat build/peerbench-inproc.log; exit 1; }
  measure_wine
}

# The DLLs under wine on the peer benchmark's pages, each in a wine process of its own, where
# the cross compilers and wine are installed (tools/setup.sh without "native").
measure_wine() {
  rm -f build/wine-bench-*.tsv
  command -v wine >/dev/null && command -v i686-w64-mingw32-g++-posix >/dev/null || return 0
  local width preset loader=() pages=()
  for page in build/peerbench/data/a4-*.bmp; do pages+=("Z:$PWD/$page"); done
  for width in 32 64; do
    preset=win$width loader=(env WINEARCH=win64 wine) # as the tests run them, in one prefix
    [ "$width" = 64 ] && loader=(env WINEARCH=win64 /usr/lib/wine/wine64)
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target kq_wine_bench >"build/wine-bench-build-$width.log" 2>&1 ||
      { cat "build/wine-bench-build-$width.log"; exit 1; }
    (cd "build/$preset/bin" && WINEDEBUG=-all WINEPREFIX="$PWD/../../wineprefix" "${loader[@]}" kq_wine_bench.exe \
      "${pages[@]}" >"../../wine-bench-$width.tsv.part" 2>"../../wine-bench-$width.log") ||
      { cat "build/wine-bench-$width.log"; exit 1; }
    mv "build/wine-bench-$width.tsv.part" "build/wine-bench-$width.tsv"
  done
}

if [ "${1:-}" = --smoke ]; then
  # The smoke run times nothing worth keeping: the native tests' build serves (and is there
  # already after tools/test-all.sh native).
  cmake --preset native >/dev/null
  cmake --build --preset native --target kq_bench >build/bench-smoke-build.log 2>&1 ||
    { cat build/bench-smoke-build.log; exit 1; }
  build/native/bin/kq_bench --smoke --tsv build/bench-smoke.tsv 2>/dev/null
  "$python" bench/report.py --inprocess build/bench-smoke.tsv --png build/bench-smoke.png \
    --markdown build/bench-smoke.md
  exit 0
fi
if [ "${1:-}" != --report ]; then
  # The peer benchmark builds its host against PREFIX/lib/pkgconfig, with PREFIX/lib as the
  # library's path: this tree installs there rather than in the multiarch folder.
  cmake --preset release -DCMAKE_INSTALL_LIBDIR=lib >/dev/null
  cmake --build --preset release --target kq_bench kqbmp >build/release-build.log 2>&1 ||
    { cat build/release-build.log; exit 1; }
  measure
fi
whole=()
[ -f build/peerbench/build/results/index.tsv ] && whole=(--whole build/peerbench)
for width in 32 64; do
  [ -f "build/wine-bench-$width.tsv" ] && whole+=(--wine "$width=build/wine-bench-$width.tsv")
done
# Both documents are written beside their places and moved there once the whole report is made,
# so that a failed run leaves the last good pair.
[ -f build/bench-date.txt ] || { echo "no full run to report on: bench/run.sh first"; exit 1; }
report=$(mktemp)
"$python" bench/report.py --inprocess "$values" "${whole[@]}" --png docs/performance.png.part \
  --markdown "$report"
{
  cat <<HEADER
# Performance

Written by \`bench/run.sh\` on $(cat build/bench-date.txt), $(nproc) cores, $(uname -r); one run. The
chart and every table below come from the numbers of that run. The machine is shared with
other work: the run was pinned to cores of its own (\`taskset -c 0,1 bash bench/run.sh\`, nproc
then says 2), but memory and the last-level cache are shared, and figures move from run to run.

![Whole-process and in-process load times](performance.png)

HEADER
  cat "$report"
  cat <<HEADER

## In process

All columns measured on the same generated pages (A4, text-like), best of several reads each.

- **ours ÷ limit**: our read (\`KqReadImageA\` with a callback that counts reports, fresh
  descriptor) against one \`read()\` of the stored pixel bytes into a freshly mapped block (for
  run-length pages: reading the compressed bytes and writing the expanded size); below 1 where
  our platform layer's huge pages make fresh memory cheaper than 4 KiB pages.
- **ours ÷ reused limit**: the same read into a block allocated once.
- **null callback ÷ callback**, **kept blocks ÷ fresh**: our read with a null target, and
  through a descriptor that keeps its blocks, against our read; 1 means no difference.
- **ours ÷ FreeImage**, **ours ÷ stb_image**: loading the same plain file with the peer; below 1
  means we are faster. stb_image reads no run-length BMP (n/a).
- **FreeImage ÷ reused limit**: how close the peer comes to one read into warm memory. A peer
  near 1 leaves no room to beat it by a reader that must do more than that one read.
- **reports**: how many progress reports a read makes (at most 101).
- **peak beyond its blocks**: resident memory of one read, in a process of its own, beyond the
  block it hands back (and, for a run-length page, the compressed block it holds while it
  expands it). **of it, library code**: the part that is pages of the libraries' own code that
  the read ran for the first time in that process (clean, shared pages of the files, which
  no read holds); the C++ run-time is part of our libraries, so its code counts here too.

HEADER
  cat "$table"
  cat <<'FOOTER'

## Reading the peer columns

Why the peer columns read as they do, and what was measured and left out, each with its
command and date: `docs/performance-notes.md`.
FOOTER
  if [ ${#whole[@]} -gt 0 ]; then
    printf '\n## The peer benchmark'"'"'s own table, from the same run\n\n'
    sed -e 's/^#/###/' -e '/^Whole run:/d' build/peerbench-table.md
  fi
  # The archive benchmark's sections (bench/archive.py writes the first, the second holds its
  # targets' measurements) stay as their last runs left them.
  for section in 'archive benchmark' 'archive targets'; do
    if grep -q "^<!-- $section -->\$" docs/performance.md 2>/dev/null; then
      printf '\n'
      sed -n "/^<!-- $section -->\$/,/^<!-- end of the $section -->\$/p" docs/performance.md
    fi
  done
} >docs/performance.md.part
rm -f "$report"
mv docs/performance.png.part docs/performance.png
mv docs/performance.md.part docs/performance.md
echo "wrote docs/performance.md and docs/performance.png"
