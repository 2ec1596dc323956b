#!/usr/bin/env bash
# The main job on the bundled samples: builds the library and kqpage natively and runs it on
# every file in samples/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh native
cmake --preset native >/dev/null
cmake --build --preset native --target kqpage >/dev/null
status=0
build/native/bin/kqpage info samples/* || status=$?
# The one refusal among the samples is expected: not-an-image.txt.
[ "$status" -le 1 ] || exit "$status"
