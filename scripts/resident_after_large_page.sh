#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a host holds in memory after a 512 MiB page (scripts/resident_after_large_page.cpp):
# one such page, then SMALL (default 1000) pages of 1 MiB kept, then six rounds of a large
# page released and a small one kept; resident memory must stay within the kept blocks and a
# few MiB. Not part of the test command: it writes a 512 MiB page and reads it seven times.
#   scripts/resident_after_large_page.sh [SMALL]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null
cmake --build --preset native -j6 --target kqbitmapio kq_test_support >build/resident-build.log 2>&1 ||
  { cat build/resident-build.log; exit 1; }
program=build/native/resident_after_large_page
g++ -std=c++17 -O2 -Wall -Wextra -Werror -Iinclude -Isrc/platform -Itests/support \
  scripts/resident_after_large_page.cpp -o "$program" build/native/tests/libkq_test_support.a \
  -Lbuild/native/bin -lkqbitmapio -lkqwin32 -Wl,-rpath,"$PWD/build/native/bin"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
"$program" "$folder" "${1:-1000}"
