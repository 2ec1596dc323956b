#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the OCR host of examples/ocr-host against an installed native build, as a host project
# does with find_package, and runs the examples' tests against that install with Debian's
# Python: the OCR host and the OCR script on pages of a known text of every kind, and the Dask
# recipe on a LocalCluster (tests/examples).
#   tools/check-examples.sh PREFIX      (the install prefix of the native build)
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(realpath "$1")
host="$PWD/build/ocr-host"
rm -rf "$host"
libdir=lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
cmake -S examples/ocr-host -B "$host" -Dkqbitmapio_DIR="$prefix/$libdir/cmake/kqbitmapio" >/dev/null
cmake --build "$host" >/dev/null
unset KQBITMAPIO_LIBRARY LD_LIBRARY_PATH
KQ_INSTALL_PREFIX="$prefix" KQ_OCR_HOST="$host/ocr-host" \
  PYTHONPATH="$prefix/lib/python3/dist-packages" PYTHONDONTWRITEBYTECODE=1 \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/examples
echo "examples: the OCR host builds against the installed package; the OCR and Dask recipes pass"
