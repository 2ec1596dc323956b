#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds one target alone in a fresh build tree (the native preset's settings, without the
# tests): a target that stages an install component must build every file of that component
# first, whichever other targets a parallel build happens to run before it. The wheel stages the
# run-time component, the Debian changelog with it; a missing dependency fails here every time
# ("file INSTALL cannot find .../debian/changelog.gz") where a whole build fails only now and then.
#   tools/check-build-order.sh [TARGET]      (default: wheel)
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:-wheel}
scratch=build/build-order
rm -rf "$scratch"
cmake -S . -B "$scratch" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc \
  -DCMAKE_CXX_COMPILER=g++ -DKQ_BUILD_TESTS=OFF >/dev/null
if ! cmake --build "$scratch" --target "$target" -j "${KQ_BUILD_JOBS:-$(nproc)}" \
  >"$scratch/build.log" 2>&1; then
  grep -E 'CMake Error|cannot find|FAILED' "$scratch/build.log" || tail -n 20 "$scratch/build.log"
  echo "build order: $target alone does not build in a fresh tree"
  exit 1
fi
echo "build order: $target alone builds in a fresh tree"
