#!/usr/bin/env bash
# Installs the native build into a scratch prefix and runs the Python package's tests against
# what was installed there, with Debian's Python and its pytest, numpy and Pillow. The package
# must find the library of its own install tree: no KQBITMAPIO_LIBRARY, no LD_LIBRARY_PATH.
#   tools/check-python.sh      (after the native build)
set -euo pipefail
cd "$(dirname "$0")/.."
prefix="$PWD/build/python-install"
rm -rf "$prefix"
cmake --install build/native --prefix "$prefix" >/dev/null
unset KQBITMAPIO_LIBRARY LD_LIBRARY_PATH
KQ_INSTALL_PREFIX="$prefix" PYTHONPATH="$prefix/lib/python3/dist-packages" \
  PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -m pytest -q -p no:cacheprovider python/tests
