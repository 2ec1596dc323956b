#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Tests the WebAssembly build (build/wasm, after `cmake --build --preset wasm`) against the
# native one (build/native, with kqbmp): writes the test pages and what reading them must give
# (web/tests/make_fixtures.py), installs the npm package from its tarball into a scratch
# project with no network and runs its tests under node --test, then opens every page in the
# viewer (build/wasm/web) in Debian's chromium, headless, through puppeteer-core, and saves the
# screenshot build/wasm/web-viewer.png; TypeScript compiles a use of the package's declarations.
# puppeteer-core and TypeScript come with npm ci from web/package-lock.json.
set -euo pipefail
cd "$(dirname "$0")/.."
fixtures=$PWD/build/wasm/fixtures
/usr/bin/python3 web/tests/make_fixtures.py "$fixtures" build/native/bin/kqbmp \
  build/native/bin/libkqbitmapio.so.1 2>/dev/null

tarball=$(ls "$PWD"/build/wasm/kqbitmapio-*.tgz)
scratch=$PWD/build/wasm/npm-install
rm -rf "$scratch"
mkdir -p "$scratch"
echo '{"name": "kqbitmapio-install-check", "private": true}' >"$scratch/package.json"
(cd "$scratch" && npm install --offline --no-audit --no-fund --silent "$tarball")
KQ_FIXTURES=$fixtures KQ_PACKAGE=$scratch/node_modules/kqbitmapio \
  node --test web/tests/package.test.mjs >build/wasm/package-tests.log 2>&1 ||
  { cat build/wasm/package-tests.log; exit 1; }
grep -E '^# (tests|pass|fail)' build/wasm/package-tests.log | tr '\n' ' '
echo "(npm package, $tarball)"

(cd web && npm ci --no-audit --no-fund --silent)
# The declarations, as a TypeScript user of the installed package compiles against them.
cp web/tests/types/usage.mts web/tests/types/tsconfig.json "$scratch/"
web/node_modules/.bin/tsc -p "$scratch/tsconfig.json"
echo "the package's declarations compile (tsc --strict)"
KQ_FIXTURES=$fixtures KQ_VIEWER=$PWD/build/wasm/web KQ_SCREENSHOT=$PWD/build/wasm/web-viewer.png \
  node --test web/tests/browser.test.mjs >build/wasm/browser-tests.log 2>&1 ||
  { cat build/wasm/browser-tests.log; exit 1; }
grep -E '^# (tests|pass|fail)|time to first page' build/wasm/browser-tests.log | tr '\n' ' '
echo "(the viewer in chromium)"
