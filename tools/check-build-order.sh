#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Python wheel alone: it stages the run-time component, so every file of that
# component the build makes must be made before it, whichever targets a parallel build happens
# to run first. A missing dependency fails here every time ("file INSTALL cannot find
# .../debian/changelog.gz") where a whole build fails only now and then.
#   tools/check-build-order.sh             in a fresh tree (build/build-order: the native
#                                          preset's settings, without the tests)
#   tools/check-build-order.sh BUILD_DIR   in that native tree, its changelog and wheel removed
#                                          first (the package step: no second build)
set -euo pipefail
cd "$(dirname "$0")/.."
tree=${1:-}
if [ -z "$tree" ]; then
  tree=build/build-order
  rm -rf "$tree"
  cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc \
    -DCMAKE_CXX_COMPILER=g++ -DKQ_BUILD_TESTS=OFF >/dev/null
else
  rm -f "$tree/debian/changelog.gz" "$tree"/kqbitmapio-*.whl
fi
if ! cmake --build "$tree" --target wheel >"$tree/build-order.log" 2>&1; then
  grep -E 'CMake Error|cannot find|FAILED' "$tree/build-order.log" || tail -n 20 "$tree/build-order.log"
  echo "build order: the wheel alone does not build in $tree"
  exit 1
fi
echo "build order: the wheel alone builds in $tree"
