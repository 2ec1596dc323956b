#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Soak of libkqwin32's global memory: CYCLES (default 100 million) alloc/lock/unlock/free cycles
# of movable blocks across THREADS (default 4) threads, beside live fixed blocks, in a host
# built without PIE (whose heap lies low, where handles once counted up to), then CYCLES more on
# one thread beside 1000 live movable blocks, where the address space reserved for handles must
# stay bounded by the live blocks. Not part of the test command: it takes minutes. Pin it to
# spare cores on a shared machine, e.g.
#   taskset -c 8-11 scripts/global_memory_soak.sh
# --32 builds kqwin32 and the soak as 32-bit programs (g++ -m32; Debian: g++-multilib), where
# address space is scarce and handles once took 16 MB of it per million blocks.
#   scripts/global_memory_soak.sh [--32] [CYCLES [THREADS]]
set -euo pipefail
cd "$(dirname "$0")/.."
bits=()
if [ "${1:-}" = --32 ]; then
  bits=(-m32)
  shift
fi
cycles=${1:-100000000}
threads=${2:-4}
if [ ${#bits[@]} -eq 0 ]; then
  folder=build/native
  cmake --preset native >/dev/null
else
  bash tools/setup.sh native g++-multilib
  folder=build/soak32
  cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=gcc \
    -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 \
    -DKQ_STATIC_RUNTIME=OFF -DKQBMP_PNG_AND_TIFF=OFF >/dev/null
fi
cmake --build "$folder" -j6 --target kqwin32 kqwin32_testing >build/soak-build.log 2>&1 ||
  { cat build/soak-build.log; exit 1; }
program=$folder/global_memory_soak
# The test hooks' library first, so that it stands in front of kqwin32's global memory.
g++ "${bits[@]}" -std=c++17 -O2 -Wall -Wextra -Werror -fno-pie -no-pie -pthread -Isrc/platform \
  -Itests/support scripts/global_memory_soak.cpp -o "$program" -L"$folder/bin" \
  -lkqwin32_testing -lkqwin32 -Wl,-rpath,"$PWD/$folder/bin"
file -b "$program" | grep -q "LSB executable" || { echo "not a non-PIE program"; exit 1; }
echo "$program $cycles $threads"
/usr/bin/time -f "wall %e s, user %U s, system %S s, peak %M KB" "$program" "$cycles" "$threads"
