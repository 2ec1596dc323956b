#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The archive benchmark in one command: installs its peers (libvips' tools, ImageMagick; Pillow
# comes with the native build's packages), builds kqbmp in a Release build, and runs
# bench/archive.py, which writes its section of docs/performance.md.
#   bench/archive.sh                   containers of 1, 100 and 10,000 pages
#   bench/archive.sh --sizes 1 20 200  other sizes (any of archive.py's options)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh bench >/dev/null
cmake --preset release >/dev/null
cmake --build --preset release -j6 --target kqbmp >/dev/null
exec /usr/bin/python3 bench/archive.py --kqbmp build/release/bin/kqbmp "$@"
