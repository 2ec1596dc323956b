#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The main job on the bundled samples: builds the library and kqbmp natively, shows what the
# samples hold, and turns every page of the sample container into a PNG picture in out/samples/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh native
cmake --preset native >/dev/null
cmake --build --preset native --target kqbmp >/dev/null
kqbmp=build/native/bin/kqbmp
$kqbmp info samples/*.bmp samples/*.kq
$kqbmp info --pages samples/pages.kq
rm -rf out/samples
$kqbmp extract samples/pages.kq -o out/samples --format png
# A refusal, with its reason and code, and a non-zero status.
if $kqbmp info samples/not-an-image.txt; then exit 1; fi
echo "pictures in out/samples/"
