#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The WebAssembly build's costs, measured: the benchmark's A4 pages of every kind at 300 and
# 600 dpi written and read natively (the release build's kq_bench_pages), the same files read
# by the WebAssembly library and the npm package in Node (read_times.mjs), the viewer's time to
# first page of the 600-dpi pages in headless chromium (viewer_times.mjs), and the package's
# sizes. Prints Markdown.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release >/dev/null
cmake --build --preset release --target kq_bench_pages >/dev/null
cmake --preset wasm >/dev/null
cmake --build --preset wasm >/dev/null
(cd web && npm ci --no-audit --no-fund --silent)
pages=build/web-bench
build/release/bin/kq_bench_pages "$pages" 300 600 >"$pages/native.tsv"
node web/bench/read_times.mjs build/wasm/npm <"$pages/native.tsv"
echo
node web/bench/viewer_times.mjs build/wasm/web "$pages"/*-600.bmp
echo
tarball=$(ls build/wasm/kqbitmapio-*.tgz)
echo "package: $(stat -c %s "$tarball") bytes packed, $(du -sb build/wasm/npm | cut -f1) bytes" \
  "unpacked; module $(stat -c %s build/wasm/npm/kqbitmapio.wasm) bytes" \
  "($(gzip -9c build/wasm/npm/kqbitmapio.wasm | wc -c) gzipped); viewer" \
  "$(du -sb build/wasm/web | cut -f1) bytes"
