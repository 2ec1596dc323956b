#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Soak of libkqwin32's global memory: CYCLES (default 100 million) alloc/lock/unlock/free cycles
# of movable blocks across THREADS (default 4) threads, beside live fixed blocks, in a host
# built without PIE (whose heap lies low, where handles once counted up to), then CYCLES more on
# one thread beside 1000 live movable blocks, where the address space reserved for handles must
# stay bounded by the live blocks. Not part of the test command: it takes minutes. Pin it to
# spare cores on a shared machine, e.g.
#   taskset -c 8-11 scripts/global_memory_soak.sh
#   scripts/global_memory_soak.sh [CYCLES [THREADS]]
set -euo pipefail
cd "$(dirname "$0")/.."
cycles=${1:-100000000}
threads=${2:-4}
cmake --preset native >/dev/null
cmake --build --preset native --target kqwin32 kqwin32_testing >build/soak-build.log 2>&1 ||
  { cat build/soak-build.log; exit 1; }
program=build/native/global_memory_soak
# The test hooks' library first, so that it stands in front of kqwin32's global memory.
g++ -std=c++17 -O2 -Wall -Wextra -Werror -fno-pie -no-pie -pthread -Isrc/platform -Itests/support \
  scripts/global_memory_soak.cpp -o "$program" -Lbuild/native/bin -lkqwin32_testing -lkqwin32 \
  -Wl,-rpath,"$PWD/build/native/bin"
file -b "$program" | grep -q "LSB executable" || { echo "not a non-PIE program"; exit 1; }
echo "$program $cycles $threads"
/usr/bin/time -f "wall %e s, user %U s, system %S s, peak %M KB" "$program" "$cycles" "$threads"
