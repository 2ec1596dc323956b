#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The benchmark in one command: installs the peers (FreeImage, stb_image, Leptonica) and matplotlib,
# builds a Release build, measures our reads in process, times whole processes with the shared
# peer benchmark when it is there (and the host's scenario, its --inproc mode), times the 32-
# and 64-bit DLLs under wine on its pages where wine is installed, and writes
# docs/performance.md with its chart,
# docs/performance.png, drawn from the numbers of this run.
#   bench/run.sh            A4 pages at 300 and 600 dpi, 10,000-page container
#   bench/run.sh --smoke    the smallest pages only, to keep it building and running (no docs;
#                           the chart is drawn into build/ from the smoke run's numbers)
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
    preset=win$width loader=(wine)
    [ "$width" = 64 ] && loader=(env WINEARCH=win64 /usr/lib/wine/wine64) # as the win64 tests run it
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target kq_wine_bench >"build/wine-bench-build-$width.log" 2>&1 ||
      { cat "build/wine-bench-build-$width.log"; exit 1; }
    (cd "build/$preset/bin" && WINEDEBUG=-all WINEPREFIX="$PWD/../wineprefix" "${loader[@]}" kq_wine_bench.exe \
      "${pages[@]}" >"../../wine-bench-$width.tsv.part" 2>"../../wine-bench-$width.log") ||
      { cat "build/wine-bench-$width.log"; exit 1; }
    mv "build/wine-bench-$width.tsv.part" "build/wine-bench-$width.tsv"
  done
}

if [ "${1:-}" != --report ]; then
  # The peer benchmark builds its host against PREFIX/lib/pkgconfig, with PREFIX/lib as the
  # library's path: this tree installs there rather than in the multiarch folder.
  cmake --preset release -DCMAKE_INSTALL_LIBDIR=lib >/dev/null
  cmake --build --preset release --target kq_bench kqbmp >build/release-build.log 2>&1 ||
    { cat build/release-build.log; exit 1; }
  if [ "${1:-}" = --smoke ]; then
    build/release/bin/kq_bench --smoke --tsv build/bench-smoke.tsv 2>/dev/null
    "$python" bench/report.py --inprocess build/bench-smoke.tsv --png build/bench-smoke.png \
      --markdown build/bench-smoke.md
    exit 0
  fi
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

- FreeImage keeps its bitmaps as a BMP stores them, bottom row first with 32-bit rows, so its
  load of a plain page is one read of the pixel rows into heap memory. Pages up to about 32 MB
  land in memory that glibc's allocator has freed before and hands out again warm, and FreeImage
  comes close to the reused limit. Larger pages (8- and 24-bit at 600 dpi) are mapped fresh by
  the allocator on every load, which is most of FreeImage's cost there.
- Where FreeImage ÷ reused limit is below 1.3, being 1.3× faster than FreeImage would take a
  read faster than one read into warm memory. Our 8- and 24-bit plain reads are at that limit
  (ours ÷ reused limit near 1), so at 300 dpi we lead FreeImage only by as much as it stays
  above the limit, which moves from run to run.
- 1-bit pages: the bilevel form turns the rows over, cuts each to a multiple of 16 bits and
  inverts them where palette entry 0 is black (the benchmark's pages), in 5000-byte chunks with
  the message pump between them. A plain file's rows are read straight into the block, a run of
  256 KiB at a time, and each run is turned over and inverted in place while it is still in the
  cache: one pass over every byte besides the system's copy out of the file, where the read
  through a 52 KiB span it replaces made two. Measured in the host's scenario (`kqload -i` of
  the shared benchmark, built against the library before the change, commit cb51c22, and after
  it, run in turn on core 0, three rounds, 2026-12-24): 77–79 µs against 67–69 µs a load on the
  300 dpi page, 288–291 µs against 243–252 µs at 600 dpi. A container page's rows, rows bound
  for a block the host hands in, and a file that does not hold every row still go through the
  span (the bytes of a host's block that no row has reached yet keep what the host left there).
- What keeps a 1-bit read above the reused limit, and above FreeImage, which keeps the rows as
  stored and makes no pass over them (`perf record` of `kqload -i`, 2026-12-24): the system's
  copy out of the page cache is some 55 % of a read, as in the limit; the in-place turn 18–23 %
  (some 13 µs on the 300 dpi page, 55 µs at 600 dpi, the rate of one load and one store of
  every byte in the cache); the block's lock and unlock for each 5000-byte chunk, which the
  read keeps so that a host's procedures between chunks find the block as before, 6 % (877
  chunks at 600 dpi); opening the file and reading its headers some 8 µs a load against
  FreeImage's 6 µs (`-i` on the 1 × 1 page). A run is laid out in the block so that a single
  pass, from the middle of the run outwards, moves every pair of rows to its place without
  overwriting a row not yet moved, padding bytes and all.
- So was a scattered read (`preadv`, one piece per output row and one for its padding bytes, so
  that the kernel's copy is the only one): the kernel's cost per piece is more than the copy of
  a span that is still in the cache (`kq_bench --only "1-bit, 300 dpi, plain"`, 2026-12-24:
  ours ÷ reused limit 4.0 with it against 2.7 without; whole processes no faster either).
- A one-pass read of 1-bit pages, the rows copied straight from a mapping of the file (kept
  safe natively by a read lease, which holds every truncation back until the read is done),
  was measured on 2026-12-24 and left out: in the host's own scenario
  (`build/kqload -i` of the shared benchmark, pinned to one core) a 600 dpi page took 990 µs a
  load with it against 440 µs through the stream, and a 300 dpi page the same either way
  (119 against 118 µs). Mapping a file sets up a page-table entry for every 4 KiB page of it,
  with the page cache's accounting per page, and undoes it all on unmapping (`perf record`:
  about 60 % of such a read in the kernel's page-table code, 12 % in the row copy): more
  than the kernel's copy of the same 4 KiB. A mapping also adds the file's pages to the
  reader's resident memory while it is held. The DLL fares no better with a
  `CreateFileMapping`/`MapViewOfFile` view (safe there, the stream denying writes), which
  wine makes a mapping of the same kind: `kq_wine_bench`, 32-bit, three runs each on cores 0
  and 1, ours ÷ `ReadFile` 1.05, 1.42 and 1.12 with the view against 0.77, 0.82 and 0.78
  without on the 300 dpi page, and 0.97, 0.87 and 0.92 against 0.75, 0.77 and 0.79 at 600 dpi;
  the DLL keeps the span. Natively the reads never touch a mapping, and a file cut short by
  another process during a read (`ReadTruncation` in the API tests, cut to nothing and inside a
  run) ends the page where the file now ends, with the host running on.
- In the batch, the pages' blocks are mapped from the system; a released mapping now serves
  any later block it can hold, so that after one round the largest page's mapping serves them
  all, as the reused limit's one buffer does, where each page of another size than the last
  two faulted in a fresh mapping (`kqload -b 1000` over the batch's five pages, 2026-12-24:
  3.9–4.7 s against the reused limit's 3.6–4.3 s, peak resident growth 101,516 KiB; run again
  after a full run, 7.0 and 7.1 s against 8.3 and 9.4 s). The shared benchmark times its batch
  peers one after another, minutes apart (Leptonica's batch alone takes some 100 s), so a
  change of load on the shared machine between the reused limit's batch and ours moves the
  ratio: in the four pairs above, each run in turn, ours made 1.08, 0.76, 1.18 and 1.34× the
  limit's pages per second.
- RLE8, profiled (`perf record` of `kqload -i` on the 300 dpi page): 91 % of a read is the
  decoding loop itself, about 1.7 ns per code over some 530,000 codes; the compressed block's
  4 KiB pages and the output's first touch are a few per cent each. The loop's cost is the
  chain from one code to the next and the branch between a run and an absolute run, which the
  codes of a text-like page do not let the processor predict: of the shared benchmark's page's
  527,902 codes, 445,273 are runs (172,036 of one byte, 39,623 longer than 32, which take the
  store loop and leave it on a mispredicted branch), 79,121 absolute runs of three bytes placed
  among them without a pattern, and 3,507 ends of line. A loop without that branch makes each
  code's position wait for the load of the one before (some 7 cycles a code against the 5 or so
  measured now), and was not built.
- Run-length pages: the text-like 300 dpi RLE8 page holds about 530,000 codes, most of them
  runs of one to three bytes, so the expansion is work per code however its bytes are stored
  (a few exact word stores per run, or one masked store where the processor has AVX-512).
  In a process of its own the read also pays for two fresh blocks: the compressed one (1.4 MB,
  too small for a huge page, so some 340 faults of 4 KiB) and the expanded one, where
  raw-direct-thp reads and fills a single buffer of huge pages. `perf record` of 200 whole
  `kqload` processes on the page (2026-12-24): 47 % of their time in the kernel (page faults,
  spread over the memory cgroup's accounting, zeroing and the page tables; `perf stat`: 491
  faults against raw-direct-thp's 138), 27 % in the decoding loop. A huge page for the
  compressed block would trade those faults for 0.6 MB held beyond the blocks, against the
  64 KiB of the in-process targets, and was not made.
- FreeImage's start-up (about 3 ms, most of its whole-process time on a 1-bit page) is taken
  off its net figure, which then comes out at about the raw limit on the 300 dpi 1-bit page: a
  net figure 1.5× below FreeImage's would be one below a single `read()` into fresh memory.
  Its whole-process medians are given beside the targets.
- Every ratio is measured as a pair: our read and the other run taken in turn in one loop, in
  a shuffled order, so that a burst of load on the machine slows both alike and no third run (a
  peer's allocations, a limit that streams a large block through the caches) changes the
  conditions of one side. FreeImage ÷ reused limit is derived from two such pairs.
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
