#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Rewrites samples/: the plain pages from make_samples.py, then the containers that kqbmp
# packs from them (one with each first mark).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null
cmake --build --preset native --target kqbmp >/dev/null
rm -f samples/*
python3 tools/make_samples.py samples
pages=(samples/page-text-1bit.bmp samples/page-grey-rle8.bmp samples/page-colour-24bit.bmp)
build/native/bin/kqbmp pack -o samples/pages.kq "${pages[@]}"
build/native/bin/kqbmp pack --mark1 -o samples/pages-mark1.kq "${pages[@]}"
ls -l samples
