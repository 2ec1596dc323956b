#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds kqbitmapio and runs every check:
#   native    the tests (g++), then the example host against the installed package, and the
#             OCR host and the OCR and Dask examples over it (tools/check-examples.sh)
#   python    the Python package and its Pillow plugin, installed, under pytest
#   desktop   the GdkPixbuf loader, installed into a scratch prefix: GdkPixbuf loads from
#             Python, gdk-pixbuf-thumbnailer, Eye of GNOME under Xvfb (tools/check-desktop.sh)
#   asan      the tests under AddressSanitizer and UndefinedBehaviorSanitizer (clang)
#   win32     the tests against the real 32-bit DLL under wine, kqbmp.exe against the Linux
#             kqbmp, then the example host
#   win64     the same against the 64-bit DLL under 64-bit wine
#   package   the wheel built alone (tools/check-build-order.sh build/native), then the
#             release packages (the five .debs, .tar.gz, the wheels, the win32 and win64 zips)
#             made and checked: lintian, man -l, the wheel's Python tests in a fresh venv
#   tsan      the threaded tests under ThreadSanitizer (clang)
#   valgrind  the native tests under valgrind's memcheck
#   fuzz      each fuzz target for KQ_FUZZ_SECONDS (default 15) from the kept corpus
#             (fuzz/corpus), then its corpus replayed
#   bench     a smoke run of the benchmark on the smallest pages (bench/run.sh --smoke)
#   web       the library in WebAssembly (emscripten), the npm package under node --test and
#             the page viewer in headless chromium, against the native build
#             (tools/check-web.sh)
#   tools/test-all.sh [STEP...]     (default: all of them, in this order)
# Each step ends with its time: "== native: 83 s". The native and asan steps replay the fuzz
# regression fixtures too (ctest); the targets do not build for Windows.
set -euo pipefail
cd "$(dirname "$0")/.."
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(native web python desktop asan win32 win64 package tsan valgrind fuzz bench)
bash tools/setup.sh
export KQ_BMPSUITE_DIR="${KQ_BMPSUITE_DIR:-$(cd .. && pwd)/shared/bmpsuite}"
test_programs=(kq_platform_tests kq_internal_tests kq_api_tests kq_findings_tests kq_tool_tests)

# The test command builds the GdkPixbuf loader, which a native build leaves out where
# gdk-pixbuf is missing: here its absence fails the configuration.
native_options=(-DKQ_GDK_PIXBUF=ON)

build() {
  local preset=$1 options=()
  shift
  # A tree configured for another generator (the presets once used Makefiles) starts afresh.
  local cache="build/$preset/CMakeCache.txt"
  if [ -f "$cache" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache"; then
    rm -rf "$cache" "build/$preset/CMakeFiles"
  fi
  [ "$preset" != native ] || options=("${native_options[@]}")
  cmake --preset "$preset" -DKQ_BMPSUITE_DIR="$KQ_BMPSUITE_DIR" "${options[@]}" >/dev/null
  local log="build/$preset-build.log"
  if ! cmake --build --preset "$preset" "$@" >"$log" 2>&1; then
    cat "$log"
    exit 1
  fi
}

for step in "${steps[@]}"; do
  echo "== $step"
  started=$SECONDS
  case "$step" in
    native | asan | win32 | win64)
      build "$step"
      ctest --preset "$step"
      [ "$step" = asan ] || bash tools/check-package.sh "$step"
      ;;
    python)
      build native
      bash tools/check-python.sh
      ;;
    desktop)
      build native
      bash tools/check-desktop.sh
      ;;
    package)
      build native
      bash tools/check-build-order.sh build/native
      for preset in native win32 win64; do
        build "$preset" --target package
        bash tools/check-release.sh "$preset"
      done
      ;;
    tsan)
      build tsan --target kq_platform_tests kq_api_tests
      export TSAN_OPTIONS=halt_on_error=1
      build/tsan/bin/kq_platform_tests --gtest_brief=1
      build/tsan/bin/kq_api_tests --gtest_brief=1 --gtest_filter='ReadConcurrency.*:ReadProgress.*:ReadTruncation.*'
      ;;
    valgrind)
      build native
      # The programs run side by side, each into its own log, reported in order.
      pids=()
      for program in "${test_programs[@]}"; do
        KQ_BMPSUITE="$KQ_BMPSUITE_DIR" valgrind -q --error-exitcode=9 --leak-check=full \
          --errors-for-leak-kinds=definite,indirect "build/native/bin/$program" --gtest_brief=1 \
          >"build/valgrind-$program.log" 2>&1 &
        pids+=($!)
      done
      for i in "${!pids[@]}"; do
        log="build/valgrind-${test_programs[$i]}.log"
        if ! wait "${pids[$i]}"; then
          kill "${pids[@]}" 2>/dev/null || true
          cat "$log"
          echo "valgrind: ${test_programs[$i]} fails"
          exit 1
        fi
        tail -n 1 "$log"
      done
      ;;
    fuzz)
      # Each target for its whole time on a core of its own, as many at once as there are cores,
      # from the kept corpus, which a test run leaves as it is (scripts/fuzz alone adds to it).
      KQ_FUZZ_KEEP=0 KQ_FUZZ_PARALLEL=$(nproc) bash scripts/fuzz "${KQ_FUZZ_SECONDS:-15}"
      ;;
    web)
      build native --target kqbmp kqbitmapio kqfindings
      build wasm
      bash tools/check-web.sh
      ;;
    bench)
      bash bench/run.sh --smoke >/dev/null
      echo "bench: the smoke run builds and runs"
      ;;
    *)
      echo "unknown step: $step"
      exit 2
      ;;
  esac
  echo "== $step: $((SECONDS - started)) s"
done
