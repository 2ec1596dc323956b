#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the Python package's tests against an installed copy of it, with Debian's Python and its
# pytest, numpy and Pillow. The package must find its library by itself: no KQBITMAPIO_LIBRARY,
# no LD_LIBRARY_PATH, no PYTHONPATH but the install's own.
#   tools/check-python.sh                    the native build, installed into a scratch prefix
#   tools/check-python.sh --wheel WHEEL KQBMP
#       the wheel, installed with pip --no-index into a fresh bare venv, where it reads a page,
#       and into one that sees Debian's pytest, numpy and Pillow (nothing of ours), where it and
#       its Pillow plugin import with no setting at all and the tests pass, with KQBMP (a
#       packaged kqbmp) making the tests' containers
set -euo pipefail
cd "$(dirname "$0")/.."
unset KQBITMAPIO_LIBRARY LD_LIBRARY_PATH PYTHONPATH
export PYTHONDONTWRITEBYTECODE=1
# The platform layer's test hooks, which neither the install nor the wheel carries, stand in
# front of the library's own global memory in the tests (not in the checks that the package
# loads by itself).
hooks="$PWD/build/native/bin/libkqwin32_testing.so"

if [ "${1:-}" != --wheel ]; then
  prefix="$PWD/build/python-install"
  rm -rf "$prefix"
  cmake --install build/native --prefix "$prefix" >/dev/null
  KQ_INSTALL_PREFIX="$prefix" PYTHONPATH="$prefix/lib/python3/dist-packages" \
    LD_PRELOAD="$hooks" /usr/bin/python3 -m pytest -q -p no:cacheprovider python/tests
  exit
fi

wheel=$(realpath "$2")
kqbmp=$(realpath "$3")
sample="$PWD/samples/pages.kq"
# A venv that sees nothing but the wheel reads a page: the package needs no other module.
bare="$PWD/build/python-wheel-bare"
rm -rf "$bare"
/usr/bin/python3 -m venv "$bare"
"$bare/bin/pip" install -q --no-index --disable-pip-version-check "$wheel"
(cd / && env -i "$bare/bin/python" -c '
import sys, kqbitmapio
assert kqbitmapio.read(sys.argv[1], page=3).bit_count == 24
' "$sample")

venv="$PWD/build/python-wheel-venv"
rm -rf "$venv"
/usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/pip" install -q --no-index --disable-pip-version-check "$wheel"
# The tests run the install's kqbmp from the prefix's bin folder; the venv is the prefix.
ln -s "$kqbmp" "$venv/bin/kqbmp"
(cd / && env -i "$venv/bin/python" -c '
import sys, kqbitmapio, kqbitmapio.pillow
assert kqbitmapio.__file__.startswith(sys.prefix), kqbitmapio.__file__
assert kqbitmapio._abi.library().path.startswith(sys.prefix), kqbitmapio._abi.library().path
print(f"wheel: kqbitmapio {kqbitmapio.__version__} from {kqbitmapio.__file__}")
')
KQ_INSTALL_PREFIX="$venv" LD_PRELOAD="$hooks" "$venv/bin/python" -m pytest -q -p no:cacheprovider \
  python/tests
