#!/usr/bin/env bash
# Builds kqbitmapio and runs every test: natively, under AddressSanitizer and
# UndefinedBehaviorSanitizer, and as the real 32-bit DLL under wine.
#   tools/test-all.sh [native] [asan] [win32]     (default: all three)
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(native asan win32)
bash tools/setup.sh
export KQ_BMPSUITE_DIR="${KQ_BMPSUITE_DIR:-$(cd .. && pwd)/shared/bmpsuite}"
for preset in "${presets[@]}"; do
  echo "== $preset"
  cmake --preset "$preset" -DKQ_BMPSUITE_DIR="$KQ_BMPSUITE_DIR" >/dev/null
  log="build/$preset-build.log"
  if ! cmake --build --preset "$preset" >"$log" 2>&1; then
    cat "$log"
    exit 1
  fi
  ctest --preset "$preset"
  [ "$preset" = asan ] || bash tools/check-package.sh "$preset"
done
